/*
 * Holds signals back while work must not be interrupted, and gives a job program its handlers for
 * exit and finish requests. A deferred signal reaches handleSoftDelay, which counts it in a table
 * slot; ending the deferral puts the former action back and delivers what was held. Beginning and
 * ending a deferral take TableLock, while the handler looks its slot up without it. Fatal signals
 * print a backtrace and exit, termination requests run a callback first, and SIGUSR2 counts a
 * finish request and lets the job go on.
 */
#include "ZQUtils/utils/signals.hpp"

#include "ZQUtils/utils/exit.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>

namespace zq {
namespace {

using SignalAction = struct sigaction;

bool install(int number, void (*handler)(int), SignalAction* replaced = nullptr)
{
    SignalAction action{};
    action.sa_handler = handler;
    // Lets a slow system call resume after the handler where it can, instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    return sigaction(number, &action, replaced) == 0;
}

// Deferred signals. Handlers touch only the atomics; the rest belongs to whoever holds the lock.

constexpr int freeSlot = 0;

struct Deferral {
    std::atomic<int> number{freeSlot};
    std::atomic<int> arrivals{0};
    SignalAction replaced{};
    int holders = 0; ///< living DeferredSignal objects
};

struct SignalTable {
    std::array<Deferral, 16> slots;
    std::atomic<int> lastSignal{0};
    std::mutex mutex;
};

// Constant initialization makes the table usable before any constructor of a static object runs.
constinit SignalTable sigx_;
constinit std::atomic<SignalTable*> ZQ_BE_signalStruct{&sigx_};

SignalTable& table()
{
    return *ZQ_BE_signalStruct;
}

Deferral* slotHolding(int number)
{
    auto& slots = table().slots;
    const auto slot = std::ranges::find_if(slots, [&](const Deferral& d) { return d.number == number; });
    return slot != slots.end() ? &*slot : nullptr;
}

// Number 0 marks an empty slot, so looking it up would wrongly find one.
Deferral* deferralOf(int number)
{
    return number != freeSlot ? slotHolding(number) : nullptr;
}

/// Keeps signals off the thread too, since a handler that writes a file takes this lock itself.
class TableLock {
public:
    TableLock()
    {
        // Signals are blocked before the mutex is taken and restored after it is freed; in any
        // gap, a handler on this thread could wait for a mutex its own thread holds.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previousMask_);
        mutex_.lock();
    }
    ~TableLock()
    {
        mutex_.unlock();
        pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

private:
    std::mutex& mutex_ = table().mutex;
    sigset_t previousMask_;
};

/// The signal's deferral, begun if need be; null if the table is full or the signal cannot be caught.
Deferral* defer(int number)
{
    if (Deferral* running = deferralOf(number))
        return running;
    Deferral* slot = slotHolding(freeSlot);
    if (!slot)
        return nullptr;
    // The counters are cleared before the number is set, and the number is set before the handler
    // is installed, so that the first arrival finds its slot and is counted from zero.
    slot->arrivals = 0;
    slot->holders = 0;
    slot->number = number;
    if (install(number, handleSoftDelay, &slot->replaced))
        return slot;
    slot->number = freeSlot;
    return nullptr;
}

/// What an ended deferral still owes. It is delivered outside the lock.
struct HeldBack {
    int number = 0;
    int arrivals = 0;
    SignalAction action{};
};

HeldBack release(Deferral& slot)
{
    // The former action returns before the slot is freed; the other way round, a new arrival could
    // reach handleSoftDelay with no slot to count it.
    sigaction(slot.number, &slot.replaced, nullptr);
    return {slot.number.exchange(freeSlot), slot.arrivals, slot.replaced};
}

/// A signal raised in a thread that blocks it, as the minimizer thread does SIGTERM, would never arrive.
void sendAgain(int number)
{
    sigset_t blocked;
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    // kill addresses the whole process, so another thread that does not block the signal can take
    // it.
    if (sigismember(&blocked, number))
        kill(getpid(), number);
    else
        raise(number);
}

// Three arrivals still make one delivery. A default action is no function to call, and an
// SA_SIGINFO handler expects details that only the system supplies, so both get the signal sent
// again; an ignored signal is dropped.
void deliver(const HeldBack& held)
{
    if (held.arrivals == 0)
        return;
    if ((held.action.sa_flags & SA_SIGINFO) || held.action.sa_handler == SIG_DFL)
        sendAgain(held.number);
    else if (held.action.sa_handler != SIG_IGN)
        held.action.sa_handler(held.number);
}

// The handlers of a job program.

std::atomic<ZQTermCallback> ZQ_TermCB{nullptr};
std::atomic<ZQFinishCallback> finCBfunction{nullptr};
std::atomic<void*> finCBdata{nullptr};
std::atomic<int> finRequest{0};
std::atomic<int> ZQ_cads_called{0};
std::atomic<bool> ZQ_callAbortOnSignal{false};

// Returned by value, so a handler needs no heap or shared buffer. A number not listed becomes its
// digits, as 13 gives "13".
std::array<char, 16> signalName(int number)
{
    constexpr struct {
        int number;
        std::array<char, 16> name;
    } names[] = {
        {SIGINT, {"INTC"}},  {SIGILL, {"ILL"}},    {SIGABRT, {"ABORT"}},
        {SIGFPE, {"FPERR"}}, {SIGBUS, {"BUSERR"}}, {SIGSEGV, {"SEGERR"}},
        {SIGTERM, {"TERM"}}, {SIGUSR1, {"USER1"}}, {SIGUSR2, {"USER2"}},
    };
    for (const auto& known : names)
        if (known.number == number)
            return known.name;
    std::array<char, 16> digits;
    formatInto(digits, "%d", number);
    return digits;
}

} // namespace

// With the table full, nothing is deferred and the signal acts as before.
DeferredSignal::DeferredSignal(int number) : number_(number)
{
    const TableLock lock;
    if (Deferral* slot = defer(number))
        ++slot->holders;
}

DeferredSignal::~DeferredSignal()
{
    HeldBack held;
    // The lock ends with this if statement. Delivering under it would deadlock a former handler
    // that takes the lock itself.
    if (const TableLock lock; Deferral* slot = deferralOf(number_))
        if (--slot->holders <= 0)
            held = release(*slot);
    deliver(held);
}

void installJobSignalHandlers()
{
    // A hang-up, a quit from the terminal and SIGUSR1 (unless a soft kill takes it later) end the job as
    // a termination does, leaving a return-code file that says so.
    for (const int request : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1})
        install(request, catchZQ_TERM);
    for (const int fatal : {SIGFPE, SIGSEGV, SIGABRT, SIGINT, SIGILL, SIGBUS})
        catchAndDumpSignal(fatal);
    install(SIGUSR2, catchZQ_FIN);
}

void* signalTable()
{
    return &table();
}

// Call it before any deferral begins: slots in the earlier table are no longer found afterwards.
void adoptSignalTable(void* table)
{
    ZQ_BE_signalStruct = static_cast<SignalTable*>(table);
}

} // namespace zq

using namespace zq;

// Repeated calls do not nest: a single unsafetySignal ends the deferral.
void safetySignal(int number)
{
    const TableLock lock;
    defer(number);
}

// Gives the number of arrivals held back, -1 for signal 0, or -2 if the signal was not deferred.
int unsafetySignal(int number)
{
    constexpr int noSignal = -1, notDeferred = -2;
    if (number == 0)
        return noSignal;
    HeldBack held;
    if (const TableLock lock; Deferral* slot = deferralOf(number))
        held = release(*slot);
    else
        return notDeferred;
    deliver(held);
    return held.arrivals;
}

int isSignalSaftied(int number)
{
    return deferralOf(number) != nullptr;
}

void safetyterm_()
{
    safetySignal(SIGTERM);
}

void unsafetyterm_()
{
    unsafetySignal(SIGTERM);
}

int lastZqSig()
{
    // Reading clears it, so a second call gives 0 until another deferred signal arrives.
    return table().lastSignal.exchange(0);
}

void handleSoftDelay(int number)
{
    if (Deferral* slot = deferralOf(number)) {
        ++slot->arrivals;
        table().lastSignal = number;
    }
}

void handleSignal(int number)
{
    const int earlier = ZQ_cads_called++;
    const auto name = signalName(number);
    if (number == SIGSEGV)
        ZQ_printf("\n\nCorrupted  memory detected [%d]\n", earlier);
    else
        ZQ_printf("\n\nTrapped Signal '%s' [%d] (%d)\n", name.data(), earlier, number);

    // Only the first fatal signal prints a backtrace. Another one during the backtrace reads 1
    // here and goes straight to the exit, so a crash while tracing cannot start a second trace.
    if (earlier == 0) {
        if (number != SIGABRT)
            catchAndDumpSignal(number);
        zq_backtrace_();
        ++ZQ_cads_called;
    }
    if (number == SIGSEGV)
        exitZQc(exitStatus::fatalSignal, "Internal error.  Invalid memory reference");
    else
        exitZQf(exitStatus::fatalSignal, "Internal error.  %s signal generated", name.data());
}

void catchAndDumpSignal(int number)
{
    install(number, handleSignal);
}

void abortonsig_()
{
    ZQ_callAbortOnSignal = true;
}

void catchZQ_TERM(int number)
{
    // Copied once, so the pointer tested is the pointer called even if ZQSetTermCB changes it
    // meanwhile.
    if (const ZQTermCallback callback = ZQ_TermCB)
        callback(number);
    if (number == SIGTERM)
        exitZQc(exitStatus::terminated, "User Terminated Program");
    else
        exitZQf(exitStatus::terminated, "User Terminated Program (%d)", number);
}

void ZQSetTermCB(ZQTermCallback callback)
{
    ZQ_TermCB = callback;
}

void catchZQ_FIN(int /*number*/)
{
    // The interrupted code goes on afterwards and may be about to read errno, which the callback
    // or the printing can change.
    const int interruptedErrno = errno;
    const int count = ++finRequest;
    if (const ZQFinishCallback callback = finCBfunction)
        callback(1, count, finCBdata);
    else
        ZQ_printf("\n   Finish request ignored\n\n");
    errno = interruptedErrno;
}

void setFinRequestCB(void* userData, ZQFinishCallback callback)
{
    // The data is stored first, so a handler that sees the new callback also sees its data.
    finCBdata = userData;
    finCBfunction = callback;
}

// A count rather than a flag: two SIGUSR2 signals give 2.
int earlyFinRequest()
{
    return finRequest;
}

int zqfinreq_()
{
    return earlyFinRequest();
}

int do_soft_kill_()
{
    return 0;
}
