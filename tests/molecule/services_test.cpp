/*
 * Checks formula texts, the rotation of a Hessian and the waiting loop that a file, a timer or a
 * signal can end. The waiting loop looks for its file in the working directory and installs signal
 * handlers, so it runs in a child process inside a temporary directory.
 */
#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "mechanics3/molecule/formula_text.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/scratch_files.hpp"

#include <zqmin/zqmin.h>

#include <gmock/gmock.h>

#include <csignal>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace zq::test {
namespace {

using testing::DoubleNear;
using testing::Pointwise;

TEST(Formula, CarbonHydrogenThenAlphabetical)
{
    EXPECT_EQ(molecularFormula(std::vector{8, 1, 1}), "H2 O");
    EXPECT_EQ(molecularFormula(std::vector{11, 17}), "Cl Na");
    // Elements 0 and 110 are left out of the formula. Carbon and hydrogen lead, and B comes before
    // Br.
    EXPECT_EQ(molecularFormula(std::vector{1, 35, 0, 6, 1, 5, 110, 6, 35}), "C2 H2 B Br2");
}

TEST(Formula, IsCutToTheBuffer)
{
    const std::vector elements{6, 6, 1, 17, 35, 9};
    const int count = 6;
    const auto within = [&](int size) {
        std::vector<char> text(size, '#');
        // The call must set the length: -1 would make the string constructor throw.
        int length = -1;
        stoich_(&count, elements.data(), text.data(), &length, size);
        EXPECT_EQ(text.back(), '\0');
        return std::string(text.data(), length);
    };
    // The whole formula has 12 characters and needs a buffer of 15. In 14 it is cut to nine
    // characters and three dots, and in very small buffers even the dots are cut.
    EXPECT_EQ(within(15), "C2 H Br Cl F");
    EXPECT_EQ(within(14), "C2 H Br C...");
    EXPECT_EQ(within(4), "..");
    EXPECT_EQ(within(1), "");
}

TEST(HessianRotation, TurnsEachBlockAndIsUndoneByTheTranspose)
{
    constexpr int atoms = 3, size = 3 * atoms;
    std::vector<double> original(size * size);
    std::mt19937 random(4);
    for (double& value : original)
        value = std::uniform_real_distribution(-1.0, 1.0)(random);
    const Mat3 r = rotationAbout(normalized({1, 2, 3}), 0.7), inverse = transposed(r);

    std::vector<double> hessian = original;
    rothess(constFlat(r.rows).data(), atoms, hessian.data());
    double expected = 0; // row y of atom 0, column z of atom 2
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            expected += r[a][1] * original[a * size + 6 + b] * r[b][2];
    EXPECT_NEAR(hessian[1 * size + 8], expected, 1e-14);

    rothess(constFlat(inverse.rows).data(), atoms, hessian.data());
    EXPECT_THAT(hessian, Pointwise(DoubleNear(1e-12), original));
}

TEST(MonitorSpin, EndsOnTheStopFileOrTheTimer)
{
    const TemporaryDirectory directory;
    expectInChild(
        [] {
            writeFile(pathOf("SPIN"), "3 0\n");
            // The number in the file becomes the result, and the file is removed.
            EXPECT_EQ(spin_and_watch(0, 0), 3);
            EXPECT_FALSE(pathExists(pathOf("SPIN").c_str()));
            writeFile(pathOf("SPIN"), "3\n");
            // A file with a single number does not end the wait, so the timer does, with result 0.
            EXPECT_EQ(spin_and_watch(0, 0.1), 0);
        },
        directory.path());
}

TEST(MonitorSpin, SignalsEndTheSpinButNotTheProcess)
{
    const TemporaryDirectory directory;
    expectInChild(
        [] {
            static int toRaise;
            KOSetOutputCB([](const char* text) {
                const std::string_view piece = text; // the ends of the banner and of a signal's report
                // Raising from the output callback delivers the signal at a known moment, once the
                // wait has begun. SIGTERM is raised again while the first is being reported, which
                // must not end the process either. raise returns 0 on success, so both branches
                // return the same to the library.
                return piece == " * " || (piece == " " && toRaise == SIGTERM) ? std::raise(toRaise) : 0;
            });
            for (const auto& [number, result] : {std::pair{SIGUSR1, 0}, {SIGUSR2, 14}, {SIGTERM, 14}}) {
                toRaise = number;
                EXPECT_EQ(spin_and_watch(2, 0), result);
            }
        },
        directory.path());
}

} // namespace
} // namespace zq::test
