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
#include <iterator>
#include <string>
#include <utility>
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
/// The eight waters fall together by a path that the last bits of any sum change: starts a millionth of an
/// angstrom apart take from about 400 to 1,200 cycles and end in different minima, against a default limit
/// of 865. So they run from a dozen such starts with room for the longest path, and each must end at the
/// gradient tolerance.
TEST(Minima, WaterClustersConvergeToTheGradientTolerance)
{
    const struct {
        TestMolecule cluster;
        const char *forceField, *cycleLimit;
        unsigned starts;
    } cases[] = {{waterBox(3), "MMFFUB", "", 1}, {waterBox(2, 9.0), "MMFF94", " OPTCYCLE=3000", 12}};
    const CapturedOutput quiet;
    for (const auto& [cluster, forceField, cycleLimit, starts] : cases)
        for (unsigned seed = 1; seed <= starts; ++seed) {
            const TestMolecule start = starts == 1 ? cluster : cluster.displaced(1e-6, seed);
            Job job(start, std::string(forceField) + " OPT" + cycleLimit);
            const std::string which =
                std::to_string(cluster.atomCount()) + " atoms, start " + std::to_string(seed);
            EXPECT_EQ(job.run(), 0) << which;
            EXPECT_LT(freshLargestGradient(start, job.xyz(), forceField), job->jobOpts.tolG) << which;
            EXPECT_FALSE(job->runResult.has(ResultFlag::GradientUnconverged)) << which;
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
/// its start. It then minimizes again with the new types, and ends at a minimum of the types its end geometry
/// takes: a fresh single point there gives the same types, the same energy and no gradient to speak of.
void expectEndTypesSettled(const TestMolecule& start, const std::string& keywords)
{
    Job job(start, keywords + " OPT OPTCYCLE=1000");
    int status = -1;
    const std::string text = outputOf([&] { status = job.run(); });
    EXPECT_EQ(status, 0) << start.name << ' ' << keywords;
    EXPECT_FALSE(job->runResult.has(ResultFlag::RetypedAtEnd)) << start.name;
    EXPECT_EQ(text.find("ERROR: At the final geometry"), std::string::npos) << start.name;
    TestMolecule end = start;
    end.xyz.assign(job.xyz().begin(), job.xyz().end());
    Job fresh(end, keywords + " SOPT NOSYMTRY");
    const CapturedOutput quiet;
    EXPECT_NEAR(fresh.runForEnergy(), job.energy(), 1e-8) << start.name << ' ' << keywords;
    EXPECT_EQ(fresh->ff->atomTypes, job->ff->atomTypes) << start.name << ' ' << keywords;
    EXPECT_LT(freshLargestGradient(start, job.xyz(), keywords), job->jobOpts.tolG) << start.name;
}

TEST(Minima, ARunWhoseEndGeometryTypesOtherwiseMinimizesAgainWithTheNewTypes)
{
    // A benzene carbon pushed out of the ring's plane: too bent to be aromatic, until the run flattens it.
    TestMolecule bent = fromSmiles("C1=CC=CC=C1");
    bent.name = "bent benzene";
    bent.xyz[0].z += 0.6;
    const std::string gasPhase = "MMFF94 NOSYMTRY LONGVDW POSTSOLVENT=NONE";
    expectEndTypesSettled(bent, gasPhase);
    Job probe(bent, gasPhase + " PRINTLEV=1 OPT OPTCYCLE=1000");
    const std::string text = outputOf([&] { EXPECT_EQ(probe.run(), 0); });
    EXPECT_NE(
        text.find("type differently, atom 1 (C1) as 37 instead of 2; minimizing again with the new types"),
        std::string::npos);
    EXPECT_NEAR(probe.energy(), 16.2270, 1e-3); // benzene's minimum, as above
    // Without the shape test the types hold from the start.
    Job flat(bent, gasPhase + " AROMOOPSUM=360 OPT OPTCYCLE=1000");
    EXPECT_EQ(outputOf([&] { EXPECT_EQ(flat.run(), 0); }).find("type differently"), std::string::npos);
    EXPECT_NEAR(flat.energy(), 16.2270, 1e-3);

    // Out of cycles while still typed as at the start, the run keeps its status 2 and says that its energy
    // is not that of the geometry it ended at.
    Job short_(bent, gasPhase + " OPT OPTCYCLE=5");
    const std::string shortText = outputOf([&] { EXPECT_EQ(short_.run(), 2); });
    EXPECT_TRUE(short_->runResult.has(ResultFlag::RetypedAtEnd));
    EXPECT_NE(shortText.find("ERROR: At the final geometry"), std::string::npos);
    TestMolecule end = bent;
    end.xyz.assign(short_.xyz().begin(), short_.xyz().end());
    const CapturedOutput quiet;
    EXPECT_GT(std::abs(singlePointEnergy(end, gasPhase) - short_.energy()), 1e-3);
}

/// Three suite molecules whose rings flatten from a start a little off their plane (BEWKUJ04, BIPYCL01),
/// or buckle where the aromatic types' bends outweigh their out-of-plane terms (GESNIB), in the gas phase
/// and in water.
TEST(Minima, SuiteMoleculesWhoseRingsChangeShapeSettleTheirTypes)
{
    const char* const names[] = {"BEWKUJ04", "BIPYCL01", "GESNIB"};
    const std::pair<const char*, const char*> settings[] = {
        {"MMFF94_hypervalent.sdf", "MMFF94 NOEXTEND LONGVDW MMFF_CN_TORSION_FIX POSTSOLVENT=NONE NOSYMTRY"},
        {"MMFF94_dative.sdf", "MMFF94 NOSYMTRY ADDSOLVENT=SM50R"}};
    for (const auto& [file, keywords] : settings) {
        int found = 0;
        for (const SdRecord& record : validationSuite(file))
            if (std::ranges::find(names, record.molecule.name) != std::end(names)) {
                ++found;
                expectEndTypesSettled(record.molecule.displaced(0.1), keywords);
            }
        if (found == 0)
            GTEST_SKIP() << "ZQ_VALIDATION_DIR is not set";
        EXPECT_EQ(found, 3) << file;
    }
}

} // namespace
} // namespace zq::test
