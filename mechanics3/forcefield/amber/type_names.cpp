/*
 * Splits the leading type names off a parameter line and leaves the rest of the text for the
 * caller. takeTypeNames does the work on views into the line, without copying, and parseAmberTypes
 * wraps it for callers with C strings and separate outputs.
 */
#include "mechanics3/forcefield/amber/type_names.hpp"

#include "ZQUtils/utils/text.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

using namespace zq;

namespace zq {
namespace {

bool partsNames(char c)
{
    return c == '-' || isSpace(c);
}

std::string_view takeName(std::string_view& rest)
{
    // A longer run of characters is cut, and its remainder becomes the start of the next name:
    // "ABCDEFGHIJKL" gives "ABCDEFGHIJ" and then "KL".
    constexpr std::size_t longestName = 10;
    const std::string_view front = rest.substr(0, longestName);
    const std::string_view name(front.begin(), std::ranges::find_if(front, partsNames));
    rest.remove_prefix(name.size());
    return name;
}

} // namespace

int takeTypeNames(std::string_view& rest, std::span<std::string_view> names)
{
    rest = trimLeft(rest);
    if (names.empty() || rest.empty() || rest.front() == '#')
        return 0;
    names[0] = takeName(rest);
    int count = 1;
    for (; count < std::ssize(names); ++count) {
        rest = {std::ranges::find_if_not(rest, partsNames), rest.end()};
        names[count] = takeName(rest);
        // Leaves before the name is counted if the text ends with it. With room for three,
        // "CT-CT-HC 50" answers 3, but "CT-CT" answers 1.
        if (rest.empty())
            break;
    }
    return count;
}

} // namespace zq

int parseAmberTypes(const char* text, const TypeDict* dict, int* t1, int* t2, int* t3, int* t4, int* pos)
{
    const std::array outputs{t1, t2, t3, t4};
    // The position of the first null output is the number of names wanted. Without a dictionary it
    // is 0, so no name is taken and `dict` is never dereferenced.
    const auto wanted = dict ? std::ranges::find(outputs, nullptr) - outputs.begin() : 0;
    std::array<std::string_view, 4> names;
    std::string_view rest = textOf(text);
    const int count = takeTypeNames(rest, std::span(names).first(wanted));
    for (int n = 0; n < count; ++n)
        *outputs[n] = convTypeName2Num(names[n], *dict);
    if (pos)
        *pos = static_cast<int>(textOf(text).size() - rest.size());
    return count;
}
