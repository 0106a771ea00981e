/*
 * Counts atoms by element and writes the counts as text, either as a string or into a caller's
 * buffer of fixed size, where a formula that does not fit is shortened.
 */
#include "mechanics3/molecule/formula_text.hpp"

#include "ZQUtils/utils/elements.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/text.hpp"

#include <zqmin/molecule.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string_view>
#include <utility>

namespace zq {

std::string molecularFormula(std::span<const int> elements)
{
    constexpr int hydrogen = 1, carbon = 6, heaviestListed = 108;
    using Place = std::pair<int, std::string_view>;
    // Sorted by rank and then by symbol, so the map's order is the order of output: the elements
    // 8, 1, 1 give "H2 O".
    std::map<Place, int> counts;
    for (int z : elements)
        if (z >= hydrogen && z <= heaviestListed)
            ++counts[{z == carbon ? 0 : z == hydrogen ? 1 : 2, elementSymbol(z)}];

    std::string formula;
    for (const auto& [place, count] : counts) {
        formula.append(formula.empty() ? "" : " ").append(place.second);
        if (count > 1)
            appendf(formula, "%d", count);
    }
    return formula;
}

} // namespace zq

void stoich_(const int* atomCount, const int* elements, char* text, int* length, int size)
{
    if (!atomCount || !elements || size < 1)
        return;
    zq::guarded(text, [&] {
        constexpr std::string_view ellipsis = "...";
        std::string formula =
            zq::molecularFormula({elements, static_cast<std::size_t>(std::max(*atomCount, 0))});
        // Size 10 leaves room for 8: a formula of 7 characters stays whole, while "C10 H22 O2"
        // becomes "C10 H...". Tiny buffers get the dots that fit, one at size 3.
        const std::size_t room = std::max(size - 2, 0);
        if (formula.size() >= room) {
            formula.resize(room - std::min(room, ellipsis.size()));
            formula.append(ellipsis.substr(0, room));
        }
        // Zeros fill the rest of the buffer, at least one of them, so the text is terminated.
        std::fill(std::ranges::copy(formula, text).out, text + size, '\0');
        if (length)
            *length = static_cast<int>(formula.size());
    });
}
