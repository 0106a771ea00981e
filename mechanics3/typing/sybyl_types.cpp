/*
 * Translates between SYBYL type numbers, names, elements and coordination classes by means of one
 * table indexed by type number. Numbers outside the table stand for X types: their properties come
 * from the caller's TypeTable, or from the number itself when it is negative, and their names from
 * getxtype().
 */
#include "mechanics3/typing/sybyl_types.hpp"

#include "mechanics3/typing/element_classes.hpp"
#include "mechanics3/typing/x_types.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>

namespace zq {
namespace {

using namespace coordination;
using namespace element;

// The order of the table's rows must follow the enum sybyl::Type, since the type number is the
// index.
struct SybylType {
    TypeName name;
    int xClass;
    int element;
};

/// By type number.
constexpr SybylType sybylmnem[sybyl::otherElement] = {
    {"", none, H},           {"C.3", tetrahedral, C}, {"C.2", trigonal, C},     {"C.ar", trigonal, C},
    {"C.1", linear, C},      {"N.3", tetrahedral, N}, {"N.2", trigonal, N},     {"N.1", linear, N},
    {"O.3", tetrahedral, O}, {"O.2", trigonal, O},    {"S.3", tetrahedral, S},  {"N.ar", trigonal, N},
    {"P.3", tetrahedral, P}, {"H", terminal, H},      {"Br", terminal, Br},     {"Cl", terminal, Cl},
    {"F", terminal, F},      {"I", terminal, I},      {"S.2", trigonal, S},     {"N.pl3", trigonal, N},
    {"LP", none, dummy},     {"Na", terminal, Na},    {"K", terminal, K},       {"Ca", linear, Ca},
    {"Li", terminal, Li},    {"Al", trigonal, Al},    {"Du", none, dummy},      {"Si", tetrahedral, Si},
    {"N.am", trigonal, N},   {"S.O", tetrahedral, S}, {"S.O2", tetrahedral, S}, {"N.4", tetrahedral, N},
};

bool isNamed(int type)
{
    return type > sybyl::wildcard && type < sybyl::otherElement;
}

/// The first type of each element is its saturated form.
int usualType(int z)
{
    // Without this test the search would find the lone pair entry, whose element is dummy too.
    if (z == dummy)
        return sybyl::wildcard;
    // Entry 0 is skipped because it is listed under H and would hide the real hydrogen type, 13.
    // Nitrogen gives 5, N.3; an element without an entry gives the end position, 32, which is
    // otherElement.
    const auto found = std::ranges::find(std::span(sybylmnem).subspan(1), z, &SybylType::element);
    return static_cast<int>(std::to_address(found) - sybylmnem);
}

/// No number is so large that it cannot be negated.
int bounded(int type)
{
    constexpr int limit = 99'999'999;
    // The smallest int has no positive counterpart, so negating it would overflow; it becomes
    // -99,999,999 here.
    return std::clamp(type, -limit, limit);
}

} // namespace

int isyb2x_(int type, const TypeTable& aProps)
{
    if (type < 0)
        return type >= -undefined ? -type : none;
    return type < sybyl::otherElement ? sybylmnem[type].xClass : aProps[type].xClass;
}

int isyb2an_(int type, const TypeTable& aProps)
{
    if (type < 0)
        return -bounded(type);
    if (type < sybyl::otherElement)
        return sybylmnem[type].element;
    // An entry without an atomic number is treated as carbon.
    return aProps[type].anum > 0 ? aProps[type].anum : C;
}

int check_free_standing(DefaultHints mode, std::span<int> hintCodes, std::span<const int> elements)
{
    // Codes other than 0 are kept. A dummy atom in Sybyl mode keeps 0 as well, since its usual
    // type is the wildcard. `hintCodes` must be at least as long as `elements`.
    for (std::size_t atom = 0; atom < elements.size(); ++atom)
        if (hintCodes[atom] == 0)
            hintCodes[atom] = mode == DefaultHints::Sybyl ? usualType(elements[atom]) : -terminal;
    return static_cast<int>(elements.size());
}

std::vector<TypeName> labelX(std::span<const int> xClasses, std::span<const int> elements)
{
    std::vector<TypeName> labels(elements.size());
    // The transform stops at the shorter input, so atoms without a class keep a default label.
    std::ranges::transform(xClasses, elements, labels.begin(),
                           [](int xClass, int z) { return getxtype(std::abs(bounded(xClass)), z); });
    return labels;
}

TypeName labelSyb1(int type, int element)
{
    return isNamed(type) ? sybylmnem[type].name : getxtype(-bounded(type), element);
}

TypeName sybylLabel(int type, int element)
{
    // Making the number negative steers labelSyb1() past the names. Type 1 with element 0 becomes
    // -1 and gets the X label of class 1, not "C.3".
    return labelSyb1(isNamed(type) && element > 0 ? type : -std::abs(bounded(type)), element);
}

} // namespace zq
