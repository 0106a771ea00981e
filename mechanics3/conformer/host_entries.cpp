// The comparisons of two geometries of one molecule, by handle, for hosts. The host's coordinates come in its
// own atom order, three numbers an atom.
#include "ZQUtils/utils/guard.hpp"
#include "mechanics3/conformer/duplicates.hpp"
#include "mechanics3/conformer/similarity.hpp"
#include "mechanics3/molecule/atoms.hpp"

#include <zqmin/conformers.h>
#include <zqmin/records/molecule.hpp>

#include <cmath>
#include <optional>
#include <vector>

namespace {

/// The host's geometry in the molecule's own order, if every number is finite.
std::optional<std::vector<zq::Vec3>> ourOrder(const MmMolecule& m, const double* xyz, const char* what)
{
    const std::size_t atoms = m.xyz.size();
    if (!xyz || !zq::allFinite({xyz, 3 * atoms}, what))
        return std::nullopt;
    const std::span<const zq::Vec3> host = zq::asPoints(xyz, atoms);
    const std::vector<int> order = zq::atomsInHostOrder(m);
    std::vector<zq::Vec3> ours(atoms);
    for (std::size_t place = 0; place < atoms; ++place)
        ours[order[place]] = host[place];
    return ours;
}

} // namespace

double getSim(const MmMolecule* m, const double* a, const double* b)
{
    if (!m)
        return NAN;
    const auto first = ourOrder(*m, a, "getSim coordinates"), second = ourOrder(*m, b, "getSim coordinates");
    if (!first || !second)
        return NAN;
    return zq::guardedOr(NAN, [&] { return zq::getSim(*m, *first, *second); });
}

double rigidAlignDegenDup(MmMolecule* m, const double* a, const double* b, int debug, double limit)
{
    if (!m || std::isnan(limit))
        return -1;
    const auto first = ourOrder(*m, a, "rigidAlignDegenDup coordinates");
    const auto second = ourOrder(*m, b, "rigidAlignDegenDup coordinates");
    if (!first || !second)
        return -1;
    return zq::guardedOr(-1.0, [&] { return zq::rigidAlignDegenDup(*m, *first, *second, debug, limit); });
}
