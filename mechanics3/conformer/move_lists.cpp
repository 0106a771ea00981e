/*
 * Turns the codes chosen for bonds and atoms into the moves of a conformer search. BRToMol clears
 * the old selection, then lists rotors, pyramidal inversions and ring flips, in that order:
 * listInversion strips its part from each atom code and leaves the rest for the rings. The lists
 * live in the molecule's conformer state and are reached through moveListsOf. From their sizes
 * getCycles estimates the length of a search, by which getMethodBR chooses between the systematic
 * and the Monte Carlo one.
 */
#include "mechanics3/conformer/move_lists.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/conformer/bond_kinds.hpp"
#include "mechanics3/conformer/bond_lists.hpp"
#include "mechanics3/conformer/conformer_state.hpp"
#include "mechanics3/conformer/selection_rules.hpp"
#include "mechanics3/conformer/stereo.hpp"
#include "mechanics3/typing/element_classes.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zq {
namespace {

void dropSelection(MmMolecule& m, MoveLists& lists)
{
    // The lists may stem from a time when the molecule had more bonds, so an index is checked
    // before use.
    for (int index : lists.rotatableBonds)
        if (index < m.nbonds()) {
            m.bonds[index].fold = 0;
            m.bonds[index].movingSide.clear();
        }
    lists.rotatableBonds.clear();
    lists.ringFlips.clear();
    lists.pyramidalFlips.clear();
}

void listRotors(MmMolecule& m, MoveLists& lists, std::span<const int> codes)
{
    // Follows the order of the bonds, because findRigidDblBonds looks the indices up by binary
    // search. Bonds beyond the end of the codes, and those with a code of 1 or less, do not turn.
    for (MmBond& bond : m.bonds)
        if (bond.index < std::ssize(codes) && codes[bond.index] > 1) {
            bond.fold = codes[bond.index];
            lists.rotatableBonds.push_back(bond.index);
        }
}

/// Lists the atom as a centre to invert or to watch, and answers what is left of its code for the rings.
int listInversion(const MmMolecule& m, MoveLists& lists, int atom, int code)
{
    using namespace atom_code;
    // The six-ring code is treated as a plain ring flip from here on; an inversion combined with
    // it is kept.
    if (code == sixRingFlip || code == inversion + sixRingFlip)
        code += ringFlip - sixRingFlip;
    const int hundreds = std::max(code, 0) / inversion % 10;
    const OopMode mode = code == inversionOnly ? OopMode::Any : OopMode{hundreds};
    const std::optional<PyramidalFlip> flip = isOopPossib(m, atom, mode);

    // A strict centre is to be watched, not moved, so it is stored with its present torsion and
    // adds no flip.
    if (flip && mode == OopMode::Strict) {
        const auto [a, b, c, d] = flip->atoms;
        lists.oopRS.push_back(oopRecord(*flip, torsionOf(m, a, b, c, d)));
    } else if (flip) {
        lists.pyramidalFlips.push_back(*flip);
    }
    // An atom coded for inversion only is finished once a flip was found. If none is possible, its
    // code stays, and ringFlipAt picks a ring move for it.
    return flip && code == inversionOnly ? none : code - hundreds * inversion;
}

/// Runs a five-ring the way in which its first atom is the less puckered.
void orientFiveRing(const Structure& structure, ConformerRing& ring)
{
    constexpr double margin = toRadians(radiansPerDegree);
    const auto puckerFrom = [&](int position) {
        return twistOf(torsionOf(structure, ring[position], ring[4], ring[1], ring[0]));
    };
    // Reversing all but the first atom turns 0 1 2 3 4 into 0 4 3 2 1, which exchanges positions 2
    // and 3. The margin keeps a ring with nearly equal puckers as it is.
    if (puckerFrom(2) > puckerFrom(3) + margin)
        std::reverse(ring.atoms.begin() + 1, ring.atoms.end());
}

/// The flip of the ring's first atom. A chair flip negates the code of the opposite atom, which follows it.
RingFlip ringFlipAt(const ConformerRings& rings, const ConformerRing& ring, std::span<int> codes)
{
    using namespace atom_code;
    // A reference: the code settled here is written back to the caller's array.
    int& code = codes[ring[0]];
    if (code != inversionOnly && code != chairFlip)
        return {ring, code, {}};
    // Only six-rings have a chair flip; others fall back on a code chosen by size.
    if (ring.size() != 6) {
        code = ring.size() < largeRingSize ? ringFlip : largeRingFlip;
        return {ring, code, {}};
    }

    int& opposite = codes[ring[3]];
    // The chair flip holds only if no other atom of the ring has a code, save an opposite one that
    // asks for the same. Further coded atoms make it a plain ring flip.
    const auto coded = std::ranges::count_if(ring.atoms, [&](int atom) { return codes[atom] != none; });
    const bool alone = coded == 1, paired = code == chairFlip && opposite == chairFlip;
    code = alone || (paired && coded == 2) ? chairFlip : ringFlip;
    RingFlip flip{ring, code, {}};

    const auto atRest = [&](int position) { return codes[ring[position]] % 10 == 0; };
    const ConformerRing* partner = rings.getRing(ring[3]);
    // Two rings are linked through the opposite atom if one side of this ring, positions 4 and 5
    // or 1 and 2, is free of ring codes. The pair then moves as one flip.
    if (partner && (alone || paired) && ((atRest(4) && atRest(5)) || (atRest(1) && atRest(2)))) {
        flip.link = *partner;
        code = chairFlip;
        opposite = -opposite;
    }
    return flip;
}

/// False at an atom that is to flip but lies in no ring.
bool listRingFlips(const MmMolecule& m, MoveLists& lists, std::span<int> codes)
{
    for (int atom = 0; atom < m.natoms(); ++atom) {
        if (codes[atom] == atom_code::none)
            continue;
        ConformerRing* ring = lists.rings->getRing(atom);
        if (!ring)
            return false;
        // The atom was covered by the linked flip of its partner. Its sign is restored and it is
        // passed over, so the pair is listed once.
        if (codes[atom] < 0) {
            codes[atom] = -codes[atom];
            continue;
        }
        // Done before ringFlipAt copies the ring, so that the flip holds the turned order.
        if (ring->size() == 5)
            orientFiveRing(m, *ring);
        lists.ringFlips.push_back(ringFlipAt(*lists.rings, *ring, codes));
    }
    return true;
}

int applyCodes(MmMolecule& m, std::span<const int> bondCodes, std::span<int> atomCodes)
{
    const auto tell = [&](const char* format, std::ptrdiff_t count) {
        if (count > 0 && selectionTraceLevel(m) > 1)
            ZQ_printf(format, static_cast<int>(count));
    };
    MoveLists& lists = moveListsOf(m);
    // The old selection is gone even if the rings turn out to be missing below.
    dropSelection(m, lists);
    if (!ringsOf(m))
        return missingStructure;

    listRotors(m, lists, bondCodes);
    tell("  Flipping %d conformer bonds\n", std::ssize(lists.rotatableBonds));
    // Without a code for each atom only the rotors are set; this counts as success and leaves
    // oopRS untouched.
    if (std::ssize(atomCodes) < m.natoms())
        return 1;

    lists.oopRS.clear();
    // Runs over all atoms before the rings, since ringFlipAt also looks at the codes of other ring
    // atoms. The caller's codes are changed.
    for (int atom = 0; atom < m.natoms(); ++atom)
        atomCodes[atom] = listInversion(m, lists, atom, atomCodes[atom]);
    tell("  Biasing %d out-of-plane atoms\n", std::ssize(lists.oopRS));
    tell("  Flipping %d  out-of-plane atoms\n", std::ssize(lists.pyramidalFlips));

    if (!listRingFlips(m, lists, atomCodes))
        return missingStructure;
    const auto linked =
        std::ranges::count_if(lists.ringFlips, [](auto& flip) { return flip.link.has_value(); });
    tell("  Found %d linked ring flips\n", linked);
    tell("  Found %d ring flips\n", std::ssize(lists.ringFlips) - linked);
    return 1;
}

double systematicCount(const MmMolecule& m, const MoveLists& lists)
{
    // A double, since the product soon outgrows an int. Folds 3, 3 and 2 with one ring flip and
    // one pyramidal flip give 18 * 4 = 72.
    double count = 1;
    for (int bond : lists.rotatableBonds)
        count *= m.bonds[bond].fold;
    // Every ring flip and every pyramidal flip has two positions in the search, flipped or not.
    return std::ldexp(count, static_cast<int>(lists.ringFlips.size() + lists.pyramidalFlips.size()));
}

double monteCarloEstimate(const MmMolecule& m, const MoveLists& lists)
{
    constexpr double mostSteps = 100000;
    double states = static_cast<double>(lists.pyramidalFlips.size());
    for (const RingFlip& flip : lists.ringFlips)
        states += flip.link ? 2 : flip.flipCode;
    for (int bond : lists.rotatableBonds)
        states += m.bonds[bond].fold;
    // The square of the summed positions, not their product: folds 3, 3 and 2, a linked ring flip
    // and a pyramidal flip give 11 * 11 = 121. From a sum of 317 on, the cap applies.
    return std::min(square(states), mostSteps);
}

/// The atom by which cis and trans are told at one end of a bond: a heavy one if there is any.
int referenceAtom(const Structure& structure, int end, int partner)
{
    int reference = noAtom;
    // A hydrogen is taken only while nothing else is found; among several heavy neighbours the
    // last one wins.
    for (const Neighbour& other : bondedTo(structure, end, partner))
        if (reference == noAtom || structure.atomicNumbers[other.atom] != element::H)
            reference = other.atom;
    return reference;
}

std::optional<MmConstraint> cisOrTrans(const Structure& structure, const MmBond& bond)
{
    const int first = referenceAtom(structure, bond.atom1, bond.atom2);
    const int last = referenceAtom(structure, bond.atom2, bond.atom1);
    if (first == noAtom || last == noAtom)
        return std::nullopt;
    const double torsion = torsionOf(structure, first, bond.atom1, bond.atom2, last);
    // More than 45 degrees out of plane, the bond is neither cis nor trans, and no record is made.
    if (twistOf(torsion) > pi / 4)
        return std::nullopt;
    MmConstraint record;
    record.kind = ConstraintKind::Dihedral;
    record.atoms = {first, bond.atom1, bond.atom2, last};
    // The torsion is in radians, the goal in degrees: 170 degrees gives 180, and -20 gives 0.
    record.goal = std::abs(torsion) >= pi / 2 ? 180 : 0;
    return record;
}

bool isMethylLike(const Structure& structure, int atom)
{
    if (bondCountOf(structure, atom) != 4)
        return false;
    std::vector<int> tips;
    for (const Neighbour& other : bondedTo(structure, atom))
        if (bondCountOf(structure, other.atom) == 1)
            tips.push_back(structure.atomicNumbers[other.atom]);
    // Three equal terminal neighbours make the group, whatever the element, so CF3 counts like
    // CH3. Methane has four and does not count.
    return tips.size() == 3 && tips[0] == tips[1] && tips[0] == tips[2];
}

} // namespace

MoveLists& moveListsOf(MmMolecule& m)
{
    return m.conformerState.get().moves;
}

const MoveLists& moveListsOf(const MmMolecule& m)
{
    // Shared by all molecules without a conformer state, so that reading the lists does not have
    // to create one.
    static const MoveLists empty;
    const ConformerState* state = m.conformerState.find();
    return state ? state->moves : empty;
}

int BRToMol(MmMolecule& m, std::span<const int> bondCodes, std::span<int> atomCodes)
{
    return guardedOr(missingStructure, [&] { return applyCodes(m, bondCodes, atomCodes); });
}

double getCycles(const MmMolecule& m, JobKind kind)
{
    const MoveLists& lists = moveListsOf(m);
    return kind == JobKind::Systematic ? systematicCount(m, lists) : monteCarloEstimate(m, lists);
}

JobKind getMethodBR(const MmMolecule& m)
{
    // A count of 72 against an estimate of 121 goes systematic; ten threefold bonds, 59049 against
    // 900, go to Monte Carlo. Under a search limit of 200 steps the count must stay below 200 / 3
    // = 66, so 72 goes to Monte Carlo too.
    const double count = getCycles(m, JobKind::Systematic);
    const bool limited = m.timeLimitKind == TimeLimit::Search && m.search.maxExamined > 0;
    const bool systematic =
        limited ? count < m.search.maxExamined / 3 : count <= getCycles(m, JobKind::MonteCarlo);
    return systematic ? JobKind::Systematic : JobKind::MonteCarlo;
}

void findRigidDblBonds(MmMolecule& m)
{
    MoveLists& lists = moveListsOf(m);
    std::vector<MmConstraint> records;
    for (const MmBond& bond : m.bonds) {
        const bool stiff = isBondAmide(m, bond) || (isBondRigid(m, bond) && !isBondLinear(m, bond));
        // Bonds the search is to turn must not be held, so the rotors have to be listed before
        // this is called.
        if (!stiff || std::ranges::binary_search(lists.rotatableBonds, bond.index))
            continue;
        if (const std::optional<MmConstraint> record = cisOrTrans(m, bond))
            records.push_back(*record);
    }
    // If no bond qualifies, the records of an earlier call stay in place.
    if (!records.empty())
        lists.fixedDoubleBonds = std::move(records);
}

int countMethylRotors(const Structure& structure)
{
    int count = 0;
    for (int atom = 0; atom < structure.natoms(); ++atom)
        count += isMethylLike(structure, atom);
    return count;
}

} // namespace zq

void fixSomeAroms() {}
