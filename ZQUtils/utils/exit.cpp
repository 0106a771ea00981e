// The exit path may run in a signal handler, with the heap in any state, so it allocates nothing.

#include "ZQUtils/utils/exit.hpp"

#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/job_state.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/prop_archive.hpp"
#include "ZQUtils/utils/replace_file.hpp"
#include "ZQUtils/utils/text.hpp"

#include <zqmin/runtime/system.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace zq {
namespace {

using Message = std::array<char, 256>;

constexpr std::string_view defaultFinish = "Successful completion";
constexpr std::string_view defaultError = "Error Occurred, see output for details";

Message NewMsg = {"No Message Returned"};
std::atomic<ZQExitCallback> ZQ_ExitCB{nullptr};
std::atomic<ZQLastMomentCallback> ZQ_putk_CB{nullptr};
std::atomic<bool> ZQ_doFinish{true};

/// Rises on entry and with each phase, and never falls. An exit that interrupts another reads from it
/// which phases are spoken for, so none runs twice.
std::atomic<int> ZQ_exitCalls{0};
/// The exits of a host's threads take turns with the message.
std::mutex hostExitLock;
constexpr int lastCountToPrint = 2;
constexpr int lastCountToWrite = 3;
constexpr int lastCountToEnter = 4;

bool claimPhase(int lastCount)
{
    if (ZQ_exitCalls > lastCount)
        return false;
    ++ZQ_exitCalls;
    return true;
}

/// Writes the return file as a draft that replaces the old one, so that a reader finds the old status or
/// the new one whole, and a link in its place is replaced rather than followed. Failures are ignored: there
/// is nobody left to tell.
ZQ_PRINTF_LIKE(1, 2) void writeReturnText(const char* format, ...)
{
    char text[1024];
    std::va_list values;
    va_start(values, format);
    vformatInto(text, format, values);
    va_end(values);
    replaceFileWithoutAllocating(resolveDescriptor("RETURN").c_str(), textOf(text));
}

struct Exit {
    int status;
    std::optional<std::string_view> message;
    int mode;
    bool prints, writesFiles;
    const char* label;
};

void setMessage(std::string_view text)
{
    copyText(NewMsg.data(), NewMsg.size(), text);
}

void printReason(const char* label)
{
    // The reader of this line is looking at the output already.
    constexpr std::string_view seeAbove = " see above";
    Message reason = NewMsg;
    const std::size_t found = textOf(reason.data()).find("ee output");
    if (found != std::string_view::npos && found > 0 && toUpper(reason[found - 1]) == 'S')
        std::ranges::copy(seeAbove, &reason[found - 1]);

    ZQ_printf("\n  Reason for exit: %s \n", reason.data());
    std::fflush(nullptr);
    printFinalTime(label, 0);
    ZQ_printf("\n");
}

void writeReturnFile(int status, int mode)
{
    writeReturnText(" %4d %d %3d %s\n%s\n", status, 0, mode, ZQ_BE_exe_Name.c_str(), NewMsg.data());
}

void recordLastError(int status)
{
    Message text = NewMsg;
    std::ranges::replace_if(
        text, [](char c) { return c == '"' || c == '\\' || c == '\n' || c == '\r'; }, ' ');

    std::fflush(nullptr);
    // The properties that the job left stay whole, whatever becomes of these lines.
    char header[128], lines[1024];
    formatInto(header, "%s\n    \n", defaultArchiveHeader);
    formatInto(lines, "PROP VALUE  LASTERROR_RC = %d\nPROP STRING LASTERROR = \"%s\"\n", status, text.data());
    appendByReplacing(resolveDescriptor("PROPARC").c_str(), header, lines);
}

[[noreturn]] void endProcess(int status)
{
    if (status == 0)
        std::exit(0);
    std::fflush(nullptr);
    _exit(status);
}

/// Shows the exit to the host. Answers whether the host has taken charge of the status and the message.
bool consultHost(int& status)
{
    const ZQExitCallback callback = ZQ_ExitCB;
    const int answer = callback ? callback(status, NewMsg.data()) : 0;
    NewMsg.back() = '\0';
    if (answer != 0 && status != 0)
        status = answer;
    return answer != 0 && NewMsg.front() != '\0';
}

void leave(Exit exit)
{
    const int count = ++ZQ_exitCalls;
    if (count > lastCountToEnter)
        endProcess(exit.status);

    if (!exit.message && exit.status == 0)
        exit.message = defaultFinish;
    if (exit.message && !exit.message->empty())
        setMessage(*exit.message);
    const bool hostAnswered = count == 1 && consultHost(exit.status);
    ++ZQ_exitCalls;
    if (!ZQ_doFinish)
        return;

    if (const ZQLastMomentCallback lastMoment = ZQ_putk_CB)
        lastMoment();
    if (!exit.message && !hostAnswered)
        setMessage(defaultError);
    if (exit.prints && claimPhase(lastCountToPrint))
        printReason(exit.label);
    if (exit.writesFiles && claimPhase(lastCountToWrite)) {
        writeReturnFile(exit.status, exit.mode);
        if (exit.status != 0)
            recordLastError(exit.status);
    }
    endProcess(exit.status);
}

/// How deep the calling thread is in an exit sequence of a host's process; 0 outside one.
thread_local int hostExitDepth = 0;

/// The process belongs to the host, which may go on after any failure: each exit shows itself to the host
/// and returns, and one that happens inside another is not shown again. Nothing is written, as nothing ends.
void leaveHost(Exit exit)
{
    struct Depth {
        Depth() { ++hostExitDepth; }
        ~Depth() { --hostExitDepth; }
        Depth(const Depth&) = delete;
        Depth& operator=(const Depth&) = delete;
    } depth;
    if (hostExitDepth > 1)
        return;

    const std::lock_guard lock(hostExitLock);
    if (!exit.message && exit.status == 0)
        exit.message = defaultFinish;
    if (exit.message && !exit.message->empty())
        setMessage(*exit.message);
    const bool hostAnswered = consultHost(exit.status);
    if (!ZQ_doFinish)
        return;
    // Unless the host has taken the exits on itself, the reason goes where the rest of the output went.
    if (!exit.message && !hostAnswered)
        setMessage(defaultError);
    if (exit.prints)
        printReason(exit.label);
}

void leaveFromAnyProcess(const Exit& exit)
{
    if (ZQ_BE_jobProgram)
        leave(exit);
    else
        leaveHost(exit);
}

std::optional<std::string_view> messageOf(const char* text, int length)
{
    return text ? std::optional(textOf(text, length)) : std::nullopt;
}

void leaveInOwnMode(int status, const char* message, int length)
{
    const int mode = ZQ_BE_win32ID;
    leaveFromAnyProcess({.status = status,
                         .message = messageOf(message, length),
                         .mode = mode,
                         .prints = mode > 0 || mode == exitModeHosted,
                         .writesFiles = mode > 0,
                         .label = ZQ_BE_prettyName.c_str()});
}

} // namespace

void writeProvisionalReturnFile()
{
    writeReturnText(" %d 0 %3d %s %s\n Job terminated via a system signal, see output.\n",
                    exitStatus::provisional, ZQ_BE_win32ID.load(), ZQ_BE_exe_Name.c_str(),
                    "(This should be rewritten when task finishes)");
}

} // namespace zq

using namespace zq;

void exitZQc(int status, const char* message)
{
    leaveInOwnMode(status, message, 0);
}

void exitzqs_(const int* status, const char* message, int length)
{
    leaveInOwnMode(status ? *status : exitStatus::fatalError, message, length);
}

void exitzq_(const int* status)
{
    exitZQc(status ? *status : exitStatus::fatalError, nullptr);
}

void exitZQ(int status, const char* message, int length, int mode, int selector, const char* label)
{
    constexpr int printOnly = -2;
    leaveFromAnyProcess({.status = status,
                         .message = messageOf(message, length),
                         .mode = mode != 0 ? mode : std::max(ZQ_BE_win32ID.load(), 0),
                         .prints = selector > 0 || selector == printOnly,
                         .writesFiles = selector != 0 && selector != printOnly,
                         .label = label ? label : ZQ_BE_prettyName.c_str()});
}

void exitZQf(int status, const char* format, ...)
{
    if (textOf(format).empty())
        return exitZQc(status, nullptr);
    char message[longestMessage + 1];
    std::va_list values;
    va_start(values, format);
    vformatInto(message, format, values);
    va_end(values);
    exitZQc(status, message);
}

void coreZQf_(const char* file, int line, const char* format, ...)
{
    ZQ_printf(" \nEarly exit!\n");
    char message[longestMessage + 1] = "";
    if (!textOf(format).empty()) {
        std::va_list values;
        va_start(values, format);
        vformatInto(message, format, values);
        va_end(values);
        ZQ_printf("  %s\n", message);
    }
    ZQ_printf("  at line %d of %s.\n", line, file ? file : "");
    std::fflush(nullptr);
    zq_backtrace_();
    ZQ_printf("  Core dumped to '%s'\n", resolveDescriptor("TRACE").c_str());

    std::string_view details = message;
    FixedText<longestMessage + 1> summary(takeUntil(details, ':'));
    summary += ", see output for details";
    exitZQc(exitStatus::fatalError, summary.c_str());
}

int insideZQexit()
{
    return ZQ_BE_jobProgram ? ZQ_exitCalls.load() : hostExitDepth;
}

void ZQSetExitCB(ZQExitCallback callback, int finish)
{
    ZQ_ExitCB = callback;
    ZQ_doFinish = finish != 0;
}

void ZQSetPutkCB(ZQLastMomentCallback callback)
{
    ZQ_putk_CB = callback;
}

void zqsetputkcb_(ZQLastMomentCallback callback)
{
    ZQSetPutkCB(callback);
}

void setPrettyExitCodes(const char* label, int mode)
{
    if (mode > 0)
        ZQ_BE_win32ID = mode;
    if (!textOf(label).empty())
        ZQ_BE_prettyName = label;
}
