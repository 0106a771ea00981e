/*
 * Turns parameters in kcal/mol into terms of the force-field record, and asks the X rules about
 * atoms by index. XRules looks up elements, classes and present geometry for each question, and
 * the add functions convert the answers and append them. Stretches and bends come first, because
 * the torsion rule reads finished bends and finishPairs14 reads both lists.
 */
#include "mechanics3/forcefield/generic/harmonic_terms.hpp"

#include "mechanics3/forcefield/topology_walk.hpp"
#include "mechanics3/typing/element_classes.hpp"
#include "mechanics3/typing/sybyl_types.hpp"
#include "mechanics3/typing/x_types.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace zq {
namespace {

// The array is a copy, so the atom indices are overwritten in place by their values; the caller's
// atoms stay as they were.
template <std::size_t n>
std::array<int, n> pick(const std::vector<int>& byAtom, std::array<int, n> atoms)
{
    for (int& atom : atoms)
        atom = byAtom[atom];
    return atoms;
}

} // namespace

void reserveHarmonicTerms(const FieldBuild& build)
{
    const TermCounts counts = countTerms(build);
    build.ff.terms.stretches.reserve(counts.bonds);
    build.ff.terms.harmonicBends.reserve(counts.angles);
    build.ff.terms.torsions.reserve(counts.torsions);
    // One pair is reserved for each torsion counted, since fXb4 appends the ends of a chain even
    // when its barrier is 0 and no term follows.
    build.ff.pairs14().reserve(counts.torsions);
}

void addHarmonicStretch(const FieldBuild& build, int lower, int higher, StretchParams params)
{
    // Division by the unit undoes what the listing multiplies by: 640 kcal/mol/A^2 is stored as
    // about 4.447.
    appendStretch(build, {{{lower, higher}}, params.k / stretchUnit, params.r0});
}

void addHarmonicBend(const FieldBuild& build, const AngleAtoms& angle, BendParams params)
{
    build.ff.terms.harmonicBends.push_back({angle, toRadians(params.theta0), params.k / bendUnit});
}

bool addPlanarCentre(const FieldBuild& build, OutOfPlane centre, double k)
{
    // The record holds half the constant, so a k of 480 is stored as 240.
    centre.k = k / 2;
    if (k != 0)
        build.ff.terms.outOfPlane.push_back(centre);
    return k != 0;
}

bool addPlainTorsion(const FieldBuild& build, const ChainAtoms& chain, TorsionParams params)
{
    if (params.barrier == 0)
        return false;
    Torsion& torsion = build.ff.terms.torsions.emplace_back(Torsion{chain});
    const bool hasSlot = params.periodicity >= 1 && params.periodicity <= std::ssize(torsion.v);
    // Periodicity n belongs in slot n - 1; without a slot of its own, the barrier goes to index 2.
    torsion.v[(hasSlot ? params.periodicity : 3) - 1] = params.barrier;
    return true;
}

void finishPairs14(_MMFFprops& ff)
{
    // In a four-membered ring the ends of a torsion are also bonded, and in a five-membered ring
    // they are also the ends of a bend. Both lists are sorted before the subtraction.
    PairList closer;
    closer.reserve(ff.terms.stretches.size() + ff.terms.harmonicBends.size());
    for (const Stretch& stretch : ff.terms.stretches)
        closer.append(stretch.atoms[0], stretch.atoms[1]);
    for (const HarmonicBend& bend : ff.terms.harmonicBends)
        closer.append(bend.atoms[0], bend.atoms[2]);
    closer.sort();
    ff.pairs14().sort();
    ff.pairs14().subtract(closer);
}

StretchParams XRules::stretch(int a, int b, BondType bond) const
{
    return getxbond_({build_.element(a), build_.element(b)}, {classOf(a), classOf(b)}, bond,
                     distance(build_.xyz[a], build_.xyz[b]));
}

BendParams XRules::bend(const AngleAtoms& angle) const
{
    const auto [i, j, k] = angle.atoms;
    return getxbend_(pick(xClasses_, angle.atoms), build_.degreesAt(i, j, k),
                     build_.ff.runFlags.has(RunFlag::MaintainD0));
}

double XRules::planarity(const OutOfPlane& centre) const
{
    return getxoop_(pick(build_.mol.atomicNumbers, centre.atoms), classOf(centre.atoms[1]));
}

TorsionParams XRules::torsion(const ChainAtoms& chain, double absentDegrees)
{
    const auto [i, j, k, l] = chain.atoms;
    return getxtor_(pick(xClasses_, chain.atoms),
                    {referenceDegrees(i, j, k, absentDegrees), referenceDegrees(j, k, l, absentDegrees)},
                    build_.bond(j, k));
}

double XRules::referenceDegrees(int i, int j, int k, double absentDegrees)
{
    const std::vector<HarmonicBend>& bends = build_.ff.terms.harmonicBends;
    // The index by central atom is built once, so a bend added after the first torsion query would
    // not be found.
    if (bendsAtAtom_.empty()) {
        bendsAtAtom_.resize(build_.atomCount());
        for (int bend = 0; bend < std::ssize(bends); ++bend)
            bendsAtAtom_[bends[bend].atoms[1]].push_back(bend);
    }
    for (int bend : bendsAtAtom_[j])
        if (bends[bend].atoms == std::array{std::min(i, k), j, std::max(i, k)})
            return toDegrees(bends[bend].theta0);
    return absentDegrees;
}

std::vector<int> xClassesOfTypes(const AtomTyping& typing)
{
    std::vector<int> classes = typing.atomTypes;
    for (int& entry : classes)
        entry = isyb2x_(entry, typing.aProps);
    return classes;
}

VdwPair xVdwPair(int elementA, int elementB)
{
    // There are no atoms here to take classes from, so the element alone decides: a dummy counts
    // as a ligand point, anything else as terminal.
    const auto mark = [](int z) {
        return z == element::dummy ? coordination::ligandPoint : coordination::terminal;
    };
    const auto [rStar, wellDepth] = getxvdw_(elementA, elementB, mark(elementA), mark(elementB));
    return {rStar, wellDepth};
}

} // namespace zq
