// A job that does nothing until it is told to stop, for testing the programs that watch jobs.
#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"

#include <cmath>
#include <zqmin/run.h>
#include <zqmin/runtime/signals.h>
#include <zqmin/runtime/system.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

namespace zq {
namespace {

/// Lets `lastZqSig` see a signal, and swallows it. A deferred signal is delivered when the deferral ends,
/// which for the default action would end the process; so what is deferred here is "ignore".
class CaughtSignal {
public:
    explicit CaughtSignal(int number) : number_(number)
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(number_, &ignore, &previous_);
        safetySignal(number_);
    }

    ~CaughtSignal()
    {
        unsafetySignal(number_);
        sigaction(number_, &previous_, nullptr);
    }

    CaughtSignal(const CaughtSignal&) = delete;
    CaughtSignal& operator=(const CaughtSignal&) = delete;

private:
    int number_;
    struct sigaction previous_ = {};
};

const char* signalName(int number)
{
    return number == SIGTERM   ? "SIGTERM"
           : number == SIGUSR1 ? "SIGUSR1"
           : number == SIGUSR2 ? "SIGUSR2"
                               : "?";
}

class Spin {
public:
    Spin(int termLimit, double seconds) : termLimit_(termLimit), seconds_(seconds)
    {
        if (stopFile_.empty())
            stopFile_ = "FOO.err";
    }

    int run()
    {
        lastZqSig(); // forgets one from an earlier critical section
        const CaughtSignal resume(SIGUSR1), fail(SIGUSR2);
        std::optional<CaughtSignal> terminate;
        if (termLimit_ > 0)
            terminate.emplace(SIGTERM);

        printBanner();
        std::optional<int> result;
        for (int round = 1; !result; ++round) {
            ZQsleep(hundredthsPerRound);
            printProgress(round);
            result = verdict();
        }
        ZQ_printf(" ************************************************\n\n\n");
        return *result;
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr int hundredthsPerRound = 50, roundsPerDot = 10, roundsPerLine = 600;

    void printBanner() const
    {
        ZQ_printf("\n\n");
        ZQ_printf(" ************************************************\n");
        ZQ_printf(" * Spinning process %d to test monitor.   \n", static_cast<int>(getpid()));
        ZQ_printf(" * \n");
        ZQ_printf(" * Will complete when \n");
        ZQ_printf(" *  + the file '%s'\n", stopFile_.c_str());
        ZQ_printf(" *    is written with two integers on the first \n");
        ZQ_printf(" *    line (first integer treated as an error code), or\n");
        if (seconds_ > 0)
            ZQ_printf(" *  + after %.1f seconds have expired, or\n", seconds_);
        if (termLimit_ > 0)
            ZQ_printf(" *  + after %d TERM signals are caught, or \n", termLimit_);
        ZQ_printf(" *  + after a SIGUSR1 signal (treated as continue) is caught, or\n");
        ZQ_printf(" *  + after a SIGUSR2 signal (treated as an error) is caught, or\n");
        ZQ_printf(" *  + after a SIGINT (^C) is sent (immediate exit)\n");
        ZQ_printf(" * ");
    }

    static void printProgress(int round)
    {
        if (round % roundsPerLine == 0)
            ZQ_printf("\n * ");
        if (round % roundsPerDot == 0)
            ZQ_printf(".");
    }

    std::optional<int> verdict()
    {
        if (const auto result = verdictOfSignal(lastZqSig()))
            return result;
        if (const auto result = verdictOfStopFile())
            return result;
        if (seconds_ <= 0 || std::chrono::duration<double>(Clock::now() - start_).count() < seconds_)
            return std::nullopt;
        ZQ_printf("\n * !! Spinning Stopped (timer finished)!! \n");
        return 0;
    }

    std::optional<int> verdictOfSignal(int number)
    {
        if (number == 0)
            return std::nullopt;
        ZQ_printf("\n * !!! Signal detected [%d] '%s' (%d)\n *", number, signalName(number), termCount_);
        ZQ_printf(" ");
        MM_set_soft_kill(0);
        if (number == SIGUSR1)
            return 0;
        if (number == SIGUSR2)
            return code(Status::Cancelled);
        if (++termCount_ != termLimit_)
            return std::nullopt;
        ZQ_printf("!!! TERM limit exceeded returning\n");
        return code(Status::Cancelled);
    }

    std::optional<int> verdictOfStopFile() const
    {
        std::string line;
        File(stopFile_, "r").readLine(line);
        std::string_view rest = line;
        const std::optional<int> result = takeInt(rest);
        if (!result || !takeInt(rest))
            return std::nullopt;
        std::remove(stopFile_.c_str());
        ZQ_printf(*result ? "\n * !! Spinning Stopped !! Terminating\n" : "\n * !! Spinning Stopped !! \n");
        return result;
    }

    int termLimit_;
    double seconds_;
    int termCount_ = 0;
    std::string stopFile_ = pathOf("SPIN");
    Clock::time_point start_ = Clock::now();
};

} // namespace
} // namespace zq

int spin_and_watch(int termLimit, double seconds)
{
    if (std::isnan(seconds))
        return zq::code(zq::Status::Failed);
    return zq::guarded([&] { return zq::Spin(termLimit, seconds).run(); });
}
