/*
 * Turns a molecule's rule set into a list of what a conformer search may move. molToBR looks up
 * the rule levels, zeroes both code arrays and runs three passes over them: ring flips, rotors,
 * then inversions, which add to the ring atoms' codes. bondFold answers for one bond by itself,
 * from the same levels but without the passes. The bond lists must exist before the passes run,
 * and the trace goes out only where selectionTraceLevel is above 0.
 */
#include "mechanics3/conformer/selection_rules.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/conformer/bond_kinds.hpp"
#include "mechanics3/conformer/bond_lists.hpp"
#include "mechanics3/conformer/move_lists.hpp"
#include "mechanics3/conformer/selection.hpp"
#include "mechanics3/conformer/stereo.hpp"
#include "mechanics3/typing/element_classes.hpp"

#include <algorithm>
#include <cstdarg>
#include <string>
#include <utility>
#include <vector>

namespace zq {
namespace {

// The numbers are foldLevel, ringLevel and pyramidLevel in that order. Trim as {2, 2, 0}, for
// instance, makes aryl bonds twofold, trims moves that hardly matter and leaves hydrogens still.
constexpr std::pair<RuleSet, RuleLevels> ruleSets[] = {
    {RuleSet::NoH, {1, 1, 0}},      {RuleSet::Normal10, {2, 0, 1}}, {RuleSet::Trim, {2, 2, 0}},
    {RuleSet::Thorough, {3, 0, 1}}, {RuleSet::Normal12, {2, 0, 2}}, {RuleSet::Full, {4, 0, 2}},
};

/// The thorough rules also switch on the search for every populated conformer.
RuleLevels adoptRules(MmMolecule& m)
{
    // The flag is set on the molecule itself and not cleared here, so a mere bondFold call sets it
    // too.
    if (m.search.ruleSet == RuleSet::Thorough)
        m.runFlags3.set(RunFlag3::FindBoltzmannAverage);
    for (const auto& [ruleSet, levels] : ruleSets)
        if (ruleSet == m.search.ruleSet)
            return levels;
    // A rule set outside the table gets the default levels (0,0,1): no twofold aryl bonds, no ring
    // flips of tight rings, but moving hydrogens.
    return {};
}

int multipleBondCount(const Structure& structure, int atom)
{
    return static_cast<int>(std::ranges::count_if(
        structure.bondLists[atom], [&](int bond) { return structure.bonds[bond].type > BondType::Single; }));
}

bool isArylLike(MmMolecule& m, int end, int partner)
{
    const int multipleBonds = multipleBondCount(m, end);
    if (bondCountOf(m, end) != 3 || multipleBonds == 0)
        return false;
    // The bond to the partner is left out, so both other bonds of the end must run on in a ring of
    // at most six. A Kekulé benzene carbon with one double bond passes this way.
    const auto continuesSmallRing = [&](int index) {
        const int other = m.bonds[index].otherAtom(end);
        if (other == partner || !isOneOf(m.atomicNumbers[other], element::C, element::N) ||
            bondCountOf(m, other) > 3)
            return false;
        const ConformerRing* ring = bondInRing(m, m.bonds[index]);
        return ring && ring->size() <= 6;
    };
    return multipleBonds > 1 || std::ranges::count_if(m.bondLists[end], continuesSmallRing) == 2;
}

/// The number of positions that one end of a bond asks for.
int endFold(const Structure& structure, int end)
{
    const std::vector<Neighbour> around = bondedTo(structure, end);
    // Without three neighbours the bond count decides, never below 3: two or four bonds give 3,
    // six give 5.
    if (around.size() != 3)
        return std::max(bondCountOf(structure, end) - 1, 3);
    // An end with only single bonds still counts as flat, and asks for 2 positions, when its twist
    // is under 5 degrees.
    const double pucker = twistOf(torsionOf(structure, around[0].atom, around[1].atom, around[2].atom, end));
    return multipleBondCount(structure, end) > 0 || pucker < toRadians(5) ? 2 : 3;
}

void selectInversions(const Selection& selection, std::span<int> codes)
{
    // The molecule's own oopRS serves as scratch space here, so both lists end up empty and
    // whatever they held before is lost.
    MoveLists& lists = moveListsOf(selection.m);
    createOopRS(selection.m, selection.rules.movesHydrogens() ? OopMode::OneHydrogen : OopMode::Strict);
    // The centre is the third atom of each record, as isOopPossib lays it out. Adding keeps a ring
    // flip code already there, and the sum is then above `inversion`.
    for (const MmConstraint& centre : lists.oopRS)
        codes[centre.atoms[2]] += atom_code::inversion;
    lists.oopRS.clear();
    lists.pyramidalFlips.clear();
}

void printTotals(std::span<const int> bondCodes, std::span<const int> atomCodes)
{
    using atom_code::inversion;
    using std::ranges::count_if;
    // The ranges undo that sum: below `inversion` is a ring flip alone, equal to it an inversion
    // alone, above it both.
    const std::pair<const char*, std::ptrdiff_t> totals[] = {
        {"  Ring atoms to flip       : %d\n",
         count_if(atomCodes, [](int c) { return c > 0 && c < inversion; })},
        {"  Trig. atoms to flip      : %d\n", std::ranges::count(atomCodes, inversion)},
        {"  Trig. ring atoms to flip : %d\n", count_if(atomCodes, [](int c) { return c > inversion; })},
        {"  Bonds to flip            : %d\n", count_if(bondCodes, [](int c) { return c > 0; })},
    };
    if (std::ranges::all_of(totals, [](const auto& total) { return total.second == 0; }))
        ZQ_printf("   Nothing found to flip\n");
    for (const auto& [format, count] : totals)
        if (count > 0)
            ZQ_printf(format, static_cast<int>(count));
    ZQ_printf("\n");
}

void runPasses(const Selection& selection, std::span<int> bondCodes, std::span<int> atomCodes)
{
    // The selectors expect zeroed codes and the inversions are added, so leftovers from an earlier
    // run would corrupt the result.
    std::ranges::fill(bondCodes, 0);
    std::ranges::fill(atomCodes, atom_code::none);
    selectRingFlips(selection, atomCodes);
    selectRotors(selection, bondCodes);
    selection.trace(" pass 6 (ring cleanup)\n");
    selection.trace(" pass 7 (triginal nitrogens flips)\n");
    selectInversions(selection, atomCodes);
    // For this force field each turning bond gets 2 positions, whatever its ends asked for; bonds
    // at 0 stay still.
    if (selection.m.jobOpts.ffCode == ForceField::Sketch)
        std::ranges::replace_if(
            bondCodes, [](int folds) { return folds > 0; }, 2);
    if (selection.tracing)
        printTotals(bondCodes, atomCodes);
}

} // namespace

void Selection::trace(const char* format, ...) const
{
    if (!tracing)
        return;
    std::va_list values;
    va_start(values, format);
    const std::string line = vstrprintf(format, values);
    va_end(values);
    printText(line);
}

int molToBR(MmMolecule& m, std::span<int> bondCodes, std::span<int> atomCodes)
{
    const bool tracing = selectionTraceLevel(m) != 0;
    if (m.natoms() < 1) {
        if (tracing || m.printLevel >= 1)
            ZQ_printf("Molecule has no atoms in fold searcher\n");
        return missingStructure;
    }
    const RuleLevels rules = adoptRules(m);
    if (tracing)
        ZQ_printf("\n Searching for bond/ring flips, Rule=%d   (%d,%d,%d)\n",
                  static_cast<int>(m.search.ruleSet), rules.foldLevel, rules.ringLevel, rules.pyramidLevel);
    // adoptRules has run by now, so the thorough flag is set even when this check ends the call.
    if (!hasBondLists(m)) {
        ZQ_printf("BondList not initialized correctly\n");
        return missingStructure;
    }
    ConformerRings& rings = *ringsOf(m);
    // The spans may be longer than the molecule needs but not shorter, since first() requires that
    // many elements.
    runPasses({m, rings, rules, GetAtomClasses(m, rings), tracing}, bondCodes.first(m.nbonds()),
              atomCodes.first(m.natoms()));
    return 1;
}

int bondFold(MmMolecule& m, const MmBond& bond)
{
    const RuleLevels rules = adoptRules(m);
    if (isBondAmide(m, bond) || bond.type == BondType::Double)
        return 2;
    if (rules.arylBondsAreTwofold() && bond.type == BondType::Single &&
        eitherWay(bond, [&](int end, int partner) { return isArylLike(m, end, partner); }))
        return 2;
    // The end with more positions wins. In toluene the methyl carbon asks for 3 and the ring
    // carbon for 2, so the default rules give 3, while levels with twofold aryl bonds have already
    // answered 2.
    return std::max(endFold(m, bond.atom1), endFold(m, bond.atom2));
}

int selectionTraceLevel(const MmMolecule& m)
{
    // A print level of 7 gives 2 and overrides the slot; at 5 or less the slot alone decides.
    return m.printLevel > 5 ? m.printLevel - 5 : m.printSlots.level(PrintTopic::BondSelection);
}

} // namespace zq
