/*
 * Prints two tables about the force-field record: how many terms of each kind it holds, and one
 * row per atom. print_numOterms reads the lists as they stand and corrects for what was set aside.
 * p_geomG picks the columns that suit the force field and hands them as spans to p_geomMerck,
 * which can also be called directly with columns from elsewhere. An empty optional span means that
 * its column is left out or blank, so the row printers test for that before they index.
 */
#include "mechanics3/optimize/run_report.hpp"

#include "ZQUtils/utils/elements.hpp"
#include "ZQUtils/utils/format.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/nonbonded/far_pairs.hpp"
#include "mechanics3/optimize/restraint_setup.hpp"

#include <cmath>
#include <numeric>

namespace zq {
namespace {

template <class Count>
void printCount(const char* title, Count count)
{
    // The cast lets sizes of any integer type go with %d, which reads an int.
    ZQ_printf(" %-20s: %15d\n", title, static_cast<int>(count));
}

void printPairCount(const char* title, const PairList& pairs, const char* setAsideFormat, int setAside)
{
    // The line is left open here. setAsideFormat has to end it with its own newline, because the
    // plain newline is printed only when nothing was set aside.
    ZQ_printf(" %-20s: %15d", title, pairs.size());
    if (setAside > 0)
        ZQ_printf(setAsideFormat, setAside);
    else
        ZQ_printf("\n");
}

void printMobility(const AtomColumns& atoms, int atom)
{
    // The movable marks are read only when the run has frozen atoms, so that column may be empty
    // otherwise. Each outcome fills three places: a group number, an f or blanks.
    const int mark = atoms.runFlags.has(RunFlag::Frozen) ? atoms.movable[atom] : freeAtom;
    if (mark >= firstRigidGroup)
        ZQ_printf("%3d", mark - 1);
    else
        ZQ_printf(mark == frozenAtom ? "  f" : "   ");
}

/// A long label or type name borrows room from its neighbour.
void printLabelAndType(const AtomColumns& atoms, int atom)
{
    constexpr int labelRoom = 9, widestLabel = 12;
    const std::string label = squeezed(atoms.labels[atom], labelRoom);
    const TypeName type = atoms.typeLabels.empty() ? TypeName() : atoms.typeLabels[atom];
    const std::size_t typeLength = type.view().size();

    if (atoms.runFlags.messageLevel() >= 3) {
        if (label.size() < 7)
            ZQ_printf("%-7s %-2s ", label.c_str(), elementSymbol(atoms.atomicNumbers[atom]));
        else
            ZQ_printf("%-9s ", label.c_str());
        // Each of the three formats fills eight places, so the numeric type that follows stays in
        // line. A type name of eight letters uses them all and leaves no gap.
        ZQ_printf(typeLength > 7 ? "%-8s" : typeLength > 5 ? "%-7s " : "  %-5s ", type.c_str());
    } else if (typeLength > 5) {
        // This format pair and the one below all come to 19 places. With a type name of five
        // letters or fewer, the label may grow to twelve.
        ZQ_printf(typeLength > 7 ? "%-9s %-8s " : "%-9s  %-7s ", label.c_str(), type.c_str());
    } else {
        const std::string wide = squeezed(atoms.labels[atom], widestLabel);
        ZQ_printf(wide.size() > labelRoom ? "%-12s %-5s " : "%-9s    %-5s ", wide.c_str(), type.c_str());
    }
}

void printChargeGroup(std::span<const int> groups, int atom)
{
    // The bounds test lets the first and last atoms ask about neighbours that do not exist. A
    // group number is shown only beside an adjacent atom of the same group: groups 0, 0, 1 print
    // as 1, 1 and a blank.
    const auto sharesWith = [&](int other) {
        return other >= 0 && other < std::ssize(groups) && groups[other] == groups[atom];
    };
    if (sharesWith(atom - 1) || sharesWith(atom + 1))
        ZQ_printf(" %3d", groups[atom] + 1);
    else
        ZQ_printf(" %3s", "");
}

void printAtomRow(const AtomColumns& atoms, int atom)
{
    printMobility(atoms, atom);
    // Atoms are numbered from 1, by their host index where there is one and otherwise by their
    // place in the record.
    ZQ_printf(" %3d ", (atoms.hostIndices.empty() ? atom : atoms.hostIndices[atom]) + 1);
    printLabelAndType(atoms, atom);
    ZQ_printf("%3d ", atoms.types[atom]);
    const bool charged = !atoms.formalCharges.empty() && atoms.formalCharges[atom] != 0;
    ZQ_printf("%s", charged ? fraction(atoms.formalCharges[atom]).c_str() : "    ");
    const auto [x, y, z] = atoms.xyz[atom];
    ZQ_printf(" %9.4f  %9.4f  %9.4f", x, y, z);
    if (!atoms.partialCharges.empty())
        ZQ_printf("  %7.4f", atoms.partialCharges[atom]);
    if (!atoms.inducedDipoles.empty())
        ZQ_printf("  %6.3f", norm(atoms.inducedDipoles[atom]));
    if (!atoms.chargeGroups.empty())
        printChargeGroup(atoms.chargeGroups, atom);
    ZQ_printf("\n");
}

} // namespace

void print_numOterms(const _MMFFprops& ff)
{
    if (ff.printLevel < 2)
        return;
    const BondedTerms& terms = ff.terms;
    const SetAsideCounts setAside = setAsideCounts(ff);
    // Bonds that were switched off are still in their list and have to be subtracted: 10 stretches
    // with 3 set aside print as 7. The other bonded lists need no correction, since rigid terms
    // are erased from them.
    printCount("Bond Stretch", terms.stretches.size() - setAside.bonds);
    printCount("Torsions", terms.torsions.size());
    printCount("Bend-Stretch", terms.bends.size());
    printCount("Linear Angles", terms.linearBends.size());
    printCount("Out-Of-Plane", terms.outOfPlane.size() + terms.impropers.size());
    printPairCount("1-4 Pairs", ff.pairs14(), "   Ignoring %d 1-4 pairs\n", setAside.pairs14);
    // The line also appears for an empty list if pairs were dropped from it, so that their number
    // is still reported.
    if (const PairList& exceptions = ff.topology.nearExceptionPairs;
        !exceptions.empty() || setAside.exceptionPairs > 0)
        printPairCount("1-5x Pairs", exceptions, "   Ignoring %d 1-5x pairs\n", setAside.exceptionPairs);

    if (ff.printLevel < 4) {
        printCount("Non-Bonded Pairs", ff.pairs.nbPairTotal);
        return;
    }
    printCount("Touching Pairs", ff.pairs.nbPairLists[NbClass::Touch].size());
    printCount("Near Pairs", ff.pairs.nbPairLists[NbClass::Near].size());
    printCount("Mid Pairs", ff.pairs.nbPairLists[NbClass::Mid].size());
    printCount("Far Pairs", farPairCount(ff));
}

void p_geomG(const _MMFFprops& ff, std::span<const Vec3> xyz)
{
    const MmMolecule& m = *ff.mol;
    const ForceField field = m.jobOpts.ffCode;
    // The spans only borrow from the record, the molecule and xyz, all of which outlive the
    // printing call below.
    AtomColumns atoms{.labels = m.labels,
                      .types = field == ForceField::XOnly ? ff.xClasses : ff.atomTypes,
                      .atomicNumbers = m.atomicNumbers,
                      .xyz = xyz,
                      .runFlags = ff.runFlags,
                      .movable = m.movable,
                      .typeLabels = ff.typeLabels};
    if (isMmff(field) || isAmber(field) || field == ForceField::Charmm)
        atoms.partialCharges = ff.partialCharges;
    if (isMmff(field) || isAmber(field)) {
        atoms.formalCharges = ff.formalCharges;
        atoms.inducedDipoles = ff.polarisation.inducedDipoles;
        atoms.hostIndices = m.atomRemapInverse;
        // printChargeGroup indexes the groups by atom, so they are passed on only if there is one
        // for each coordinate.
        if (m.chargeGroups.posGroup.size() == xyz.size())
            atoms.chargeGroups = m.chargeGroups.posGroup;
    }
    p_geomMerck(atoms);
}

void p_geomMerck(const AtomColumns& atoms)
{
    if (atoms.runFlags.messageLevel() == 0)
        return;
    const bool formal = !atoms.formalCharges.empty(), partial = !atoms.partialCharges.empty();
    ZQ_printf("\n");
    ZQ_printf("%1s                   FF Atom Type    Cartesian Coordinates (Angstroms)\n", "");
    ZQ_printf("%1s     Atom Label     Symbol  #  %4s     X          Y          Z     %7s\n", "",
              formal ? "chrg" : "", partial ? "Charge" : "");
    ZQ_printf("%1s    ------------ -- ------ --- %4s ---------  ---------  --------- %7s\n", "",
              formal ? "----" : "", partial ? "-------" : "");
    // The coordinates set the number of rows. Labels, types and atomic numbers must be at least as
    // long, as must each optional column that is not empty.
    for (int atom = 0; atom < std::ssize(atoms.xyz); ++atom)
        printAtomRow(atoms, atom);
    if (partial) {
        const double net = std::accumulate(atoms.partialCharges.begin(), atoms.partialCharges.end(), 0.0);
        // A sum that is zero but for rounding is printed as plain zero: -0.00004 would otherwise
        // come out as -0.000.
        ZQ_printf("%53s Net Charge : %8.3f e\n", "", std::abs(net) < 0.0001 ? 0.0 : net);
    }
}

} // namespace zq
