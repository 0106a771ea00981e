// Running the back-end driver on a molecule directory.

#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/replace_file.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/jobfiles/line_text.hpp"

#include <zqmin/sub_jobs.h>

#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zq {
namespace {

// Results of a run, beside the driver's own statuses.
constexpr int cannotExecute = 127, cannotWait = 255, badReturnFile = 501;

/// The drivers that are running; 0 is a free place. Atomic, since a SIGTERM handler may stop them.
constinit std::array<std::atomic<pid_t>, 32> children{};

// Puts `to` in the first place that holds `from`: going from 0 to a process number claims a free
// place, and the reverse frees it. If no place holds `from`, nothing changes.
void replaceChild(pid_t from, pid_t to)
{
    for (std::atomic<pid_t>& place : children)
        if (pid_t expected = from; place.compare_exchange_strong(expected, to))
            return;
}

std::string normalised(std::string_view directory)
{
    std::string path(directory);
    // Each replacement shortens the path and the search starts again from the front, so runs of
    // any length collapse: "./a/././b//c" becomes "./a/b//c", then "./a/b/c", and is returned as
    // "a/b/c". A lone "./" stays, since cutting it would leave an empty path.
    for (const std::string_view redundant : {"/./", "//"})
        for (std::size_t at; (at = path.find(redundant)) != std::string::npos;)
            path.replace(at, redundant.size(), "/");
    return path.starts_with("./") && path.size() > 2 ? path.substr(2) : path;
}

void inheritJobFiles(const std::string& directory)
{
    // The files come from the parent of the molecule directory. Nothing here looks at how a copy
    // went, so the run goes on either way.
    for (const std::string name : {"propin", "info"})
        copyFile((directory + "/../" + name).c_str(), (directory + '/' + name).c_str());
}

std::optional<std::string> driverPath()
{
    // The first variable that is set decides, even if its directory holds no driver; a wrong path
    // shows only when the start fails.
    for (const char* variable : {"KORV_SUBMIT", "KORV_EXEC", "KORV_ROOT"})
        if (const char* directory = std::getenv(variable))
            return std::string(directory) + "/ko_kod";
    return std::nullopt;
}

std::optional<pid_t> spawn(std::vector<std::string> words)
{
    std::vector<char*> arguments;
    // The array points into `words`, which is taken by value so that the strings are writable and
    // stay alive until the driver has started.
    for (std::string& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);

    // The calling thread may block SIGTERM, which the driver must hear.
    sigset_t noSignals;
    sigemptyset(&noSignals);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    // Output still in the buffer goes out first, so that it comes before what the driver prints.
    std::fflush(stdout);
    pid_t child = 0;
    const int error = posix_spawn(&child, arguments.front(), nullptr, &attributes, arguments.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error == 0)
        return child;
    // posix_spawn returns its error instead of setting errno, so it is stored there for the
    // message.
    errno = error;
    ZQ_printf("Unable to start '%s' \"%s\"\n", arguments.front(), lastSystemError().c_str());
    return std::nullopt;
}

// A signal that interrupts the wait only restarts it. False means that the wait itself failed, as
// it does for a process that is not a child of this one.
bool await(pid_t child, int options, siginfo_t& outcome)
{
    while (waitid(P_PID, child, &outcome, WEXITED | options) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

/// The child leaves the table before it is reaped, and so before another process can get its number.
int exitStatusOf(pid_t child)
{
    siginfo_t outcome{};
    replaceChild(0, child);
    // WNOWAIT leaves the ended child unreaped, which keeps its number taken until the second wait
    // below.
    await(child, WNOWAIT, outcome);
    replaceChild(child, 0);
    if (!await(child, 0, outcome))
        return cannotWait;
    // si_status is an exit code only in this case. In the others it is a signal number, which must
    // not be passed on as a result: signal 2 would read as out of cycles.
    if (outcome.si_code == CLD_EXITED)
        return outcome.si_status;
    if (outcome.si_code == CLD_KILLED || outcome.si_code == CLD_DUMPED)
        ZQ_printf("ALERT: uncaught signal #%d\n", outcome.si_status);
    else
        ZQ_printf("ALERT: uncaught STOP signal #%d\n", outcome.si_status);
    return SUB_JOB_FAILED;
}

// The first line must begin with two integers, of which the first is the result; if that is not 0,
// the next line is printed as its message. A file that cannot be opened gives nothing, a malformed
// one gives badReturnFile.
std::optional<int> readReturnFile(const std::string& path)
{
    File file(path, "r");
    if (!file)
        return std::nullopt;
    std::string line;
    file.readLine(line);
    std::string_view rest = line;
    const std::vector<int> numbers = takeIntegers(rest, 2);
    if (numbers.size() < 2) {
        ZQ_printf("DEBUG: badly formed return file: '%s'\n", path.c_str());
        return badReturnFile;
    }
    if (numbers.front() != 0 && file.readLine(line))
        ZQ_printf(" Error: %s\n", line.c_str());
    return numbers.front();
}

// Takes the driver's exit code or the number from its return file alike. 127, 255 and 501 fall
// through to SUB_JOB_FAILED.
int answerFor(int result)
{
    constexpr int outOfCycles = 2, stalled = 13;
    if (result == outOfCycles || result == stalled)
        return SUB_JOB_NOT_CONVERGED;
    return result == 0 ? 0 : SUB_JOB_FAILED;
}

int submit(const std::string& directory, bool inheritsJobFiles, std::string_view threads)
{
    if (inheritsJobFiles)
        inheritJobFiles(directory);
    const std::optional<std::string> driver = driverPath();
    if (!driver) {
        ZQ_printf("Unable to find submit logic\n");
        return SUB_JOB_FAILED;
    }
    std::vector<std::string> command{*driver, "--run-molecule"};
    if (!threads.empty())
        command.insert(command.end(), {"--threads", std::string(threads)});
    command.insert(command.end(), {"-m", directory});

    // A chain of jobs uses one directory again and again.
    const std::string returnFile = directory + "/ret_code";
    // A file left by the previous job would be taken for this one's result if the driver wrote
    // none.
    unlink(returnFile.c_str());
    const std::optional<pid_t> child = spawn(command);
    std::optional<int> result = child ? exitStatusOf(*child) : cannotExecute;
    // The return file counts only after exit code 0, so a driver that exits with 2 and one that
    // exits with 0 after writing "2 0" both give SUB_JOB_NOT_CONVERGED. An empty result below
    // means exit code 0 without a return file.
    if (result == 0)
        result = readReturnFile(returnFile);
    if (!result) {
        ZQ_printf("DEBUG: could not find return code\n");
        return SUB_JOB_LEFT_NO_RESULT;
    }
    // Failed runs come here too, even those whose driver could not be started. Only a missing
    // return file returns earlier, and then _inuse stays.
    mergeInuseCpuTime(pathOf("BASE").c_str(), directory.c_str());
    unlink((directory + "/_inuse").c_str());
    return answerFor(*result);
}

bool isListed(std::string_view name, const char* const* names)
{
    // An empty name ends the list, and a null list excludes nothing.
    for (; names && !textOf(*names).empty(); ++names)
        if (name == *names)
            return true;
    return false;
}

void copyRegularFiles(const std::string& source, const std::string& target, const char* const* exclude)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(source.c_str()), closedir);
    while (const dirent* entry = listing ? readdir(listing.get()) : nullptr) {
        const std::string path = source + '/' + entry->d_name;
        struct stat status;
        // lstat does not follow links, so symbolic links are left out along with subdirectories,
        // "." and "..".
        if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && !isListed(entry->d_name, exclude))
            copyFile(path.c_str(), (target + '/' + entry->d_name).c_str());
    }
}

} // namespace
} // namespace zq

using namespace zq;

int ExecSubmit(const char* directory, int kind, const char* threads)
{
    if (textOf(directory).empty())
        return SUB_JOB_FAILED;
    return guardedOr<int>(SUB_JOB_FAILED, [&] {
        return submit(normalised(directory), kind == 1 || kind == 2, textOf(threads));
    });
}

void killKODs()
{
    // Reading the number and clearing the place is one step, so two calls cannot both take the
    // same entry. The thread in exitStatusOf then finds nothing to clear, but still reaps the
    // driver.
    for (std::atomic<pid_t>& place : children)
        if (const pid_t child = place.exchange(0))
            kill(child, SIGTERM);
}

int shallowDirCopy(const char* source, const char* target, const char* const* exclude)
{
    if (source && target)
        guarded([&] { copyRegularFiles(source, target, exclude); });
    return 0;
}
