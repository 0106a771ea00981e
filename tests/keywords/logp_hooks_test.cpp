/*
 * Exercises the cLogP hooks in both states of their shared registration: first with no library,
 * where placeholder results and refusal statuses come back, then with a fake one whose load, save
 * and release leave their traces in two static variables. The second test has to unregister its
 * library at the end, because the first relies on there being none.
 */
#include "mechanics3/keywords/logp_hooks.hpp"

#include "tests/keywords/parsed.hpp"

#include <zqmin/keywords.h>

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace zq::test {
namespace {

TEST(LogP, WithoutALibraryThereIsOnlyThePlaceholder)
{
    const CapturedOutput quiet;
    std::array<double, 4> result{};
    const Parsed mmff("MMFF94_LOGP=2.5"), sybyl("SYBYL");
    EXPECT_EQ(runExtClogP(&mmff, nullptr, nullptr, 0, result.data()), 0);
    EXPECT_EQ(result, (std::array{-10.0, -20.0, 9e99, 9e99}));
    EXPECT_EQ(runExtClogP(&sybyl, nullptr, nullptr, 0, result.data()), 1);
    // The array still holds -10 from the call before, so 9e99 here shows that the second call
    // wrote to it as well.
    EXPECT_EQ(result[0], 9e99);

    for (const auto& [model, status] : {std::pair{"", 1}, {"#", 2}, {"*", 4}, {"?", 4}, {"a/path", 4}})
        EXPECT_EQ(setCLogPModel(model, 0), status) << model;
    EXPECT_EQ(writeCLogPmodel(nullptr), 1);
    EXPECT_EQ(writeCLogPmodel("out"), 2);
}

TEST(LogP, ALibrarysModelsAreLoadedSavedAndReleased)
{
    static int liveModels = 0;
    static std::string lastPath;
    static constexpr LogPLibrary library{
        .load = [](const char* path) -> void* { return lastPath = path, ++liveModels, &liveModels; },
        .modelInProgress = []() -> void* { return &lastPath; },
        .release = [](void*) { --liveModels; },
        .save = [](void*, const char* path) { lastPath = path; },
        .errors = [] { return std::vector<std::string>(lastPath == "BAD", "torn"); },
    };
    useLogPLibrary(&library);
    EXPECT_EQ(Parsed("MMFF94_LOGP=\"setmodel:one\" MMFF94_LOGP=SETMODEL=- MMFF94_LOGP=WRITE:TWO").status, 0);
    EXPECT_EQ(lastPath, "TWO");
    EXPECT_TRUE(Parsed("MMFF94_LOGP=SETMODEL:BAD")
                    .output.starts_with(" Error initializing cLogP model\n   > torn\n"));
    // Each load counts up and each release counts down, so one live model after several loads
    // means that the replaced ones were released.
    EXPECT_EQ(liveModels, 1);
    EXPECT_EQ(Parsed("MMFF94_LOGP=STARTMODEL").status, 4);
    EXPECT_TRUE(Parsed("MMFF94_LOGP=WRITE:X").output.starts_with(" now temporary model to save 1\n"));
    useLogPLibrary(nullptr);
    EXPECT_EQ(liveModels, 0);
}

} // namespace
} // namespace zq::test
