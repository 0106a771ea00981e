// The trace file, and the separate one that keeps the first worker's lines together.
#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/molecule/par_loop.hpp"

#include <zqmin/trace.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

// Null before the first open and after a failed one; closing points it to stdout instead.
FILE* MechOut = nullptr;
int MechOutTee = 0;
ParLoopInfo* MM_Global_PThreadInfo = nullptr;

namespace zq {
namespace {

constexpr Status traceNotOpened{3};
constexpr int tracedWorker = 0;
constexpr int removeMode = 1, mergeMode = 2;

// Recursive, since resolving a name may print, and the trace may be the output callback.
std::recursive_mutex traceLock;
FILE* threadFF = nullptr;
PathText threadOut;

// Callers hold traceLock. The standard streams are left open, as they do not belong to the trace.
void closeTraceFile()
{
    if (MechOut && MechOut != stdout && MechOut != stderr)
        std::fclose(MechOut);
    MechOut = stdout;
}

Status openTrace(const FileNameContext* context, const char* mode)
{
    const std::string path = pathOf("OUT", context);
    const std::lock_guard lock(traceLock);
    closeTraceFile();
    // A path of "-" keeps the stdout that closeTraceFile has just set. If the file cannot be
    // opened, MechOut becomes null and text meant for it is dropped, apart from the copy to stdout
    // when MechOutTee is set.
    if (path != "-")
        MechOut = File(path, mode).release();
    return MechOut ? Status::Ok : traceNotOpened;
}

// Opened on first use under traceLock; after a failure threadFF is still null, so the next call
// tries again. A trace named out.txt gives out.p1.txt.
FILE* workerTrace()
{
    if (!threadFF) {
        constexpr std::string_view ending = ".txt";
        std::string path = pathOf("OUT");
        if (path.size() > ending.size() && path.ends_with(ending))
            path.resize(path.size() - ending.size());
        appendf(path, ".p%d.txt", tracedWorker + 1);
        threadOut = path;
        threadFF = File(path, "w").release();
    }
    return threadFF;
}

void writeTrace(std::string_view text)
{
    const std::lock_guard lock(traceLock);
    // Text from the first worker goes to its own file; that from other workers or outside the loop
    // goes to MechOut.
    const bool fromWorker = workerSlot(MM_Global_PThreadInfo) == tracedWorker;
    FILE* target = fromWorker ? workerTrace() : MechOut;
    if (text.empty())
        return;
    if (target) {
        std::fwrite(text.data(), 1, text.size(), target);
        // Flushing at line ends keeps whole lines in the file if the program stops early, while
        // most partial lines wait in the buffer.
        if (text.size() == 1 || text.ends_with('\n'))
            std::fflush(target);
    }
    // The test against stdout prevents printing the same text twice.
    if (MechOutTee && !fromWorker && MechOut != stdout)
        std::fwrite(text.data(), 1, text.size(), stdout);
}

/// The path of the file that was closed; empty if none was open.
std::string closeWorkerTrace()
{
    const std::lock_guard lock(traceLock);
    if (!threadFF)
        return {};
    // Clearing threadFF lets a later line start a new file, which replaces the old one if the path
    // is unchanged.
    std::fclose(std::exchange(threadFF, nullptr));
    std::fflush(nullptr);
    return threadOut.c_str();
}

void printWorkerTrace(const std::string& path, int worker)
{
    File file(path, "r");
    int linesPrinted = 0;
    for (std::string line; file.readLine(line);) {
        // Blank lines are skipped up to the first line with text, and kept after it. An empty
        // trace thus prints no banner.
        if (linesPrinted == 0 && trim(line).empty())
            continue;
        if (++linesPrinted == 1)
            ZQ_printf("+++ begin thread #%d +++ \n", worker + 1);
        printText(line + '\n');
    }
    // A trace of a single line gets the opening banner but no closing one.
    if (linesPrinted > 1)
        ZQ_printf("+++ end thread #%d +++ \n", worker + 1);
}

} // namespace
} // namespace zq

using namespace zq;

void MMSetOutputCB(ZQOutputCallback callback)
{
    KOSetOutputCB(callback);
}

void MMSetThrdOutputCloseCB(ZQThreadCloseCallback callback)
{
    KOSetThrdOutputCloseCB(callback);
}

void MMSetExitCB(ZQStopCallback callback)
{
    KOSetExitCB(callback);
}

int isMMOutputSet()
{
    return isKOOutputSet();
}

int openDebugTrace(const FileNameContext* context)
{
    return guarded([&] { return openTrace(context, "w"); });
}

int reopenDebugTrace(const FileNameContext* context)
{
    return guarded([&] { return openTrace(context, "a"); });
}

void closeDebugTrace()
{
    // Later lines for MechOut go to stdout until a trace is opened again.
    const std::lock_guard lock(traceLock);
    closeTraceFile();
}

int DebugTraceMM(const char* text)
{
    return guarded([&] { writeTrace(textOf(text)); });
}

int closeThreadOutput(int worker, int mode)
{
    return guarded([&] {
        // For another worker, or without a parallel loop, the path stays empty and nothing is
        // closed or removed.
        const std::string path = MM_Global_PThreadInfo && worker == tracedWorker ? closeWorkerTrace() : "";
        if (path.empty())
            return;
        // Mode 0 closes the file and keeps it, 1 also removes it, and 2 prints it first. Printing
        // must precede removal, and the file is already closed so that all its text can be read
        // back.
        if (mode >= mergeMode)
            printWorkerTrace(path, worker);
        if (mode >= removeMode)
            std::remove(path.c_str());
    });
}
