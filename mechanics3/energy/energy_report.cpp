/*
 * Prints the energy slots and gradient slices that the last evaluation left in `ff.eval`, scaled
 * to the energy unit set in the record. `merckpre_` builds an `EnergyTable` and calls `print`; at
 * print level 1 that gives the totals alone. From level 2 on, `chooseColumns` has to run first,
 * because the headings, components and gradients read the columns, the pair totals and the
 * `extrapolated` mark that it sets. No term is evaluated here, so the table describes the
 * coordinates of that last evaluation.
 */
#include "mechanics3/energy/energy_report.hpp"

#include "ZQUtils/utils/format.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/units.hpp"
#include "mechanics3/energy/evaluator.hpp"
#include "mechanics3/nonbonded/far_pairs.hpp"
#include "mechanics3/nonbonded/grid/grid_statistics.hpp"

#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zq {
namespace {

// The 1-4 class is left out because it has a fixed place of its own, beside the bonded terms.
constexpr NbClass distanceClasses[] = {NbClass::Touch, NbClass::Near, NbClass::Mid, NbClass::Far};
constexpr EnumArray<NbClass, const char*, nbClassCount> columnTitles{{"", "touch", " near", " mid", " far"}};
constexpr int digits = 4, numberWidth = 12;

struct GradientSize {
    double largest = 0; ///< of one atom
    double mean = 0;    ///< the root mean square of the components
};

// Compares squares and takes the root once at the end. One atom with gradient (3, 4, 0) gives a
// largest of 5 and a mean of the root of 25 / 3, about 2.89. An empty gradient gives 0 for both,
// without a division by zero.
GradientSize sizeOf(std::span<const Vec3> gradient)
{
    double largest = 0, sum = 0;
    for (Vec3 g : gradient) {
        largest = std::max(largest, normSquared(g));
        sum += normSquared(g);
    }
    return {std::sqrt(largest), gradient.empty() ? 0 : std::sqrt(sum / (3.0 * std::ssize(gradient)))};
}

/// One distance class of the non-bonded pairs.
struct Column : GridClassStatistics {
    NbClass pairClass = NbClass::Far;
    double elec = 0, vdw = 0;
};

// Holds references to the record and its energies, so the record must outlive the table.
class EnergyTable {
public:
    explicit EnergyTable(const _MMFFprops& record)
        : ff(record), e(ff.eval.energy), level(ff.printLevel),
          factors(unitFactors(ff.runFlags2.energyUnit())), onGrid(ff.runFlags2.multipoleOrder() != 0)
    {
    }

    void print()
    {
        if (level >= 2) {
            chooseColumns();
            printHeadings();
            printComponents();
            printExtraComponents();
            printGradients();
        }
        printTotals();
    }

private:
    NumberText energyText(double value) const { return engineering(value * factors.energy, digits); }
    NumberText energyText(EnergySlot slot) const { return energyText(e[slot]); }
    NumberText gradientText(double value) const { return engineering(value * factors.gradient, digits); }
    GradientSize sizeOfSlice(GradSlice slice) const { return sizeOf(ff.eval.gradSlices[slice]); }

    Column columnOf(NbClass c) const
    {
        Column column{onGrid ? gridStatistics(ff, c) : GridClassStatistics{}, c, e[elecSlot(c)],
                      e[vdwSlot(c)]};
        // Off the grid the counts come from the pair lists, except that far pairs are counted by
        // `farPairCount`. On the grid the statistics bring the counts, but touch pairs are still
        // counted from their list.
        if (!onGrid || c == NbClass::Touch)
            column.pairCount = c == NbClass::Far ? farPairCount(ff) : ff.pairs.nbPairLists[c].size();
        return column;
    }

    void chooseColumns()
    {
        // The summary column starts as a copy of the far class and has its two energies replaced
        // by sums over the four distance classes. Its other fields, the class included, stay those
        // of the far class.
        Column all = columnOf(NbClass::Far);
        all.elec = all.vdw = 0;
        for (NbClass c : distanceClasses) {
            const Column column = columnOf(c);
            all.elec += column.elec;
            all.vdw += column.vdw;
            extrapolated = extrapolated || e[expansionSlot(c)] != 0 || column.largestUncertainty != 0 ||
                           column.largestDisplacement != 0;
            // A class that gets no column still counts in the totals, which are summed before this
            // test.
            if (column.pairCount > 0 || column.elec != 0)
                columns.push_back(column);
        }
        extrapolated = extrapolated || e[expansionSlot(NbClass::OneFour)] != 0;
        elecTotal = all.elec + e[elecSlot(NbClass::OneFour)];
        vdwTotal = all.vdw + e[vdwSlot(NbClass::OneFour)];
        // Up to level 2 the summary stands in for the class columns. It also steps in when no
        // class had anything to show, so the rows below have at least one column.
        if (level <= 2 || columns.empty())
            columns = {all};
    }

    void printHeadings() const
    {
        ZQ_printf("\n Energy Components: ");
        ZQ_printf("\n    Bonded                    1-45x interactions   Nonbonded Interactions");
        // With counts of up to five digits the texts take 16 and 12 characters. The heading pads
        // either one to 20, so the columns after it start at the same place.
        const std::string counts =
            onGrid ? strprintf("   (%5d,%5d)", ff.pairs14().size(), ff.topology.nearExceptionPairs.size())
                   : strprintf("     (%5d)", ff.pairs14().size());
        ZQ_printf("\n  Stretching   %s  %-20s", energyText(EnergySlot::Stretch).c_str(), counts.c_str());
        for (const Column& column : columns)
            ZQ_printf("  %-8s    ", columnTitles[column.pairClass]);
        if (level >= 4)
            ZQ_printf(" %-8s", " Total");

        ZQ_printf("\n  Bending      %s  Tors.  %s", energyText(EnergySlot::Bend).c_str(),
                  energyText(EnergySlot::Torsion).c_str());
        // At level 2 the column is the summary, whose energies cover four classes but whose count
        // is that of the far class, so no count is printed.
        if (level >= 3)
            for (const Column& column : columns)
                ZQ_printf(" (%6d)     ", static_cast<int>(column.pairCount));
        if (level >= 4)
            ZQ_printf(" %-8s", "   NB");
    }

    // The member pointer picks which energy the row shows, so both rows walk the same columns. The
    // total printed from level 4 on includes the 1-4 energy, which the columns do not.
    void printPairEnergies(double Column::*energy, double total) const
    {
        for (const Column& column : columns)
            ZQ_printf(" %s ", energyText(column.*energy).c_str());
        if (level >= 4)
            ZQ_printf(" %s", energyText(total).c_str());
    }

    bool showsPolarisation() const
    {
        // The first two groups of force fields get the row even when its energy is zero; the MM4
        // fields get it only for a value other than zero.
        const ForceField field = ff.mol->jobOpts.ffCode;
        return field == ForceField::MmffUnbufferedPlus || (isAmber(field) && field != ForceField::Amber98) ||
               (isMm4(field) && e[EnergySlot::Polarisation] != 0);
    }

    void printComponents() const
    {
        ZQ_printf("\n  Stretch-Bend %s  Elect. %s", energyText(EnergySlot::StretchBend).c_str(),
                  energyText(elecSlot(NbClass::OneFour)).c_str());
        printPairEnergies(&Column::elec, elecTotal);
        ZQ_printf("\n  Out-Of-Plane %s  VdW    %s", energyText(EnergySlot::OutOfPlane).c_str(),
                  energyText(vdwSlot(NbClass::OneFour)).c_str());
        printPairEnergies(&Column::vdw, vdwTotal);
        if (showsPolarisation())
            ZQ_printf("\n  Dipole/pol E %s", energyText(EnergySlot::Polarisation).c_str());
        if (!extrapolated)
            return;
        ZQ_printf("\n  Approx. Exp. %s         %s", energyText(0.0).c_str(),
                  energyText(expansionSlot(NbClass::OneFour)).c_str());
        for (NbClass c : distanceClasses)
            ZQ_printf(" %s ", energyText(expansionSlot(c)).c_str());
    }

    void printExtraComponents() const
    {
        const double restraints = e[EnergySlot::Restraints], wall = e[EnergySlot::WallAndField];
        const double solvation = e[EnergySlot::Solvation];
        if (restraints == 0 && wall == 0 && solvation == 0)
            return;
        // The blank is as wide as a label and its number together, so the solvation entry keeps
        // its place. The wall slot also holds the energy of an external field, which is therefore
        // printed under the same labels.
        if (restraints + wall == 0)
            ZQ_printf("\n               %*s", numberWidth, "");
        else
            ZQ_printf(wall == 0         ? "\n  Constraint E %s"
                      : restraints != 0 ? "\n  Const + Wall %s"
                                        : "\n  Soft Wall E  %s",
                      energyText(restraints + wall).c_str());
        if (solvation != 0)
            ZQ_printf("  Solv.  %s", energyText(solvation).c_str());
        else
            ZQ_printf("         %*s", numberWidth, "");
        ZQ_printf("\n");
    }

    void printGradientRow(const char* format, double GradientSize::*measure) const
    {
        const auto text = [&](GradSlice slice) { return gradientText(sizeOfSlice(slice).*measure); };
        ZQ_printf(format, text(GradSlice::Valence).c_str(), text(GradSlice::TorsionAnd14).c_str());
        for (const Column& column : columns)
            ZQ_printf(" %s ", text(sliceOf(column.pairClass)).c_str());
        // The letters mark slices that have no column of their own. The test uses `largest` for
        // either measure, so both gradient rows show the same marked entries.
        for (auto [slice, marked] : {std::pair{GradSlice::Restraints, " %s a"},
                                     {GradSlice::Solvation, " %s b"},
                                     {GradSlice::WallAndField, " %s c"}})
            if (sizeOfSlice(slice).largest != 0)
                ZQ_printf(marked, text(slice).c_str());
    }

    void printExtrapolationRow(const char* format, double GridClassStatistics::*value, double factor) const
    {
        // The two bonded places are filled with zeros to keep the row in line with the gradient
        // rows above it.
        const NumberText zero = engineering(0, digits);
        ZQ_printf(format, zero.c_str(), zero.c_str());
        for (const Column& column : columns)
            ZQ_printf(" %s ", engineering(column.*value * factor, digits).c_str());
    }

    void printGradients() const
    {
        printGradientRow("\n    |Gmax|     %s         %s", &GradientSize::largest);
        printGradientRow("\n    <|Gi|>     %s         %s", &GradientSize::mean);
        if (!extrapolated)
            return;
        printExtrapolationRow("\n   G-Mx-unc.   %s         %s", &Column::largestUncertainty,
                              factors.gradient);
        if (level < 4)
            return;
        printExtrapolationRow("\n   G-Av-unc.   %s         %s", &Column::meanUncertainty, factors.gradient);
        printExtrapolationRow("\n   X-Mx-del.   %s         %s", &Column::largestDisplacement, factors.length);
        printExtrapolationRow("\n   X-Av-del.   %s         %s", &Column::meanDisplacement, factors.length);
    }

    void printTotals() const
    {
        // The slices are summed atom by atom before the size is taken, so the totals are not the
        // sum of the rows above. Slices holding (1, 0, 0) and (-1, 0, 0) for an atom each show 1
        // but add 0 to the total.
        std::vector<Vec3> gradient(ff.nAtoms);
        totalGradient(ff.eval, gradient);
        const GradientSize size = sizeOf(gradient);
        ZQ_printf("\n");
        ZQ_printf("               ---- Energy ----       |Gmax| ---   <|Gi|> --- \n");
        ZQ_printf("    Totals     %s     %s %s",
                  engineering(e[EnergySlot::Total] * factors.energy, 8).c_str(),
                  gradientText(size.largest).c_str(), gradientText(size.mean).c_str());
        ZQ_printf("\n\n");
    }

    const _MMFFprops& ff;
    const EnergyComponents& e;
    const int level;
    const UnitFactors factors;
    const bool onGrid;
    std::vector<Column> columns;
    double elecTotal = 0, vdwTotal = 0;
    bool extrapolated = false;
};

} // namespace

double merckpre_(const _MMFFprops& ff)
{
    if (ff.printLevel == 0)
        return unitFactors(ff.runFlags2.energyUnit()).energy;
    EnergyTable(ff).print();
    return 0;
}

} // namespace zq
