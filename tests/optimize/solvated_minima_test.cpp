// Minimizations in implicit water of the whole validation suite, from displaced starts. Each takes minutes,
// so they run only on request.
#include "mechanics3/energy/evaluator.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/fresh_gradient.hpp"
#include "tests/support/job.hpp"
#include "tests/support/sd_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace zq::test {
namespace {

/// The model has surface tensions only for these elements, and refuses other molecules.
bool hasSolvationParameters(const TestMolecule& molecule)
{
    constexpr int known[] = {1, 6, 7, 8, 9, 16, 17, 35, 53};
    return std::ranges::all_of(molecule.atomicNumbers,
                               [&](int z) { return std::ranges::find(known, z) != std::end(known); });
}

std::string solvatedKeywords(std::string_view model)
{
    return "MMFF94 NOSYMTRY ADDSOLVENT=" + std::string(model);
}

/// How a minimization in water from a start displaced by up to 0.1 A ended, and the largest atom gradient
/// that a fresh evaluation finds at its end.
struct SolvatedRun {
    int status = 0, cycles = 0;
    double energy = 0, fresh = 0, tolG = 0;
    bool markedUnconverged = false;
};

SolvatedRun minimizeFromADisplacedStart(const TestMolecule& molecule, std::string_view model)
{
    const std::string keywords = solvatedKeywords(model);
    const TestMolecule start = molecule.displaced(0.1);
    Job job(start, keywords + " OPT OPTCYCLE=1000");
    SolvatedRun run;
    run.status = job.run();
    run.cycles = job->step;
    run.energy = job.energy();
    run.tolG = job->jobOpts.tolG;
    run.markedUnconverged = job->runResult.has(ResultFlag::GradientUnconverged);
    if (run.status == 0)
        run.fresh = freshLargestGradient(start, job.xyz(), keywords);
    return run;
}

const SdRecord* recordNamed(const std::vector<SdRecord>& suite, std::string_view name)
{
    const auto found = std::ranges::find(suite, name, [](const SdRecord& r) { return r.molecule.name; });
    return found == suite.end() ? nullptr : &*found;
}

/// Each of these once settled with a hydrogen just touching the sphere of an S, N or O atom, where the slope
/// of the area jumps, and ran out of cycles with the largest gradient at 0.1 to 1.4 kcal/(mol A).
TEST(SolvatedMinima, MoleculesThatSettleWhereTwoSpheresTouchConverge)
{
    const std::vector<SdRecord> suite = validationSuite("MMFF94_dative.sdf");
    if (suite.empty())
        GTEST_SKIP() << "ZQ_VALIDATION_DIR is not set";
    const CapturedOutput quiet;
    for (const char* name : {"COXZEU", "CUVFOO", "DECRIM"}) {
        const SdRecord* record = recordNamed(suite, name);
        ASSERT_NE(record, nullptr) << name;
        const SolvatedRun run = minimizeFromADisplacedStart(record->molecule, "SM50RCHEAP");
        EXPECT_EQ(run.status, 0) << name;
        // A run may still end a little short of TOLG by the late two-of-three rule, but then it must say so,
        // and never far from the minimum (they ended at 400 to 5600 TOLG before).
        EXPECT_LT(run.fresh, 10 * run.tolG) << name;
        EXPECT_EQ(run.markedUnconverged, run.fresh > run.tolG) << name;
    }
}

/// Each of these crept to the cycle limit where the solvation Hessian left out the curvature of the
/// environment tensions (an N-methyl group) or of the exact area, and was indefinite at the minimum.
TEST(SolvatedMinima, MoleculesWhoseSolvationHessianWasWrongConverge)
{
    const std::vector<SdRecord> suite = validationSuite("MMFF94_dative.sdf");
    if (suite.empty())
        GTEST_SKIP() << "ZQ_VALIDATION_DIR is not set";
    const std::pair<const char*, const char*> cases[] = {
        {"DAFKIE", "SM50RCHEAP"}, {"SABNOY", "SM50R"}, {"KAMJAJ", "SM50R"}};
    const CapturedOutput quiet;
    for (const auto& [name, model] : cases) {
        const SdRecord* record = recordNamed(suite, name);
        ASSERT_NE(record, nullptr) << name;
        const SolvatedRun run = minimizeFromADisplacedStart(record->molecule, model);
        EXPECT_EQ(run.status, 0) << name << " " << model;
        EXPECT_LT(run.cycles, 200) << name << " " << model;
        EXPECT_LT(run.fresh, run.tolG) << name << " " << model;
    }
}

/// Ions whose runs crept to the cycle limit while the Hessian lacked the curvature of the Born radii: the
/// energy of an ion is linear in its inverse radius, so the Born term had no curvature at all.
TEST(SolvatedMinima, IonsConvergeWithTheBornRadiiCurvature)
{
    const std::vector<SdRecord> suite = validationSuite("MMFF94_dative.sdf");
    if (suite.empty())
        GTEST_SKIP() << "ZQ_VALIDATION_DIR is not set";
    const CapturedOutput quiet;
    for (const char* name : {"KIMLEX01", "AN05A", "AN06A", "OC02A", "FARWEA", "CUVJOS"}) {
        const SdRecord* record = recordNamed(suite, name);
        ASSERT_NE(record, nullptr) << name;
        const SolvatedRun run = minimizeFromADisplacedStart(record->molecule, "SM50R");
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_LT(run.cycles, 100) << name;
        EXPECT_LT(run.fresh, run.tolG) << name;
    }
}

/// The whole solvated suite for one model at a time, spread over a few threads: the counts of each status,
/// the worst fresh gradient at a status 0 and the cycles spent, with a line for every run that ended short.
/// ZQ_SURVEY_MODEL picks the model (both by default), ZQ_SURVEY_THREADS the threads (3); ZQ_SURVEY_ALL prints
/// a line for every run.
TEST(SolvatedSurvey, StatusCountsOverTheSuite)
{
    if (!std::getenv("ZQ_LONG_TESTS"))
        GTEST_SKIP() << "set ZQ_LONG_TESTS to run this";
    const std::vector<SdRecord> suite = validationSuite("MMFF94_dative.sdf");
    if (suite.empty())
        GTEST_SKIP() << "ZQ_VALIDATION_DIR is not set";
    std::vector<const SdRecord*> records;
    for (const SdRecord& record : suite)
        if (hasSolvationParameters(record.molecule))
            records.push_back(&record);
    const char* only = std::getenv("ZQ_SURVEY_MODEL");
    const char* threadText = std::getenv("ZQ_SURVEY_THREADS");
    const int threadCount = threadText ? std::max(1, std::atoi(threadText)) : 3;
    for (const char* model : {"SM50R", "SM50RCHEAP"}) {
        if (only && std::string(only) != model)
            continue;
        std::vector<SolvatedRun> outcomes(records.size());
        std::atomic<std::size_t> next{0};
        {
            const CapturedOutput quiet;
            const auto work = [&] {
                for (std::size_t k; (k = next++) < records.size();)
                    outcomes[k] = minimizeFromADisplacedStart(records[k]->molecule, model);
            };
            std::vector<std::thread> threads;
            for (int t = 0; t < threadCount; ++t)
                threads.emplace_back(work);
            for (std::thread& thread : threads)
                thread.join();
        }
        int counts[3] = {}, others = 0;
        long cycles = 0;
        double worst = 0;
        const double tolG = outcomes.empty() ? 0 : outcomes.front().tolG; // the same for every run
        int badFresh = 0;
        for (std::size_t k = 0; k < records.size(); ++k) {
            const SolvatedRun& out = outcomes[k];
            cycles += out.cycles;
            if (out.status >= 0 && out.status <= 2)
                ++counts[out.status];
            else
                ++others;
            if (out.status == 0) {
                worst = std::max(worst, out.fresh);
                badFresh += !(out.fresh < 10 * tolG);
            }
            if (out.status != 0 || !(out.fresh < 10 * tolG) || std::getenv("ZQ_SURVEY_ALL"))
                std::printf("  %s %s: status %d after %d cycles, E %.8f, fresh Gmax %.3g\n", model,
                            records[k]->molecule.name.c_str(), out.status, out.cycles, out.energy, out.fresh);
        }
        std::printf("%s: %d / %d / %d at status 0 / 1 / 2 (%d other) of %zu; worst fresh Gmax at 0: %.3g "
                    "(%.2f TOLG); %ld cycles\n",
                    model, counts[0], counts[1], counts[2], others, records.size(), worst, worst / tolG,
                    cycles);
        EXPECT_EQ(badFresh, 0) << model;
        EXPECT_GE(counts[0], static_cast<int>(records.size() * 99 / 100)) << model;
    }
}

class SolvatedSuite : public testing::TestWithParam<std::tuple<const char*, int>> {
public:
    static constexpr int sliceCount = 6;

protected:
    void SetUp() override
    {
        if (!std::getenv("ZQ_LONG_TESTS"))
            GTEST_SKIP() << "set ZQ_LONG_TESTS to run this";
        const std::vector<SdRecord> suite = validationSuite("MMFF94_dative.sdf");
        if (suite.empty())
            GTEST_SKIP() << "ZQ_VALIDATION_DIR is not set";
        for (std::size_t k = std::get<1>(GetParam()); k < suite.size(); k += sliceCount)
            records.push_back(suite[k]);
    }

    std::vector<SdRecord> records;
};

TEST_P(SolvatedSuite, DisplacedMoleculesConverge)
{
    std::vector<std::string> unconverged;
    {
        const CapturedOutput quiet;
        for (const SdRecord& record : records) {
            const int expected = hasSolvationParameters(record.molecule) ? 0 : 1;
            const SolvatedRun run = minimizeFromADisplacedStart(record.molecule, std::get<0>(GetParam()));
            if (run.status != expected) {
                unconverged.push_back(record.molecule.name + ": " + std::to_string(run.status));
            } else if (run.status == 0 && !(run.fresh < 10 * run.tolG)) {
                // A status 0 must also stand up to a fresh look at its end.
                unconverged.push_back(record.molecule.name + ": 0 with a fresh Gmax of " +
                                      std::to_string(run.fresh));
            }
        }
    }
    std::printf("%s: %zu of %zu at status 0\n", std::get<0>(GetParam()), records.size() - unconverged.size(),
                records.size());
    EXPECT_LE(unconverged.size(), records.size() / 100) << testing::PrintToString(unconverged);
}

INSTANTIATE_TEST_SUITE_P(Slices, SolvatedSuite,
                         testing::Combine(testing::Values("SM50R", "SM50RCHEAP"),
                                          testing::Range(0, SolvatedSuite::sliceCount)),
                         [](const auto& slice) {
                             return std::string(std::get<0>(slice.param)) + "_" +
                                    std::to_string(std::get<1>(slice.param));
                         });

} // namespace
} // namespace zq::test
