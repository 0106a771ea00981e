/*
 * Prints the optimization driver's tables and messages through ZQ_printf. Functions that take the
 * molecule decide from its print settings what to show, except that a retyping without a result is
 * reported at every level. Those that take just a symmetry, an energy table or a matrix print
 * whenever they are called, so the choice is their caller's. Atoms, stages and matrix rows count
 * from 0 in the code and from 1 in print.
 */
#include "mechanics3/optimize/driver_report.hpp"

#include "ZQUtils/utils/format.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/units.hpp"
#include "mechanics3/forcefield/mmff/mmff.hpp"
#include "mechanics3/molecule/atoms.hpp"
#include "mechanics3/optimize/geometry_summary.hpp"
#include "mechanics3/optimize/run_report.hpp"
#include "property/auxil/group_code.hpp"
#include "property/auxil/symmetrise.hpp"

#include <zqmin/records/force_field.hpp>

#include <cstddef>

namespace zq {

void reportOriginalSymmetry(const Symmetry& original)
{
    ZQ_printf("                              Symm. Unique          Atoms Moved\n");
    ZQ_printf("                               Ops   atoms  DOF  %-8s %-8s\n", "average", "maximum");
    // Nothing has moved yet, hence the two zeros. The column widths are those of
    // reportImprovement(), so that its lines continue this table.
    ZQ_printf("Original Symmetry:        %3s [%2d]   %3d   %3d  %8.6f %8.6f\n",
              displayForm(original.pointGroup).c_str(), original.nSymOps(), original.nUniqueAtoms(),
              original.nSymDOF, 0.0, 0.0);
}

void reportImprovement(const SymmetryImprovement& improvement)
{
    const Symmetry& better = improvement.symmetry;
    ZQ_printf("Symmetry Improvement to : %3s [%2d]   %3d   %3d  %8.6f %8.6f\n",
              displayForm(better.pointGroup).c_str(), better.nSymOps(), better.nUniqueAtoms(), better.nSymDOF,
              improvement.rmsMove, improvement.maxMove);
}

void reportCollision(const MmMolecule& m, int a, int b)
{
    if (m.messageLevel() == 0)
        return;
    ZQ_printf(" Atoms too close together\n");
    for (int atom : {a, b}) {
        const auto [x, y, z] = m.xyz[atom];
        ZQ_printf(" > %3d %4s [%2d] %f %f %f\n", atom + 1, m.labels[atom].c_str(), m.atomicNumbers[atom], x,
                  y, z);
    }
}

void reportPointGroup(const MmMolecule& m, PointGroup group, bool initial)
{
    if (m.messageLevel() >= 2)
        ZQ_printf(initial ? "\n Initial molecular symmetry is %s\n" : "\n New molecular symmetry is %s\n",
                  displayForm(group).c_str());
}

void reportSharperGroup(const MmMolecule& m, PointGroup before, PointGroup after, bool rose)
{
    // Both formats take the same four arguments in the same order, so a change to one has to be
    // made to the other.
    if (m.messageLevel() >= 2)
        ZQ_printf(rose ? " Increasing symmetry. from %s,%d to %s,%d\n"
                       : " High Tolerance Symmetry Changed. from %s,%d to %s,%d\n",
                  storedForm(before.code).c_str(), before.order, storedForm(after.code).c_str(), after.order);
}

void reportStage(const MmMolecule& m, int stage, const char* letters, double startTolE)
{
    const MmJobOpts& opts = m.jobOpts;
    // The factor compares this stage's tolE with the one at the start: 0.001 after 0.0001 prints
    // as 10.0 x. `startTolE` must not be zero, and `letters` needs at least two characters.
    if (m.printLevel >= 3)
        ZQ_printf(" Optimization Mode %d) tolg: %7.5f tolb: %7.5f (%7.1f x) <%d/%d> [%c..%c]\n", stage + 1,
                  opts.tolG, opts.tolB, opts.tolE / startTolE, opts.precondKind, opts.precondLevel,
                  letters[0], letters[1]);
    else if (m.printLevel == 2)
        ZQ_printf(" Optimization Mode %d) tolg: %7.5f <%d/%d> [%c..%c]\n", stage + 1, opts.tolG,
                  opts.precondKind, opts.precondLevel, letters[0], letters[1]);
}

void reportStageSolvation(const MmMolecule& m)
{
    const Solvent solvent = m.runFlags2.solvent();
    if (m.messageLevel() == 0 || !m.runFlags.has(RunFlag::OnlyPropIn) || solvent == Solvent::None || !m.ff)
        return;
    ZQ_printf("\n");
    ZQ_printf(solvent == Solvent::Sm50r ? " SM50R Solvation energy %10.5f\n" : " Solvation energy %10.5f\n",
              m.ff->eval.energy[EnergySlot::Solvation]);
    ZQ_printf("\n");
}

void reportFinalGeometry(const MmMolecule& m)
{
    if (m.messageLevel() == 0)
        return;
    const bool verbose = m.printLevel >= 4;
    ZQ_printf("\n");
    if (verbose || m.printSlots.has(PrintTopic::Geometry) || m.printSlots.has(PrintTopic::Charges))
        p_geomG(*m.ff, m.xyz);

    constexpr int summaryLevel = 3, highestLevel = 15;
    // From print level 4 on, the level itself decides, and below that the Geometry topic does.
    // Print levels 4 and 5 give 1 and 2, too low for a summary; 6 gives 3, a summary alone; 7 to
    // 18 give 4 to 15 and list each item; from 19 on the value is past the highest level and no
    // summary appears.
    const int level = verbose ? m.printLevel - 3 : m.printSlots.level(PrintTopic::Geometry);
    if (level >= summaryLevel && level <= highestLevel)
        summariseGeometry(*m.ff, m.xyz, {.listEach = level > summaryLevel});
    ZQ_printf("\n");
}

void reportRetyping(const MmMolecule& m, const Retyping& retyped, RetypingOutcome outcome)
{
    const bool noResult = outcome == RetypingOutcome::NoResult;
    // A run that ends without a valid result says so even when messages are off.
    if (!noResult && m.messageLevel() == 0)
        return;
    const int atom = retyped.firstAtom;
    const std::string name =
        m.labels[atom].empty() ? defaultLabel(m.atomicNumbers[atom], atom) : m.labels[atom];
    ZQ_printf("\n %sAt the final geometry %d atom%s type differently, atom %d (%s) as %d instead of %d; %s\n",
              noResult ? "ERROR: " : "", retyped.changedAtoms, retyped.changedAtoms == 1 ? "" : "s", atom + 1,
              name.c_str(), retyped.typeNow, retyped.typeBefore,
              noResult ? "the final energy is not that geometry's" : "minimizing again with the new types");
    // The hint appears just for a setting strictly between 0 and 360; a run already at 360 would
    // gain nothing from it.
    if (noResult && m.jobOpts.aromOopSum > 0 && m.jobOpts.aromOopSum < 360)
        ZQ_printf(" AROMOOPSUM=360 keeps aromatic rings aromatic, whatever their shape\n");
}

void reportEnergyComponents(const EnergyComponents& energy, EnergyUnit unit)
{
    // The record keeps the nonbonded energies by class, while the table shows one sum for each
    // kind. They are added in kcal and converted once, in `text`.
    double electrostatic = 0, vdw = 0;
    for (int k = 0; k < nbClassCount; ++k) {
        electrostatic += energy[elecSlot(NbClass{k})];
        vdw += energy[vdwSlot(NbClass{k})];
    }
    const auto text = [&](double kcal) { return engineering(kcal * unitFactors(unit).energy, 4); };

    ZQ_printf("\n");
    ZQ_printf("Mechanics Energy Components:\n");
    ZQ_printf(" Stretching    %12s\n", text(energy[EnergySlot::Stretch]).c_str());
    ZQ_printf(" Bending       %12s\n", text(energy[EnergySlot::Bend]).c_str());
    ZQ_printf(" Stretch-Bend  %12s\n", text(energy[EnergySlot::StretchBend]).c_str());
    ZQ_printf(" Out-Of-Plane  %12s\n", text(energy[EnergySlot::OutOfPlane]).c_str());
    ZQ_printf(" Torsion       %12s\n", text(energy[EnergySlot::Torsion]).c_str());
    ZQ_printf(" Electrostatic %12s\n", text(electrostatic).c_str());
    ZQ_printf(" Van-der-Waals %12s\n", text(vdw).c_str());
    ZQ_printf(" Solvation     %12s\n", text(energy[EnergySlot::Solvation]).c_str());
    ZQ_printf("               %12s\n", "---------");
    // This is the record's stored total, not a sum of the lines above, so a contribution without a
    // line of its own can make the two differ.
    ZQ_printf(" Combined      %12s\n", text(energy[EnergySlot::Total]).c_str());
    ZQ_printf("\n");
}

void reportHessian(std::span<const double> hessian, int n)
{
    constexpr int perLine = 12;
    ZQ_printf("\n Hessian:\n");
    for (int row = 0; row < n; ++row) {
        ZQ_printf("%2d : ", row + 1);
        // Dots stand for the elements left of the diagonal within the same 3 x 3 block, so that
        // blocks stay aligned: rows 1, 2 and 3 begin with none, one and two, and row 4 with none
        // again.
        for (int skipped = 0; skipped < row % 3; ++skipped)
            ZQ_printf("%10s ", "...");
        for (int column = row; column < n; ++column) {
            // Rows are stored one after another. The cast comes before the product, which would
            // overflow an int for n beyond about 46,000.
            ZQ_printf("%10.4g ", hessian[static_cast<std::size_t>(row) * n + column]);
            // Counted from the diagonal, without the dots: row 1 breaks after column 12, row 2
            // after column 13.
            if ((column - row + 1) % perLine == 0)
                ZQ_printf("\n     ");
        }
        ZQ_printf("\n");
    }
}

} // namespace zq
