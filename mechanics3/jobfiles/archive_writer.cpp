/*
 * Turns a molecule's results into archive text, from plain arguments or from an MmMolecule. Both
 * kinds of entry point gather an ArchiveContents, which only views its arrays and strings, so
 * their owners must live until the text is written. writeArchiveText then produces the text,
 * either through writeArchive, which checks the numbers and replaces a file, or straight into a
 * stream that the caller has open. Atoms without a positive atomic number are left out, and
 * lengths and force constants are converted while printing, so the input arrays stay unchanged.
 */
#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/format.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/replace_file.hpp"
#include "ZQUtils/utils/signals.hpp"
#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/units.hpp"
#include "mechanics3/jobfiles/archive_file.hpp"
#include "mechanics3/jobfiles/line_text.hpp"
#include "mechanics3/molecule/atoms.hpp"
#include "property/auxil/group_code.hpp"

#include <zqmin/archive.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <optional>

namespace zq {
namespace {

constexpr int headerWidth = 72;
// A force constant of 1000 is written as 4.4625351459E-01.
constexpr double forceConstantToAtomicUnits = 0.00044625351458523377;

// Decides both the FREQ label in the heading and the HESSIAN block, so the two agree.
bool hasHessian(const ArchiveContents& contents)
{
    return contents.hessian && contents.runFlags.frequencyMode() != FrequencyMode::None;
}

std::string forceFieldLabel(std::string_view name)
{
    // An empty name or "X" stands for MMFF. Of a longer name only the first word counts, padded or
    // cut to eight characters to keep the columns.
    const std::string word(name.empty() || name == "X" ? "MMFF" : takeWord(name));
    return strprintf("%-8.8s", word.c_str());
}

const char* optimizationLabel(RunFlags flags)
{
    // Constrain matters only together with Optimize. The labels are padded to equal width.
    if (!flags.has(RunFlag::Optimize))
        return "NOOPT   ";
    return flags.has(RunFlag::Constrain) ? "XOPT    " : "OPT     ";
}

std::string pointGroupLabel(std::string_view group)
{
    // This test must come first, since front() and substr(1) need at least one character. The
    // first character keeps its case and the following ones become capitals.
    if (group.empty() || group.front() <= ' ')
        return "   ";
    return group.front() + toUpper(group.substr(1, groupCodeLength - 1));
}

void writeHeading(std::FILE* stream, const ArchiveContents& contents, int atomCount)
{
    printTo(stream, "%s\n", withPlainBlanks(contents.header.substr(0, headerWidth)).c_str());
    printTo(stream, "%s\n", withPlainBlanks(squeezed(contents.title, headerWidth)).c_str());
    // Eight columns of four characters come before the method, the 32 that the reader skips. A
    // count of five digits makes the first column wider, which the reader allows for.
    printTo(stream, "%4d%4d%4d%4d%4d%4d%4d%4d %-8s %-15s %8s %4s %3s\n", atomCount, 0, 0, 0, contents.level,
            1, 0, contents.mode, "MECH", forceFieldLabel(contents.forceFieldName).c_str(),
            optimizationLabel(contents.runFlags), hasHessian(contents) ? "FREQ" : "",
            pointGroupLabel(contents.pointGroup).c_str());
}

// Writes one line per listed atom, with 7 decimals or, if precise, 14. The indices in `atoms`
// refer to the full arrays in `contents`.
void writeGeometry(std::FILE* stream, const ArchiveContents& contents, std::span<const int> atoms,
                   bool precise)
{
    printTo(stream, precise ? "GEOMETRY2 \n" : "GEOMETRY\n");
    for (const int atom : atoms) {
        const Vec3 r = bohrPerAngstrom * contents.xyz[atom];
        printTo(stream, precise ? "%3d %23.14lf %23.14lf %23.14lf\n" : "%3d %13.7f %13.7f %13.7f\n",
                contents.atomicNumbers[atom], r.x, r.y, r.z);
    }
}

// Writes the lower triangle only, so the matrix is taken to be symmetric. contents.hessian must
// cover all atoms, (3N)^2 values, not just the ones listed.
void writeHessian(std::FILE* stream, const ArchiveContents& contents, std::span<const int> atoms)
{
    constexpr std::size_t perLine = 4;
    const std::vector<std::size_t> coordinates = coordinatesOf(atoms);
    const std::size_t rowLength = 3 * contents.xyz.size();
    printTo(stream, "HESSIAN  %s\n", forceFieldLabel(contents.forceFieldName).c_str());
    printTo(stream, "%4d\n", static_cast<int>(coordinates.size()));
    for (std::size_t i = 0; i < coordinates.size(); ++i) {
        // The row is found in the full matrix: if atom 1 is left out, the fourth row written is
        // row 6 of the matrix.
        const double* row = contents.hessian + coordinates[i] * rowLength;
        for (std::size_t j = 0; j <= i; ++j) {
            // Each row starts on a new line and is broken after every fourth value, so a row of
            // six values takes a line of four and one of two.
            const bool endsLine = j == i || (j + 1) % perLine == 0;
            printTo(stream, endsLine ? "%19.10E\n" : "%19.10E",
                    row[coordinates[j]] * forceConstantToAtomicUnits);
        }
    }
}

// The plain geometry has to follow the heading directly, because the reader takes the line after
// the heading for its title without looking at it. The precise block comes last and replaces those
// coordinates on reading.
void writeArchiveText(std::FILE* stream, const ArchiveContents& contents)
{
    const std::vector<int> atoms = realAtoms(contents.atomicNumbers);
    writeHeading(stream, contents, static_cast<int>(atoms.size()));
    writeGeometry(stream, contents, atoms, false);
    printTo(stream, "ENERGY  \n");
    // The fixed 0.0 stands where a correlated energy would be; the reader ignores a zero there and
    // takes the first number.
    printTo(stream, "%19.10f           0.0\n", contents.energy);
    if (hasHessian(contents))
        writeHessian(stream, contents, atoms);
    if (contents.mode == 0)
        writeGeometry(stream, contents, atoms, true);
}

// Covers the coordinates of all atoms, including those that the archive leaves out.
bool isFinite(const ArchiveContents& contents)
{
    const auto finite = [](const Vec3& r) {
        return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z);
    };
    return std::isfinite(contents.energy) && std::ranges::all_of(contents.xyz, finite);
}

std::optional<ArchiveContents> hostContents(int natoms, const int* atomicNumbers, const double* xyz,
                                            unsigned runFlags, int level, double energy,
                                            const double* hessian, const char* header, const char* title,
                                            const char* pointGroup, const char* forceFieldName, int mode)
{
    // Null arrays are accepted only for a molecule without atoms.
    if (natoms < 0 || (natoms > 0 && (!atomicNumbers || !xyz)))
        return std::nullopt;
    ArchiveContents contents{.atomicNumbers = std::span(atomicNumbers, natoms),
                             .xyz = asPoints(xyz, natoms),
                             .energy = energy,
                             .hessian = hessian,
                             .pointGroup = textOf(pointGroup),
                             .forceFieldName = textOf(forceFieldName),
                             .level = level,
                             .mode = mode};
    contents.runFlags.word = runFlags;
    // A null header or title keeps the default of ArchiveContents, while an empty string replaces
    // it.
    contents.header = header ? header : contents.header;
    contents.title = title ? title : contents.title;
    return contents;
}

/// That of the thermochemistry, once a frequency run has found it.
PointGroup archivedGroup(const MmMolecule& m)
{
    return m.geometryGroup.code == GroupCode::Unknown ? m.symmetry.pointGroup : m.geometryGroup;
}

Status writeResults(const MmMolecule& m, const std::string& path)
{
    const std::size_t dimension = 3 * m.xyz.size();
    // A Hessian whose size does not fit the present atoms is dropped, and the archive is then
    // written without one. `atoms` owns the reordered arrays that the contents view, so it must
    // live until writeArchive returns.
    const HostOrderedAtoms atoms(m, m.xyz,
                                 m.hessian.size() == square(dimension) ? m.hessian.data() : nullptr);
    return writeArchive(path.empty() ? pathOf("ARCHIVE", m.fileNameContext) : path,
                        {.atomicNumbers = atoms.atomicNumbers,
                         .xyz = atoms.xyz,
                         .runFlags = m.runFlags,
                         .energy = m.finalEnergy,
                         .hessian = atoms.hessianOrNull(),
                         .title = m.title,
                         .pointGroup = displayForm(archivedGroup(m)),
                         .forceFieldName = m.ffDisplayName});
}

} // namespace

// The coordinates come separately from `atoms` but use the same indices. A given Hessian must hold
// the square of 3 * order.size() values, since its size cannot be checked from the pointer.
HostOrderedAtoms::HostOrderedAtoms(const Atoms& atoms, std::span<const Vec3> coordinates,
                                   const double* givenHessian)
{
    const std::vector<int> order = atomsInHostOrder(atoms);
    for (int atom : order) {
        atomicNumbers.push_back(atoms.atomicNumbers[atom]);
        xyz.push_back(coordinates[atom]);
    }
    if (givenHessian) {
        const std::size_t dimension = 3 * order.size();
        hessian = atomMatrixInHostOrder(atoms, std::span(givenHessian, dimension * dimension));
    }
}

// Keeps the order: the atomic numbers 8, 0, 1 give the indices 0 and 2.
std::vector<int> realAtoms(std::span<const int> atomicNumbers)
{
    std::vector<int> atoms;
    for (int atom = 0; atom < std::ssize(atomicNumbers); ++atom)
        if (atomicNumbers[atom] > 0)
            atoms.push_back(atom);
    return atoms;
}

std::vector<std::size_t> coordinatesOf(std::span<const int> atoms)
{
    std::vector<std::size_t> coordinates;
    // Atom 2 gives the rows 6, 7 and 8. Taking the index as size_t also keeps the product from
    // overflowing an int.
    for (const std::size_t atom : atoms)
        coordinates.insert(coordinates.end(), {3 * atom, 3 * atom + 1, 3 * atom + 2});
    return coordinates;
}

Status writeArchive(const std::string& path, const ArchiveContents& contents)
{
    // An archive is the start of later jobs, which could not go on from such a geometry.
    if (!isFinite(contents)) {
        ZQ_printf(" The geometry or its energy is not finite; the archive is not written\n");
        // Set after the message, as printing may change errno itself.
        errno = EDOM;
        return Status::Failed;
    }
    // Must be declared before the file is replaced; its scope then spans the whole of replaceFile.
    const DeferredSignal termination(SIGTERM);
    const auto write = [&](std::FILE* stream) { writeArchiveText(stream, contents); };
    return replaceFile(path.empty() ? pathOf("ARCHIVE") : path, write) ? Status::Ok : Status::Failed;
}

} // namespace zq

using namespace zq;

// Unusable arguments give no contents and so end in Failed, before any file is touched.
int write_arc(const char* path, int natoms, const int* atomicNumbers, const double* xyz, unsigned runFlags,
              int level, double energy, const double* hessian, const char* header, const char* title,
              const char* pointGroup, const char* forceFieldName, int mode)
{
    const auto contents = hostContents(natoms, atomicNumbers, xyz, runFlags, level, energy, hessian, header,
                                       title, pointGroup, forceFieldName, mode);
    return guarded(
        [&] { return contents ? writeArchive(std::string(textOf(path)), *contents) : Status::Failed; });
}

// Writes into the caller's open stream, so no file is replaced here. With unusable arguments
// nothing is written, and no status tells the caller.
void write_mmv2(FILE* stream, int natoms, const int* atomicNumbers, const double* xyz, unsigned runFlags,
                int level, double energy, const double* hessian, const char* header, const char* title,
                const char* pointGroup, const char* forceFieldName, int mode)
{
    if (const auto contents = hostContents(natoms, atomicNumbers, xyz, runFlags, level, energy, hessian,
                                           header, title, pointGroup, forceFieldName, mode))
        guarded(stream, [&] { writeArchiveText(stream, *contents); });
}

int writeMmArchive(const MmMolecule* m, const char* path)
{
    return guarded(m, [&] { return writeResults(*m, std::string(textOf(path))); });
}
