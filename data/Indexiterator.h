#pragma once
// A random-access iterator over a column that reads its entries by value (one that holds them in
// another form than they read, or not at all where they repeat another column): where it reads
// and an index, nothing more, so it stays valid as long as the column it reads does.
#include <compare>
#include <cstddef>
#include <iterator>
#include <type_traits>

// Source is a pointer to the column, or a small view that reads an entry with operator[] and is
// copied into the iterator (so the iterator outlives the view it came from).
template <class Source, class T>
class TIndexIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = T;

    TIndexIterator() = default;
    TIndexIterator(Source source, size_t i) : source_(source), i_(i) {}

    T operator*() const { return read(i_); }
    T operator[](difference_type n) const { return read(size_t(difference_type(i_) + n)); }
    TIndexIterator &operator++() { return ++i_, *this; }
    TIndexIterator operator++(int) { return {source_, i_++}; }
    TIndexIterator &operator--() { return --i_, *this; }
    TIndexIterator operator--(int) { return {source_, i_--}; }
    TIndexIterator &operator+=(difference_type n) { return i_ = size_t(difference_type(i_) + n), *this; }
    TIndexIterator &operator-=(difference_type n) { return *this += -n; }
    friend TIndexIterator operator+(TIndexIterator a, difference_type n) { return a += n; }
    friend TIndexIterator operator+(difference_type n, TIndexIterator a) { return a += n; }
    friend TIndexIterator operator-(TIndexIterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const TIndexIterator &a, const TIndexIterator &b)
    {
        return difference_type(a.i_) - difference_type(b.i_);
    }
    friend bool operator==(const TIndexIterator &a, const TIndexIterator &b) { return a.i_ == b.i_; }
    friend auto operator<=>(const TIndexIterator &a, const TIndexIterator &b) { return a.i_ <=> b.i_; }

    const Source &source() const noexcept { return source_; }
    size_t index() const noexcept { return i_; }

private:
    T read(size_t i) const
    {
        if constexpr (std::is_pointer_v<Source>)
            return (*source_)[i];
        else
            return source_[i];
    }

    Source source_{};
    size_t i_ = 0;
};
