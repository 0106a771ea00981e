// The clocks of the process, the report of its final times, and pauses.

#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/fixed_text.hpp"
#include "ZQUtils/utils/format.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"

#include <zqmin/runtime/system.h>

#include <sys/times.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace zq {
namespace {

using Hundredths = std::chrono::duration<long, std::centi>;

double processSeconds(clock_t tms::*own, clock_t tms::*children)
{
    tms ticks{};
    times(&ticks);
    return static_cast<double>(ticks.*own + ticks.*children) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

FixedText<61> timeLabel(std::string_view label)
{
    return FixedText<61>(label.empty() ? "Job" : label);
}

void printClockLine(std::FILE* stream, const char* format, const char* label, double seconds)
{
    // Rounded first, so that 59.96 s reads 1:00.0 and not 0:60.0.
    const int tenths = static_cast<int>(std::lround(seconds * 10));
    printTo(stream, format, label, tenths / 36000, tenths / 600 % 60, tenths % 600 / 10.0);
}

} // namespace
} // namespace zq

using namespace zq;

double cputime_()
{
    return processSeconds(&tms::tms_utime, &tms::tms_cutime);
}

double systime_()
{
    return processSeconds(&tms::tms_stime, &tms::tms_cstime);
}

double kotim_()
{
    return cputime_();
}

// Wall seconds since the first call, which start-up makes before anything else runs, so a printed wall time
// is the time that passed.
double elaptime_()
{
    using std::chrono::steady_clock;
    static const auto time0 = steady_clock::now();
    return std::chrono::duration<double>(steady_clock::now() - time0).count();
}

void printFinalTime(const char* label, int length)
{
    const auto name = timeLabel(textOf(label, length));
    ZQ_printf("  %s CPU Time : %12s\n", name.c_str(), duration(cputime_()).c_str());
    ZQ_printf("  %s Wall Time: %12s\n", name.c_str(), duration(elaptime_()).c_str());
    ZQ_printf("\n");
}

void printFinalTime2(const char* label, int length, FILE* stream)
{
    const auto name = timeLabel(textOf(label, std::max(length, 1)));
    printClockLine(stream, "  %s CPU Time : %3d:%02d:%04.1f\n", name.c_str(), cputime_());
    printClockLine(stream, "  %s Wall Time: %3d:%02d:%04.1f\n", name.c_str(), elaptime_());
    printTo(stream, "\n");
}

void ZQsleep(int hundredths)
{
    std::this_thread::sleep_for(Hundredths(hundredths));
}

void zqsleep_(const int* hundredths)
{
    if (hundredths)
        ZQsleep(*hundredths);
}

void complainw_(const int* seconds)
{
    if (seconds)
        std::this_thread::sleep_for(std::chrono::seconds(*seconds));
}
