#include "mechanics3/molecule/bond_table_api.hpp"
#include "mechanics3/molecule/spare_buffers.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/job.hpp"

#include <zqmin/records/force_field.hpp>

#include <gmock/gmock.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zq::test {
namespace {

const std::string mmff = "MMFF94 NOEXTEND LONGVDW POSTSOLVENT=NONE NOSYMTRY ";

/// What a job leaves, every number as its bits.
struct Outcome {
    int status = 0, steps = 0;
    std::vector<std::uint64_t> numbers; ///< energy, gradient length, coordinates, gradient slices

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

void addBits(std::vector<std::uint64_t>& bits, std::span<const Vec3> points)
{
    for (const Vec3& point : points)
        for (int axis = 0; axis < 3; ++axis)
            bits.push_back(std::bit_cast<std::uint64_t>(point[axis]));
}

Outcome outcomeOf(const TestMolecule& molecule, const std::string& keywords)
{
    Job job(molecule, keywords);
    Outcome outcome{.status = job.run()};
    outcome.steps = job->step;
    outcome.numbers = {std::bit_cast<std::uint64_t>(job.energy()),
                       std::bit_cast<std::uint64_t>(job->finalGradient)};
    addBits(outcome.numbers, job.xyz());
    if (job->ff)
        for (const std::vector<Vec3>& slice : job->ff->eval.gradSlices)
            addBits(outcome.numbers, slice);
    return outcome;
}

/// Runs `work` in a thread of its own, which has kept nothing from molecules before; a failure to set up
/// a job fails the test.
template <class Work>
void inNewThread(Work work)
{
    std::thread([&] {
        try {
            work();
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
    }).join();
}

struct Step {
    TestMolecule molecule;
    std::string keywords;
};

// One thread runs molecule after molecule, larger and smaller in turn, and one too large for its buffers to
// be kept; each takes what the one before gave up, and must end as it does when it runs alone.
TEST(SpareBuffers, AMoleculeEndsAsItDoesAloneWhateverRanBeforeIt)
{
    const TestMolecule large = fromSmiles("CC(C)CC1=CC=C(C=C1)C(C)C(=O)OC2CCN(C)CC2").displaced(0.1);
    const TestMolecule small = fromSmiles("CCO").displaced(0.1);
    const TestMolecule charged = fromSmiles("C[NH3+].[O-]C(=O)C").displaced(0.1);
    const TestMolecule tooLarge = waterBox(5);
    const std::vector<Step> steps = {
        {large, mmff + "SOPT"},  {small, mmff + "SOPT"},    {large, mmff + "OPT OPTCYCLE=200"},
        {charged, mmff + "OPT"}, {tooLarge, mmff + "SOPT"}, {small, mmff + "OPT OPTCYCLE=200"},
        {large, "MMFF94S SOPT"}, {small, "SOPT"},
    };
    std::vector<Outcome> alone;
    for (const Step& step : steps)
        inNewThread([&] { alone.push_back(outcomeOf(step.molecule, step.keywords)); });
    ASSERT_EQ(alone.size(), steps.size());

    inNewThread([&] {
        for (std::size_t k = 0; k < steps.size(); ++k)
            EXPECT_EQ(outcomeOf(steps[k].molecule, steps[k].keywords), alone[k]) << "step " << k;
    });
    EXPECT_EQ(alone[0].status, 0);
    EXPECT_GT(alone[2].steps, 1);
}

// A molecule that a host frees as the process ends, after the thread's kept buffers are gone, is freed
// and keeps nothing.
TEST(SpareBuffers, AMoleculeFreedAsTheProcessEndsIsFreed)
{
    const ChildResult child = runInChild([] {
        static std::unique_ptr<Job> last;
        last = std::make_unique<Job>(fromSmiles("CCCCCCCCCCO"), mmff + "SOPT");
        if (last->run() != 0 || Job(fromSmiles("CCO"), mmff + "SOPT").run() != 0)
            std::exit(2);
        // The thread's kept buffers, now those of the smaller molecule, go first.
        std::exit(0);
    });
    EXPECT_EQ(child.signal, 0) << child.output;
    EXPECT_EQ(child.exitStatus, 0) << child.output;
}

// A host that runs jobs as the process ends, after the thread's kept buffers, typing rules and parameter rows
// are gone, gets the results of a thread that kept none.
TEST(SpareBuffers, JobsRunAsTheProcessEndsEndAsTheyDoAlone)
{
    const std::string keywords = mmff + "SOPT";
    const ChildResult child = runInChild([&] {
        struct AtExit {
            Outcome alone;
            const std::string& keywords;
            ~AtExit()
            {
                for (const char* smiles : {"CCCCCCCCCCO", "CC(=O)NC", "C1=CC=CC=C1O"})
                    if (outcomeOf(fromSmiles(smiles), keywords).status != 0)
                        std::_Exit(3);
                if (!(outcomeOf(fromSmiles("CC(=O)NC"), keywords) == alone))
                    std::_Exit(4);
            }
        };
        static AtExit atExit{outcomeOf(fromSmiles("CC(=O)NC"), keywords), keywords};
        for (const char* smiles : {"CCO", "CC(=O)NC", "C1=CC=CC=C1O", "CCCCCCCCCCO"})
            if (outcomeOf(fromSmiles(smiles), keywords).status != 0)
                std::exit(2);
        std::exit(0);
    });
    EXPECT_EQ(child.signal, 0) << child.output;
    EXPECT_EQ(child.exitStatus, 0) << child.output;
}

// A record made after the thread gave one up takes its room, but holds nothing of its molecule: no types,
// charges, typed bonds, terms or van der Waals classes.
TEST(SpareBuffers, ARecordThatTakesKeptBuffersStartsAsANewOne)
{
    inNewThread([] {
        ASSERT_EQ(Job(fromSmiles("C[NH3+].[O-]C(=O)C1=CC=CC=C1"), mmff + "SOPT").run(), 0);
        _MMFFprops fresh;
        takeSpareBuffers(fresh);
        EXPECT_GT(fresh.atomTypes.capacity(), 0U);
        EXPECT_GT(fresh.terms.firstBondOfAtom.capacity(), 0U);
        EXPECT_GT(fresh.vdw.pairs.capacity(), 0U);
        EXPECT_THAT(fresh.atomTypes, testing::IsEmpty());
        EXPECT_THAT(fresh.typeLabels, testing::IsEmpty());
        EXPECT_THAT(fresh.formalCharges, testing::IsEmpty());
        EXPECT_THAT(fresh.kekuleCharges, testing::IsEmpty());
        EXPECT_EQ(fresh.bondTable.maxAtoms(), 0);
        EXPECT_EQ(fresh.bondTable.bondCount(), 0);
        EXPECT_THAT(fresh.terms.stretches, testing::IsEmpty());
        EXPECT_THAT(fresh.terms.firstBondOfAtom, testing::IsEmpty());
        EXPECT_EQ(fresh.vdw.nVdwClasses, 0);
        EXPECT_THAT(fresh.vdw.vdwClassOfAtom, testing::IsEmpty());
        EXPECT_THAT(fresh.vdw.pairs, testing::IsEmpty());
    });
}

// A table reset for another count of atoms is as a new one: no rows, no bonds, and only the new room for
// busy atoms, whatever the old table had used of its own.
TEST(SpareBuffers, AResetBondTableIsANewOne)
{
    CapturedOutput output;
    BondTable table(12, 4, 3.0f);
    for (int other = 1; other <= 10; ++other)
        ASSERT_EQ(table.add(0, other, BondType::Single), Status::Ok);
    table.reset(6, 4, 1.0f);

    const BondTable fresh(6, 4, 1.0f);
    EXPECT_EQ(table.maxAtoms(), fresh.maxAtoms());
    EXPECT_EQ(table.bondCount(), 0);
    for (int atom = 0; atom < 6; ++atom)
        EXPECT_EQ(table.degree(atom), 0);
    EXPECT_FALSE(table.holds(6));
    for (int other = 1; other <= 4; ++other)
        EXPECT_EQ(table.add(other, 0, BondType::Single), Status::Ok);
    EXPECT_EQ(add_bondTypeC(table, 5, 0, 1), 12);
    EXPECT_EQ(output.take(), "Too Many Bonds In Molecule\n");
    EXPECT_EQ(table.bondCount(), 4);
}

} // namespace
} // namespace zq::test
