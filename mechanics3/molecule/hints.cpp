#include "mechanics3/molecule/hints.hpp"

#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"

#include <algorithm>
#include <optional>

namespace zq {
namespace {

std::string_view unquoted(std::string_view text)
{
    text = text.substr(0, hint::maxTextLength + 1);
    if (takePrefix(text, "\"") && text.ends_with('"'))
        text.remove_suffix(1);
    return text.substr(0, hint::maxTextLength);
}

int storeText(HintTable& hints, std::string_view text)
{
    hints.hintStrings.emplace_back(text);
    const int count = static_cast<int>(hints.hintStrings.size());
    if (count > hint::maxTexts)
        ZQ_printf("ERROR: too many hint strings (what are you doing?)\n");
    return count - 1;
}

std::optional<int> textCode(HintTable& hints, std::string_view text)
{
    const auto known = std::ranges::find(hints.hintStrings, text);
    const int index = known != hints.hintStrings.end() ? static_cast<int>(known - hints.hintStrings.begin())
                                                       : storeText(hints, text);
    return index < hint::maxTexts ? std::optional(hint::forText(index)) : std::nullopt;
}

std::optional<int> fractionCode(int numerator, int denominator)
{
    if (denominator < 1 || 360 % denominator != 0)
        return std::nullopt;
    const long long degrees = 360LL * numerator / denominator;
    return degrees < hint::degreesLimit ? std::optional(hint::forFraction(static_cast<int>(degrees)))
                                        : std::nullopt;
}

std::optional<int> codeOf(HintTable& hints, std::string_view text)
{
    const int number = !text.empty() && isDigit(text.front()) ? leadingInt(text).value_or(0) : 0;
    if (number < 1)
        return textCode(hints, text);
    if (const auto slash = text.find('/'); slash != std::string_view::npos)
        return fractionCode(number, leadingInt(text.substr(slash + 1)).value_or(0));
    return number <= hint::maxType ? std::optional(hint::forType(number)) : std::nullopt;
}

void hintByLabel(Atoms& atoms, std::string_view pattern, std::string_view text)
{
    const bool isPrefix = pattern.ends_with('*');
    pattern.remove_suffix(isPrefix ? 1 : 0);
    for (int atom = 0; atom < atoms.natoms(); ++atom) {
        const std::string& label = atoms.labels[atom];
        if (isPrefix ? startsWithIgnoreCase(label, pattern) : equalsIgnoreCase(label, pattern)) {
            addHint(atom, text, atoms);
            if (!isPrefix)
                return;
        }
    }
}

} // namespace

void addHint(int atom, std::string_view text, HintTable& hints)
{
    if (atom < 0)
        storeText(hints, unquoted(text));
    else if (atom < std::ssize(hints.hintCodes))
        hints.hintCodes[atom] = codeOf(hints, unquoted(text)).value_or(hints.hintCodes[atom]);
}

void cleanHints(Atoms& atoms)
{
    constexpr std::string_view separator = "~~";
    const std::size_t storedBefore = atoms.hintStrings.size();
    for (std::size_t index = 0; index < storedBefore; ++index) {
        // A copy, since applying the hint may add to the table.
        const std::string text = atoms.hintStrings[index];
        const auto cut = text.find(separator);
        if (cut == std::string::npos)
            continue;
        atoms.hintStrings[index].resize(cut);
        hintByLabel(atoms, text.substr(0, cut), text.substr(cut + separator.size()));
    }
}

const char* getHintStr(int index, std::span<const std::string> hintStrings)
{
    return index >= 0 && index < std::ssize(hintStrings) ? hintStrings[index].c_str() : nullptr;
}

const char* getIaxHintStr(int code, std::span<const std::string> hintStrings)
{
    return getHintStr(hint::textIndexOf(code).value_or(-1), hintStrings);
}

} // namespace zq
