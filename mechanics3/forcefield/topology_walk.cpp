/*
 * Holds the shared steps by which force fields turn a bond table into term lists. Stretches are
 * appended in groups by lower atom, and an index of the first row of each group lets bondRow find
 * a bond without searching the whole list. Angles, out-of-plane terms and torsions then refer to
 * stretches by row, so those rows must not move once they are in use. The rest picks sample
 * torsions, sorts atoms into van der Waals classes and empties tables for reuse.
 */
#include "mechanics3/forcefield/topology_walk.hpp"

#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/thread_keeps.hpp"
#include "mechanics3/molecule/spare_buffers.hpp"
#include "mechanics3/typing/mmff_types.hpp"
#include "mechanics3/typing/ring_queries.hpp"

#include <algorithm>

namespace zq {

int bondRow(int a, int b, const BondedTerms& terms)
{
    const auto [lower, higher] = std::minmax(a, b);
    if (lower < 0 || lower >= std::ssize(terms.firstBondOfAtom) || terms.firstBondOfAtom[lower] < 0)
        return noStretch;
    const Stretch* const rows = terms.stretches.data();
    const Stretch* const end = rows + terms.stretches.size();
    // The scan ends at the first row with another lower atom, so it sees just one group. With rows
    // 0-1, 0-4, 1-2, a search for 4 and 0 starts at row 0 and answers 1.
    for (const Stretch* row = rows + terms.firstBondOfAtom[lower]; row < end && row->atoms[0] == lower; ++row)
        if (row->atoms[1] == higher)
            return static_cast<int>(row - rows);
    return noStretch;
}

// All stretches of one lower atom must be appended together. Only the first row is noted, and a
// row added after another atom's would not be found by bondRow.
void appendStretch(const FieldBuild& build, const Stretch& stretch)
{
    BondedTerms& terms = build.ff.terms;
    terms.firstBondOfAtom.resize(build.atomCount(), noStretch);
    if (int& first = terms.firstBondOfAtom[stretch.atoms[0]]; first == noStretch)
        first = static_cast<int>(terms.stretches.size());
    terms.stretches.push_back(stretch);
}

bool makesPair14(const PathRings& rings, int middleType, int otherMiddleType)
{
    const bool endsAreCloser = rings.ring3 != noRing || rings.ring4 != noRing || rings.ring5 != noRing;
    return !endsAreCloser && middleType != dummyType && otherMiddleType != dummyType;
}

void notePair14(const FieldBuild& build, const ChainAtoms& chain, const PathRings& rings)
{
    const auto [i, j, k, l] = chain.atoms;
    if (makesPair14(rings, build.type(j), build.type(k)))
        build.ff.pairs14().append(i, l);
}

TermCounts countTerms(const FieldBuild& build)
{
    const BondTable& bonds = build.ff.bondTable;
    TermCounts counts;
    // An atom with four neighbours has 4 * 3 / 2 = 6 angles.
    for (int atom = 0; atom < build.atomCount(); ++atom)
        counts.angles += bonds.degree(atom) * (bonds.degree(atom) - 1) / 2;
    forEachBond(build, [&](int j, int k, BondType) {
        ++counts.bonds;
        // Two joined atoms of four neighbours each give 3 * 3 = 9 chains. Chains whose two ends
        // are the same atom, as in a three-membered ring, are counted too, so this is an upper
        // bound.
        counts.torsions += (bonds.degree(j) - 1) * std::max(bonds.degree(k) - 1, 0);
    });
    return counts;
}

std::optional<OutOfPlane> TrigonalCentres::claim(const AngleAtoms& angle)
{
    const auto [i, j, k] = angle.atoms;
    if (met_[j] || !build_.isReal(i) || !build_.isReal(j) || !build_.isReal(k))
        return std::nullopt;
    // The centre is marked before its neighbours are counted, so later angles about it are turned
    // away at once, whatever the count. An angle with an atom that is not real returns earlier and
    // leaves the centre open.
    met_[j] = true;

    int count = 0, third = -1;
    for (const auto [atom, type] : build_.neighbours(j)) {
        if (!build_.isReal(atom) || (counted_ == Bonds::Covalent && !isCovalent(type)))
            continue;
        ++count;
        if (third < 0 && atom != i && atom != k)
            third = atom;
    }
    if (count != 3)
        return std::nullopt;

    const BondedTerms& terms = build_.ff.terms;
    return trigonalTerm(build_, {i, j, k, third},
                        {bondRow(j, i, terms), bondRow(j, k, terms), bondRow(j, third, terms)});
}

std::optional<OutOfPlane> trigonalTerm(const FieldBuild& build, const std::array<int, 4>& atoms,
                                       const std::array<int, 3>& stretches)
{
    const auto [i, j, k, third] = atoms;
    if (stretches[2] == noStretch) {
        ZQ_printf("Unable to find bond connecting '%s' and '%s' in OOP\n", build.label(j),
                  build.label(third));
        return std::nullopt;
    }
    // The stretches must be reordered along with their atoms. For i = 7, k = 9 and third = 4 the
    // outer atoms become 4, 7, 9, and their stretches are entries 2, 0 and 1.
    const auto stretchTo = [&](int atom) { return stretches[atom == i ? 0 : atom == k ? 1 : 2]; };
    const std::array outer = ascending({i, k, third});
    return OutOfPlane{{{outer[0], j, outer[1], outer[2]}},
                      {stretchTo(outer[0]), stretchTo(outer[1]), stretchTo(outer[2])}};
}

void sampleTorsions(const FieldBuild& build)
{
    const std::span<const Torsion> torsions = build.ff.terms.torsions;
    const std::span<const int> types = build.ff.atomTypes;
    std::vector<ChainAtoms>& samples = build.ff.torsionSamples;
    AtomMarks sampled(build.atomCount()); // bytes, as bits cost a shift and a mask at every test
    bool bondHasSample = false;
    for (std::size_t t = 0; t < torsions.size(); ++t) {
        const Torsion& torsion = torsions[t];
        const auto [i, j, k, l] = torsion.atoms;
        // A change of central stretch marks the end of a bond's torsions, which is why they must
        // stand together in the list.
        const bool lastOfBond =
            t + 1 == torsions.size() || torsions[t + 1].stretches[1] != torsion.stretches[1];
        const bool telling =
            types[i] != mmff::AlkaneH && types[j] != mmff::AlkaneH && !(sampled[i] && sampled[l]);
        // A torsion is skipped once both its ends have been sampled, but a bond that would get no
        // sample takes its last torsion, so each central bond has at least one.
        if (telling || (lastOfBond && !bondHasSample)) {
            samples.push_back(torsion);
            sampled[i] = sampled[l] = bondHasSample = true;
        }
        if (lastOfBond)
            bondHasSample = false;
    }
}

void emptyKeepingRoom(BondedTerms& terms)
{
    BondedTerms fresh;
    // The old buffers move into a fresh object and back, so whatever is not a term list returns to
    // its default.
    forEachTermList(fresh, terms, [](auto& to, auto& from) { takeEmptied(to, from); });
    terms = std::move(fresh);
}

void emptyKeepingRoom(VdwTable& vdw)
{
    VdwTable fresh;
    takeEmptied(fresh.vdwClassOfAtom, vdw.vdwClassOfAtom);
    takeEmptied(fresh.pairs, vdw.pairs);
    vdw = std::move(fresh);
}

std::vector<int> assignVdwClasses(VdwTable& vdw, std::span<const int> keyOfAtom)
{
    std::vector<int> keys;
    keys.reserve(keyOfAtom.size());
    emptyKeepingRoom(vdw);
    vdw.vdwClassOfAtom.reserve(keyOfAtom.size());
    for (int key : keyOfAtom) {
        const auto known = std::ranges::find(keys, key);
        // For a new key the search ends at keys.end(), whose offset is the index the key is about
        // to get. Keys 5, 3, 5 give classes 0, 1, 0 and the answer 5, 3.
        vdw.vdwClassOfAtom.push_back(static_cast<int>(known - keys.begin()));
        if (known == keys.end())
            keys.push_back(key);
    }
    vdw.resize(static_cast<int>(keys.size()));
    return keys;
}

} // namespace zq
