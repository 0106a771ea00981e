/*
 * Turns short descriptors such as "ARCHIVE" into paths. A request is normalised and looked up in
 * one table; a parameter file is then sought under the installation root, while a job file is
 * built from a directory, a prefix and the table's name for the current mode, with the caller's
 * context going before the engine's own settings. A context may have its directory deferred: the
 * list of such contexts, kept under one lock, is consulted before the context is read. The
 * getfilename functions at the end wrap the same resolution and differ in how they fill the
 * caller's buffer.
 */
#include "ZQUtils/utils/file_names.hpp"

#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/job_state.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace zq {
namespace {

// Job files depend on the context and the file-name mode; parameter files are sought under the
// installation root and ignore both.
enum class Place { Job, Parameters };

/// A file's name in each file-name mode.
struct NamedFile {
    // In upper case, since resolveDescriptor compares it exactly with a word that normalised has
    // put in upper case.
    std::string_view descriptor;
    const char* inJobDirectory;
    // Added to the molecule's name if it is empty or starts with '.' or '_', as in
    // ethane.koarchive; afterPrefix treats other names as whole file names.
    const char* afterPrefix;
    const char* inMoleculeDirectory; ///< also the name in the params directory
    Place place = Place::Job;
};

// findFile takes the first match, so a second entry with the same descriptor would not be reached.
constexpr NamedFile fileNames[] = {
    {"INPUT", "input.cur", ".koinput", "input"},
    {"INPUT0", "input", ".koinput", "input"},
    {"OUT", "-", ".txt", "output"},
    {"VOUT", "voutput", ".verbose", "voutput"},
    {"LOG", "logw", ".logw", "logw"},
    {"VOUT2", "log2", ".log2", "log2"},
    {"ARCHIVE", "archive", ".koarchive", "archive"},
    {"TMPARC", "tarchive1", ".tarc1", "tarchive1"},
    {"TMPARC2", "tarchive2", ".tarc2", "tarchive2"},
    {"TMPARC3", "tarchive3", ".tarc3", "tarchive3"},
    {"INFO", "info", "._*.kographic", "info"},
    {"PREVARC", "fort.11", ".koprevarc", "parchive"},
    {"PROPARC", "proparc", ".koproparc", "proparc"},
    {"TMPPARC", "save.props", ".kooldprop", "oldprop"},
    {"QCINPUT", "input.q", ".in", "input.q"},
    {"FCHK", "QC.FChk", ".fchk", "QC.FChk"},
    {"FCHK2", "tmp.FChk", ".fchk_tmp", "tmp.FChk"},
    {"TMPGIN", "input.g", "_g.koinput", "input.g"},
    {"QCGRAD", "grads.xyz", "_g.xyz", "grads.xyz"},
    {"JBGRAD", "GRADko", "_g.jb", "GRADko"},
    {"RETURN", "ret_code", ".return", "ret_code"},
    {"MEMLOG", "memlog.txt", ".mlog", "memlog.txt"},
    {"CELL", "cell", ".cell", "cell"},
    {"RULE", "Rules", ".rules", "Rules"},
    {"SHEET", "sheet", ".sheet", "sheet"},
    {"SPIN", "spin", ".spin", "spin"},
    {"MOLTAG", "_korvane", ".koinput1", "_korvane"},
    {"INUSE", "_inuse", ".inuse", "_inuse"},
    {"TRACE", "btrace", ".btrace", "btrace"},
    {"SUBERR", "sub_err", ".suberr", "sub_err"},
    {"CLEANSH", "clean.sh", ".rm.bat", "clean.sh"},
    {"BAKOPT", "optarc", ".optarc", "optarc"},
    {"ZARCHIVE", "zarchive", ".zarchive", "zarchive"},
    {"HYDRIDE", "hgrid", ".hgrid", "hgrid"},
    {"HYDRIDE2", "hgrid2", ".hgrid2", "hgrid2"},
    {"MM4IN", "mm4in", ".zuz", "mm4in"},
    {"MM4OUT", "mm4out", ".mmout", "mm4out"},
    {"MM4ARCH", "mm4arc", ".mmarc", "mm4arc"},
    {"MM4MACRO", "mm4script", ".mmcmd", "mm4script"},
    {"MM4ERR", "mm4err", ".err", "mm4err"},
    {"MM4LOCPARM", "CONST.MM4", ".CONST.MM4", "CONST.MM4"},
    {"MM4LOCIN", "CPD.MM4", ".CPD.MM4", "CPD.MM4"},
    {"MM4_4", "TAPE4.MM4", ".TAPE4.MM4", "TAPE4.MM4"},
    {"MM4_9", "TAPE9.MM4", ".TAPE9.MM4", "TAPE9.MM4"},
    {"MM4_S", "SUMMARY.TXT", ".SUMMARY.TXT", "SUMMARY.TXT"},
    {"MM4_6", "TAPE6.MM4", ".TAPE6.MM4", "TAPE6.MM4"},
    {"MM4_FORCE", "FORCE.MAT", ".FORCE.MAT", "FORCE.MAT"},
    {"MM4_ERR", "ERRMSG.MM4", ".ERRMSG.MM4", "ERRMSG.MM4"},
    {"MATCH", "match", ".komatch", "match"},
    {"BASE", "./", "", "./"},
    {"PREFS", "preferences", "preferences", "preferences"},
    {"BONDLEN", "bondlengths", "bondlengths", "bondlengths", Place::Parameters},
    {"MMFF94", "params.MMFF94", "MMFF94.kop", "params.MMFF94", Place::Parameters},
    {"SYBYL", "params.SYB", "SYBYL.kop", "params.SYB", Place::Parameters},
    {"CHARMM", "params.CHARMM", "CHARMM.kop", "params.CHARMM", Place::Parameters},
    {"AMBER", "params.AMBER99", "AMBER99.kop", "params.AMBER99", Place::Parameters},
    {"MM4", "params.MM4", "MM4.kop", "params.MM4", Place::Parameters},
    {"LOGP0", "logP.kop", "logP.kop", "logP.kop", Place::Parameters},
    {"LOGPU", "userLogP.kop", "userLogP.kop", "userLogP.kop", Place::Parameters},
    {"MASS", "params.MASS", "MASS.kop", "params.MASS", Place::Parameters},
    {"PARAM", "", "", "", Place::Parameters},
    {"MPICMD", "mpicmd.kop", "mpicmd.kop", "mpicmd.kop", Place::Parameters},
    {"MNDO", "params.MNDO", "MNDO.kop", "params.MNDO", Place::Parameters},
    {"PM3", "params.PM3", "PM3.kop", "params.PM3", Place::Parameters},
    {"AM1", "params.AM1", "AM1.kop", "params.AM1", Place::Parameters},
    {"RM1", "params.RM1", "RM1.kop", "params.RM1", Place::Parameters},
    {"MNDOD", "params.MNDOD", "MNDOD.kop", "params.MNDOD", Place::Parameters},
    {"PM3D", "params.PM3D", "PM3D.kop", "params.PM3D", Place::Parameters},
    {"PM6", "params.PM6", "PM6.kop", "params.PM6", Place::Parameters},
    {"DFT99", "BASIS.99au", "DFT99.kop", "DFT99.kop", Place::Parameters},
    {"TSDB", "ts.DB", "ts.DB", "ts.DB"},
    {"MASS_ABUNDANCE", "params.MASS_ABUNDANCE", "MASS_ABUNDANCE.kop", "params.MASS_ABUNDANCE",
     Place::Parameters},
    {"THERMO_DATA", "params.THERMO_DATA", "THERMO_DATA.kop", "params.THERMO_DATA", Place::Parameters},
};

// Given in place of a path that does not fit. It has 14 characters, so a very small buffer may
// hold only the start of it.
constexpr std::string_view nameTooLong = "-name-to-long-";

const NamedFile* findFile(std::string_view descriptor)
{
    const auto* file = std::ranges::find(fileNames, descriptor, &NamedFile::descriptor);
    return file != std::end(fileNames) ? file : nullptr;
}

const char* nameInCurrentMode(const NamedFile& file)
{
    switch (ZQ_BE_fileNameMode) {
    case FileNameMode::MoleculePrefix:
        return file.afterPrefix;
    case FileNameMode::MoleculeDirectory:
        return file.inMoleculeDirectory;
    default:
        return file.inJobDirectory;
    }
}

/// "proparc", "PROPARC   " and "${proparc}" all stand for "PROPARC".
FixedText<1024> normalised(std::string_view descriptor)
{
    // Fortran pads its strings with blanks, so the word ends at the first one. A leading blank
    // leaves an empty word, which matches no descriptor.
    descriptor = takeUntil(descriptor, ' ');
    if (descriptor.size() > 2 && takePrefix(descriptor, "${"))
        descriptor = takeUntil(descriptor, '}');
    FixedText<1024> word;
    for (const char c : descriptor)
        word += toUpper(c);
    return word;
}

PathText parameterPath(const NamedFile& file)
{
    // MMFF94 gives params/params.MMFF94 under the root. PARAM has an empty name, so its path is
    // the params directory itself.
    PathText path(installationRoot());
    path += "/params/";
    path += file.inMoleculeDirectory;
    if (pathExists(path.c_str()))
        return path;
    ZQ_printf(" Unable to find '%s' '%s'\n", file.inJobDirectory, path.c_str());
    // This name is relative, so it is looked up from the working directory. For DFT99 it is
    // BASIS.99au, not the DFT99.kop that was sought above.
    return PathText(file.inJobDirectory);
}

bool beginsWithDrive(std::string_view name)
{
    return name.size() >= 2 && isLetter(name[0]) && name[1] == ':';
}

// The name must not be empty, as front() is undefined then; jobPath checks that before it calls
// this or isWholeOutputPath.
bool isWholeInputPath(std::string_view name)
{
    return isSeparator(name.front()) || beginsWithDrive(name);
}

// Narrower than for input: a drive counts only with a backslash after it, as in C:\out.txt. "-"
// and "--" count as whole, or a directory put before them would turn standard output into a file.
bool isWholeOutputPath(std::string_view name)
{
    return isStandardOutput(name) || isSeparator(name.front()) ||
           (beginsWithDrive(name) && name.substr(2).starts_with('\\'));
}

/// A suffix follows the molecule's name; a whole file name takes its place.
PathText afterPrefix(PathText base, std::string_view name)
{
    // With neither directory nor prefix there is no molecule name to build on, so ARCHIVE becomes
    // default.koarchive.
    if (base.empty())
        base = "default";
    // An empty name counts as a suffix, so that BASE leaves the base as it is.
    const bool isSuffix = name.empty() || name.front() == '.' || name.front() == '_';
    const std::size_t separator = base.view().find_last_of(separators);
    // From /work/ethane, the suffix .koarchive gives /work/ethane.koarchive, while preferences
    // first drops ethane and gives /work/preferences.
    if (!isSuffix && separator != std::string_view::npos && separator >= 2)
        base = base.view().substr(0, separator + 1);
    return base += name;
}

// Chosen field by field, so a context may set just its directory and still take the prefix and the
// names from the engine's globals.
std::string_view hostOrOwn(const char* host, std::string_view own)
{
    return textOf(host).empty() ? own : host;
}

PathText jobPath(const NamedFile& file, const FileNameContext& host)
{
    // No separator is put between the parts, so the directory has to bring its own: /work/ and
    // ethane give /work/ethane.
    PathText base(hostOrOwn(host.jobDirectory, ZQ_BE_Current_Dir));
    base += hostOrOwn(host.prefix, ZQ_BE_prefix);

    const std::string_view input = hostOrOwn(host.inputName, ZQ_BE_input);
    // An input name set for the job goes before the table in every mode. INPUT0 is a separate
    // descriptor and keeps the table's name.
    if (file.descriptor == "INPUT" && !input.empty())
        return isWholeInputPath(input) ? PathText(input) : base += input;
    const std::string_view output = hostOrOwn(host.outputName, ZQ_BE_output);
    if (file.descriptor == "OUT" && !output.empty())
        return isWholeOutputPath(output) ? PathText(output) : base += output;
    // Only this mode may have to drop the prefix again. The others append the table's name, so
    // /work/ and LOG give /work/logw.
    if (ZQ_BE_fileNameMode == FileNameMode::MoleculePrefix)
        return afterPrefix(base, file.afterPrefix);
    return base += nameInCurrentMode(file);
}

bool readsAsDash(std::string_view path)
{
    // In job directory mode OUT is "-", so a base of "./" makes it "./-", which still has to mean
    // standard output and not a file.
    return path.starts_with("./-") || (path.size() >= 2 && path[0] == '-' && isSpace(path[1]));
}

/// A file's name inside a directory, where even the output has to be a file. Null if it is unknown.
const char* bareName(std::string_view descriptor)
{
    // The descriptor is not normalised here, so "archive" is unknown and pathIn takes it as a file
    // name.
    const NamedFile* file = findFile(descriptor);
    if (!file)
        return nullptr;
    const char* name = nameInCurrentMode(*file);
    return isStandardOutput(name) ? file->inMoleculeDirectory : name;
}

/// The installation that holds the file of this library: the directory beside its lib/ (or two levels up,
/// for a lib/ with a platform directory inside) that holds params/. Empty if there is none.
std::string findOwnInstallation()
{
    namespace fs = std::filesystem;
    Dl_info library{};
    // The address of this very function makes dladdr name the file of the library instead of some
    // other module in the process.
    if (dladdr(reinterpret_cast<void*>(&findOwnInstallation), &library) == 0 || !library.dli_fname)
        return {};
    std::error_code error;
    // Links are resolved first, or the search would start beside the link and not beside the
    // library. For /opt/k/lib/libq.so it starts at /opt/k/lib and tries /opt/k/params first.
    fs::path directory = fs::weakly_canonical(library.dli_fname, error).parent_path();
    constexpr int levelsAboveLib = 2;
    for (int level = 0; level < levelsAboveLib && !error && directory.has_relative_path(); ++level) {
        directory = directory.parent_path();
        if (fs::is_directory(directory / "params", error))
            return directory.string();
    }
    return {};
}

/// Job directories that are made only once a job file is resolved in them: most jobs write none.
struct DeferredDirectory {
    // Serves as the key by its address. The list does not own the context, which must stay alive
    // and in place while it is deferred.
    FileNameContext* context;
    std::function<std::string()> make;
};

std::mutex deferralLock;
std::vector<DeferredDirectory> deferredDirectories; ///< under the lock
std::atomic<std::size_t> deferredCount{0};          ///< lets resolutions pass by the lock when there are none

/// Makes the context's directory if it is still deferred. The context is read only after this. What the
/// making has to say is printed once the lock is free, in case the printing resolves a path itself.
void makeDeferredDirectory(const FileNameContext* context)
{
    // The acquire pairs with the release stores of the count: a thread that reads zero after the
    // last directory was made also sees what make wrote to the context.
    if (!context || deferredCount.load(std::memory_order_acquire) == 0)
        return;
    std::string message;
    {
        // Held while make runs, so a second thread with the same context waits and then reads a
        // finished one. For the same reason make must not resolve a job file through a context:
        // the count is still above zero, and the lock would be taken twice.
        const std::scoped_lock lock(deferralLock);
        const auto deferred = std::ranges::find(deferredDirectories, context, &DeferredDirectory::context);
        if (deferred == deferredDirectories.end())
            return;
        message = deferred->make();
        // Erased only after make has returned, so if it throws, the entry stays and the next
        // resolution tries again.
        deferredDirectories.erase(deferred);
        deferredCount.store(deferredDirectories.size(), std::memory_order_release);
    }
    if (!message.empty())
        ZQ_printf("%s", message.c_str());
}

} // namespace

// Earlier entries are not looked for: a context deferred twice would have both makers run, at two
// successive resolutions.
void deferJobDirectory(FileNameContext& context, std::function<std::string()> make)
{
    const std::scoped_lock lock(deferralLock);
    deferredDirectories.push_back({&context, std::move(make)});
    deferredCount.store(deferredDirectories.size(), std::memory_order_release);
}

// The answer can be out of date at once if another thread is resolving through the same context.
bool isDeferredJobDirectory(const FileNameContext* context)
{
    if (!context || deferredCount.load(std::memory_order_acquire) == 0)
        return false;
    const std::scoped_lock lock(deferralLock);
    return std::ranges::find(deferredDirectories, context, &DeferredDirectory::context) !=
           deferredDirectories.end();
}

// Removes each entry of the context. It waits for a make that is running, so once it returns the
// list no longer points to the context.
void endJobDirectoryDeferral(const FileNameContext& context)
{
    const std::scoped_lock lock(deferralLock);
    std::erase_if(deferredDirectories,
                  [&](const DeferredDirectory& deferred) { return deferred.context == &context; });
    deferredCount.store(deferredDirectories.size(), std::memory_order_release);
}

// The view points into the environment, a global or a static string, so it should not be kept
// across a change to them. A variable counts as soon as it is set, even to an empty value.
std::string_view installationRoot()
{
    for (const char* variable : {"KORV_EXEC", "KORV_ROOT"})
        if (const char* root = std::getenv(variable))
            return root;
    if (!ZQ_BE_root.empty())
        return ZQ_BE_root;
    // Searched once, on the first call that gets this far. Being static, the string also keeps the
    // returned view valid.
    static const std::string ownInstallation = findOwnInstallation();
    return ownInstallation;
}

PathText resolveDescriptor(std::string_view descriptor, const FileNameContext* context)
{
    const auto word = normalised(descriptor);
    const NamedFile* file = findFile(word);
    if (!file) {
        ZQ_printf("WARNING: Illegal file descriptor '%s'\n", word.c_str());
        return {};
    }
    // Has to come before jobPath, which reads the directory that the making fills in. Parameter
    // files leave a deferral untouched.
    if (file->place == Place::Job)
        makeDeferredDirectory(context);
    const PathText path = file->place == Place::Parameters
                              ? parameterPath(*file)
                              : jobPath(*file, context ? *context : FileNameContext{});
    if (readsAsDash(path))
        return PathText("-");
    // A path that was cut would name some other file.
    return path.size() < PathText::capacity ? path : PathText(nameTooLong);
}

std::string pathOf(std::string_view descriptor, const FileNameContext* context)
{
    return std::string(resolveDescriptor(descriptor, context).view());
}

std::string pathIn(std::string_view directory, std::string_view descriptor)
{
    // The path of an input file stands for its directory.
    for (const std::string_view inputFile : {".koinput", "/input.cur"})
        if (directory.ends_with(inputFile))
            directory.remove_suffix(inputFile.size());
    // In the directory modes, /w/ethane/input.cur with ARCHIVE gives /w/ethane/archive.
    const char* name = bareName(descriptor);
    return std::string(directory).append("/").append(name ? name : descriptor);
}

} // namespace zq

using namespace zq;

void getfilename3(const char* descriptor, char* path, const FileNameContext* context, int size)
{
    if (!path || size < 1)
        return;
    const PathText result = resolveDescriptor(textOf(descriptor), context);
    // Two characters are held back, one of them for the terminator: a size of 16 takes a path of
    // at most 14, and a longer one gives way to the marker.
    const bool fits = static_cast<int>(result.size()) < size - 1;
    copyText(path, size, fits ? result.view() : nameTooLong);
}

void getfilename3_(const char* descriptor, char* path, const FileNameContext* context, int* resultLength,
                   int descriptorLength, int pathLength)
{
    if (!path)
        return;
    const PathText resolved = resolveDescriptor(textOf(descriptor, descriptorLength), context);
    // With both lengths given, the result is a Fortran string, filled up with blanks and not
    // terminated; otherwise it is a C string.
    const bool padded = descriptorLength > 0 && pathLength > 0;
    // A pathLength of 10 has room for 10 characters if padded and for 9 if a terminator follows.
    // Without a length, the caller's buffer must take PathText::capacity characters.
    const std::size_t room = padded ? pathLength : pathLength > 0 ? pathLength - 1 : PathText::capacity;
    const std::string_view result = (resolved.size() <= room ? resolved.view() : nameTooLong).substr(0, room);

    char* end = std::ranges::copy(result, path).out;
    if (padded)
        std::fill(end, path + room, ' ');
    else
        *end = '\0';
    // The padding is not counted: archive in a field of 10 reports 7.
    if (resultLength)
        *resultLength = static_cast<int>(result.size());
}

void getfilename2_(const char* descriptor, char* path, int* resultLength, int descriptorLength,
                   int pathLength)
{
    getfilename3_(descriptor, path, nullptr, resultLength, descriptorLength, pathLength);
}

// The caller has to close the stream. An unknown descriptor gives an empty path and standard
// output gives "-", so a path shorter than two characters is not opened.
FILE* openCascadingFile(const char* descriptor)
{
    const PathText path = resolveDescriptor(textOf(descriptor));
    return path.size() > 1 ? std::fopen(path.c_str(), "rbe") : nullptr;
}

// Ownership depends on the directory. Without one, the result points into the static table, must
// be neither changed nor freed, and is null for an unknown descriptor. With one, it is a separate
// copy, and an unknown descriptor serves as the file name.
char* FileName(const char* directory, const char* descriptor)
{
    if (!directory)
        return const_cast<char*>(bareName(textOf(descriptor)));
    return guardedOr<char*>(nullptr, [&] { return mallocCopy(pathIn(directory, textOf(descriptor))); });
}

int molsInDirectoriesByDefault()
{
    // Job directory mode answers true as well, not just the mode with molecule directories.
    return ZQ_BE_fileNameMode != FileNameMode::MoleculePrefix;
}
