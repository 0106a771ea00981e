// Minimizations with the preconditioner factored whole, as a small molecule's is by default, against the
// same with it factored by blocks. Every entry of the factor takes the same operations in the same order
// either way, so the runs take the same cycles to the same bits.
#include "mechanics3/minimizer/modified_cholesky.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/job.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/sd_file.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace zq::test {
namespace {

const std::string keywords = "MMFF94 NOEXTEND LONGVDW MMFF_CN_TORSION_FIX POSTSOLVENT=NONE NOSYMTRY "
                             "AROMOOPSUM=360 OPT OPTCYCLE=1000";

struct Outcome {
    int status, cycles;
    std::uint64_t energyBits;
    bool operator==(const Outcome&) const = default;
};

Outcome minimizeWith(BlockCholesky::Layout layout, const TestMolecule& start, const std::string& words)
{
    setPreconditionerLayout(layout);
    Job job(start, words);
    const int status = job.run();
    setPreconditionerLayout(BlockCholesky::Layout::ByFill);
    return {status, job->step, std::bit_cast<std::uint64_t>(job.energy())};
}

void expectSameRuns(const TestMolecule& start, const std::string& words)
{
    const Outcome byFill = minimizeWith(BlockCholesky::Layout::ByFill, start, words);
    const Outcome byBlocks = minimizeWith(BlockCholesky::Layout::Sparse, start, words);
    EXPECT_EQ(byFill.status, byBlocks.status) << start.name;
    EXPECT_EQ(byFill.cycles, byBlocks.cycles) << start.name;
    EXPECT_EQ(byFill.energyBits, byBlocks.energyBits) << start.name;
}

// Every fourth molecule; the whole suite with ZQ_LONG_TESTS. Deca-alanine's factor is full enough to be
// stored whole too.
TEST(PreconditionerLayout, MinimizationsDoNotDependOnIt)
{
    const SdRecord peptide = readSdFile(sourceDirectory() + "/tests/data/ala10.sdf").front();
    expectSameRuns(peptide.molecule, "MMFF94 OPT");

    const std::vector<SdRecord> suite = validationSuite("MMFF94_hypervalent.sdf");
    if (suite.empty())
        GTEST_SKIP() << "ZQ_VALIDATION_DIR is not set";
    CapturedOutput output;
    const std::size_t stride = std::getenv("ZQ_LONG_TESTS") ? 1 : 4;
    for (std::size_t k = 0; k < suite.size(); k += stride)
        expectSameRuns(suite[k].molecule.displaced(0.1), keywords);
}

} // namespace
} // namespace zq::test
