#include "mechanics3/conformer/similarity.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "mechanics3/conformer/bond_lists.hpp"
#include "mechanics3/conformer/move_lists.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>

namespace zq {
namespace {

using Quadruple = std::array<int, 4>;

/// Nothing for a bond to a terminal atom.
std::optional<Quadruple> dihedralAtoms(const MmMolecule& m, const MmBond& bond)
{
    const int before = getBondAdjAtom(m, bond, bond.atom1), after = getBondAdjAtom(m, bond, bond.atom2);
    if (before == noAtom || after == noAtom)
        return std::nullopt;
    return Quadruple{before, bond.atom1, bond.atom2, after};
}

double torsionIn(std::span<const Vec3> xyz, const Quadruple& atoms, AtomMap map = {})
{
    const auto at = [&](int place) { return xyz[imageOf(map, atoms[place])]; };
    return dihedralAngle(at(0), at(1), at(2), at(3));
}

double torsionDifference(double first, double second)
{
    const double difference = std::abs(first - second);
    return std::min(difference, twoPi - difference);
}

/// Over the moves of the search. `differenceOf` measures a rotatable bond.
template <class Measure>
double largestMoveDifference(MmMolecule& m, std::span<const Vec3> a, std::span<const Vec3> b, Measure differenceOf)
{
    const MoveLists& moves = moveListsOf(m);
    double largest = 0;
    for (const int bond : moves.rotatableBonds)
        if (const auto atoms = dihedralAtoms(m, m.bonds[bond]))
            largest = std::max(largest, differenceOf(torsionIn(a, *atoms), *atoms));
    for (const PyramidalFlip& flip : moves.pyramidalFlips)
        largest = std::max(largest, torsionDifference(torsionIn(a, flip.atoms), torsionIn(b, flip.atoms)));
    return largest;
}

/// Tries every equivalent in each place from `place` on.
double closestSubstitution(double torsion, std::span<const Vec3> xyz, Quadruple atoms, const EquivalentLists& equivalents,
                           std::size_t place = 0)
{
    if (place == atoms.size())
        return torsionDifference(torsion, torsionIn(xyz, atoms));
    double closest = closestSubstitution(torsion, xyz, atoms, equivalents, place + 1);
    for (const int substitute : equivalents[atoms[place]]) {
        atoms[place] = substitute;
        closest = std::min(closest, closestSubstitution(torsion, xyz, atoms, equivalents, place + 1));
    }
    return closest;
}

} // namespace

double getDynconSym(MmMolecule& m, std::span<const Vec3> a, std::span<const Vec3> b, AtomMap map)
{
    return largestMoveDifference(m, a, b, [&](double torsion, const Quadruple& atoms) {
        return torsionDifference(torsion, torsionIn(b, atoms, map));
    });
}

double getDynconDegSym(MmMolecule& m, std::span<const Vec3> a, std::span<const Vec3> b, const EquivalentLists& equivalents)
{
    return largestMoveDifference(m, a, b, [&](double torsion, const Quadruple& atoms) {
        return closestSubstitution(torsion, b, atoms, equivalents);
    });
}

std::vector<double> bondTorsions(const MmMolecule& m, std::span<const Vec3> xyz)
{
    std::vector<double> torsions;
    for (const MmBond& bond : m.bonds)
        if (const auto atoms = dihedralAtoms(m, bond))
            torsions.push_back(torsionIn(xyz, *atoms));
    return torsions;
}

double largestTorsionDifference(std::span<const double> a, std::span<const double> b)
{
    double largest = 0;
    for (std::size_t bond = 0; bond < a.size(); ++bond)
        largest = std::max(largest, torsionDifference(a[bond], b[bond]));
    return largest;
}

double getMolSim(const MmMolecule& m, std::span<const Vec3> a, std::span<const Vec3> b)
{
    return largestTorsionDifference(bondTorsions(m, a), bondTorsions(m, b));
}

double getSim(const MmMolecule& m, std::span<const Vec3> a, std::span<const Vec3> b)
{
    return getMolSim(m, a, b);
}

} // namespace zq
