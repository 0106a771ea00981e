/*
 * Writes reduced copies of the current job as text files, and checks a finished molecule against
 * expected values kept in its own properties. For the files, one atom order per job governs both
 * the coordinate lines and the numbers in the bond lines, so the two must come from the same list.
 * For the check, SelfTest reads its targets and tolerances from the TEST_MM_ properties and prints
 * a verdict for each target it can resolve. Neither half changes the record or the molecule.
 */
#include "property/property_debug.hpp"

#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/typing/element_classes.hpp"

#include <zqmin/runtime/text.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace zq {
namespace {

// ---- Debug job files

struct DebugJob {
    const char *path, *title;
    bool withHydrogens = false;
    bool withBonds = true;
    // Replaces the type of each bond written; when empty, the bonds keep their own.
    std::optional<BondType> everyBondAs = {};
};

constexpr DebugJob debugJobs[] = {
    {.path = "input.all", .title = "All Atoms", .withHydrogens = true},
    {.path = "input.noH", .title = "No Hydrogens", .everyBondAs = BondType::None},
    {.path = "input.sing", .title = "All bonds single", .everyBondAs = BondType::Single},
    {.path = "input.nbnd", .title = "No Bonds", .withBonds = false},
};

// Gives atom indices, heavy atoms first: H, O, H becomes 1, 0, 2. Atoms with an atomic number
// below 1 match neither loop and are left out. Since hydrogens only follow, a heavy atom has the
// same position with or without them.
std::vector<int> heavyAtomsFirst(const Atoms& atoms, bool withHydrogens)
{
    std::vector<int> order;
    for (int atom = 0; atom < atoms.natoms(); ++atom)
        if (atoms.atomicNumbers[atom] > element::H)
            order.push_back(atom);
    for (int atom = 0; withHydrogens && atom < atoms.natoms(); ++atom)
        if (atoms.atomicNumbers[atom] == element::H)
            order.push_back(atom);
    return order;
}

void writeAtomLine(File& file, const Atoms& atoms, int atom, Vec3 position)
{
    char label[Atoms::labelWidth] = {};
    strcpysqz(label, atoms.labels[atom].c_str(), Atoms::labelWidth - 2);
    file.print(" %3d   %14.7f %14.7f %14.7f      \"%s\"  \n", atoms.atomicNumbers[atom], position.x,
               position.y, position.z, label);
}

void writeBondLines(File& file, const DebugJob& job, const _MMFFprops& ff, std::span<const int> order)
{
    std::vector<int> writtenAs(ff.nAtoms); // from 1; 0 while the atom's turn has not come
    for (int position = 1; int atom : order) {
        // A bond is written at whichever of its atoms comes later, when the partner already has a
        // number, and so only once. For water in the order O, H, H the lines pair 2 with 1 and 3
        // with 1. Partners missing from the order keep 0, which drops their bonds.
        for (auto [partner, type] : ff.bondTable.neighbours(atom))
            if (isCovalent(type) && writtenAs[partner] != 0)
                file.print(" %4d %4d    %d\n", position, writtenAs[partner],
                           code(job.everyBondAs.value_or(type)));
        writtenAs[atom] = position++;
    }
}

void writeJob(File& file, const DebugJob& job, const _MMFFprops& ff, std::span<const Vec3> xyz)
{
    const std::vector<int> order = heavyAtomsFirst(*ff.mol, job.withHydrogens);
    file.print("MMFF94 SOPT LONGVDW printcoords nosymtry\n%s\n0 1\n", job.title);
    for (int atom : order)
        writeAtomLine(file, *ff.mol, atom, xyz[atom]);
    file.write("ENDCART\nBONDS\n");
    // A table that covers fewer atoms than the record must not be asked for their neighbours. The
    // section is closed either way, just with no lines in it.
    if (job.withBonds && ff.bondTable.maxAtoms() >= ff.nAtoms)
        writeBondLines(file, job, ff, order);
    file.write("ENDBONDS\n");
}

void writeTypes(File& file, const _MMFFprops& ff)
{
    if (ff.atomTypes.empty())
        return;
    // Heavy atoms only, numbered from 1 as in the job files, so line n here describes atom n
    // there.
    for (int position = 1; int atom : heavyAtomsFirst(*ff.mol, false))
        file.print("%4d %10s   %3d\n", position++, ff.typeLabels.empty() ? "" : ff.typeLabels[atom].c_str(),
                   ff.atomTypes[atom]);
}

// ---- Self-test

struct SelfTest {
    const MmMolecule& m;
    const char* label;

    // Rows and columns count from 1. A missing entry reads as 0, so callers cannot tell it from a
    // stored 0.
    double number(const char* key, int row = 1, int column = 1) const
    {
        return propertyNumber(m.propDict, key, {row, column}).value_or(0);
    }

    double tolerance(const char* key, double byDefault) const
    {
        // Only a positive tolerance overrides the default.
        return number(key) > 0 ? number(key) : byDefault;
    }

    /// The atom that a column of TEST_MM_GEOM names, if the molecule has it.
    std::optional<int> atomAt(int row, int column) const
    {
        const double id = number("TEST_MM_GEOM", row, column);
        // The range is checked before the cast, so NaN and huge values never reach it. With ten
        // atoms, 10 gives index 9 and 11 gives nothing.
        return id >= 1 && id < m.natoms() + 1 ? std::optional(static_cast<int>(id) - 1) : std::nullopt;
    }

    void printVerdict(const char* heading, double difference, double allowed) const
    {
        printText(heading);
        if (!textOf(label).empty())
            ZQ_printf("%-11s", label);
        // A difference equal to the tolerance fails, and so does NaN, for which the comparison is
        // false.
        printText(std::abs(difference) < allowed ? " PASSED " : " FAILED ");
    }

    void testEnergy() const
    {
        const double expected = number("TEST_MM_ENERGY");
        // 0 also stands for a missing property, so it means there is no energy to test. With a
        // target of -12.5 and the default tolerance, -12.50003 passes.
        if (expected == 0)
            return;
        printVerdict("  # TESTING ENERGY  : ", m.finalEnergy - expected, tolerance("TEST_MM_ETOL", 5e-5));
        ZQ_printf("                     E  =%10.4f vs %10.4f\n", m.finalEnergy, expected);
    }

    void testDistance(int a, int b, double expected) const
    {
        const double measured = distance(m.xyz[a], m.xyz[b]);
        printVerdict("  # TESTING DISTANCE: ", measured - expected, tolerance("TEST_MM_DISTOL", 5e-5));
        ZQ_printf("%-4s %-4s            r  = %9.4f vs  %9.4f\n", m.labels[a].c_str(), m.labels[b].c_str(),
                  measured, expected);
    }

    void testAngle(int a, int b, int c, double expected) const
    {
        // From radians to degrees, the unit of the expected value and of the tolerance.
        const double measured = 57.29577951 * bondAngle(m.xyz[a], m.xyz[b], m.xyz[c]);
        printVerdict("  # TESTING ANGLE   : ", measured - expected, tolerance("TEST_MM_ANGTOL", 5e-4));
        ZQ_printf("%-4s %-4s %-4s       a  =%9.3f  vs  %9.3f\n", m.labels[a].c_str(), m.labels[b].c_str(),
                  m.labels[c].c_str(), measured, expected);
    }

    /// A row is four atoms, of which the last two may be 0, and a value. Torsions are not tested.
    void testGeometryRow(int row) const
    {
        const auto a = atomAt(row, 1), b = atomAt(row, 2), c = atomAt(row, 3);
        const double expected = number("TEST_MM_GEOM", row, 5);
        if (!a || !b)
            return;
        // The row 1 2 0 0 1.53 tests a distance and 1 2 3 0 109.5 an angle. A third atom that the
        // molecule lacks is not taken for a 0: such a row is skipped.
        if (number("TEST_MM_GEOM", row, 3) < 1)
            testDistance(*a, *b, expected);
        else if (c && number("TEST_MM_GEOM", row, 4) < 1)
            testAngle(*a, *b, *c, expected);
    }

    void testGeometry() const
    {
        // A scalar answers for every row, so only the row count is sure to end the list.
        const PropEntry* rows = findProperty(m.propDict, "TEST_MM_GEOM");
        if (!rows || number("TEST_MM_GEOM") <= 0)
            return;
        // A row whose first column truncates to 0 ends the list, even if others follow. A negative
        // first column only skips its own row, as atomAt finds no atom for it.
        for (int row = 1; row <= rows->rows && std::trunc(number("TEST_MM_GEOM", row)) != 0; ++row)
            testGeometryRow(row);
    }
};

} // namespace

void writeDebugJobFiles(const _MMFFprops& ff, std::span<const Vec3> xyz)
{
    ZQ_printf("DEUBG: XTRA_INPUTS NOT fully IMPLEMENTED\n");
    std::vector<File> files;
    for (const DebugJob& job : debugJobs)
        files.emplace_back(job.path, "w");
    files.emplace_back("types", "w");
    // All files are opened before any is written, so one failure leaves every file without
    // content. Mode "w" has by then emptied those that did open.
    if (!std::ranges::all_of(files, &File::operator bool))
        return;

    // Files and jobs are walked in step, so the files must stand in the order of debugJobs, with
    // "types" last.
    for (auto file = files.begin(); const DebugJob& job : debugJobs)
        writeJob(*file++, job, ff, xyz);
    writeTypes(files.back(), ff);
}

void reportSelfTest(const MmMolecule& m, const char* label)
{
    const SelfTest test{m, label};
    test.testEnergy();
    test.testGeometry();
}

} // namespace zq
