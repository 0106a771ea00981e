// Minimizations in implicit water of the whole validation suite, from displaced starts. Each takes minutes,
// so they run only on request.
#include "tests/support/captured_output.hpp"
#include "tests/support/job.hpp"
#include "tests/support/sd_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace zq::test {
namespace {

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
    const std::string keywords =
        std::string("MMFF94 OPT NOSYMTRY OPTCYCLE=1000 ADDSOLVENT=") + std::get<0>(GetParam());
    std::vector<std::string> unconverged;
    {
        const CapturedOutput quiet;
        for (const SdRecord& record : records) {
            // The model has no surface tension for phosphorus, so those runs are refused.
            const std::vector<int>& elements = record.molecule.atomicNumbers;
            const int expected = std::ranges::count(elements, 15) > 0 ? 1 : 0;
            if (const int status = Job(record.molecule.displaced(0.1), keywords).run(); status != expected)
                unconverged.push_back(record.molecule.name + ": " + std::to_string(status));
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
