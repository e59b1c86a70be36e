#pragma once
// A short text held inside the object: a fixed room of bytes and the length, no heap block. For
// columns of many short texts of one form (the bars' time codes, ten characters), a column of
// them is one contiguous block of 16 bytes a text instead of 32-byte strings. It reads like the
// std::string it stands for (size, data, c_str, substr, comparisons, conversion to std::string
// and std::string_view), so code that reads the column reads it as before.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace vt {

template <size_t Capacity>
class FixedText {
    static_assert(Capacity > 0 && Capacity < 255, "the length is kept in one byte");

public:
    static constexpr size_t npos = std::string_view::npos;
    static constexpr size_t capacity() noexcept { return Capacity; }

    constexpr FixedText() noexcept = default;
    // A text longer than the room is refused (std::length_error), never cut short: a stored text
    // is always the text given. Writers of outside input check with fits() first.
    FixedText(std::string_view text) { assign(text); }
    FixedText(const std::string &text) { assign(text); }
    FixedText(const char *text) { assign(std::string_view(text)); }
    FixedText(const char *text, size_t n) { assign(std::string_view(text, n)); }

    static constexpr bool fits(std::string_view text) noexcept { return text.size() <= Capacity; }
    // The text, or nothing when it does not fit.
    static std::optional<FixedText> tryFrom(std::string_view text)
    {
        if (!fits(text))
            return std::nullopt;
        return FixedText(text);
    }

    size_t size() const noexcept { return size_; }
    size_t length() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const char *data() const noexcept { return bytes_; }
    const char *c_str() const noexcept { return bytes_; } // the room past the text is zeros
    const char *begin() const noexcept { return bytes_; }
    const char *end() const noexcept { return bytes_ + size_; }
    char operator[](size_t i) const noexcept { return bytes_[i]; }
    char front() const noexcept { return bytes_[0]; }
    char back() const noexcept { return bytes_[size_ - 1]; }

    std::string_view view() const noexcept { return {bytes_, size_}; }
    std::string str() const { return std::string(bytes_, size_); }
    operator std::string_view() const noexcept { return view(); }
    operator std::string() const { return str(); }

    // As std::string's: out_of_range when pos is past the end.
    std::string substr(size_t pos = 0, size_t n = npos) const { return std::string(view().substr(pos, n)); }
    size_t find(char c, size_t pos = 0) const noexcept { return view().find(c, pos); }
    size_t find(std::string_view s, size_t pos = 0) const noexcept { return view().find(s, pos); }
    bool starts_with(std::string_view s) const noexcept { return view().starts_with(s); }
    int compare(std::string_view s) const noexcept { return view().compare(s); }

    void clear() noexcept { *this = FixedText(); }

    // The room past the text is zeros, so two texts are equal when their bytes are.
    friend bool operator==(const FixedText &a, const FixedText &b) noexcept
    {
        return std::memcmp(&a, &b, sizeof(FixedText)) == 0;
    }
    friend std::strong_ordering operator<=>(const FixedText &a, const FixedText &b) noexcept
    {
        return a.view() <=> b.view();
    }
    // Against every other text (std::string, std::string_view, a literal) without converting it.
    template <class S>
    requires(std::is_convertible_v<const S &, std::string_view> && !std::is_same_v<S, FixedText>) friend bool
    operator==(const FixedText &a, const S &b) noexcept
    {
        return a.view() == std::string_view(b);
    }
    template <class S>
    requires(std::is_convertible_v<const S &, std::string_view> && !std::is_same_v<S, FixedText>) friend std::strong_ordering
    operator<=>(const FixedText &a, const S &b) noexcept
    {
        return a.view() <=> std::string_view(b);
    }

    friend std::string operator+(const FixedText &a, std::string_view b) { return a.str().append(b); }
    friend std::string operator+(const std::string &a, const FixedText &b) { return std::string(a).append(b.view()); }
    friend std::string operator+(const char *a, const FixedText &b) { return std::string(a).append(b.view()); }
    friend std::ostream &operator<<(std::ostream &os, const FixedText &t) { return os << t.view(); }

private:
    void assign(std::string_view text)
    {
        if (text.size() > Capacity)
            throw std::length_error("text longer than its fixed room");
        if (!text.empty())
            std::memcpy(bytes_, text.data(), text.size());
        std::memset(bytes_ + text.size(), 0, sizeof bytes_ - text.size());
        size_ = uint8_t(text.size());
    }

    char bytes_[Capacity + 1] = {};
    uint8_t size_ = 0;
};

} // namespace vt
