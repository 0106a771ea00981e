// Whole profiles and fits: in this process, through sub-jobs, and on worker threads.

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/conformer/profile_step.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/job.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/scratch_files.hpp"
#include "tests/support/worker_pool.hpp"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <random>

namespace zq::test {
namespace {

using testing::DoubleNear;
using testing::HasSubstr;
using testing::Not;
using testing::Pointwise;
using Torsion = std::array<int, 4>;

const TestMolecule butane = fromSmiles("CCCC");
// The carbon chain whose dihedral most of the profiles drive, as indices from 0.
const Torsion backbone{butane.heavyAtom(0), butane.heavyAtom(1), butane.heavyAtom(2), butane.heavyAtom(3)};

/// A host that wants to see the files of a job names a job directory; these tests look in their own.
const FileNameContext workingDirectory{"./", nullptr, nullptr, nullptr};

Job profileJob(const TestMolecule& molecule, const std::string& keywords, Torsion atoms, double start,
               double end, int steps)
{
    Job job(molecule, "MMFF94 DEFUNITS=KCAL PRINTLEV=1 " + keywords);
    require(setMmFileNames(job.get(), &workingDirectory), "setMmFileNames");
    // This call counts atoms from 1, hence the added ones. The range is divided into `steps`
    // parts, which makes steps + 1 points.
    require(setMmDynCons(job.get(), atoms[0] + 1, atoms[1] + 1, atoms[2] + 1, atoms[3] + 1, 0, start, start,
                         end, steps),
            "setMmDynCons");
    return job;
}

/// The energies of a printed table of one coordinate, in the order of their step numbers.
std::vector<double> printedEnergies(std::string_view output)
{
    // The map sorts rows by step number, so they may be printed in any order, and a step that is
    // printed twice keeps its last energy.
    std::map<int, double> byStep;
    // A row of the table has four words, the second being a lone bracket, with the energy last. A
    // row that says Failed in that place has no number to read, so this is for profiles in which
    // every step succeeded.
    while (!output.empty())
        if (const auto words = splitWords(takeLine(output)); words.size() == 4 && words[1] == ")")
            byStep[parseInt(words[0]).value()] = parseReal(words[3]).value();
    std::vector<double> energies;
    for (const auto& [step, energy] : byStep)
        energies.push_back(energy);
    return energies;
}

std::vector<double> energiesOf(Job& job)
{
    // The job is run by this call. Taking it by reference lets the caller look at its energy and
    // geometry afterwards.
    return printedEnergies(outputOf([&] { EXPECT_EQ(job.run(), 0); }));
}

std::vector<double> energiesOf(Job&& job)
{
    // Inside the function `job` has a name and is an lvalue, so this calls the overload above and
    // does not recurse.
    return energiesOf(job);
}

double degreesOf(std::span<const Vec3> xyz, Torsion t)
{
    return toDegrees(dihedralAngle(xyz[t[0]], xyz[t[1]], xyz[t[2]], xyz[t[3]]));
}

TEST(Profile, EthaneBarrier)
{
    // The goals are 60, 30, 0, -30 and -60 degrees, so step 2 is the eclipsed form and both ends
    // are staggered.
    Job job = profileJob(fromSmiles("CC"), "SDYNCON", {1, 0, 4, 5}, 60, -60, 4);
    const std::vector<double> energies = energiesOf(job);
    ASSERT_EQ(energies.size(), 5);
    EXPECT_NEAR(energies[2] - energies[0], 3.21, 0.03);
    // There is no valley between the ends, so the peak is the result.
    EXPECT_NEAR(job.energy(), energies[2], 1e-7);
    EXPECT_NEAR(degreesOf(job.xyz(), {1, 0, 4, 5}), 0, 0.05);
    // The coordinate's constraint is gone once the profile is done.
    EXPECT_TRUE(job->cons.empty());
}

TEST(Profile, ButaneBarriersAreTheSameOnBothSides)
{
    // Steps of 30 degrees put the anti form at step 6, the eclipsed barrier next to it at step 4
    // (120 degrees) and the highest point, with the methyl groups eclipsed, at step 0.
    Job job = profileJob(butane, "SDYNCON", backbone, 0, 360, 12);
    const CapturedOutput output;
    ASSERT_EQ(job.run(), 0);
    EXPECT_THAT(output.text(), HasSubstr("WARNING: First requested dihedral 0.0 very different"));
    // The anti form is the lowest valley, and index 6 is step 7 when counted from one.
    EXPECT_THAT(output.text(), HasSubstr("Extracting molecule 7\n"));

    const std::vector<double> energies = printedEnergies(output.text());
    ASSERT_EQ(energies.size(), 13);
    EXPECT_NEAR(energies[4] - energies[6], 3.95, 0.05);
    EXPECT_NEAR(energies[0] - energies[6], 5.21, 0.05);
    for (int step = 0; step < 6; ++step)
        EXPECT_NEAR(energies[step], energies[12 - step], 1e-3) << step;
}

TEST(Profile, ARigidProfileIsASeriesOfSinglePoints)
{
    const std::vector<double> energies =
        energiesOf(profileJob(butane, "SDYNCON NOOPT", backbone, 180, -30, 7));
    ASSERT_EQ(energies.size(), 8);
    for (int step = 0; step < 8; ++step) {
        TestMolecule turned = butane;
        // With NOOPT only the dihedral changes, so turning the input geometry by hand has to give
        // the same energy at each of the eight goals from 180 down to -30.
        turned.setTorsion(backbone[0], backbone[1], backbone[2], backbone[3], 180 - 30 * step);
        EXPECT_NEAR(energies[step], singlePointEnergy(turned, "MMFF94"), 1e-6) << step;
    }
}

TEST(Profile, ARingBondIsPulledButCannotBeMovedRigidly)
{
    const TestMolecule ring = fromSmiles("C1CCC1");
    const Torsion bond{ring.heavyAtom(0), ring.heavyAtom(1), noAtom, noAtom};
    Job job = profileJob(ring, "SDYNCON", bond, 1.6, 1.7, 2);
    EXPECT_EQ(energiesOf(job).size(), 3);
    // The energy has no valley between 1.6 and 1.7, so the job is left with the highest point,
    // which is the last.
    EXPECT_NEAR(distance(job->xyz[bond[0]], job->xyz[bond[1]]), 1.7, 1e-3);

    const ChildResult rigid =
        runInChild([&] { EXPECT_EQ(profileJob(ring, "SDYNCON NOOPT", bond, 1.6, 1.7, 2).run(), 1); });
    EXPECT_EQ(rigid.exitStatus, 0) << rigid.output;
    EXPECT_THAT(rigid.output, HasSubstr("in a ring and cannot be applied with NOOPT"));
}

/// The first number after `title` in the line of the fit that begins with `label`.
double fittedTerm(std::string_view output, std::string_view label, std::string_view title)
{
    // `takeLine` shortens this function's own view of the text, so each call searches from the top
    // again. The first line that holds both strings is used, and a title that is never found
    // throws.
    while (!output.empty())
        if (const std::string_view line = takeLine(output); contains(line, label) && contains(line, title))
            return leadingReal(line.substr(line.find(title) + title.size())).value();
    throw std::runtime_error("no such term");
}

TEST(Profile, AFitOfWaterFindsThePublishedParameters)
{
    Job job(fromSmiles("O"), "MMFF94 FFTEST DEFUNITS=KCAL PRINTLEV=1");
    // The two O-H distances and the H-O-H angle, with atoms numbered from 1 and 0 for the places
    // not used. The oxygen, atom 1, stands in the middle of the angle.
    for (const auto [a, b, c] : {std::array{1, 2, 0}, {1, 3, 0}, {2, 1, 3}})
        require(setMmDynCons(job.get(), a, b, c, 0, 0, 0, 0, 0, 1), "setMmDynCons");
    const std::string output = outputOf([&] { EXPECT_EQ(job.run(), 0); });
    // A failure shows the end of the output, where the fit is printed. The minimum keeps the
    // unsigned subtraction from wrapping when the text is shorter than 2500 characters.
    SCOPED_TRACE(output.substr(output.size() - std::min<std::size_t>(output.size(), 2500)));
    EXPECT_THAT(output, HasSubstr(" Energies Relative to "));
    EXPECT_NEAR(fittedTerm(output, "BOND ", "R0 :"), 0.969, 1e-3);
    EXPECT_NEAR(fittedTerm(output, "BOND ", "K\" :"), 7.880, 0.01);
    EXPECT_NEAR(fittedTerm(output, "BOND ", "B ':"), -2, 0.01);
    EXPECT_NEAR(fittedTerm(output, "ANGLE", "R0 :"), 103.978, 0.05);
    EXPECT_NEAR(fittedTerm(output, "ANGLE", "K\" :"), 0.658, 0.005);
    EXPECT_NEAR(fittedTerm(output, "ANG-ST", "yx :"), 0.210, 0.005);
    // MMFF94 couples stretches with bends but has no term between two stretches, so the fit should
    // find nothing here.
    EXPECT_NEAR(fittedTerm(output, "BOND-B", "yx :"), 0, 0.005);

    // Each sample's model energy is that of its geometry.
    const std::span<const double> rows = propertyValues(job->propDict, "PROFILE_FFFIT_EDAT");
    // The samples are the centre and six for each of the three coordinates, 1 + 3 * 6 = 19, with
    // three atoms in each geometry and four numbers in each row of energies.
    const std::span<const Vec3> samples =
        asPoints(propertyValues(job->propDict, "PROFILE_FFFIT_COORDS").data(), 3 * 19);
    ASSERT_EQ(rows.size(), 4 * 19);
    for (const int row : {1, 6, 12, 14}) {
        TestMolecule water = fromSmiles("O");
        std::ranges::copy(samples.subspan(3 * row, 3), water.xyz.begin());
        // The second number of a row is measured from the centre's energy, so the job's energy is
        // subtracted before they are compared.
        EXPECT_NEAR(singlePointEnergy(water, "MMFF94") - job.energy(), rows[4 * row + 1], 2e-3) << row;
    }
}

// These tests replace the driver that a profile starts for its steps with a shell script, so that
// they can pass a step through, forge its result or make it fail.
class ProfileSubJobs : public testing::Test {
protected:
    /// Runs `body` in a scratch directory, with this script as the driver. The script finds its molecule in
    /// $dir, and the real driver in $real.
    ChildResult withDriver(const std::string& script, const std::function<void()>& body)
    {
        // The empty loop leaves `dir` at the last argument, which is the directory of the step.
        // The arguments themselves stay untouched, so a script can still hand them on to the real
        // driver.
        const std::string head =
            "#!/bin/sh\nfor dir; do :; done\nreal='" + buildDirectory() + "/bin/ko_kod'\n";
        // The script is started as a program, so it needs its execute bits.
        chmod(root.write("bin/ko_kod", head + script + "\n").c_str(), 0755);
        const auto child = [&] {
            // The variable is set in the child alone, so the environment of the test process and
            // of later tests stays as it was.
            setenv("KORV_SUBMIT", (root / "bin").c_str(), 1);
            body();
        };
        return runInChild(child, root.path());
    }

    const TemporaryDirectory root;
};

TEST_F(ProfileSubJobs, GiveTheEnergiesOfARunInProcess)
{
    const ChildResult result = withDriver("exec \"$real\" \"$@\"", [] {
        // Without DOPROPARC this profile stays in the process and serves as the reference. Its
        // goals are 150, 120, 90, 60 and 30 degrees.
        const std::vector<double> expected = energiesOf(profileJob(butane, "SDYNCON", backbone, 150, 30, 4));
        Job job = profileJob(butane, "SDYNCON DOPROPARC", backbone, 150, 30, 4);
        EXPECT_THAT(energiesOf(job), Pointwise(DoubleNear(1e-3), expected));

        const std::span<const double> stored = propertyValues(job->propDict, "PROFILE_ENERGIES");
        const std::span<const double> coordinates = propertyValues(job->propDict, "PROFILE_COORDS");
        ASSERT_EQ(stored.size(), 5);
        // Five geometries of 14 atoms with three coordinates each, one after another.
        ASSERT_EQ(coordinates.size(), 5 * 42);
        for (int step = 0; step < 5; ++step) {
            // The stored energies are relative to the first step, whereas the printed ones are
            // absolute.
            EXPECT_NEAR(stored[step], expected[step] - expected[0], 1e-3);
            EXPECT_NEAR(degreesOf(asPoints(&coordinates[42 * step], 14), backbone), 150 - 30 * step, 0.05);
        }
        EXPECT_TRUE(job->hessian.empty());
    });
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    // The gauche step stays, and lends its files to the job.
    EXPECT_EQ(root.read("archive"), root.read("Profile.4/archive"));
    EXPECT_THAT(root.read("Profile.4/input"), AllOf(HasSubstr(" CONSTRAIN"), Not(HasSubstr("NOSYMTRY"))));
    EXPECT_FALSE(root.has("Profile.3") || root.has("Profile.5") || root.has("input"));
}

TEST_F(ProfileSubJobs, HartreesComeBackAsKilocalories)
{
    // Step N leaves the geometry that it was given, with an energy of -157.N.
    const std::string script = R"(head -1 "$dir/input" > keywords
sed -i -e '3s/MECH.*/RHF      6-31G*          OPT           C1/' -e "/^ENERGY/{n;s/.*/ -157.${dir##*.} 0.0/}" "$dir/archive"
echo 0 0 > "$dir/ret_code")";
    const ChildResult result = withDriver(script, [] {
        // The two steps come back as -157.1 and -157.2 hartrees, and the table must show both
        // multiplied by the conversion factor.
        EXPECT_THAT(energiesOf(profileJob(butane, "DYNCON HF 6-31G*", backbone, 180, 120, 1)),
                    Pointwise(DoubleNear(1e-6), {-157.1 * 627.5095602, -157.2 * 627.5095602}));
    });
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    // The script writes this file into the working directory at every step, so it holds the first
    // input line of the last step.
    EXPECT_THAT(root.read("keywords"),
                AllOf(HasSubstr("HF 6-31G*"), HasSubstr(" CONSTRAIN"), HasSubstr(" NOSYMTRY")));
    EXPECT_TRUE(root.has("Profile.1/input") && root.has("Profile.2/input"));
}

TEST_F(ProfileSubJobs, AFailedStepIsReportedAndNeverExtracted)
{
    // The third of the goals 180, 150 and 120 fails, and the other steps go to the real driver.
    const ChildResult result = withDriver("case $dir in *.3) exit 5;; esac; exec \"$real\" \"$@\"", [] {
        EXPECT_EQ(profileJob(butane, "SDYNCON DOPROPARC", backbone, 180, 120, 2).run(), 0);
    });
    EXPECT_EQ(result.exitStatus, 0);
    // The failed row still shows its goal. The second pattern keeps an enormous placeholder energy
    // from being printed as a number. Of the two steps that remain, the one at 150 degrees is
    // higher, so molecule 2 is extracted.
    EXPECT_THAT(result.output,
                AllOf(testing::ContainsRegex("\n   3 \\) +[-.0-9]+ +Failed \n"),
                      Not(testing::ContainsRegex("[0-9]{20}")), HasSubstr("Extracting molecule 2\n")));
}

TEST_F(ProfileSubJobs, AFailedFirstStepEndsTheJob)
{
    const ChildResult result = withDriver("echo no luck > \"$dir/output\"; exit 5", [] {
        // Later steps have nothing to start from, so the job returns 1, shows what the step had
        // written to its output, and never creates the second directory.
        EXPECT_EQ(profileJob(butane, "DYNCON", backbone, 180, 120, 2).run(), 1);
    });
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_THAT(result.output, AllOf(HasSubstr("no luck\n"), HasSubstr("Failed on first step")));
    EXPECT_FALSE(root.has("Profile.2"));
}

/// A job with three workers, each made like it by `makeJob`.
struct ParallelJob {
    explicit ParallelJob(const std::function<Job()>& makeJob)
        : workers{makeJob(), makeJob(), makeJob()},
          pool(3, {workers[0].get(), workers[1].get(), workers[2].get()}), job(makeJob())
    {
        for (const Job& worker : workers)
            require(checkMmSanity(worker.get()), "checkMmSanity");
        // The thread count has to match the number of workers in the pool.
        job->threadText = "3";
        setMmParLoop(job.get(), &pool.info);
    }

    std::array<Job, 3> workers;
    WorkerPool pool;
    Job job;
};

TEST(ProfileThreads, ThreeWorkersGiveTheSerialProfile)
{
    const TestMolecule pentane = fromSmiles("CCCCC");
    const Torsion inner{pentane.heavyAtom(1), pentane.heavyAtom(2), pentane.heavyAtom(3),
                        pentane.heavyAtom(4)};
    for (const auto& [molecule, torsion] : {std::pair{butane, backbone}, {pentane, inner}}) {
        const auto makeJob = [&] { return profileJob(molecule, "SDYNCON PARALLELRUN", torsion, 180, 0, 12); };
        // The workers go first, so that it is they who load the parameters.
        ParallelJob parallel(makeJob);
        const std::vector<double> energies = energiesOf(parallel.job);
        // A worker that has its force field has taken part in the loading, so this shows that none
        // of them was passed over.
        for (const Job& worker : parallel.workers)
            EXPECT_TRUE(worker->ff);

        Job serial = makeJob();
        ASSERT_EQ(energies.size(), 13);
        // The energies are parsed from the printed tables, so exact equality means the same
        // digits, whichever worker ran a step and in whatever order the results came in.
        EXPECT_EQ(energies, energiesOf(serial)) << "the digits printed";
        EXPECT_NEAR(parallel.job.energy(), serial.energy(), 1e-12);
    }
}

TEST_F(ProfileSubJobs, WorkersAreWaitedForWhenTheFirstStepFails)
{
    const ChildResult result = withDriver("exit 5", [] {
        // The callback returns, so the failure does not end the process and the state of the pool
        // can be checked after the run.
        ZQSetExitCB([](int status, char*) { return status; }, 0);
        ParallelJob parallel([] { return profileJob(butane, "DYNCON PARALLELRUN", backbone, 180, 0, 12); });
        EXPECT_EQ(parallel.job.run(), 1);
        // All three slots are free again, so the job did not return while a worker was still busy.
        EXPECT_EQ(parallel.pool.info.freeSlots, 3);
    });
    EXPECT_EQ(result.exitStatus, 0) << result.output;
}

TEST(Profile, AStepEndsAtOneMinimumWhereverItStarts)
{
    // With workers a step starts from whichever result had come in, not from the step before it.
    for (const double goal : {60.0, 100.0}) {
        std::vector<double> energies;
        // Each seed moves every coordinate by up to 0.01 in its own way, but the same way on each
        // run, so a failure can be repeated.
        for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
            TestMolecule start = butane;
            std::mt19937 random(seed);
            std::uniform_real_distribution<double> shift(-0.01, 0.01);
            for (Vec3& r : start.xyz)
                r = r + Vec3{shift(random), shift(random), shift(random)};
            Job step(start, "MMFF94 OPT DEFUNITS=KCAL NOSYMTRY");
            step.constrain({backbone[0], backbone[1], backbone[2], backbone[3]}, goal,
                           ConstraintKind::Dihedral);
            const CapturedOutput quiet;
            // The constraint pulls the dihedral to the goal from each start. Status 0 is required
            // before the energy is used.
            ASSERT_EQ(do1Step(*step, 0, {.inProcess = true}), 0);
            energies.push_back(step.energy());
        }
        // The minimizer's own tolerances leave these up to 1e-9 kcal/mol apart; rounding, about 1e-14.
        const auto [lowest, highest] = std::ranges::minmax(energies);
        // The limit is ten times the rounding error and ten thousand times below what the
        // minimizer's tolerances alone would allow, so it holds only if a step converges beyond
        // them.
        EXPECT_LT(highest - lowest, 1e-13) << goal;
    }
}

} // namespace
} // namespace zq::test
