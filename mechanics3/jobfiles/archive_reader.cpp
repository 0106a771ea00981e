// Reading an archive back, ours or that of a quantum sub-job.

#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/units.hpp"
#include "mechanics3/jobfiles/archive_file.hpp"
#include "mechanics3/jobfiles/line_text.hpp"
#include "planner/level_strings.hpp"

#include <zqmin/archive.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>

namespace zq {
namespace {

// Used on each Hessian value whatever the level line says; only the energy has a factor that
// depends on the level.
constexpr double forceConstantFromAtomicUnits = 2240.8808191739627;

// The codes 11 to 14 follow the order of the lines, so the code tells at which line a short file
// ended.
constexpr Status inconsistentArchive{3}, emptyArchive{4};
constexpr Status noHeaderLine{11}, noTitleLine{12}, noLevelLine{13}, noGeometryLine{14};

/// Fortran writes 1.5D+00.
std::string withReadableExponents(std::string line)
{
    // The bounds leave a neighbour on both sides of each character tested. "1.5D+00" becomes
    // "1.5E+00", while a D inside a word stays, as it has no digit or point before it.
    for (std::size_t i = 1; i + 1 < line.size(); ++i) {
        const char before = line[i - 1], after = line[i + 1];
        if (line[i] == 'D' && (isDigit(before) || before == '.') &&
            (isDigit(after) || after == '+' || after == '-'))
            line[i] = 'E';
    }
    return line;
}

/// Gathers the values apart from the caller's, which a damaged file must not touch.
class ArchiveReader {
public:
    struct Request {
        bool verbose, energy, hessian;
    };

    // xyz starts as a copy of the caller's points, so atoms that the archive does not hold keep
    // their places. path_ must stay declared before file_, which opens the member because the
    // parameter has been moved from. The atomic numbers are only viewed and must outlive the
    // reader.
    ArchiveReader(std::string path, std::span<const int> atomicNumbers, std::span<const Vec3> start,
                  Request request)
        : xyz(start.begin(), start.end()), path_(std::move(path)), file_(path_, "r"),
          atomicNumbers_(atomicNumbers), atoms_(realAtoms(atomicNumbers)), request_(request)
    {
    }

    Status read();

    std::vector<Vec3> xyz;
    // Stays empty if no energy was asked for or the archive has no ENERGY block.
    std::optional<double> energy;
    std::vector<double> hessian; ///< the identity where the archive says nothing

private:
    bool nextLine() { return file_.readLine(line_); }
    // With no real atom in the molecule, all its points count instead; readHessian falls back in
    // the same way.
    int expectedCount() const { return static_cast<int>(atoms_.empty() ? xyz.size() : atoms_.size()); }
    Status damaged() const;

    Status readHeading();
    Status readLevelLine();
    Status readBlock();
    Status readGeometry();
    Status readEnergy();
    bool readHessian();
    void startHessian();

    std::string path_;
    File file_;
    std::string line_;
    std::span<const int> atomicNumbers_;
    std::vector<int> atoms_;
    Request request_;
    // Set by the level line, which therefore has to be read before an ENERGY block.
    double energyFactor_ = 1;
};

// The heading ends with the first geometry title already consumed, so readGeometry can start at
// once on the atom lines. After that each line is offered to readBlock as a possible block title,
// until the file ends or a block fails.
Status ArchiveReader::read()
{
    if (!file_)
        return Status::Failed;
    if (request_.verbose)
        ZQ_printf("------ Previous Archive ------ \n");
    Status status = readHeading();
    if (failed(status))
        return status;
    if (request_.hessian)
        startHessian();
    status = readGeometry();
    while (!failed(status) && nextLine())
        status = readBlock();
    if (!failed(status) && request_.verbose)
        ZQ_printf("------------------------------ \n");
    return status;
}

Status ArchiveReader::damaged() const
{
    if (request_.verbose)
        ZQ_printf("Problem reading previous archive\n");
    return inconsistentArchive;
}

Status ArchiveReader::readHeading()
{
    // The header and title are read only to get past them. After the loop line_ holds the third
    // line, which readLevelLine parses; the line after that is the geometry title, and its text is
    // not checked.
    for (const Status missing : {noHeaderLine, noTitleLine, noLevelLine})
        if (!nextLine())
            return missing;
    const Status status = readLevelLine();
    return failed(status) || nextLine() ? status : noGeometryLine;
}

// Checks that the archive fits the molecule and finds the unit of its energy. A count that is zero
// or unreadable means an empty archive; any other count must equal the expected one.
Status ArchiveReader::readLevelLine()
{
    constexpr std::size_t columnWidth = 4, otherColumns = 7, longestMethod = 8;
    // A count of five digits pushes the other columns to the right.
    const std::size_t countWidth = std::max(columnWidth, std::to_string(expectedCount()).size());
    std::string_view rest = line_;
    const int count = leadingInt(rest.substr(0, countWidth)).value_or(0);
    if (count == 0)
        return emptyArchive;
    if (count != expectedCount()) {
        ZQ_printf("Old Archive inconsistent: %d != %d (%d) \n'%s'\n", count, expectedCount(),
                  static_cast<int>(xyz.size()), path_.c_str());
        return inconsistentArchive;
    }

    // For 12345 atoms this drops 5 + 7 * 4 = 33 characters, for up to 9999 atoms 32. The min keeps
    // a short line from being cut beyond its end.
    rest.remove_prefix(std::min(rest.size(), countWidth + otherColumns * columnWidth));
    const std::string_view method = takeWord(rest);
    // A method that fills its eight columns runs into the basis. A word of 12 characters is split
    // into 8 for the method and 4 for the basis; a shorter method takes the next word as its
    // basis.
    const std::string_view basis =
        method.size() > longestMethod ? method.substr(longestMethod) : takeWord(rest);
    const Level level = parseLevel(method.substr(0, longestMethod), basis);
    energyFactor_ = level.kind.has(LevelBit::EnergyInKcal) ? 1 : kcalPerHartree;
    return Status::Ok;
}

// A line that starts no wanted block is passed over with Ok. The contents of an unwanted block are
// skipped in this way too, line by line.
Status ArchiveReader::readBlock()
{
    if (startsWithIgnoreCase(line_, "GEOMETRY2")) {
        if (request_.verbose)
            ZQ_printf("\n----\n  Reading higher precision coords\n-----\n");
        // The second block overwrites the coordinates of the first, so the more precise values
        // win.
        return readGeometry();
    }
    if (request_.energy && startsWithIgnoreCase(line_, "ENERGY"))
        return readEnergy();
    if (request_.hessian && startsWithIgnoreCase(line_, "HESSIAN") && !readHessian()) {
        ZQ_printf(" Bad HESS sizes in archive\n");
        return inconsistentArchive;
    }
    return Status::Ok;
}

// Expects exactly one line for each real atom, in ascending order of index, with no blank lines
// between them.
Status ArchiveReader::readGeometry()
{
    for (const int atom : atoms_) {
        if (!nextLine())
            return damaged();
        if (request_.verbose)
            printText(line_ + '\n');
        const std::string numbers = withReadableExponents(line_);
        // `rest` is a view into `numbers`, which has to stay alive while the fields are taken.
        std::string_view rest = numbers;
        const auto element = takeInt(rest);
        const auto position = takePoint(rest);
        if (!element || !position)
            return damaged();
        // Equal counts do not prove that it is the same molecule, so each element is compared as
        // well. The entry number in the message counts all atoms from 1, also those the archive
        // leaves out.
        if (*element != atomicNumbers_[atom]) {
            ZQ_printf("Archive and Input file do not match at entry %d. [%d!=%d]\n", atom + 1, *element,
                      atomicNumbers_[atom]);
            ZQ_printf(" (%s)> %s\n", path_.c_str(), line_.c_str());
            return inconsistentArchive;
        }
        xyz[atom] = angstromPerBohr * *position;
    }
    return Status::Ok;
}

/// The second number, where there is one, is the energy of a correlated level.
Status ArchiveReader::readEnergy()
{
    const std::string numbers = nextLine() ? withReadableExponents(line_) : "";
    std::string_view rest = numbers;
    const auto first = takeReal(rest);
    if (!first)
        return damaged();
    const double second = takeReal(rest).value_or(0);
    // A second number of zero, or one that is not finite or exceeds the float range, does not
    // count. Our own archives write 0.0 there, so the first number is used.
    const bool hasSecond = second != 0 && std::abs(second) <= std::numeric_limits<float>::max();
    energy = energyFactor_ * (hasSecond ? second : *first);
    return Status::Ok;
}

// Resizing the empty vector fills it with zeros, so only the diagonal is left to set.
void ArchiveReader::startHessian()
{
    const std::size_t dimension = 3 * xyz.size();
    hessian.resize(square(dimension));
    for (std::size_t i = 0; i < dimension; ++i)
        hessian[i * dimension + i] = 1;
}

// Reads the lower triangle for the real atoms and spreads it over the full matrix. Rows of other
// atoms keep the identity from startHessian, which must have run first.
bool ArchiveReader::readHessian()
{
    std::vector<std::size_t> coordinates = coordinatesOf(atoms_);
    const std::size_t rowLength = 3 * xyz.size();
    if (coordinates.empty()) {
        coordinates.resize(rowLength);
        std::iota(coordinates.begin(), coordinates.end(), 0);
    }
    // The size counts coordinates, not atoms: three real atoms need a 9 here. An unreadable size
    // compares unequal and fails too.
    if (!nextLine() || leadingInt(line_) != std::ssize(coordinates))
        return false;

    std::string_view rest;
    for (std::size_t i = 0; i < coordinates.size(); ++i) {
        for (std::size_t j = 0; j <= i; ++j) {
            // `rest` lives on across rows, so values may be broken into lines at any place. A new
            // line is read only when the current one has no number left, and if that line has none
            // either, the block is bad.
            std::optional<double> value = takeReal(rest);
            if (!value && nextLine()) {
                // line_ is assigned first and `rest` then views it; a view of the returned
                // temporary would dangle.
                rest = line_ = withReadableExponents(std::move(line_));
                value = takeReal(rest);
            }
            if (!value)
                return false;
            const std::size_t row = coordinates[i], column = coordinates[j];
            hessian[row * rowLength + column] = hessian[column * rowLength + row] =
                *value * forceConstantFromAtomicUnits;
        }
    }
    return true;
}

} // namespace
} // namespace zq

int getArchCoords(const char* path, int natoms, double* xyz, const int* atomicNumbers, int verbose,
                  double* energy, double* hessian)
{
    using namespace zq;
    if (natoms < 0 || !xyz || !atomicNumbers)
        return code(Status::Failed);
    return guarded(path, [&] {
        const std::span<Vec3> points = asPoints(xyz, natoms);
        ArchiveReader reader(
            path, std::span(atomicNumbers, natoms), points,
            {.verbose = verbose != 0, .energy = energy != nullptr, .hessian = hessian != nullptr});
        const Status status = reader.read();
        if (failed(status))
            return status;
        // The caller's arrays are touched only from here on, after the whole file has been read.
        // Without a request for the Hessian the reader's vector is empty and the null pointer is
        // not written through. The energy keeps its old value if the archive had none.
        std::ranges::copy(reader.xyz, points.begin());
        std::ranges::copy(reader.hessian, hessian);
        if (reader.energy)
            *energy = *reader.energy;
        return Status::Ok;
    });
}
