#include "tests/support/captured_output.hpp"
#include "tests/support/child_process.hpp"

#include <zqmin/runtime/system.h>

#include <gmock/gmock.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace zq::test {
namespace {

TEST(Clocks, APauseOutlastsSignals)
{
    expectInChild([] {
        signal(SIGALRM, [](int) {});
        ualarm(5000, 5000);
        const double before = elaptime_();
        ZQsleep(5);
        ualarm(0, 0);
        EXPECT_GE(elaptime_() - before, 0.05);
    });
}

// Seconds since this process started, by the kernel's own count.
double processAge()
{
    std::ifstream statFile("/proc/self/stat");
    std::string stat;
    std::getline(statFile, stat);
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string skipped;
    for (int field = 3; field < 22; ++field)
        fields >> skipped;
    double startTicks = 0;
    fields >> startTicks;
    double uptime = 0;
    std::ifstream("/proc/uptime") >> uptime;
    return uptime - startTicks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

TEST(Clocks, TheWallClockReadsTheTimeSinceTheProcessStarted)
{
    const double age = processAge();
    const double wall = elaptime_();
    EXPECT_LE(wall, age + 0.1);
    EXPECT_GE(wall, age - 0.5);
}

TEST(Clocks, TheFinalTimesCarryTheirLabel)
{
    EXPECT_THAT(outputOf([] { printFinalTime(nullptr, 0); }), testing::StartsWith("  Job CPU Time : "));
    EXPECT_THAT(outputOf([] { printFinalTime(std::string(70, 'x').c_str(), 0); }),
                testing::StartsWith("  " + std::string(60, 'x') + " CPU"));
    EXPECT_THAT(runInChild([] { printFinalTime2("Label", 0, stdout); }).output,
                testing::MatchesRegex("  L CPU Time :   0:00:..\\..\n  L Wall Time:   0:..:..\\..\n\n"));
}

TEST(Memory, TheMachinesSizeSaturates)
{
    const std::int64_t words = std::int64_t{sysconf(_SC_PHYS_PAGES)} * sysconf(_SC_PAGESIZE) / 8;
    EXPECT_EQ(readmaxmemory_(nullptr), std::min<std::int64_t>(words, INT_MAX));
}

TEST(Memory, AFailedGrabNeedNotStopTheJob)
{
    const int goOn = 0;
    for (const int words : {0, -1, 100}) {
        void* block = memgrab_(&words, "scratch", &goOn);
        EXPECT_EQ(block != nullptr, words > 0);
        memfre_(&block);
    }
}

TEST(Memory, LargestBasisForABudget)
{
    // 11 functions make 66 pairs: 2211 integrals and two matrices.
    EXPECT_EQ(maxbfnc(2211 + 2 * 66), 11);
    EXPECT_EQ(maxbfnc(2211 + 2 * 66 - 1), 10);
    EXPECT_EQ(maxbfnc(0), 9);
    EXPECT_THAT(runInChild(printMemFactors).output, testing::HasSubstr("\n   8 Gb -> 301 \n256-32 ->> "));
}

} // namespace
} // namespace zq::test
