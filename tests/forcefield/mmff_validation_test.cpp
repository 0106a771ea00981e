// The published energies of the MMFF94 and MMFF94s validation suites (Halgren, J. Comput. Chem. 20, 720 and
// 730), reached the way a host would reach them.

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/suite_job.hpp"

#include <zqmin/records/energy.hpp>
#include <zqmin/zqmin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace zq::test {
namespace {

/// These make the engine's MMFF94 the published one. They follow the force field's own keyword.
const std::string asPublished =
    " NOEXTEND LONGVDW MMFF_CN_TORSION_FIX POSTSOLVENT=NONE NOSYMTRY SOPT DEFUNITS=KCAL DOPROPARC";

struct SinglePoint {
    double total = 0, solvation = 0;
    EnergyComponents components{};
};

SinglePoint singlePoint(const SdRecord& record, const std::string& keywords)
{
    const CapturedOutput quiet;
    Job job = jobFor(record, keywords);
    // Braced initialisers are evaluated from left to right, so the energy run has finished before
    // secondResult is read as the solvation energy.
    SinglePoint result{job.runForEnergy(), job->secondResult};
    // The copy checks no bounds, so MM_ENERGY must hold no more values than EnergyComponents has
    // slots; slots it does not reach stay zero.
    std::ranges::copy(propertyValues(job->propDict, "MM_ENERGY"), result.components.begin());
    return result;
}

// slotOf maps a class to its slot, vdwSlot or elecSlot here, so NbClass has to stay numbered from
// 0 to nbClassCount - 1 without gaps.
double sumOverClasses(const EnergyComponents& components, EnergySlot (*slotOf)(NbClass))
{
    double sum = 0;
    for (int c = 0; c < nbClassCount; ++c)
        sum += components[slotOf(NbClass{c})];
    return sum;
}

SdRecord recordOf(std::string_view smiles)
{
    const TestMolecule molecule = fromSmiles(smiles);
    return {molecule, std::vector<int>(molecule.atomCount())};
}

// Works on its own copy and renumbers the atoms back to front: three atoms give the order {2, 1,
// 0}. A reversal is its own inverse, so it does not matter whether reordered() reads the list as
// old-to-new or new-to-old. The charges are turned round too, to stay with their atoms.
SdRecord reversed(SdRecord record)
{
    std::vector<int> order(record.molecule.atomCount());
    std::iota(order.rbegin(), order.rend(), 0);
    record.molecule = record.molecule.reordered(order);
    std::ranges::reverse(record.formalCharges);
    return record;
}

struct Suite {
    const char* name;
    const char* keyword;
    /// The MMFF94 components were published for coordinates with more digits than the files have.
    double componentTolerance;
};

class MmffValidation : public testing::TestWithParam<Suite> {
protected:
    // A skip in SetUp keeps the test body from running, so an empty suite is reported as skipped
    // instead of passing with nothing compared.
    void SetUp() override
    {
        if (records.empty())
            GTEST_SKIP() << "ZQ_VALIDATION_DIR is not set";
    }

    const std::vector<SdRecord> records = validationSuite(GetParam().name + std::string(".sdf"));
    const std::string keywords = GetParam().keyword + asPublished;
};

TEST_P(MmffValidation, EnergiesAreThePublishedOnes)
{
    for (const SdRecord& record : records) {
        SCOPED_TRACE(record.molecule.name);
        const auto [total, solvation, e] = singlePoint(record, keywords);
        EXPECT_NEAR(total, record.number("TOTAL"), 1e-4);
        // Van der Waals and electrostatic energies are held per nonbonded class but published as
        // one number, so they are summed first.
        const std::pair<const char*, double> components[] = {
            {"STRETCH", e[EnergySlot::Stretch]},
            {"BEND", e[EnergySlot::Bend]},
            {"STRETCH_BEND", e[EnergySlot::StretchBend]},
            {"OUT_OF_PLANE", e[EnergySlot::OutOfPlane]},
            {"TORSION", e[EnergySlot::Torsion]},
            {"VDW", sumOverClasses(e, vdwSlot)},
            {"ELECTROSTATIC", sumOverClasses(e, elecSlot)},
        };
        for (const auto& [field, value] : components)
            EXPECT_NEAR(value, record.number(field), GetParam().componentTolerance) << field;
    }
}

TEST_P(MmffValidation, ReversedAtomsHaveTheSameEnergy)
{
    for (const SdRecord& record : records) {
        if (record.molecule.name == "GAVKOD") // its atom types depend on the order
            continue;
        // Both energies are computed here, with no rounded published number involved, so the
        // tolerance can be far tighter than in the test above.
        EXPECT_NEAR(singlePoint(reversed(record), keywords).total, singlePoint(record, keywords).total, 1e-8)
            << record.molecule.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, MmffValidation,
                         testing::Values(Suite{"MMFF94_dative", "MMFF94", 0.01},
                                         Suite{"MMFF94_hypervalent", "MMFF94", 0.01},
                                         Suite{"MMFF94s_dative", "MMFF94S", 1e-4},
                                         Suite{"MMFF94s_hypervalent", "MMFF94S", 1e-4}),
                         [](const auto& suite) { return suite.param.name; });

TEST(MmffJobs, ARuleMadeTorsionDoesNotDependOnAtomOrder)
{
    SdRecord hydroxyimidazolium = recordOf("OC1=C[NH+]=CN1");
    hydroxyimidazolium.molecule.setTorsion(1, 0, 2, 3, 60);
    EXPECT_NEAR(singlePoint(reversed(hydroxyimidazolium), "MMFF94" + asPublished).total,
                singlePoint(hydroxyimidazolium, "MMFF94" + asPublished).total, 1e-8);
}

TEST(MmffJobs, VariantsAlternateInOneProcess)
{
    const std::vector<SdRecord> plain = validationSuite("MMFF94_dative.sdf");
    for (const SdRecord& planar : validationSuite("MMFF94s_dative.sdf")) {
        const auto twin =
            std::ranges::find(plain, planar.molecule.name, [](auto& r) { return r.molecule.name; });
        // A difference of at least 0.1 is a thousand times the tolerance below, so a run with the
        // wrong variant cannot pass.
        if (twin == plain.end() || std::abs(twin->number("TOTAL") - planar.number("TOTAL")) < 0.1)
            continue;
        // The second MMFF94 run would show state left behind by the MMFF94S run.
        for (const auto& [record, keyword] :
             {std::pair{*twin, "MMFF94"}, {planar, "MMFF94S"}, {*twin, "MMFF94"}})
            EXPECT_NEAR(singlePoint(record, keyword + asPublished).total, record.number("TOTAL"), 1e-4);
        return;
    }
    GTEST_SKIP() << "ZQ_VALIDATION_DIR is not set";
}

TEST(MmffJobs, AJobWithoutSolventTakesNoneFromTheNext)
{
    const SdRecord ethanol = recordOf("CCO");
    // The test relies on the later keyword winning: EXTEND and POSTSOLVENT=SM50R come after the
    // NOEXTEND and POSTSOLVENT=NONE in asPublished.
    const std::string solvated = "MMFF94" + asPublished + " EXTEND POSTSOLVENT=SM50R";
    freeFmercks();
    const double whenFirst = singlePoint(ethanol, solvated).solvation;
    // Without this, the comparison at the end could hold because both solvation energies are zero.
    EXPECT_LT(whenFirst, -1);

    freeFmercks();
    singlePoint(ethanol, "MMFF94" + asPublished);
    EXPECT_EQ(singlePoint(ethanol, solvated).solvation, whenFirst);
}

TEST(MmffJobs, ABondOverrideChangesTheEnergyAsItsFormulaSays)
{
    TestMolecule chlorine = fromSmiles("ClCl");
    chlorine.xyz = {{0, 0, 0}, {2.1, 0, 0}};
    const double cubic = -2 * 0.1;
    // The override gives a force constant of 3 and a rest length of 2, so a bond of 2.1 is
    // stretched by 0.1. The bracket is 1 - 0.2 + 7/12 * 0.04 = 0.8233 and the energy about 1.7776.
    const double expected = 143.9325 / 2 * 3 * square(0.1) * (1 + cubic + 7.0 / 12 * square(cubic));

    const CapturedOutput quiet;
    Job job(chlorine, "MMFF94" + asPublished + " FFOVERRIDE=BOND,X,12,12~3,2");
    EXPECT_NEAR(job.runForEnergy(), expected, 1e-6);
    // The override has to survive the force field being marked stale between two runs of one job.
    job->ffStale = true;
    EXPECT_NEAR(job.runForEnergy(), expected, 1e-6);
    // The chlorines have type 12, so a rule for types 1 and 1 selects no bond, and the job must
    // end with 2 instead of ignoring it.
    EXPECT_EQ(Job(chlorine, "MMFF94" + asPublished + " FFOVERRIDE=BOND,X,1,1~3,2").run(), 2);
}

} // namespace
} // namespace zq::test
