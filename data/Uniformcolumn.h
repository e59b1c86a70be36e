#pragma once
// A column whose entries are mostly one value (a contract's index weight on every bar of its
// series): the value is held once while every entry has its bits, and a column of its own is kept
// only from the first entry that differs, so what a reader gets is always what was written.
// It reads like the std::vector it stands for (size, empty, operator[], back, begin/end,
// comparisons); an entry is written with set(), never through a reference.
#include "data/Indexiterator.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <type_traits>
#include <vector>

template <class T>
class TUniformColumn {
    static_assert(std::is_trivially_copyable_v<T>, "entries are compared by their bits");

public:
    using value_type = T;
    using size_type = size_t;

    // Entries by value: random access over the column as it reads.
    using const_iterator = TIndexIterator<const TUniformColumn *, T>;
    using iterator = const_iterator;

    TUniformColumn() = default;
    TUniformColumn(std::initializer_list<T> values)
    {
        for (const T &v : values)
            push_back(v);
    }

    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    // Whether every entry holds the one value (no column of its own).
    bool uniform() const noexcept { return own_.empty(); }
    // The storage taken by entries of their own (none while uniform).
    size_t capacity() const noexcept { return own_.capacity(); }
    // The block of entries of its own (null while uniform).
    const T *own() const noexcept { return own_.data(); }

    T operator[](size_t i) const noexcept { return own_.empty() ? value_ : own_[i]; }
    T at(size_t i) const
    {
        if (i >= size_)
            throw std::out_of_range("TUniformColumn::at");
        return (*this)[i];
    }
    T front() const noexcept { return (*this)[0]; }
    T back() const noexcept { return (*this)[size_ - 1]; }
    const_iterator begin() const noexcept { return {this, 0}; }
    const_iterator end() const noexcept { return {this, size_}; }

    void push_back(const T &v)
    {
        if (own_.empty() && (size_ == 0 || same(v, value_))) {
            value_ = v;
            ++size_;
            return;
        }
        if (own_.empty())
            split(size_ + 1);
        own_.push_back(v);
        ++size_;
    }
    void set(size_t i, const T &v)
    {
        if (own_.empty()) {
            if (size_ == 1)
                value_ = v;
            if (size_ == 1 || same(v, value_))
                return;
            split(size_);
        }
        own_[i] = v;
    }
    // n entries, each v.
    void assign(size_t n, const T &v)
    {
        std::vector<T>().swap(own_);
        value_ = n ? v : T{};
        size_ = n;
    }
    // The entries of [first, last), as a vector's assign.
    template <class It>
    requires(!std::is_integral_v<It>) void assign(It first, It last)
    {
        clear();
        for (; first != last; ++first)
            push_back(*first);
    }
    // The entries of [first, last) after the last (pos is end(): a column grows at its end only).
    template <class It>
    void insert(const_iterator pos, It first, It last)
    {
        if (pos != end())
            throw std::logic_error("TUniformColumn grows at its end only");
        for (; first != last; ++first)
            push_back(*first);
    }
    void pop_back() noexcept
    {
        if (size_ == 0)
            return;
        --size_;
        if (!own_.empty())
            own_.pop_back();
        if (size_ == 0)
            clear();
    }
    // Shorter: the entries past n dropped; longer: each new entry v.
    void resize(size_t n, const T &v = T{})
    {
        if (own_.empty() && n > size_ && (size_ == 0 || same(v, value_))) {
            value_ = v;
            size_ = n;
            return;
        }
        if (n <= size_) {
            if (!own_.empty())
                own_.resize(n);
            size_ = n;
            if (n == 0)
                clear();
            return;
        }
        while (size_ < n)
            push_back(v);
    }
    void clear() noexcept
    {
        std::vector<T>().swap(own_); // uniform again: no storage of its own
        value_ = T{};
        size_ = 0;
    }
    // Room for n entries of their own, taken only once an entry differs.
    void reserve(size_t n)
    {
        if (!own_.empty())
            own_.reserve(n);
        room_ = n;
    }
    void shrink_to_fit()
    {
        own_.shrink_to_fit();
        room_ = 0;
    }

    // The same entries, bit for bit, however each column holds them.
    friend bool operator==(const TUniformColumn &a, const TUniformColumn &b) noexcept
    {
        if (a.size_ != b.size_)
            return false;
        if (a.own_.empty() && b.own_.empty())
            return a.size_ == 0 || same(a.value_, b.value_);
        for (size_t i = 0; i < a.size_; ++i)
            if (!same(a[i], b[i]))
                return false;
        return true;
    }

private:
    static bool same(const T &a, const T &b) noexcept { return std::memcmp(&a, &b, sizeof(T)) == 0; }
    // From uniform to a column of its own, with room for at least `need` entries.
    void split(size_t need)
    {
        own_.reserve(std::max(need, room_));
        own_.assign(size_, value_);
    }

    std::vector<T> own_;
    T value_{};
    size_t size_ = 0;
    size_t room_ = 0; // asked of reserve while uniform
};
