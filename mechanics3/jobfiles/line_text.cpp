#include "mechanics3/jobfiles/line_text.hpp"

#include "ZQUtils/utils/format.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/text.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace zq;

namespace zq {
namespace {

std::string takeWholeLabel(std::string_view& rest)
{
    rest = trimLeft(rest);
    const bool quoted = takePrefix(rest, "\"");
    if (!quoted && (rest.empty() || !isLetter(rest.front())))
        return {};

    std::string label;
    while (!rest.empty() && !takePrefix(rest, "\"") && (quoted || !isSpace(rest.front()))) {
        if (rest.size() > 1)
            takePrefix(rest, "\\");
        label += rest.front();
        rest.remove_prefix(1);
    }
    return std::string(trimRight(label));
}

} // namespace

std::optional<Vec3> takePoint(std::string_view& rest)
{
    Vec3 point;
    for (int axis = 0; axis < 3; ++axis) {
        const auto value = takeReal(rest);
        if (!value || !std::isfinite(*value))
            return std::nullopt;
        point[axis] = *value;
    }
    return point;
}

std::vector<int> takeIntegers(std::string_view& rest, std::size_t most)
{
    std::vector<int> values;
    while (values.size() < most) {
        const auto value = takeInt(rest);
        if (!value)
            break;
        values.push_back(*value);
    }
    return values;
}

int integerPart(double value)
{
    constexpr double largest = std::numeric_limits<int>::max();
    return std::isnan(value) ? 0 : static_cast<int>(std::clamp(value, -largest, largest));
}

std::string takeLabel(std::string_view& rest)
{
    return squeezed(takeWholeLabel(rest), Atoms::labelWidth - 1);
}

} // namespace zq

int get_label(const char** cursor, char* label, int width)
{
    if (!cursor || !*cursor || !label || width < 1)
        return 0;
    return guardedOr(0, [&] {
        std::string_view rest = *cursor;
        const std::string whole = takeWholeLabel(rest);
        *cursor = rest.data();
        if (!whole.empty())
            copyText(label, width, squeezed(whole, width - 1));
        return static_cast<int>(std::min<std::size_t>(whole.size(), width));
    });
}

namespace zq {

std::string withPlainBlanks(std::string_view text)
{
    std::string line(text);
    std::ranges::replace_if(line, isSpace, ' ');
    return line;
}

} // namespace zq
