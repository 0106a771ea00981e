// The engine prints with ZQ_printf, declared in the public header, and with nothing else.
#pragma once

#include <zqmin/runtime/output.h>

#include <cstddef>
#include <string_view>

namespace zq {

/// The most characters that one call of ZQ_printf delivers.
inline constexpr std::size_t longestMessage = 2045;

/// Prints a text of any length, in as many pieces as it needs.
void printText(std::string_view text);

} // namespace zq
