/*
 * Serves AMBER parameter tables from a cache and finds rows in them whatever the order in which
 * the caller names the atoms. A request becomes a key, and famberb0 fills the tables when the
 * cache has to read them. Every lookup brings its types into the order that the reader used for
 * storing, so the two sides must change together. The cache and the last type number are shared by
 * the whole process, and freeFambers resets both.
 */
#include "mechanics3/forcefield/amber/parameters.hpp"

#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/forcefield/amber/amber.hpp"
#include "mechanics3/forcefield/parameter_cache.hpp"
#include "mechanics3/typing/element_classes.hpp"

#include <algorithm>
#include <atomic>
#include <tuple>

using namespace zq;

namespace zq {
namespace {

ParameterCache<AmberParameters> cache;
std::atomic<int> MM_lastAmberType = 0;

struct SharedNumber {
    std::string_view name;
    int type, element;

    /// Beyond every type's number, X types included.
    int row() const { return 1000 + type; }
};

constexpr SharedNumber sharedNumbers[] = {{"IM", amberType::IM, element::Cl},
                                          {"C0", amberType::C0, element::Ca}};

} // namespace

namespace amber {

std::optional<int> rowOfName(std::string_view name, const TypeDict& dictionary)
{
    const int type = convTypeName2Num(name, dictionary);
    for (const SharedNumber& shared : sharedNumbers)
        if (type == shared.type && equalsIgnoreCase(name, shared.name))
            return shared.row();
    return type > 0 ? std::optional(type) : std::nullopt;
}

// An atom carries no type name, so its element decides here what the name decides in rowOfName.
// Both must end at the same row, or an atom would miss the values stored under its name.
int rowOfAtom(int type, int element)
{
    for (const SharedNumber& shared : sharedNumbers)
        if (type == shared.type && element == shared.element)
            return shared.row();
    return type;
}

std::array<int, 4> canonicalTorsion(std::array<int, 4> types)
{
    // The inner pair is compared first and the ends settle a tie, so a chain and its reverse give
    // one key. For 5-3-2-7, (2,7) is below (3,5) and the result is 7-2-3-5; for 7-3-3-5, (3,5) is
    // below (3,7) and it is 5-3-3-7.
    if (std::tie(types[2], types[3]) < std::tie(types[1], types[0]))
        std::ranges::reverse(types);
    return types;
}

} // namespace amber

std::shared_ptr<const AmberParameters> amberParameters(const AmberRequest& request)
{
    const std::string key = strprintf("%d %d %s %s", request.amber99, request.withExtensions,
                                      request.variant.c_str(), pathOf("AMBER").c_str());
    return cache.get(key, [&](AmberParameters& parameters) {
        if (failed(famberb0(request, parameters)))
            return false;
        // Set only after a successful read, so a file that is refused leaves the number as it was.
        MM_lastAmberType = parameters.lastType;
        return true;
    });
}

} // namespace zq

int lastAmberType()
{
    return MM_lastAmberType;
}

namespace zq {

const amber::Spring* angMatchA(const AmberParameters& parameters, int a, int centre, int b)
{
    // The ends are ordered and the centre stays in the middle: 9-4-2 is looked up as 2-4-9.
    return findRow(parameters.angles, std::min(a, b), centre, std::max(a, b));
}

const double* matchOopA(const AmberParameters& parameters, int a, int b, int centre, int c)
{
    // The key starts with the centre, and the other three rise: a=7, b=3, centre=5, c=1 is looked
    // up as 5, 1, 3, 7.
    std::array outer{a, b, c};
    std::ranges::sort(outer);
    return findRow(parameters.impropers, centre, outer[0], outer[1], outer[2]);
}

} // namespace zq

void freeFambers()
{
    cache.clear();
    MM_lastAmberType = 0;
}

// clang-format off
void freeAmberb0() { freeFambers(); }
void freeAmberb2() { freeFambers(); }
void freeAmber2() { freeFambers(); }
void freeAmberb3() { freeFambers(); }
void freeamber3() { freeFambers(); }
void freeAmberb4() { freeFambers(); }
void freeAmbaerb4() { freeFambers(); }
// clang-format on
