// Reading numbers from text, whatever the host's locale. White space may come before a number.
#pragma once

#include <optional>
#include <string_view>

namespace zq {

/// The number at the front of `rest`, which moves past it; without one `rest` stays as it is.
/// An integer too large for an int is clamped, a real too large for a double is infinite.
std::optional<int> takeInt(std::string_view& rest);
std::optional<double> takeReal(std::string_view& rest);

/// The number that a text begins with; "12abc" gives 12.
std::optional<int> leadingInt(std::string_view text);
std::optional<double> leadingReal(std::string_view text);

/// The number that is the whole text, white space aside.
std::optional<int> parseInt(std::string_view text);
std::optional<double> parseReal(std::string_view text);

/// sscanf in the "C" locale.
int scanText(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));

} // namespace zq
