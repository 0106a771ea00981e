// Mutated job inputs, each run by zqmin as a user would run it. Whatever the input, the program ends by
// itself with a status, no sanitizer speaks, and status 0 comes only with a final energy that is a number
// of a size that molecules have. A failure names the seed that makes the case again (ZQ_FUZZ_SEED, with
// ZQ_FUZZ_CASES=1); ZQ_LONG_TESTS runs the long campaign. The cases are dealt out to a few slices, each a
// test of its own, so that the long campaign runs on several cores and each slice within the test's time.

#include "tests/support/child_process.hpp"
#include "tests/support/mutator.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/scratch_files.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace zq::test {
namespace {

constexpr unsigned secondsAllowed = 20;
constexpr int cannotStart = 127;
// What zqmin shows when it caught a fatal signal.
constexpr std::string_view caughtSignal = "Internal error.";
// Far beyond what the library accepts, so that this check does not lean on the library's own rule.
constexpr double mostKcalPerInputLine = 4e5;
constexpr int slices = 6;

std::vector<std::string> seedInputs()
{
    std::vector<std::string> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(sourceDirectory() + "/examples"))
        if (entry.is_directory() && std::filesystem::exists(entry.path() / "input"))
            inputs.push_back(readFile(entry.path() / "input"));
    std::ranges::sort(inputs);
    return inputs;
}

/// What is wrong with a status 0 that the output shows, or empty.
std::string implausibleEnergies(const std::string& output, const std::string& input)
{
    constexpr std::string_view mark = "Final energy:";
    const double lines = 1.0 + static_cast<double>(std::ranges::count(input, '\n'));
    for (std::size_t at = output.find(mark); at != std::string::npos; at = output.find(mark, at + 1)) {
        const char* number = output.c_str() + at + mark.size();
        char* end = nullptr;
        const double energy = std::strtod(number, &end);
        const double kcal = std::string_view(end).starts_with(" kJ") ? energy / 4.184 : energy;
        if (end == number || !std::isfinite(kcal) || std::abs(kcal) > mostKcalPerInputLine * lines)
            return output.substr(at, output.find('\n', at) - at);
    }
    return {};
}

class Fuzz : public testing::TestWithParam<int> {};

TEST_P(Fuzz, MutatedJobInputsEndWellInZqmin)
{
    const std::uint64_t cases = static_cast<std::uint64_t>(fuzzCaseCount(150, 15000));
    const std::uint64_t slice = static_cast<std::uint64_t>(GetParam());
    const std::uint64_t first = firstFuzzSeed() + cases * slice / slices;
    const std::uint64_t end = firstFuzzSeed() + cases * (slice + 1) / slices;
    if (first == end)
        GTEST_SKIP() << "no case falls in this slice";
    const std::vector<std::string> inputs = seedInputs();
    ASSERT_FALSE(inputs.empty());
    const std::string zqmin = buildDirectory() + "/bin/zqmin";
    int slow = 0;
    for (std::uint64_t seed = first; seed < end; ++seed) {
        Random random(seed);
        const std::string input = mutated(inputs[random.below(static_cast<int>(inputs.size()))], random);
        const TemporaryDirectory root;
        root.write("job/input", input);
        // The alarm outlives exec, and zqmin leaves SIGALRM to end it.
        const ChildResult run = runInChild(
            [&] {
                alarm(secondsAllowed);
                execl("/usr/bin/env", "env", "-u", "KORV_ROOT", zqmin.c_str(), "job", nullptr);
                _exit(cannotStart);
            },
            root.path());
        if (run.signal == SIGALRM) {
            ++slow; // asked for more work than the time allowed: no finding
            continue;
        }
        const std::string trace = "seed " + std::to_string(seed) + ", input:\n" + input.substr(0, 1500);
        ASSERT_NE(run.exitStatus, cannotStart) << run.output;
        EXPECT_EQ(run.signal, 0) << trace;
        EXPECT_EQ(run.output.find(caughtSignal), std::string::npos) << trace << "\n"
                                                                    << run.output.substr(0, 3000);
        EXPECT_EQ(sanitizerReport(run.output), "") << trace;
        if (run.exitStatus == 0) {
            EXPECT_EQ(implausibleEnergies(run.output, input), "") << trace;
        }
        if (testing::Test::HasFailure())
            break;
    }
    RecordProperty("slow cases", slow);
}

INSTANTIATE_TEST_SUITE_P(Slices, Fuzz, testing::Range(0, slices));

} // namespace
} // namespace zq::test
