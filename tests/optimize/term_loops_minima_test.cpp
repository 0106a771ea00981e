// Minimizations with the bonded terms and the Hessian-vector product in batches against the same with
// the one-term loops. The terms give the same bits either way, the products differ in rounding, which may
// take a run another way, but not to another minimum or another end.
#include "mechanics3/energy/term_columns.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/job.hpp"
#include "tests/support/sd_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace zq::test {
namespace {

const std::string keywords = "MMFF94 NOEXTEND LONGVDW MMFF_CN_TORSION_FIX POSTSOLVENT=NONE NOSYMTRY "
                             "AROMOOPSUM=360 OPT OPTCYCLE=1000";

struct Outcome {
    int status;
    double energy;
};

Outcome minimizeWith(TermLoops loops, const TestMolecule& start)
{
    setTermLoops(loops);
    Job job(start, keywords);
    const int status = job.run();
    setTermLoops(TermLoops::Batched);
    return {status, job.energy()};
}

// Every fourth molecule; the whole suite with ZQ_LONG_TESTS.
TEST(TermLoops, SuiteMinimizationsDoNotDependOnTheLoops)
{
    const std::vector<SdRecord> suite = validationSuite("MMFF94_hypervalent.sdf");
    if (suite.empty())
        GTEST_SKIP() << "ZQ_VALIDATION_DIR is not set";
    CapturedOutput output;
    const std::size_t stride = std::getenv("ZQ_LONG_TESTS") ? 1 : 4;
    for (std::size_t k = 0; k < suite.size(); k += stride) {
        const TestMolecule start = suite[k].molecule.displaced(0.1);
        const Outcome batched = minimizeWith(TermLoops::Batched, start);
        const Outcome plain = minimizeWith(TermLoops::Plain, start);
        EXPECT_EQ(batched.status, plain.status) << start.name;
        EXPECT_NEAR(batched.energy, plain.energy, 1e-5) << start.name;
    }
}

} // namespace
} // namespace zq::test
