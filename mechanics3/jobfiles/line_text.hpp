// The fields that the lines of job files are made of. Each take... function consumes the front of `rest`.
#pragma once

#include <zqmin/engine.h>
#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zq {

/// Three finite numbers.
std::optional<Vec3> takePoint(std::string_view& rest);

/// The integers up to the first thing that is none, or the first `most` of them.
std::vector<int> takeIntegers(std::string_view& rest, std::size_t most = std::string_view::npos);

/// The integer part of a number, as far as an int can hold it.
int integerPart(double value);

/// A text in double quotes or a word that begins with a letter, squeezed to the length of an atom label.
/// A backslash takes the next character as it is. Empty if there is neither.
std::string takeLabel(std::string_view& rest);

/// The same into `width` bytes. Answers the length read, at most `width`.
using ::get_label;

/// The text with a blank for every tab and line end.
std::string withPlainBlanks(std::string_view text);

/// Nothing for a null pointer.
constexpr std::optional<std::string_view> givenText(const char* text)
{
    return text ? std::optional<std::string_view>(text) : std::nullopt;
}

} // namespace zq
