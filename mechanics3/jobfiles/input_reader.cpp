// Reading a job input file: keyword lines, title, charge and multiplicity, then the atoms and the sections.

#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/jobfiles/atom_block.hpp"
#include "mechanics3/jobfiles/implied_ligand_points.hpp"
#include "mechanics3/jobfiles/input_survey.hpp"
#include "mechanics3/jobfiles/keyword_lines.hpp"
#include "mechanics3/keywords/keyword_step.hpp"
#include "mechanics3/molecule/atoms.hpp"
#include "mechanics3/optimize/charge_groups.hpp"

#include <zqmin/job_files.h>
#include <zqmin/molecule.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zq {
namespace {

/// Values of the host's `appendKeywords`; any other logs without trimming.
constexpr int applyLines = 0, logLines = 1;

Status refuse(const char* message, Status status = Status::Failed)
{
    printText(message);
    return status;
}

// Consumes the keyword lines, so the stream is left at the title. Only `applyLines` changes
// settings, and it stops at the first line that fails; any other value just collects the lines in
// the log and marks the molecule for replay.
Status takeKeywords(std::FILE* stream, MmMolecule& m, int appendKeywords)
{
    for (const std::string& line : readKeywordLines(stream)) {
        if (appendKeywords != applyLines) {
            m.keywordLog += line;
            m.runFlags.set(RunFlag::Replay);
        } else if (failed(applyKeywords(m, line))) {
            return Status::Failed;
        }
    }
    // Trims the end of the whole log, not of each line.
    if (appendKeywords == logLines)
        m.keywordLog.resize(trimRight(m.keywordLog).size());
    return Status::Ok;
}

Status readTitleAndCharge(std::FILE* stream, MmMolecule& m, char* titleOut)
{
    constexpr std::size_t titleBytes = 80;
    std::string line;
    if (!readLine(stream, line))
        return refuse("Missing Title Line\n");
    const std::string_view title = trimRight(line);
    // A blank title line keeps the title the molecule already has, yet `titleOut` still receives
    // the blank one. The caller's buffer is taken to hold 80 bytes.
    if (!title.empty())
        m.title = title;
    if (titleOut)
        copyText(titleOut, titleBytes, title);

    if (!readLine(stream, line))
        return refuse("Missing multiplicity line\n");
    std::string_view rest = line;
    // A value that cannot be read leaves the molecule's present one in place.
    m.charge = takeInt(rest).value_or(m.charge);
    m.multiplicity = takeInt(rest).value_or(m.multiplicity);
    return Status::Ok;
}

// A negative code means that the atom block broke off and is reported as a plain failure; other
// failures keep their own status. With an empty `order` the atoms stay as the file gives them.
Status loadAtoms(std::FILE* stream, MmMolecule& m, int atomLimit, std::span<const int> order = {})
{
    const Status status = load_atom_info(stream, atomLimit, order, m);
    if (code(status) < 0)
        return refuse("Atom information was incomplete\n");
    return failed(status) ? refuse("Error loading atom information in input file\n", status) : status;
}

bool needsChargeGroups(const MmMolecule& m)
{
    return m.runFlags2.has(RunFlag2::Dynamics) || m.runFlags2.multipoleOrder() != 0;
}

// The group order is expressed in atom indexes but is used to place lines of the file. The two
// agree only if the first reading put line n at atom n, so one moved atom rules out a second
// reading.
bool hasAtomsInLineOrder(const Atoms& atoms)
{
    for (int atom = 0; atom < atoms.natoms(); ++atom)
        if (atoms.atomRemap[atom] != atom)
            return false;
    return true;
}

/// If the atoms are not in the order of their charge groups, the file is read again into that order.
Status loadInGroupOrder(std::FILE* stream, MmMolecule& m, int atomLimit)
{
    // Both are taken before the first reading: the position to return to, and copies of the two
    // members that a reading adds to. Without restoring them, the second reading would add the
    // same entries twice.
    const long start = std::ftell(stream);
    const std::tuple addedTo(m.hintStrings, m.cfdTemplate);
    if (const Status status = loadAtoms(stream, m, atomLimit); failed(status) || !needsChargeGroups(m))
        return status;

    // There are three outcomes: a failure is reported, atoms already in group order are finished,
    // and only `notInGroupOrder` goes on to the second reading.
    if (const Status sorted = sortIntoChargeGroups(m, m.natoms()); sorted != notInGroupOrder)
        return failed(sorted) ? refuse("Error resorting atoms\n") : sorted;
    if (!hasAtomsInLineOrder(m))
        return refuse("Resort of atoms with pre-pruning/sorting\n");
    if (std::fseek(stream, start, SEEK_SET) != 0)
        return refuse("Error resorting atoms\n");

    std::tie(m.hintStrings, m.cfdTemplate) = addedTo;
    // A copy, since the reading below changes the molecule while it still uses this order.
    const std::vector<int> order = m.chargeGroups.chargeOrderInv;
    if (const Status status = loadAtoms(stream, m, atomLimit, order); failed(status))
        return status;
    return failed(sortIntoChargeGroups(m, m.natoms())) ? refuse("Inconsistent resort of atoms\n")
                                                       : Status::Ok;
}

/// Everything after the keyword lines.
Status readMolecule(std::FILE* stream, MmMolecule& m, char* title, int atomLimit)
{
    if (const Status status = readTitleAndCharge(stream, m, title); failed(status))
        return status;
    if (atomLimit < 1)
        return refuse("Unable to read the input file (no atoms)\n");
    Status status = loadInGroupOrder(stream, m, atomLimit);
    if (!failed(status))
        status = addFakeLigandPts(atomLimit, m);
    // Ligand points may have been added after the velocities were read, so the list is brought to
    // the present atom count, with zeros for the new points. An empty list stays empty, which
    // means that none were given.
    if (!m.dynamics.initialVelocities.empty())
        m.dynamics.initialVelocities.resize(m.natoms());
    return status;
}

// Turns leniency on by keyword for the length of the call, so an unknown default word cannot fail
// the file. Strictness is put back only if it was in force before.
void applyDefaultKeywords(MmMolecule& m, std::string_view keywords)
{
    if (keywords.empty())
        return;
    const bool wasLenient = m.runFlags.has(RunFlag::IgnoreBadKeywords);
    ignoreStatus(applyKeywords(m, "NOBADKEYWORDS"), "a fixed word the parse knows");
    ignoreStatus(applyKeywords(m, keywords), "these words are read leniently");
    if (!wasLenient)
        ignoreStatus(applyKeywords(m, "FLAGBADKEYWORDS"), "a fixed word the parse knows");
}

/// Only the keywords tell whether there will be lone-pair points. Answers the places added.
int reserveLonePairPoints(MmMolecule& m)
{
    if (!m.jobOpts.addFrozenLonePairs)
        return 0;
    // Counted from `maxAtoms` before the reservation, and only for atoms inside the freeze range.
    // The caller adds the result to the atom limit, so the limit and the reserved room grow
    // together.
    const int places = lonePairPointsPerAtom * freezeRange(m.jobOpts, m.maxAtoms).size();
    reserveAtoms(m, m.maxAtoms + places);
    return places;
}

Status fillNewMolecule(std::FILE* stream, MmMolecule& m, const InputSurvey& survey, char* title,
                       int appendKeywords)
{
    constexpr int logBytesPerLine = 512, spareLogBytes = 1024, mostKeywordLines = 1 << 20;
    if (appendKeywords == logLines) {
        m.keywordLog.clear();
        // Three keyword lines give 512 * 3 + 1024 = 2560 bytes. The bound on the line count keeps
        // the product within an int: at most 536,870,912 plus the spare bytes.
        m.keywordLogCap = logBytesPerLine * std::min(survey.keywordLines, mostKeywordLines) + spareLogBytes;
    }
    // The defaults go in ahead of the file's own keyword lines, so those come last.
    applyDefaultKeywords(m, survey.defaultKeywords);
    if (failed(takeKeywords(stream, m, appendKeywords)))
        return Status::Failed;
    return readMolecule(stream, m, title, survey.atomPlaces + reserveLonePairPoints(m));
}

// Reads the stream twice: the survey finds the sizes, then the stream goes back to `start` and the
// molecule is filled. The stream must therefore be seekable. `loaded` is set only on success; on
// any failure the unique_ptr frees the half-filled molecule.
Status loadMolecule(std::FILE* stream, const char* keywords, char* title, int appendKeywords,
                    MmMolecule*& loaded)
{
    const long start = std::ftell(stream);
    const InputSurvey survey = surveyInput(stream);
    if (survey.atomPlaces == 0)
        return refuse("  Nothing to read in Input File\n");

    std::unique_ptr<MmMolecule, void (*)(MmMolecule*)> m(
        createMmMolecule(survey.atomPlaces + 1, survey.constraints,
                         textOf(keywords).empty() ? " DO_PROPARC PRINTLEV=1 " : keywords, nullptr),
        freeMmMolecule);
    // Holds the answer for the case that the filling below never starts: out of memory if no
    // molecule was made, a plain failure if the stream could not be rewound.
    Status status = m ? Status::Failed : Status::OutOfMemory;
    if (m && std::fseek(stream, start, SEEK_SET) == 0)
        status = fillNewMolecule(stream, *m, survey, title, appendKeywords);
    if (failed(status))
        return refuse("ERROR reading input file\n", status);
    loaded = m.release();
    return Status::Ok;
}

} // namespace
} // namespace zq

using namespace zq;

// Fills a molecule that the caller has already made. Unlike loadFFfromFile it makes no survey, so
// the caller must supply the atom limit, and default keywords from a preferences section are not
// applied. The unnamed argument is ignored.
int mmReadFile(FILE* stream, MmMolecule* m, char* title, int atomLimit, int, int appendKeywords)
{
    return guarded(m, [&] {
        const Status status = stream ? takeKeywords(stream, *m, appendKeywords) : Status::Failed;
        return failed(status) ? status : readMolecule(stream, *m, title, atomLimit);
    });
}

MmMolecule* loadFFfromFile(FILE* stream, const char* keywords, char* title, int appendKeywords, int* status)
{
    // Stays null unless loading succeeds, so a null result tells of failure even to a caller that
    // passes no `status`.
    MmMolecule* m = nullptr;
    const int result =
        guarded(stream, [&] { return loadMolecule(stream, keywords, title, appendKeywords, m); });
    if (status)
        *status = result;
    return m;
}
