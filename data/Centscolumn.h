#pragma once
// A column of money figures (a bar's turnover and money flows), which the feed writes with two
// decimals at most: held as whole hundredths in 32 bits, half the bytes of a double, while every
// value written is exactly what its hundredths read back as (double(c) / 100.0, bit for bit: the
// correctly rounded double of a two-decimal text is the correctly rounded quotient of its
// hundredths). From the first value that is not (more decimals, beyond +-21474836.47, -0, NaN,
// infinities) the column holds doubles, every entry, as TUniformColumn keeps a column of its own
// from the first entry that differs, so what a reader gets is always what was written.
// It reads like the std::vector<double> it stands for (size, empty, operator[], back,
// begin/end, comparisons), by value; an entry is written with set() (or through the TEntry that
// operator[] gives on a column one may write), never through a reference to a double. A reader
// that needs the values in one block (an indicator's input) takes them with copyTo.
#include "data/Indexiterator.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

class TCentsColumn {
public:
    using value_type = double;
    using size_type = size_t;
    // Entries by value: random access over the column as it reads.
    using const_iterator = TIndexIterator<const TCentsColumn *, double>;
    using iterator = const_iterator;

    TCentsColumn() = default;
    TCentsColumn(std::initializer_list<double> values) { assign(values.begin(), values.end()); }

    // The hundredths that read back as v, bit for bit; false when none does.
    static bool toCents(double v, int32_t &cents) noexcept
    {
        const double x = v * 100.0;
        if (!(x > -2147483649.0 && x < 2147483648.0)) // NaN and the infinities too
            return false;
        // The nearest whole number: x is within a few units in its last place of the hundredths
        // of any value that has them; a value that has none is refused by the check below.
        const int64_t c = int64_t(x < 0 ? x - 0.5 : x + 0.5);
        if (c < INT32_MIN || c > INT32_MAX)
            return false;
        cents = int32_t(c);
        return std::bit_cast<uint64_t>(fromCents(cents)) == std::bit_cast<uint64_t>(v);
    }
    static double fromCents(int32_t cents) noexcept { return double(cents) / 100.0; }

    size_t size() const noexcept { return wide_.empty() ? cents_.size() : wide_.size(); }
    bool empty() const noexcept { return size() == 0; }
    // Whether every entry is held in hundredths (no column of doubles).
    bool inCents() const noexcept { return wide_.empty(); }
    // The entries the storage has room for, in whichever form it holds them.
    size_t capacity() const noexcept { return wide_.empty() ? cents_.capacity() : wide_.capacity(); }
    // The block of hundredths (null once it holds doubles) and the block of doubles (null until).
    const int32_t *centsData() const noexcept { return wide_.empty() ? cents_.data() : nullptr; }
    const double *wideData() const noexcept { return wide_.empty() ? nullptr : wide_.data(); }
    // The storage taken, in bytes, and the part of it past the entries.
    size_t heldBytes() const noexcept
    {
        return cents_.capacity() * sizeof(int32_t) + wide_.capacity() * sizeof(double);
    }
    size_t spareBytes() const noexcept
    {
        return (cents_.capacity() - cents_.size()) * sizeof(int32_t) + (wide_.capacity() - wide_.size()) * sizeof(double);
    }

    // An entry to write in place (`column[i] = v`, `column.back() += d`): each write goes through
    // set(), so the column takes doubles where a value needs them; it reads as the entry's value.
    class TEntry {
    public:
        TEntry(TCentsColumn *column, size_t i) noexcept : column_(column), i_(i) {}
        TEntry(const TEntry &) = default;
        operator double() const noexcept { return std::as_const(*column_)[i_]; }
        TEntry &operator=(double v)
        {
            column_->set(i_, v);
            return *this;
        }
        TEntry &operator=(const TEntry &other) { return *this = double(other); }
        TEntry &operator+=(double d) { return *this = double(*this) + d; }
        TEntry &operator-=(double d) { return *this = double(*this) - d; }

    private:
        TCentsColumn *column_;
        size_t i_;
    };

    double operator[](size_t i) const noexcept { return wide_.empty() ? fromCents(cents_[i]) : wide_[i]; }
    TEntry operator[](size_t i) noexcept { return {this, i}; }
    double at(size_t i) const
    {
        if (i >= size())
            throw std::out_of_range("TCentsColumn::at");
        return (*this)[i];
    }
    double front() const noexcept { return (*this)[0]; }
    double back() const noexcept { return (*this)[size() - 1]; }
    TEntry back() noexcept { return {this, size() - 1}; }
    const_iterator begin() const noexcept { return {this, 0}; }
    const_iterator end() const noexcept { return {this, size()}; }

    // Entries [first, last) into out[0, last - first): a block of doubles for a reader that needs
    // one (an indicator's input).
    void copyTo(size_t first, size_t last, double *out) const noexcept
    {
        if (!wide_.empty()) {
            std::copy(wide_.begin() + std::ptrdiff_t(first), wide_.begin() + std::ptrdiff_t(last), out);
            return;
        }
        const int32_t *c = cents_.data();
        for (size_t i = first; i < last; ++i)
            out[i - first] = fromCents(c[i]);
    }

    void push_back(double v)
    {
        int32_t c;
        if (wide_.empty() && toCents(v, c)) {
            cents_.push_back(c);
            return;
        }
        if (wide_.empty())
            widen(cents_.size() + 1);
        wide_.push_back(v);
    }
    void set(size_t i, double v)
    {
        int32_t c;
        if (wide_.empty() && toCents(v, c)) {
            cents_[i] = c;
            return;
        }
        if (wide_.empty())
            widen(cents_.size());
        wide_[i] = v;
    }
    // Entry i of src after the last, or in place of entry k: its hundredths copied as they are
    // where both hold hundredths (src may be this column).
    void pushFrom(const TCentsColumn &src, size_t i)
    {
        if (inCents() && src.inCents()) {
            const int32_t c = src.cents_[i];
            cents_.push_back(c);
        } else {
            push_back(src[i]);
        }
    }
    void setFrom(size_t k, const TCentsColumn &src, size_t i)
    {
        if (inCents() && src.inCents())
            cents_[k] = src.cents_[i];
        else
            set(k, src[i]);
    }
    // n entries, each v.
    void assign(size_t n, double v)
    {
        clear();
        resize(n, v);
    }
    // The entries of [first, last), as a vector's assign.
    template <class It>
    requires(!std::is_integral_v<It>) void assign(It first, It last)
    {
        clear();
        insert(end(), first, last);
    }
    // The entries of [first, last) after the last (pos is end(): a column grows at its end only).
    // From another column's entries their hundredths are copied as they are.
    template <class It>
    void insert(const_iterator pos, It first, It last)
    {
        if (pos != end())
            throw std::logic_error("TCentsColumn grows at its end only");
        if constexpr (std::is_same_v<It, const_iterator>) {
            const TCentsColumn *from = first.source();
            if (from && from != this && from->inCents() && inCents()) {
                const auto a = std::ptrdiff_t(first.index()), b = std::ptrdiff_t(last.index());
                cents_.insert(cents_.end(), from->cents_.begin() + a, from->cents_.begin() + b);
                return;
            }
        }
        for (; first != last; ++first)
            push_back(*first);
    }
    void pop_back() noexcept
    {
        if (!wide_.empty()) {
            wide_.pop_back();
            if (wide_.empty())
                clear();
        } else if (!cents_.empty()) {
            cents_.pop_back();
        }
    }
    // Shorter: the entries past n dropped; longer: each new entry v.
    void resize(size_t n, double v = 0)
    {
        int32_t c = 0;
        if (n == 0) {
            clear();
        } else if (!wide_.empty()) {
            wide_.resize(n, v);
        } else if (n <= cents_.size() || toCents(v, c)) {
            cents_.resize(n, n <= cents_.size() ? 0 : c);
        } else {
            widen(n);
            wide_.resize(n, v);
        }
    }
    void clear() noexcept
    {
        cents_.clear();
        std::vector<double>().swap(wide_); // in hundredths again: no doubles held
    }
    void reserve(size_t n)
    {
        if (wide_.empty())
            cents_.reserve(n);
        else
            wide_.reserve(n);
    }
    void shrink_to_fit()
    {
        cents_.shrink_to_fit();
        wide_.shrink_to_fit();
    }

    // The same entries, bit for bit, however each column holds them (hundredths are one value's
    // only form, so two columns in hundredths compare their blocks).
    friend bool operator==(const TCentsColumn &a, const TCentsColumn &b) noexcept
    {
        if (a.size() != b.size())
            return false;
        if (a.inCents() && b.inCents())
            return a.cents_.empty() || std::memcmp(a.cents_.data(), b.cents_.data(), a.cents_.size() * sizeof(int32_t)) == 0;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::bit_cast<uint64_t>(a[i]) != std::bit_cast<uint64_t>(b[i]))
                return false;
        return true;
    }
    friend bool operator==(const TCentsColumn &a, const std::vector<double> &b) noexcept
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
                   return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y);
               });
    }
    // The first entry of [0, limit) where a and b differ in their bits (limit when none does).
    friend size_t FirstDifference(const TCentsColumn &a, const TCentsColumn &b, size_t limit) noexcept
    {
        if (a.inCents() && b.inCents()) {
            const int32_t *x = a.cents_.data(), *y = b.cents_.data();
            constexpr size_t kRun = 512; // compared a run at a time, then within the run that differs
            size_t i = 0;
            for (; i + kRun <= limit; i += kRun)
                if (std::memcmp(x + i, y + i, kRun * sizeof(int32_t)) != 0)
                    break;
            for (; i < limit; ++i)
                if (x[i] != y[i])
                    return i;
            return limit;
        }
        for (size_t i = 0; i < limit; ++i)
            if (std::bit_cast<uint64_t>(a[i]) != std::bit_cast<uint64_t>(b[i]))
                return i;
        return limit;
    }

private:
    // From hundredths to doubles, every entry, with room for at least `need`.
    void widen(size_t need)
    {
        wide_.reserve(std::max(need, cents_.capacity()));
        for (int32_t c : cents_)
            wide_.push_back(fromCents(c));
        std::vector<int32_t>().swap(cents_);
    }

    std::vector<int32_t> cents_;
    std::vector<double> wide_; // every entry, once one had no hundredths; empty until then
};
