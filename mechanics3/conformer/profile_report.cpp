/*
 * Formats the text of a running profile: the coordinates, the reference energy, one line per step
 * and the output of a step's sub-job. stepColumns builds the left part of a table line and also
 * sets the width of the heading, so the two stay aligned. Energies come in as kcal/mol and are
 * scaled to the molecule's unit only when printed.
 */
#include "mechanics3/conformer/profile_report.hpp"

#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/units.hpp"
#include "mechanics3/conformer/conformer_list.hpp"
#include "mechanics3/conformer/profile_step.hpp"

#include <zqmin/sub_jobs.h>

#include <cmath>
#include <string>

namespace zq {
namespace {

/// A line of the table up to its energy.
std::string stepColumns(const ProfileGrid& grid, int step)
{
    // Steps count from 0 inside and from 1 in print. This prefix takes 7 characters, and a
    // distance, angle or dihedral adds 11, 10 or 9 while its value fits.
    std::string line = strprintf(" %3d ) ", step + 1);
    const std::vector<double> goals = grid.goalsAt(step);
    for (std::size_t i = 0; i < goals.size(); ++i) {
        if (grid.coordinates[i].kind == ConstraintKind::Distance)
            appendf(line, " %9.4f ", goals[i]);
        else if (grid.coordinates[i].kind == ConstraintKind::Angle)
            appendf(line, " %8.3f ", goals[i]);
        else
            appendf(line, " %7.2f ", goals[i]);
    }
    return line;
}

std::string nameOf(const DrivenCoordinate& coordinate, const Atoms& atoms)
{
    const auto label = [&](int place) { return atoms.labels[coordinate.atoms[place]].c_str(); };
    if (coordinate.kind == ConstraintKind::Distance)
        return strprintf(" Bond Constraint : %3s - %3s ", label(0), label(1));
    if (coordinate.kind == ConstraintKind::Angle)
        return strprintf(" Angle Constraint: %3s - %3s - %3s ", label(0), label(1), label(2));
    return strprintf(" Dihedral Move   : %3s - %3s - %3s - %3s ", label(0), label(1), label(2), label(3));
}

} // namespace

void describeCoordinate(const MmMolecule& m, const ProfileGrid& grid, const DrivenCoordinate& coordinate)
{
    std::string line = nameOf(coordinate, m);
    appendf(line, " [%2d] %f .. %f ", coordinate.steps, coordinate.limit1, coordinate.limit2);
    // The axis is worth showing only where coordinates share one. Separate axes for more than two
    // coordinates change the method to Xxx, so Grid with more than two comes from grouping.
    if (grid.method == ProfileMethod::Grid && grid.coordinates.size() > 2)
        appendf(line, "  <%d>", coordinate.axis + 1);
    if (m.printLevel >= 2) {
        line += coordinate.isInRing() ? " in Loop" : " :";
        for (const int atom : coordinate.movingSide)
            appendf(line, " %s", m.labels[atom].c_str());
    }
    printText(line + '\n');
}

void printReferenceEnergy(const MmMolecule& m, const ProfileGrid& grid, double energy)
{
    constexpr int roomForLongTitle = 23;
    const UnitFactors unit = unitFactors(m.runFlags2.energyUnit());
    const int width = static_cast<int>(stepColumns(grid, 0).size());
    // The long title has 22 characters. One dihedral leaves 7 + 9 = 16 columns and gets the short
    // title; two leave 25 and get the long one.
    ZQ_printf("%*s", width, width >= roomForLongTitle ? " Energies Relative to " : " Relative to ");
    // A width of 17 matches the leading space and 16 places that printStep uses, which lines up
    // the decimal points.
    ZQ_printf("%17.8f ", energy * unit.energy);
    ZQ_printf("%s \n", unit.label);
}

void warnOfDistantStart(double start, double current)
{
    ZQ_printf("\nWARNING: First requested dihedral %2.1f very different from current value %2.1f\n", start,
              current);
    ZQ_printf("         First step may take a long time or fail.\n\n");
}

void printStep(const MmMolecule& m, const ProfileGrid& grid, int step, double energy, int status)
{
    std::string line = stepColumns(grid, step);
    // The failure mark is a large number, not NaN, so finiteness alone would let it through. Half
    // the mark is the limit, which avoids an exact comparison.
    const bool hasEnergy = std::isfinite(energy) && energy < failedEnergy / 2;
    if (status != 0 && status != SUB_JOB_NOT_CONVERGED && !hasEnergy) {
        appendf(line, " %16s \n", "Failed"); // in place of the failure mark, which is no energy
        printText(line);
        return;
    }
    appendf(line, " %16.8f ", energy * unitFactors(m.runFlags2.energyUnit()).energy);
    // A step that failed but left a usable energy shows both the number and the word.
    line += status == 0 ? "\n" : status == SUB_JOB_NOT_CONVERGED ? " Not Converged\n" : " Failed\n";
    printText(line);
}

void printStepOutput(const MmMolecule& m, int step)
{
    const std::string path = stepDirectory(m, step) + "/output";
    // A missing file is only reported, with its path, and the profile goes on.
    if (const auto output = readWholeFile(path)) {
        ZQ_printf("------------------------------------------\n");
        printText(*output);
    } else {
        ZQ_printf("\n  Unable to find output\n");
        ZQ_printf("DEBUG: '%s'\n", path.c_str());
    }
}

} // namespace zq
