/*
 * Measures how far two geometries of one molecule differ, either by torsions or by what remains
 * after a superposition. The torsion functions need no superposition and answer the largest
 * difference found, with 0 when there is nothing to compare. Two of them walk the search's move
 * lists, which must be filled beforehand, and differ only in how they read a rotatable bond in the
 * second geometry; the others take all bonds with a torsion. The superposing functions pair up
 * heavy atoms or pharmacophore centres, hand the pairs to Aligner, and let measureOf turn the fit
 * into one number.
 */
#include "mechanics3/conformer/similarity.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/conformer/bond_lists.hpp"
#include "mechanics3/conformer/move_lists.hpp"
#include "mechanics3/pharmacophore/align.hpp"
#include "mechanics3/pharmacophore/molecule_centres.hpp"
#include "mechanics3/typing/element_classes.hpp"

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
    // The map renames the atoms and leaves the coordinates alone: each place is read at the image
    // of its atom.
    const auto at = [&](int place) { return xyz[imageOf(map, atoms[place])]; };
    return dihedralAngle(at(0), at(1), at(2), at(3));
}

double torsionDifference(double first, double second)
{
    // Torsions lie on a circle, so the shorter way round counts: 170 and -175 degrees differ by
    // 345 directly, hence by 15. This holds for inputs at most a full turn apart, and the result
    // then lies between 0 and pi.
    const double difference = std::abs(first - second);
    return std::min(difference, twoPi - difference);
}

/// Over the moves of the search. `differenceOf` measures a rotatable bond.
template <class Measure>
double largestMoveDifference(MmMolecule& m, std::span<const Vec3> a, std::span<const Vec3> b,
                             Measure differenceOf)
{
    const MoveLists& moves = moveListsOf(m);
    double largest = 0;
    for (const int bond : moves.rotatableBonds)
        if (const auto atoms = dihedralAtoms(m, m.bonds[bond]))
            largest = std::max(largest, differenceOf(torsionIn(a, *atoms), *atoms));
    // Flips are read with the same atoms in both geometries; neither the map nor the equivalents
    // reach them. An inverted centre shows in the sign of its torsion: 150 against -150 degrees
    // counts as 60.
    for (const PyramidalFlip& flip : moves.pyramidalFlips)
        largest = std::max(largest, torsionDifference(torsionIn(a, flip.atoms), torsionIn(b, flip.atoms)));
    return largest;
}

/// Tries every equivalent in each place from `place` on.
double closestSubstitution(double torsion, std::span<const Vec3> xyz, Quadruple atoms,
                           const EquivalentLists& equivalents, std::size_t place = 0)
{
    // All four places are settled, so this combination is measured.
    if (place == atoms.size())
        return torsionDifference(torsion, torsionIn(xyz, atoms));
    // The first branch keeps the atom that stands in this place. `atoms` is passed by value, so
    // substitutions made deeper down do not leak back.
    double closest = closestSubstitution(torsion, xyz, atoms, equivalents, place + 1);
    // The list is looked up once, for the original atom, before the loop overwrites the place. The
    // places vary independently: two equivalents at each outer place and none at the inner ones
    // give 3 x 3 = 9 torsions.
    for (const int substitute : equivalents[atoms[place]]) {
        atoms[place] = substitute;
        closest = std::min(closest, closestSubstitution(torsion, xyz, atoms, equivalents, place + 1));
    }
    return closest;
}

/// The numbers of DISTANCEMEASURE=, less 10 for centres. The last has its meaning for centres only.
enum class FitMeasure {
    // The order matters, because callers test `kind <= Squares`, which also sends 0 and negative
    // numbers to least squares.
    Squares = 1,
    SquaresAtBoundedFit = 2,
    BoundedSum = 3,
    BoundedAndApart = 4,
    Apart = 5,
    ApartBySquares = 6
};

double measureOf(const Alignment& fit, std::size_t pairCount, FitMeasure kind)
{
    const auto count = static_cast<double>(pairCount);
    switch (kind) {
    case FitMeasure::SquaresAtBoundedFit:
        return fit.otherMisfit;
    case FitMeasure::BoundedSum:
        return fit.misfit * count;
    case FitMeasure::BoundedAndApart:
        // With 20 pairs, 18 of them close, and a misfit of 0.1 this gives 2.1.
        return fit.misfit + (count - fit.closeCount);
    case FitMeasure::Apart:
        return count - fit.closeCount;
    // Squares ends here, as do numbers outside the enum. What the misfit means depends on the
    // method the caller aligned with.
    default:
        return fit.misfit;
    }
}

Vec3 positionOf(const CfdAtomGroup& group, int centreNumber, std::span<const Vec3> xyz)
{
    constexpr int meanOfAtoms = 0, directionPoint = 4;
    constexpr double reach = 1.25;
    const std::span<const int> atoms = group.atoms;
    if (group.kind == meanOfAtoms)
        return centroid(xyz, atoms);
    // The point lies 1.25 from the first atom, towards the mean of the others. With the first atom
    // at the origin and that mean at (0,0,3) it is (0,0,1.25).
    if (group.kind == directionPoint && atoms.size() > 1)
        return xyz[atoms[0]] + reach * directionOf(centroid(xyz, atoms.subspan(1)) - xyz[atoms[0]]);
    // Reached by other kinds, and by a direction point with a single atom, which has no direction.
    // Both geometries then get the same default point, and the centre number serves this message
    // only.
    ZQ_printf("DEBUG: illegal pharm Mode number %d/%d (%d)\n", group.kind, static_cast<int>(atoms.size()),
              centreNumber);
    return {};
}

std::vector<CentrePair> pairsOfCentres(const CfdHolder& holder, std::span<const Vec3> a,
                                       std::span<const Vec3> b)
{
    std::vector<CentrePair> pairs;
    for (int number = 0; const CfdCentre& centre : holder.centres) {
        pairs.push_back({.fixed = positionOf(centre.atomGroup, number, a),
                         .mobile = positionOf(centre.atomGroup, number, b),
                         .radius = centre.radius,
                         .weight = centre.second,
                         .mustFit = centre.priority == CfdPriority::MustFit,
                         .code = static_cast<int>(centre.code)});
        ++number;
    }
    return pairs;
}

} // namespace

double getDynconSym(MmMolecule& m, std::span<const Vec3> a, std::span<const Vec3> b, AtomMap map)
{
    return largestMoveDifference(m, a, b, [&](double torsion, const Quadruple& atoms) {
        return torsionDifference(torsion, torsionIn(b, atoms, map));
    });
}

double getDynconDegSym(MmMolecule& m, std::span<const Vec3> a, std::span<const Vec3> b,
                       const EquivalentLists& equivalents)
{
    return largestMoveDifference(m, a, b, [&](double torsion, const Quadruple& atoms) {
        return closestSubstitution(torsion, b, atoms, equivalents);
    });
}

std::vector<double> bondTorsions(const MmMolecule& m, std::span<const Vec3> xyz)
{
    std::vector<double> torsions;
    // Bonds without a torsion are skipped, so an index in the result is not a bond number. Only
    // lists made from the same molecule correspond.
    for (const MmBond& bond : m.bonds)
        if (const auto atoms = dihedralAtoms(m, bond))
            torsions.push_back(torsionIn(xyz, *atoms));
    return torsions;
}

double largestTorsionDifference(std::span<const double> a, std::span<const double> b)
{
    double largest = 0;
    // The length of `a` rules the loop, so `b` must be at least as long.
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

double getMolRmsHeavy(const MmMolecule& m, std::span<const Vec3> a, std::span<const Vec3> b, int measure)
{
    std::vector<CentrePair> pairs;
    // Atoms are paired by number, without regard to symmetry: two equivalent atoms that changed
    // places count as moved.
    for (int atom = 0; atom < m.natoms(); ++atom)
        if (m.atomicNumbers[atom] > element::H)
            pairs.push_back({.fixed = a[atom], .mobile = b[atom], .code = m.atomicNumbers[atom]});

    using enum FitMeasure;
    const FitMeasure kind{measure};
    // Measure 5 counts after a least-squares fit but measure 4 after a search, so 4 is not simply
    // 5 plus a misfit.
    const AlignMethod method =
        kind <= Squares || kind == Apart ? AlignMethod::LeastSquares : AlignMethod::Search;
    const Alignment fit = Aligner().alignWithDefaults(pairs, {.method = method});
    return measureOf(fit, pairs.size(), kind);
}

double heavyAtomsApart(const MmMolecule& m, std::span<const Vec3> a, std::span<const Vec3> b)
{
    constexpr double reach = 0.5; // Angstrom, as for duplicates
    std::vector<CentrePair> pairs;
    for (int atom = 0; atom < m.natoms(); ++atom)
        if (m.atomicNumbers[atom] > element::H)
            pairs.push_back({.fixed = a[atom],
                             .mobile = b[atom],
                             .radius = reach,
                             .weight = 1.0,
                             .code = m.atomicNumbers[atom]});
    const Alignment fit = Aligner().alignWithDefaults(pairs, {.method = AlignMethod::Bounded});
    // A fit that was not found costs 1 extra, which keeps it from passing for a match.
    return measureOf(fit, pairs.size(), FitMeasure::BoundedAndApart) + (fit.found ? 0 : 1);
}

double getMolRmsV2(MmMolecule& m, std::span<const Vec3> a, std::span<const Vec3> b, bool print, int measure)
{
    // The centres stay with the molecule, so later calls reuse them and `print` has no effect once
    // they exist.
    if (!m.cfdCentres)
        m.cfdCentres = generateMolCFD(m, CentreMode::Elements, print);
    std::vector<CentrePair> pairs = pairsOfCentres(*m.cfdCentres, a, b);

    using enum FitMeasure;
    const FitMeasure kind{measure};
    const bool bySquares = kind <= Squares || kind == ApartBySquares;
    // A single centre that must fit changes the method for the whole set.
    const AlignMethod search =
        std::ranges::any_of(pairs, &CentrePair::mustFit) ? AlignMethod::MustFitFirst : AlignMethod::Search;
    const Alignment fit =
        Aligner().alignWithDefaults(pairs, {.method = bySquares ? AlignMethod::LeastSquares : search});
    // Unlike in getMolRmsHeavy, 4 and 5 give the same value here: the number apart plus the
    // misfit, and 1 more without a fit.
    if (kind == BoundedAndApart || kind == Apart)
        return measureOf(fit, pairs.size(), BoundedAndApart) + (fit.found ? 0 : 1);
    // Measure 6 counts the centres apart after a least-squares fit; measureOf has no case of its
    // own for it.
    return measureOf(fit, pairs.size(), kind == ApartBySquares ? Apart : kind);
}

} // namespace zq
