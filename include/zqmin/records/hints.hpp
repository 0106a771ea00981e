// What a user tells the force field directly: typing hints for atoms, and parameters that replace its own.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zq {

/// A hint is one int, as job files hold it. Each kind of hint has its own range of codes.
namespace hint {

constexpr int none = 1;
constexpr int maxType = 1000;
constexpr int maxTexts = 999;
constexpr int maxTextLength = 31;
constexpr int degreesLimit = 2000;

constexpr int forType(int type)
{
    return -1000 - type;
}

constexpr int forText(int index)
{
    return -2001 - index;
}

/// The fraction a/b, as a * 360 / b.
constexpr int forFraction(int degrees)
{
    return -5000 + degrees;
}

/// The numeric force-field type that `code` asks for.
constexpr std::optional<int> typeOf(int code)
{
    return code <= forType(1) && code >= forType(maxType) ? std::optional(forType(0) - code) : std::nullopt;
}

constexpr std::optional<int> textIndexOf(int code)
{
    return code <= forText(0) && code > forText(maxTexts) ? std::optional(forText(0) - code) : std::nullopt;
}

} // namespace hint

struct HintTable {
    std::vector<int> hintCodes; ///< for each atom
    std::vector<std::string> hintStrings;

    /// The text of the atom's hint; empty when it has none, or a numeric one.
    std::string_view hintText(int atom) const
    {
        const auto index = hint::textIndexOf(hintCodes[atom]);
        return index && *index < std::ssize(hintStrings) ? hintStrings[*index] : std::string_view();
    }
};

/// One FFOVERRIDE rule, such as "BOND,1,1~4.5,X".
struct FFoverride {
    static constexpr int anyType = -1;
    static constexpr int fieldCount = 8;

    std::string term;                                     ///< the builder knows "BOND", "ANG" and "TOR"
    std::array<int, fieldCount> types{};                  ///< of the term's atoms, in its order
    std::array<std::optional<double>, fieldCount> values; ///< an empty one keeps the force field's value
    int useCount = 0;                                     ///< terms that the rule changed
};

} // namespace zq
