/*
 * Makes, fills and removes the directory that hands a molecule to another job. The host entries at
 * the end turn raw pointers into a Handover and go through doneIn, which maps every refusal to
 * false before the entry picks its return code. A full write renews the directory, then writes the
 * input file, then the archive, and stops at the first step that fails, so a failed write can
 * leave a partly filled directory. Removal leaves its reason in a buffer of the calling thread,
 * which the renewal prints once its retries are used up.
 */
#include "mechanics3/jobfiles/molecule_directory.hpp"

#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/replace_file.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/jobfiles/archive_file.hpp"
#include "mechanics3/jobfiles/input_writer.hpp"
#include "mechanics3/jobfiles/line_text.hpp"

#include <zqmin/job_files.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zq {

thread_local char ZQ_staticErrStr[1024];

namespace {

// The entries do not share one convention: 0 means failure from CreateMolDir but success from
// RemoveMolDir.
constexpr int written = 1, notWritten = -10;

bool createMoleculeDirectory(const std::string& directory)
{
    // mkdir also fails when the name exists already, so an old directory is never taken over with
    // its contents.
    if (mkdir(directory.c_str(), 0755) != 0)
        return false;
    File(pathIn(directory, "MOLTAG"), "w").write(" Korvane Molecule Directory\n");
    return true;
}

bool renewDirectory(const std::string& directory, Pause pause)
{
    const auto renew = [&] {
        // The result is not needed here: a directory that never existed also counts as a failed
        // removal, and if an old one is still there, mkdir fails and decides the outcome.
        removeMoleculeDirectory(directory);
        return createMoleculeDirectory(directory);
    };
    if (renew())
        return true;
    // With the first try above this makes eight attempts; the pauses add up to 1280 hundredths, or
    // 12.8 seconds.
    for (const int hundredths : {10, 20, 30, 140, 250, 360, 470}) {
        pause(hundredths);
        if (renew())
            return true;
    }
    ZQ_printf("Problem reseting submit logic %s ;%s\n", ZQ_io_errorstr, ZQ_staticErrStr);
    return false;
}

std::string titleFor(const MmMolecule& m, int number)
{
    constexpr std::size_t longestTitle = 2047;
    // A number wins over the molecule's own title: 3 gives "Molecule3", while 0 or less falls
    // through to the title.
    if (number >= 1)
        return strprintf("Molecule%d", number);
    // Only the first line of the title is kept, since a line break would spill into the next line
    // of the file. Without a break find_first_of gives npos, and the minimum then cuts at the
    // longest title.
    return m.title.empty() ? " Conformer "
                           : m.title.substr(0, std::min(m.title.find_first_of("\r\n"), longestTitle));
}

bool writeInput(const MmMolecule& m, const std::string& directory, const Handover& handover)
{
    constexpr std::string_view currentSuffix = ".cur";
    std::string path = pathIn(directory, "INPUT");
    if (path.ends_with(currentSuffix))
        path.resize(path.size() - currentSuffix.size());

    const std::string text = inputFileText(
        m, {.title = titleFor(m, handover.number), .keywordLine = handover.keywordLine, .xyz = handover.xyz});
    if (replaceFile(path, text))
        return true;
    // Read at once, because the calls that build the message may change errno.
    const int number = errno;
    const std::string reason = lastSystemError();
    ZQ_printf("Unable to write molecule %s (%d) [%s] cwd=%s\n", path.c_str(), number, reason.c_str(),
              workingDirectory().c_str());
    return false;
}

bool writeStartingArchive(const MmMolecule& m, const std::string& directory, const Handover& handover)
{
    const std::string path = pathIn(directory, "ARCHIVE"), title = titleFor(m, handover.number);
    ArchiveContents contents{.atomicNumbers = m.atomicNumbers,
                             .xyz = handover.xyz.empty() ? m.xyz : handover.xyz,
                             .runFlags = m.runFlags,
                             .energy = m.finalEnergy,
                             .hessian = handover.hessian,
                             .header = " Korvane archive from DODudo",
                             .title = title,
                             .pointGroup = "C1",
                             .forceFieldName = m.ffDisplayName};
    // Only the archive's copy of the flags is switched; the molecule keeps its own.
    if (handover.hessian)
        contents.runFlags.setFrequencyMode(FrequencyMode::SparseAnalytic);
    if (!failed(writeArchive(path, contents)))
        return true;
    ZQ_printf("Unable to write archive file '%s' \"%s\"\n", path.c_str(), lastSystemError().c_str());
    return false;
}

Handover hostHandover(const MmMolecule& m, const double* xyz, const char* keywordLine, const double* hessian,
                      int number)
{
    // Null coordinates become an empty span, which stands for the molecule's own. Otherwise the
    // host's array must hold three doubles for each atom and outlive the Handover, which only
    // refers to it.
    return {asPoints(xyz, xyz ? m.natoms() : 0), givenText(keywordLine), hessian, number};
}

/// Coordinates that no job could start from are refused before an earlier directory is replaced.
bool finiteGeometry(const MmMolecule& m, const Handover& handover)
{
    const std::span<const Vec3> xyz = handover.xyz.empty() ? std::span<const Vec3>(m.xyz) : handover.xyz;
    return allFinite(constFlat(xyz), "the coordinates of the molecule to write");
}

/// An empty name would make "/input" of the input file.
template <class Action>
bool doneIn(const char* directory, Action action)
{
    // The name becomes a std::string inside the guard, as the action is called.
    return !textOf(directory).empty() && guardedOr(false, [&] { return action(directory); });
}

} // namespace

bool writeMoleculeDirectory(const MmMolecule& m, const std::string& directory, const Handover& handover,
                            Pause pause)
{
    return renewDirectory(directory, pause) && writeInput(m, directory, handover) &&
           writeStartingArchive(m, directory, handover);
}

bool removeMoleculeDirectory(const std::string& directory)
{
    // Cleared first, so that an earlier failure is not reported again after a success.
    ZQ_staticErrStr[0] = '\0';
    // rmdir takes only an empty directory, so the contents must go first; whatever is left makes
    // it fail.
    cleanMoleculeDirectory(directory, Keep::Nothing);
    if (rmdir(directory.c_str()) == 0)
        return true;
    formatInto(ZQ_staticErrStr, "Problem removing directory '%s' \"%s\"\n", directory.c_str(),
               lastSystemError().c_str());
    return false;
}

} // namespace zq

using namespace zq;

int CreateMolDir(const char* directory)
{
    // Unlike writeMol, this does not replace a directory that exists: it returns 0.
    return doneIn(directory, createMoleculeDirectory) ? written : 0;
}

int RemoveMolDir(const char* directory)
{
    return doneIn(directory, removeMoleculeDirectory) ? 0 : notWritten;
}

int writeMol(const MmMolecule* m, const char* directory, const double* xyz, const char* keywordLine,
             const double* hessian, int number)
{
    const auto write = [&](const std::string& path) {
        const Handover handover = hostHandover(*m, xyz, keywordLine, hessian, number);
        return finiteGeometry(*m, handover) && writeMoleculeDirectory(*m, path, handover);
    };
    // The lambda dereferences m, so the null test has to come first.
    return m && doneIn(directory, write) ? written : notWritten;
}

int writeMolInputFile(const MmMolecule* m, const char* directory, const double* xyz, const char* keywordLine,
                      int number)
{
    const auto write = [&](const std::string& path) {
        // No Hessian is passed on, because only the archive would carry it. The directory is not
        // renewed either, so it must exist, and its other files stay.
        const Handover handover = hostHandover(*m, xyz, keywordLine, nullptr, number);
        return finiteGeometry(*m, handover) && writeInput(*m, path, handover);
    };
    return m && doneIn(directory, write) ? written : notWritten;
}
