// Every force field finds its terms by the same walk: bonds by their lower atom, then angles and torsions
// by the stretch list. The order of the walk is the order of the term lists.
#pragma once

#include "ZQUtils/utils/scratch_array.hpp"
#include "mechanics3/forcefield/field_build.hpp"

#include <zqmin/export.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace zq {

/// A spring k dr^2 in kcal/mol/A^2, for each md/A of a stretch's force constant.
constexpr double kcalPerStretchK = 71.96625;

/// Three numbers in rising order, by three compares rather than a general sort.
constexpr std::array<int, 3> ascending(std::array<int, 3> v)
{
    if (v[1] < v[0])
        std::swap(v[0], v[1]);
    if (v[2] < v[1]) {
        std::swap(v[1], v[2]);
        if (v[1] < v[0])
            std::swap(v[0], v[1]);
    }
    return v;
}
static_assert(ascending({3, 1, 2}) == std::array{1, 2, 3} && ascending({2, 2, 1}) == std::array{1, 2, 2});

/// The stretch that joins two atoms, given in either order, or noStretch.
int bondRow(int a, int b, const BondedTerms& terms);

/// Appends a stretch whose lower atom comes first, and lets bondRow find it.
void appendStretch(const FieldBuild& build, const Stretch& stretch);

/// Calls `visit(lower, higher, BondType)` for each entry of the bond table, ligand-point links too.
template <class Visit>
void forEachBond(const FieldBuild& build, Visit visit)
{
    for (int lower = 0; lower < build.atomCount(); ++lower)
        for (const auto [higher, type] : build.neighbours(lower))
            if (lower < higher)
                visit(lower, higher, type);
}

/// Calls `attempt(lower, higher)` for the same entries until it answers a failure, and answers that.
template <class Attempt>
Status tryEachBond(const FieldBuild& build, Attempt attempt)
{
    Status status = Status::Ok;
    forEachBond(build, [&](int lower, int higher, BondType) {
        if (!failed(status))
            status = attempt(lower, higher);
    });
    return status;
}

/// Calls `visit(AngleAtoms)` once for each angle i-j-k, with i < k, whose bond i-j is among the stretches
/// present at the start. The bond j-k may have none.
template <class Visit>
void forEachAngle(const FieldBuild& build, Visit visit)
{
    const BondedTerms& terms = build.ff.terms;
    const int stretchCount = static_cast<int>(terms.stretches.size());
    for (int stretch = 0; stretch < stretchCount; ++stretch) {
        const auto [lower, higher] = terms.stretches[stretch].atoms;
        for (const auto [i, j] : {AtomPair{lower, higher}, AtomPair{higher, lower}})
            for (const Neighbour& k : build.neighbours(j))
                if (k.atom > i)
                    visit(AngleAtoms{{{i, j, k.atom}}, {stretch, bondRow(j, k.atom, terms)}});
    }
}

/// Calls `visit(ChainAtoms, BondType ij, BondType kl)` for each chain of four different atoms about the
/// stretch `central`.
template <class Visit>
void forEachTorsionAbout(const FieldBuild& build, int central, Visit visit)
{
    const BondedTerms& terms = build.ff.terms;
    const auto [j, k] = terms.stretches[central].atoms;
    const std::span<const Neighbour> ends = build.neighbours(k);
    // The stretches k-l are sought once for all the atoms i, for as many atoms l as are usual.
    constexpr std::size_t kept = 8;
    std::array<int, kept> lastBonds{};
    bool lastBondsFound = false;
    for (const auto [i, ij] : build.neighbours(j)) {
        if (i == k)
            continue;
        if (!lastBondsFound) {
            for (std::size_t n = 0; n < std::min(ends.size(), kept); ++n)
                lastBonds[n] = ends[n].atom == j ? noStretch : bondRow(k, ends[n].atom, terms);
            lastBondsFound = true;
        }
        const int first = bondRow(i, j, terms);
        for (std::size_t n = 0; n < ends.size(); ++n) {
            const auto [l, kl] = ends[n];
            if (l != j && l != i)
                visit(ChainAtoms{{{i, j, k, l}},
                                 {first, central, n < kept ? lastBonds[n] : bondRow(k, l, terms)}},
                      ij, kl);
        }
    }
}

/// Whether a bond may be the first or last of a torsion's chain.
constexpr bool carriesTorsion(BondType bond)
{
    return isCovalent(bond) || bond == etaBond(1);
}

struct PathRings;

/// Whether a chain's ends make a 1-4 pair: no small ring brings them closer, and the chain runs through no
/// dummy atom (its middle atoms have the types given).
bool makesPair14(const PathRings& rings, int middleType, int otherMiddleType);

/// Appends the chain's ends to the 1-4 pairs when they make one. The list is to be sorted afterwards.
void notePair14(const FieldBuild& build, const ChainAtoms& chain, const PathRings& rings);

/// Upper bounds of what the walks will meet, for reserving the lists.
struct TermCounts {
    int bonds = 0, angles = 0, torsions = 0;
};
TermCounts countTerms(const FieldBuild& build);

/// The out-of-plane term of centre `j` over `i`, `k` and `third`, whose stretches to the centre are
/// `stretches` in that order: the outer atoms in rising order, with a force constant of 0. None, after a
/// message, where the centre has no stretch to `third`.
std::optional<OutOfPlane> trigonalTerm(const FieldBuild& build, const std::array<int, 4>& atoms,
                                       const std::array<int, 3>& stretches);

/// Finds the atoms that have just three real neighbours, each when the first of its angles is offered.
class TrigonalCentres {
public:
    enum class Bonds { Covalent, Any };

    explicit TrigonalCentres(const FieldBuild& build, Bonds counted = Bonds::Covalent)
        : build_(build), counted_(counted), met_(build.atomCount())
    {
    }

    /// The term's atoms, the outer ones in rising order, with a force constant of 0.
    std::optional<OutOfPlane> claim(const AngleAtoms& angle);

private:
    const FieldBuild& build_;
    Bonds counted_;
    AtomMarks met_; // bytes, as bits cost a shift and a mask at every test
};

/// Picks `torsionSamples` from the torsion list, in which the torsions about one bond stand together.
void sampleTorsions(const FieldBuild& build);

/// Leaves the term lists as new ones are, but for the room of their buffers, which the next build takes.
void emptyKeepingRoom(BondedTerms& terms);
/// Leaves the table as a new one is, but for the room of its buffers.
void emptyKeepingRoom(VdwTable& vdw);

/// Makes a van der Waals class of each distinct key, in order of appearance, and answers the keys by class.
std::vector<int> assignVdwClasses(VdwTable& vdw, std::span<const int> keyOfAtom);

/// The same, and fills the table with `combine(keyA, keyB)`, which answers a VdwPair.
template <class Combine>
std::vector<int> buildVdwTable(VdwTable& vdw, std::span<const int> keyOfAtom, Combine combine)
{
    const std::vector<int> keys = assignVdwClasses(vdw, keyOfAtom);
    for (int a = 0; a < vdw.nVdwClasses; ++a)
        for (int b = a; b < vdw.nVdwClasses; ++b)
            vdw.set(a, b, combine(keys[a], keys[b]));
    return keys;
}

} // namespace zq
