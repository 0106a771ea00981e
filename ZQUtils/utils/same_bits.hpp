// Whether kept numbers are still those of the present: the same bits, so that what was made from them stands.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace zq {

/// Whether two lists hold the same bytes. Their type must hold no padding, whose bytes are anyone's.
template <class T>
bool sameBits(std::span<const T> a, std::type_identity_t<std::span<const T>> b)
{
    static_assert(std::is_trivially_copyable_v<T>);
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0);
}

/// Whether two numbers have the same bits: unlike ==, 0 and -0 differ and a NaN matches itself.
inline bool sameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

} // namespace zq
