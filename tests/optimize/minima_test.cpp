// Whole optimizations against minimum energies that other programs found.
#include "mechanics3/energy/evaluator.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/fresh_gradient.hpp"
#include "tests/support/job.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/sd_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace zq::test {
namespace {

const std::string minimization = " OPT NOSYMTRY LONGVDW POSTSOLVENT=NONE OPTCYCLE=1000";

TEST(Minima, SmallMoleculesFromRoughStarts)
{
    const struct {
        const char *smiles, *forceField;
        double energy;
    } cases[] = {
        {"CC", "MMFF94", -4.7344},          {"CCCC", "MMFF94", -5.0760},
        {"C1CCCCC1", "MMFF94", -3.5609},    {"C1CC1", "MMFF94", 15.5507},
        {"C1=CC=CC=C1", "MMFF94", 16.2270}, {"N1=CC=CC=C1", "MMFF94", 15.5234},
        {"N1C=NC=C1", "MMFF94", -0.7554},   {"CCO", "MMFF94", -1.5171},
        {"CC(=O)C", "MMFF94", 1.6523},      {"CC(=O)[O-]", "MMFF94", 1.0491},
        {"C[NH3+]", "MMFF94", 0.3710},      {"C[N+](=O)[O-]", "MMFF94", 2.7855},
        {"CS(=O)C", "MMFF94", 1.1875},      {"CC#N", "MMFF94", 0.0246},
        {"CC(=O)NC", "MMFF94", -24.6491},   {"CC(=O)NC", "MMFF94S", -25.2547},
        {"NC1=CC=CC=C1", "MMFF94", 6.9004}, {"NC1=CC=CC=C1", "MMFF94S", 8.1449},
    };
    for (const auto& [smiles, forceField, energy] : cases) {
        Job job(fromSmiles(smiles).displaced(0.05), forceField + minimization + " AROMOOPSUM=360");
        EXPECT_NEAR(job.runForEnergy(), energy, 1e-3) << smiles << ' ' << forceField;
    }
}

/// The suite in slices, so that no test takes long.
class SuiteMinima : public testing::TestWithParam<int> {
public:
    static constexpr int sliceCount = 4;

protected:
    void SetUp() override
    {
        const std::vector<SdRecord> suite = validationSuite("MMFF94_dative.sdf");
        if (suite.empty())
            GTEST_SKIP() << "ZQ_VALIDATION_DIR is not set";
        for (std::size_t k = GetParam(); k < suite.size(); k += sliceCount)
            records.push_back(suite[k]);
    }

    std::vector<SdRecord> records;
    CapturedOutput output;
};

TEST_P(SuiteMinima, DisplacedMoleculesComeBack)
{
    std::vector<std::string> strayed;
    for (const SdRecord& record : records) {
        Job job(record.molecule.displaced(0.1), "MMFF94 AROMOOPSUM=360" + minimization);
        EXPECT_EQ(job.run(), 0) << record.molecule.name;
        if (const double error = job.energy() - record.number("TOTAL"); !(std::abs(error) <= 0.01))
            strayed.push_back(record.molecule.name + ' ' + std::to_string(error));
    }
    EXPECT_LE(strayed.size(), records.size() / 100) << testing::PrintToString(strayed);
}

TEST_P(SuiteMinima, TheDefaultsServeEveryMolecule)
{
    for (const SdRecord& record : records) {
        Job job(record.molecule, "OPT");
        EXPECT_EQ(job.run(), 0) << record.molecule.name;
        EXPECT_TRUE(std::isfinite(job.energy() + job->secondResult)) << record.molecule.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Slices, SuiteMinima, testing::Range(0, SuiteMinima::sliceCount));

/// ala30 is past the symmetry limit, so it is minimized in stages; a preconditioner that drops the near
/// pairs in the late stages used to creep there for hundreds of cycles.
TEST(Minima, Peptides)
{
    const struct {
        const char* name;
        int cycleLimit;
    } cases[] = {{"ala10.sdf", 60}, {"ala30.sdf", 150}};
    for (const auto& [name, cycleLimit] : cases) {
        const SdRecord peptide = readSdFile(sourceDirectory() + "/tests/data/" + name).front();
        Job job(peptide.molecule, "MMFF94" + minimization);
        EXPECT_NEAR(job.runForEnergy(), peptide.number("MINIMUM"), 0.01) << name;
        EXPECT_LT(job->step, cycleLimit) << name;
    }
}

/// 27 waters used to stop at status 0 with the largest gradient some 30 times TOLG: once past half the
/// variables, the energy and geometry tests alone counted towards convergence. Eight waters 9 A apart crept
/// towards each other until the cycles ran out: their preconditioner kept the near pairs of the waters but
/// not the mid pairs, whose electrostatics cancel much of the near ones', and it was far from positive.
TEST(Minima, WaterClustersConvergeToTheGradientTolerance)
{
    const struct {
        TestMolecule cluster;
        const char* forceField;
    } cases[] = {{waterBox(3), "MMFFUB"}, {waterBox(2, 9.0), "MMFF94"}};
    const CapturedOutput quiet;
    for (const auto& [cluster, forceField] : cases) {
        Job job(cluster, std::string(forceField) + " OPT");
        EXPECT_EQ(job.run(), 0) << cluster.atomCount();
        EXPECT_LT(freshLargestGradient(cluster, job.xyz(), forceField), job->jobOpts.tolG)
            << cluster.atomCount();
        EXPECT_FALSE(job->runResult.has(ResultFlag::GradientUnconverged)) << cluster.atomCount();
    }
}

/// Whatever sums the pairs, the energy that a run reports is that of the geometry it hands back: a single
/// point there, on the same path, gives it again.
TEST(Minima, EveryPathEndsWhereAFreshSinglePointSaysItIs)
{
    const TestMolecule waters = waterBox(3);
    const char* paths[] = {
        "MMFF94",                                                            // pair lists
        "MMFF94 FARMPM=1 CUT_OFF=6 FARELECT=6 FARELECT2=8",                  // cut-off grid
        "MMFF94 FARMPM=1",                                                   // oct-tree
        "MMFF94 PBC CUBE=9.3",                                               // nearest images
        "MMFF94 PBC CUBE=9.3 FARMPM=1 CUT_OFF=3.5 FARELECT=4 FARELECT2=4.6", // periodic cut-off grid
    };
    const CapturedOutput quiet;
    for (const char* path : paths) {
        const std::string keywords = std::string(path) + " NOSYMTRY POSTSOLVENT=NONE DEFUNITS=KCAL";
        Job job(waters, keywords + " OPT OPTCYCLE=500");
        const int status = job.run();
        EXPECT_TRUE(status == 0 || status == 2) << path << ' ' << status;
        TestMolecule end = waters;
        for (int atom = 0; atom < end.atomCount(); ++atom)
            end.xyz[atom] = job->xyz[job->atomRemap.empty() ? atom : job->atomRemap[atom]];
        EXPECT_NEAR(singlePointEnergy(end, keywords), job.energy(), 1e-8) << path << " status " << status;
    }
}

/// A field turns a polar molecule, so the inner loop must keep the turns in its directions. Without them
/// methanol stopped short of the gradient tolerance and acetamide ran out of cycles.
TEST(Minima, MoleculesTurnInAnElectricFieldUntilTheyConverge)
{
    const std::string field = "MMFF94 NOSYMTRY POSTSOLVENT=NONE EXTERNAL_FIELD=ELEC FIELD_STRENGTH=5";
    const CapturedOutput quiet;
    for (const char* smiles : {"O", "CO", "CC(=O)N"}) {
        const TestMolecule molecule = fromSmiles(smiles).displaced(0.1);
        Job job(molecule, field + " OPT OPTCYCLE=1000");
        EXPECT_EQ(job.run(), 0) << smiles;
        EXPECT_FALSE(job->runResult.has(ResultFlag::GradientUnconverged)) << smiles;
        EXPECT_LT(freshLargestGradient(molecule, job.xyz(), field), job->jobOpts.tolG) << smiles;
    }
}

/// The mark and the warning follow the gradient at the end, as a fresh single point measures it.
TEST(Minima, ARunThatStopsShortOfTheGradientToleranceSaysSo)
{
    const TestMolecule molecule = fromSmiles("CCCCO").displaced(0.1);
    const struct {
        const char* keywords;
        int status;
        bool short_;
    } cases[] = {{"OPT NOSYMTRY OPTCYCLE=3", 2, true}, {"OPT NOSYMTRY OPTCYCLE=1000", 0, false}};
    for (const auto& [keywords, status, short_] : cases) {
        Job job(molecule, std::string("MMFF94 POSTSOLVENT=NONE PRINTLEV=1 ") + keywords);
        int answer = -1;
        const std::string text = outputOf([&] { answer = job.run(); });
        EXPECT_EQ(answer, status) << keywords;
        const double gradient = freshLargestGradient(molecule, job.xyz(), "MMFF94");
        EXPECT_EQ(gradient >= job->jobOpts.tolG, short_) << keywords << ' ' << gradient;
        EXPECT_EQ(job->runResult.has(ResultFlag::GradientUnconverged), short_) << keywords;
        EXPECT_EQ(text.find("WARNING: Minimization stopped with the gradient test failed") !=
                      std::string::npos,
                  short_)
            << keywords;
    }
}

/// Aromaticity reads the ring's shape (AROMOOPSUM), so a run may end where its atoms type otherwise than at
/// its start. Its energy is then not that of its end geometry, which a fresh single point shows.
void expectEndTypesConfirmed(const TestMolecule& start, const std::string& keywords)
{
    Job job(start, keywords + " OPT OPTCYCLE=1000");
    int status = -1;
    const std::string text = outputOf([&] { status = job.run(); });
    TestMolecule end = start;
    end.xyz.assign(job.xyz().begin(), job.xyz().end());
    const double fresh = singlePointEnergy(end, keywords);
    const bool retyped = job->runResult.has(ResultFlag::RetypedAtEnd);
    EXPECT_EQ(status, retyped ? 1 : 0) << start.name << ' ' << keywords;
    EXPECT_EQ(text.find("ERROR: At the final geometry") != std::string::npos, retyped) << start.name;
    if (retyped)
        EXPECT_GT(std::abs(fresh - job.energy()), 1e-3) << start.name << ' ' << keywords;
    else
        EXPECT_NEAR(fresh, job.energy(), 1e-8) << start.name << ' ' << keywords;
}

TEST(Minima, ARunWhoseEndGeometryTypesOtherwiseIsNoResult)
{
    // A benzene carbon pushed out of the ring's plane: too bent to be aromatic, until the run flattens it.
    TestMolecule bent = fromSmiles("C1=CC=CC=C1");
    bent.name = "bent benzene";
    bent.xyz[0].z += 0.6;
    const std::string gasPhase = "MMFF94 NOSYMTRY LONGVDW POSTSOLVENT=NONE";
    Job probe(bent, gasPhase + " OPT OPTCYCLE=1000");
    CapturedOutput quiet;
    EXPECT_EQ(probe.run(), 1);
    EXPECT_TRUE(probe->runResult.has(ResultFlag::RetypedAtEnd));
    expectEndTypesConfirmed(bent, gasPhase);
    // Without the shape test the types hold, and so does the energy.
    expectEndTypesConfirmed(bent, gasPhase + " AROMOOPSUM=360");
    Job flat(bent, gasPhase + " AROMOOPSUM=360 OPT OPTCYCLE=1000");
    EXPECT_EQ(flat.run(), 0);
    EXPECT_NEAR(flat.energy(), 16.2270, 1e-3); // benzene's minimum, as above

    // Three suite molecules whose rings bend or flatten on the way.
    for (const SdRecord& record : validationSuite("MMFF94_hypervalent.sdf"))
        if (const std::string& name = record.molecule.name;
            name == "BEWKUJ04" || name == "BIPYCL01" || name == "GESNIB")
            expectEndTypesConfirmed(record.molecule.displaced(0.1),
                                    "MMFF94 NOEXTEND LONGVDW MMFF_CN_TORSION_FIX POSTSOLVENT=NONE NOSYMTRY");
}

} // namespace
} // namespace zq::test
