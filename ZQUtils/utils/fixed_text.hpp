// Text of bounded length that never allocates. It is ready before any constructor has run and usable
// inside a signal handler, as the process-wide names and the exit path need.
#pragma once

#include <cstddef>
#include <string_view>

namespace zq {

/// Holds at most `bytes` - 1 characters and a terminator; what does not fit is dropped.
template <std::size_t bytes>
class FixedText {
public:
    static constexpr std::size_t capacity = bytes - 1;

    constexpr FixedText() = default;
    constexpr explicit FixedText(std::string_view text) { *this += text; }

    /// The text may be a part of this one.
    constexpr FixedText& operator=(std::string_view text)
    {
        size_ = 0;
        return *this += text;
    }

    constexpr FixedText& operator+=(std::string_view text)
    {
        for (const char c : text.substr(0, capacity - size_))
            characters_[size_++] = c;
        characters_[size_] = '\0';
        return *this;
    }

    constexpr FixedText& operator+=(char c) { return *this += std::string_view(&c, 1); }

    constexpr std::string_view view() const { return {characters_, size_}; }
    constexpr operator std::string_view() const { return view(); }
    constexpr const char* c_str() const { return characters_; }
    constexpr std::size_t size() const { return size_; }
    constexpr bool empty() const { return size_ == 0; }

private:
    char characters_[bytes] = {};
    std::size_t size_ = 0;
};

} // namespace zq
