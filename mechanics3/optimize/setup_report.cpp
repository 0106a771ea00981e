/*
 * Writes the plain-text reports that go with setting up and finishing a force-field job: run type,
 * ranges, pair lists, symmetry and evaluation counts. The functions only read the molecule and the
 * record, and apart from printAtomPairs, which two of them share, they work independently. The
 * range ruler is the one drawing. It turns distances into character columns through Ruler, and its
 * rows line up only because each call continues from the column where the last one stopped.
 */
#include "mechanics3/optimize/setup_report.hpp"

#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/molecule/formula_text.hpp"
#include "mechanics3/nonbonded/grid/grid_statistics.hpp"
#include "property/auxil/group_code.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace zq {
namespace {

/// A range from here on stands for no limit.
constexpr double unlimited = 1e32;

// Maps distances in Angstrom to character columns. The scale is fixed at construction, so rows
// drawn with one Ruler agree with each other.
class Ruler {
public:
    explicit Ruler(const RangeTable& r)
    {
        // An unlimited smoothing range must not set the scale, or all the finite bounds would fall
        // into column 0.
        double widest = r.far;
        for (double end : {r.vdw2, r.farElect2})
            if (end > widest && end < unlimited)
                widest = end;
        // The axis runs a quarter past the widest bound, which leaves room for the far label. With
        // a widest bound of 12 it ends at 15, so a column is (15 - 2) / 65 = 0.2 and a distance of
        // 7 falls in column 25.
        perColumn = (1.25 * widest - origin) / columns;
    }

    int columnOf(double distance) const
    {
        // The limit is applied before the cast, because an unlimited distance gives a column far
        // too large for an int. Distances below the origin go to column 0.
        const double column = (distance - origin) / perColumn;
        return column > 0 ? static_cast<int>(std::min<double>(column, columns)) : 0;
    }

    /// Two numbers, each centred on its own column. `format` is that of the second.
    void printBounds(double inner, double outer, const char* format) const
    {
        constexpr int halfNumber = 3;
        // A number with its trailing blank takes six places, three on each side of its column, so
        // the second fill starts at inner plus 3. If the columns are too close, the fill is empty
        // and the second number moves right.
        fill(' ', 0, columnOf(inner) - halfNumber);
        ZQ_printf("%5.2f ", inner);
        fill(' ', columnOf(inner) + halfNumber, columnOf(outer) - halfNumber);
        ZQ_printf(format, outer);
    }

    // Takes its own copy of the distances, since it sorts them. Each plus sign ends exactly at the
    // column of its distance, which is where the next run of dashes starts.
    void printTicks(std::vector<double> distances) const
    {
        std::ranges::sort(distances);
        int column = 0;
        for (double distance : distances) {
            fill('-', column, columnOf(distance) - 1);
            ZQ_printf("+");
            column = columnOf(distance);
        }
    }

    static void fill(char c, int from, int to) { printText(std::string(std::max(to - from, 0), c)); }

private:
    static constexpr double origin = 2; ///< A
    static constexpr int columns = 65;
    double perColumn = 1;
};

void printRunType(const MmMolecule& m, int consCount)
{
    if (!m.runFlags.has(RunFlag::Optimize)) {
        const bool frequencies = m.runFlags.frequencyMode() != FrequencyMode::None;
        ZQ_printf(" %15s", m.runFlags2.has(RunFlag2::TypingOnly) ? "Atom Type"
                           : frequencies                         ? "Frequency"
                                                                 : "Single Point");
        return;
    }
    const bool frozen = m.runFlags.has(RunFlag::Frozen);
    // Constraints count only if the run has them switched on. Without them, and with no frozen
    // atoms, the run is reported as a plain optimization.
    if (!frozen && (consCount == 0 || !m.runFlags.has(RunFlag::Constrain))) {
        ZQ_printf(" %15s", "Optimization");
        return;
    }
    // Frozen atoms and pins are added to whichever kind is named: 2 constraints, 3 frozen atoms
    // and 1 pin print as 6 constraints.
    const auto count =
        consCount + (frozen ? std::ranges::count(m.movable, frozenAtom) : 0) + std::ssize(m.pins);
    ZQ_printf(consCount != 0 ? " %15s with %d constraints" : " %15s with %d frozen atoms", "Optimization",
              static_cast<int>(count));
}

void printAtomPairs(const _MMFFprops& ff, const PairList& pairs, bool mayCutShort)
{
    // The short listing is a multiple of perLine, so it is cut after seven full rows.
    constexpr int perLine = 3, shortListing = 21;
    const std::vector<std::string>& labels = ff.mol->labels;
    int count = 0;
    for (auto [a, b] : pairs) {
        ZQ_printf("%5d: %5s - %5s     ", ++count, labels[a].c_str(), labels[b].c_str());
        if (count % perLine == 0)
            ZQ_printf("\n");
        if (mayCutShort && count == shortListing) {
            ZQ_printf("\n ....too may terms, increase PRINTLEV to see all\n");
            break;
        }
    }
    if (count % perLine == 0)
        ZQ_printf("\n");
}

} // namespace

void printRangeRuler(const RangeTable& r)
{
    const Ruler ruler(r);
    const int near = ruler.columnOf(r.near), far = ruler.columnOf(r.far);
    const bool smoothsCharges = r.farElect < unlimited;

    ZQ_printf("\n  Ranges used in the Non-bonded calculation:\n");
    ZQ_printf("%5s %%%5.1f ", "", 100 * r.touch);
    ruler.printBounds(r.near, r.far, "%5.2f \n");
    ZQ_printf(" - touch -+");
    ZQ_printf("-- near ");
    // The 8 stands for the characters of the near label already printed. In the same way the mid
    // label starts at near - 1 and is 11 characters long, so the next fill starts at near + 10.
    // Changing either label means changing these numbers.
    Ruler::fill('-', 8, near - 1);
    ZQ_printf("+----- mid ");
    Ruler::fill('-', near + 10, far - 1);
    ZQ_printf("+------- far ---\n");

    ZQ_printf("      ----+");
    // Without a finite charge range there are only the two van der Waals ticks, and the charge row
    // below is left out to match.
    ruler.printTicks(smoothsCharges ? std::vector{r.vdw, r.vdw2, r.farElect, r.farElect2}
                                    : std::vector{r.vdw, r.vdw2});
    ZQ_printf("\n");
    ZQ_printf(" VdW Smooth: ");
    ruler.printBounds(r.vdw, r.vdw2, "%5.2f\n");
    if (smoothsCharges) {
        ZQ_printf(" Charge Sm.: ");
        ruler.printBounds(r.farElect, r.farElect2, "%5.2f\n");
    }
    ZQ_printf("\n");
}

void printRunSummary(const MmMolecule& m, int consCount, const char* method, bool extended)
{
    ZQ_printf(" %-20s:", "Run Type");
    printRunType(m, consCount);
    ZQ_printf("\n");
    ZQ_printf(" %-20s: %15s%s%s\n", "Method", method, m.runFlags2.solvent() != Solvent::None ? "/solv" : "",
              extended ? " (with extensions)" : "");
    ZQ_printf(" %-20s: %15s\n", "Stoichiometry", molecularFormula(m.atomicNumbers).c_str());
    ZQ_printf(" %-20s: %15d\n", "Number of Atoms", m.natoms());
}

void printShortRangePairs(const _MMFFprops& ff)
{
    ZQ_printf("\nShort-Range-Only atom pairs:\n");
    // Only level 3 itself shortens the listing; higher levels print every pair.
    printAtomPairs(ff, ff.topology.shortRangePairs, ff.printLevel == 3);
    ZQ_printf("\n1-4 interactions:\n");
    printAtomPairs(ff, ff.pairs14(), ff.printLevel == 3);
}

void printBondedGroups(const _MMFFprops& ff)
{
    constexpr int perLine = 5;
    ZQ_printf("1-5x interactions:\n");
    printAtomPairs(ff, ff.topology.nearExceptionPairs, false);
    ZQ_printf("\nIgnored Group Pairs\n");
    int count = 0;
    for (auto [first, second] : ff.topology.bondedGroupPairs) {
        ZQ_printf("%5d: %3d - %3d ", ++count, first + 1, second + 1);
        if (count % perLine == 0)
            ZQ_printf("\n");
    }
    if (count % perLine == 0)
        ZQ_printf("\n");
}

void printPointGroup(const MmMolecule& m, int degreesOfFreedom)
{
    const std::string group(trim(displayForm(m.symmetry.pointGroup)));
    ZQ_printf(" %-20s: %15s\n", "Point Group", group.c_str());
    ZQ_printf(" %-20s: %15d\n", "Degrees of Freedom", degreesOfFreedom);
    ZQ_printf("\n");
}

void printCalculationSummary(const _MMFFprops& ff)
{
    ZQ_printf("\n Calculation Summary : \n");
    ZQ_printf("      Calculations required:  F = %d , G = %d , H = %d\n", ff.eval.nEnergyCalls,
              ff.eval.nGradientCalls, ff.eval.nHessianCalls);
    const int hessian = ff.outcome.dhdSize, preconditioner = ff.outcome.pcgSize;
    if (hessian <= 0)
        return;
    // The number of atom pairs with each atom also paired with itself, which is the size of a full
    // triangle. For 10 atoms it is 55, so a Hessian size of 22 is shown as 40 percent.
    const int full = ff.nAtoms * (ff.nAtoms + 1) / 2;
    ZQ_printf("      Latest Hessian sizes :  DHD = %5d , PCG = %5d [max=%d]\n", hessian, preconditioner,
              full);
    ZQ_printf("      Latest Hessian sizes :  DHD = %5.2f , PCG = %5.2f \n", 100.0 * hessian / full,
              100.0 * preconditioner / full);
    ZQ_printf("\n");
}

void printFrozenInteraction(const _MMFFprops& ff)
{
    if (ff.runFlags2.multipoleOrder() == 0) {
        ZQ_printf("The frozen/non-frozen interaction energy is only kept on the grid (FARMPM).\n");
        return;
    }
    std::array<PairEnergy, 8> shares{};
    std::ranges::transform(std::array{NbClass::Touch, NbClass::Near, NbClass::Mid, NbClass::Far},
                           shares.begin(), [&](NbClass c) { return savedShareOfFrozenAtoms(ff, c); });
    ZQ_printf("Frozen <--> Non-Frozen, non-bonded interaction energy:\n");
    double total = 0;
    // The member pointer selects the electrostatic part on the first pass and the van der Waals
    // part on the second. The total runs over both and takes the same halved values that are
    // printed.
    for (auto [title, energy] : {std::pair{" Eq: ", &PairEnergy::elec}, {" Er: ", &PairEnergy::vdw}}) {
        printText(title);
        for (const PairEnergy& share : shares) {
            ZQ_printf(" %12.8f ", share.*energy / 2);
            total += share.*energy / 2;
        }
        ZQ_printf("\n");
    }
    ZQ_printf(" Total %12.8f\n", total);
}

} // namespace zq
