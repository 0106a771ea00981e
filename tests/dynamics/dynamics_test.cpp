#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "mechanics3/dynamics/dynamics_setup.hpp"
#include "mechanics3/dynamics/integrators.hpp"
#include "mechanics3/dynamics/kinetic_energy.hpp"
#include "mechanics3/dynamics/motion.hpp"
#include "mechanics3/dynamics/pressure.hpp"
#include "mechanics3/dynamics/random_velocities.hpp"
#include "mechanics3/energy/evaluator.hpp"
#include "mechanics3/nonbonded/verlet_list.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/job.hpp"
#include "tests/support/paths.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <optional>
#include <random>
#include <ranges>

namespace zq::test {
namespace {

using testing::HasSubstr;

const std::string common = "MMFF94 DYNAMICS PRINTLEV=0 RAND_SEED=1 DYN_TEMP=300 ";
const std::string rigidBox = common + "PBC CUBE=12.42 CUT_OFF=5.5 FARELECT SHAKE_ANGLE_BOND TIME_STEP=1 ";

double totalEnergy(MmMolecule& m)
{
    return kcalOf(twiceKineticEnergy(m)) + m.ff->eval.energy[EnergySlot::Total];
}

double temperature(MmMolecule& m)
{
    return m.dynamicsRun.get().curTemp;
}

/// `measure` after each of some further steps.
template <class Measure>
std::vector<double> follow(MmMolecule& m, int steps, Measure measure)
{
    std::vector<double> values;
    for (int step = 0; step < steps; ++step) {
        require(code(doDynamics1(m)), "a step");
        values.push_back(measure(m));
    }
    return values;
}

double rangeOf(const std::vector<double>& values)
{
    return std::ranges::max(values) - std::ranges::min(values);
}

double meanOf(const std::vector<double>& values)
{
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

class Dynamics : public testing::Test {
protected:
    static Job simulated(const TestMolecule& molecule, const std::string& keywords)
    {
        Job job(molecule, keywords);
        require(doDynamics(job.get()), "doDynamics");
        return job;
    }

    /// The unrelaxed lattice of waters releases some hundreds of kelvin of heat in its first steps. A
    /// Berendsen bath coupled within a few steps takes it away before anything is measured; the run then
    /// goes on with the usual coupling.
    static Job quenched(const TestMolecule& molecule, const std::string& keywords)
    {
        Job job(molecule, keywords);
        job->jobOpts.tempCouplingTime = 0.005;
        require(doDynamics(job.get()), "doDynamics");
        job->jobOpts.tempCouplingTime = MmJobOpts{}.tempCouplingTime;
        return job;
    }

    const TestMolecule ethane = fromSmiles("CC"), water = waterBox(4, 3.104);
    CapturedOutput output;
};

TEST_F(Dynamics, EveryIntegratorConservesTheEnergyOfEthane)
{
    for (const std::string ensemble : {"NVE", "H_NVE", "NVE2", "NVE MULTISTEP=1"}) {
        const Job job = simulated(ethane, common + ensemble + " TIME_STEP=0.25 SIM_TIME=0.01");
        EXPECT_LT(rangeOf(follow(*job, 4000, totalEnergy)), 0.05) << ensemble;
    }
}

TEST_F(Dynamics, PositionVerletFollowsVelocityVerlet)
{
    const std::string keywords = common + "TIME_STEP=0.02 SIM_TIME=0.01 ";
    Job position(ethane, keywords);
    position->jobOpts.ensemble = Ensemble::Tovi;
    ASSERT_EQ(doDynamics(position.get()), 0);
    const Job velocity = simulated(ethane, keywords + "H_NVE");
    for (int atom = 0; atom < ethane.atomCount(); ++atom)
        EXPECT_LT(distance(position.xyz()[atom], velocity.xyz()[atom]), 0.005);
}

/// The outermost level counter of each statistics line of the position-Verlet step, " <%4d:000000> (6)".
std::vector<int> positionLevelCounts(const std::string& text)
{
    std::vector<int> counts;
    for (std::size_t at = text.find(":000000> (6)"); at != std::string::npos;
         at = text.find(":000000> (6)", at + 1)) {
        const std::size_t open = text.rfind('<', at);
        counts.push_back(std::stoi(text.substr(open + 1, at - open - 1)));
    }
    return counts;
}

// Its level counters belong to the process and go on from run to run, each step of the outermost level. That
// level's evaluation keeps the stretches in a gradient slice of their own, as finite differences find them.
TEST_F(Dynamics, PositionVerletCountsItsLevelsAndKeepsTheStretchesApart)
{
    std::vector<int> firstCounts;
    int steps = 0;
    for (int run = 0; run < 2; ++run) {
        Job job(ethane, common + "PRINTLEV=3 TIME_STEP=0.25 SIM_TIME=0.01");
        job->jobOpts.ensemble = Ensemble::Tovi;
        ASSERT_EQ(doDynamics(job.get()), 0);
        const std::vector<int> counts = positionLevelCounts(output.take());
        ASSERT_GE(counts.size(), 2);
        EXPECT_EQ(counts[1] - counts[0], 10);
        firstCounts.push_back(counts[0]);
        steps = job->step + 1;

        MmMolecule& m = *job;
        const std::vector<Vec3> stretches = m.ff->eval.gradSlices[GradSlice::Restraints];
        const std::vector<Vec3> evaluatedAt = m.dynamicsRun.get().previousXyz;
        constexpr double h = 1e-6;
        for (int atom : {0, 2}) {
            std::vector<Vec3> plus = evaluatedAt, minus = evaluatedAt;
            plus[atom].x += h;
            minus[atom].x -= h;
            evaluateCartesian(*m.ff, plus, CalcMode{Derivatives::None}, {});
            const double up = m.ff->eval.energy[EnergySlot::Stretch];
            evaluateCartesian(*m.ff, minus, CalcMode{Derivatives::None}, {});
            const double down = m.ff->eval.energy[EnergySlot::Stretch];
            EXPECT_NEAR(stretches[atom].x, (up - down) / (2 * h), 1e-5 * (1 + std::abs(stretches[atom].x)));
            EXPECT_GT(std::abs(stretches[atom].x), 1e-3);
        }
    }
    EXPECT_EQ(firstCounts[1] - firstCounts[0], steps);
}

TEST_F(Dynamics, AContinuedRunIsTheLongerRunWhateverCameBefore)
{
    const std::string keywords = common + "NVE TIME_STEP=0.25 ";
    const Job whole = simulated(ethane, keywords + "SIM_TIME=2");
    Job halves(ethane, keywords + "POSTSOLVENT=NONE SIM_TIME=1");
    ASSERT_EQ(halves.run(), 99);
    ASSERT_EQ(doDynamics(halves.get()), 0);
    EXPECT_NEAR(halves->dynamics.runTime, 1.0, 1e-9);
    ASSERT_EQ(doDynamics(halves.apply("SIM_TIME=2").get()), 0);
    for (int atom = 0; atom < ethane.atomCount(); ++atom)
        EXPECT_LT(distance(whole.xyz()[atom], halves.xyz()[atom]), 1e-8);
    EXPECT_NEAR(*propertyNumber(whole->propDict, "DYN_FINAL_ENERGY"),
                *propertyNumber(whole->propDict, "DYN_INIT_ENERGY"), 0.05);
}

TEST_F(Dynamics, RigidWaterHoldsItsTemperatureItsShapeAndThenItsEnergy)
{
    Job job = quenched(water, rigidBox + "NVT SIM_TIME=0.5");
    EXPECT_NEAR(meanOf(follow(*job, 200, temperature)), 300, 5);
    job.apply("NVE");
    const double coarse = rangeOf(follow(*job, 200, totalEnergy));
    job.apply("TIME_STEP=0.5");
    EXPECT_LT(coarse, 0.3);
    EXPECT_LT(rangeOf(follow(*job, 400, totalEnergy)), coarse / 2);
    ASSERT_EQ(job->dynamicsRun.get().shakeCount(), 3 * 64);
    for (const auto& [i, j, length] : job->dynamicsRun.get().constraints)
        EXPECT_NEAR(distance(job.xyz()[i], job.xyz()[j]), length, 1e-6);
}

TEST_F(Dynamics, PressureIsTheSlopeOfTheEnergyAgainstTheVolume)
{
    const Job job = simulated(water, rigidBox + "NVT SIM_TIME=0.02");
    MmMolecule& m = *job;
    const auto virialPressure = [&] {
        require(code(evaluateGradient(m, fullGradient)), "an evaluation");
        return pressure(m, 0).total;
    };
    const double expected = virialPressure();
    shiftMolecule(m, 5, {m.boxEdges.x, 0, 0});
    EXPECT_NEAR(virialPressure(), expected, 1e-6 * std::abs(expected));

    const auto energyScaledBy = [&](double factor) {
        std::vector<Vec3> xyz = m.xyz;
        for (int atom = 0; atom < m.natoms(); ++atom)
            xyz[atom] += (factor - 1) * m.dynamics.molCentres[atom / 3];
        m.boxEdges = factor * Vec3{12.42, 12.42, 12.42};
        return evaluateCartesian(*m.ff, xyz, Derivatives::None).energy;
    };
    const double volume = boxVolume(m), atmPerKcalVolume = 68568.4;
    const double slope = (energyScaledBy(1 + 1e-5) - energyScaledBy(1 - 1e-5)) / (6e-5 * volume);
    EXPECT_NEAR(-slope * atmPerKcalVolume, expected, 1e-3 * std::abs(expected));
}

TEST_F(Dynamics, OnlyBarostatsChangeTheVolume)
{
    const std::pair<std::string, bool> cases[] = {{"NVT", false},   {"NVT2", false}, {"NVTCOL", false},
                                                  {"H_NVT", false}, {"NPH", true},   {"NPT", true},
                                                  {"H_NPH", true},  {"H_NPT", true}};
    for (const auto& [ensemble, changes] : cases)
        EXPECT_EQ(simulated(water, rigidBox + ensemble + " PRESSURE=1 SIM_TIME=0.02")->boxEdges.x != 12.42,
                  changes)
            << ensemble;
}

TEST_F(Dynamics, TheChainKeepsItsConservedEnergyAndItsTemperature)
{
    const Job job = simulated(ethane, common + "H_NVT NH_Q=0.02 TIME_STEP=0.25 SIM_TIME=0.5");
    EXPECT_LT(
        rangeOf(follow(*job, 2000, [](MmMolecule& m) { return m.dynamicsRun.get().molTotalE / 4.184; })),
        0.05);
    // Ethane's few freedoms beat slowly with the chain: 5 ps means read 296 to 329 K over ten seeds (312 on
    // average), 20 ps means 287 to 313 K, 100 ps means 296 to 305 K.
    EXPECT_NEAR(meanOf(follow(*job, 80000, temperature)), 300, 20);
}

// The first link of the chain is pushed by sum(m v^2) - f k T0 (Martyna et al., Mol. Phys. 87, 1117), so a
// chain counting other freedoms than the table's, or aiming elsewhere, holds the table off its target: over
// 384 freedoms against the table's 378 it reads 305 K for 300 K. The mean of a run cannot tell so little
// apart in a short test (one 20 ps run of these waters has a standard error of about 3 K), but the push
// itself can: over a step of 1e-6 ps the particles barely move, and the link's speed grows by push / Q times
// the step. The dynamics' older gas constant reads 0.15 freedoms less than this one.
TEST_F(Dynamics, TheChainPullsTowardsTheTargetOverTheTablesFreedoms)
{
    constexpr double gasConstant = 0.8314462618; // amu A^2 ps^-2 K^-1
    constexpr double step = 1e-6, target = 300;
    Job job(water, rigidBox + "H_NVT SIM_TIME=0.002");
    require(doDynamics(job.get()), "doDynamics");
    job->jobOpts.dynStep = step;
    const int freedom = 3 * 192 - 192 - 3; // less the constraints and the drift
    for (const double excess : {0.0, 3.0, -6.0}) {
        double twiceKinetic = 0;
        for (int atom = 0; atom < job->natoms(); ++atom)
            twiceKinetic += job->dynamics.dynMasses[atom] * normSquared(job->dynamics.velocities[atom]);
        const double wanted = (freedom + excess) * gasConstant * target;
        for (Vec3& v : job->dynamics.velocities)
            v *= std::sqrt(wanted / twiceKinetic);
        ExtendedSystem& chain = job->dynamicsRun.get().extended;
        chain.nhcPos = chain.nhcVel = chain.nhcForce = {};
        require(code(doDynamics1(*job)), "a step");
        const double push = chain.nhcVel[0] * chain.nhcMass[0] / step / (gasConstant * target);
        EXPECT_NEAR(push, excess, 0.5) << "freedoms beyond the table's count";
    }
}

// The chain samples the canonical ensemble, whose temperature spreads as T sqrt(2/f); the long form shows it
// on liquid water. Hexane, with a chain light enough to beat within a picosecond, gets there in 100 ps: after
// 10 ps to settle, means of 294.3 to 303.6 K and spreads within 3 % of the canonical over ten seeds.
TEST_F(Dynamics, TheChainGivesAMoleculeTheCanonicalSpread)
{
    Job job = simulated(fromSmiles("CCCCCC"), common + "H_NVT NH_Q=0.05 SIM_TIME=10");
    const std::vector<double> t = follow(*job, 100000, temperature);
    const double mean = meanOf(t);
    double squares = 0;
    for (const double value : t)
        squares += square(value - mean);
    const double canonical = 300 * std::sqrt(2.0 / (3 * 20 - 6));
    EXPECT_NEAR(mean, 300, 10);
    EXPECT_NEAR(std::sqrt(squares / static_cast<double>(t.size())), canonical, 0.1 * canonical);
}

TEST_F(Dynamics, FrozenAtomsStayPutAndMustComeLast)
{
    for (const std::string ensemble : {"NVT", "NVT2", "H_NVT", "NVE SHAKE_BOND"}) {
        Job job(ethane, common + ensemble + " TIME_STEP=0.5 SIM_TIME=0.1");
        job->runFlags.set(RunFlag::Frozen);
        std::fill(job->movable.begin() + 4, job->movable.end(), frozenAtom);
        ASSERT_EQ(doDynamics(job.get()), 0) << ensemble << output.text();
        for (int atom = 0; atom < ethane.atomCount(); ++atom)
            EXPECT_EQ(job.xyz()[atom] == ethane.xyz[atom], atom >= 4) << ensemble;
    }
    Job job(ethane, common + "SIM_TIME=0.1");
    job->runFlags.set(RunFlag::Frozen);
    std::fill_n(job->movable.begin(), 4, frozenAtom);
    EXPECT_EQ(doDynamics(job.get()), 1);
}

TEST_F(Dynamics, ARunThatBlowsUpSaysSo)
{
    for (const std::string shake : {"", " SHAKE_BOND"}) {
        EXPECT_THAT(doDynamics(Job(ethane, common + "H_NVE TIME_STEP=50 SIM_TIME=50" + shake).get()),
                    testing::AnyOf(23, 25));
        EXPECT_THAT(output.take(), HasSubstr("Warning: Dynamics step failed (2"));
    }
}

TEST_F(Dynamics, RunsThatHeatWithoutLimitEndWithAFailure)
{
    // Velocity Verlet is unstable for a step longer than a period over pi, and the C-H stretch of ethane
    // (some 3000 cm-1, 11 fs) is: without a bath its energy grows without bound.
    Job job(ethane, common + "NVE TIME_STEP=4 SIM_TIME=2");
    EXPECT_EQ(doDynamics(job.get()), 23);
    EXPECT_LT(job->step, 500);
    EXPECT_THAT(output.take(), testing::AllOf(HasSubstr("the conserved energy of step"),
                                              HasSubstr("Warning: Dynamics step failed (23)")));

    // A hydrogen shot off at 2000 A/ps goes further than the limit in the first quarter step and is stopped
    // once, with the kinetic energy m v^2 / 2 that it had; that counted, the total is conserved.
    Job shot(ethane, common + "NVE SIM_TIME=0.01");
    shot->dynamics.initialVelocities.assign(8, {});
    shot->dynamics.initialVelocities[2] = {2000, 0, 0};
    EXPECT_EQ(doDynamics(shot.get()), 0);
    const DynamicsRun& run = shot->dynamicsRun.get();
    const double shotEnergy = shot->dynamics.dynMasses[2] * 2000 * 2000 / 2 / mechanicalPerKcal;
    EXPECT_NEAR(run.stopHeat, shotEnergy, 1e-9 * shotEnergy);
    EXPECT_THAT(output.take(), HasSubstr("the speed limit stopped 1 atom(s) 1 time(s) in this run"));
    EXPECT_NEAR(totalEnergy(*shot) + run.stopHeat - shotEnergy, run.basePotE, 0.5);

    // At 1000 A/ps it just passes the limit, and ethane is some 67000 K hot, less the share of the overall
    // motion that the bath takes out first (a thirtieth for the translation, some more for the turning): a
    // hundred times the target is no dynamics at all, whatever the bath does to it.
    Job hot(ethane, common + "NVT SIM_TIME=0.01");
    hot->dynamics.initialVelocities.assign(8, {});
    hot->dynamics.initialVelocities[2] = {1000, 0, 0};
    EXPECT_EQ(doDynamics(hot.get()), 23);
    EXPECT_THAT(output.take(),
                testing::ContainsRegex("temperature of step 0 \\([56][0-9]{4}\\.[0-9]+ K\\) is beyond "
                                       "30000 K; the run blew up"));

    // Without a bath the total is conserved; a run that gains more than a full kT per degree of freedom is
    // broken even where the temperature stays plausible.
    EXPECT_EQ(doDynamics(Job(ethane, common + "NVE TIME_STEP=2.5 SIM_TIME=0.5").get()), 0) << output.text();
}

// A bath hides the heating of a step too long for the stretches: at 2.5 fs ethane under the Berendsen bath
// swung between 130 and 1060 K and answered 0, while the total and the bath's heat rose by 120 to 230
// kcal/mol in 20 ps over three seeds. With that heat counted, the total is as conserved as without a bath, so
// the same limit holds.
TEST_F(Dynamics, ABathDoesNotHideARunThatHeats)
{
    for (const char* ensemble : {"NVT", "NVT2"}) {
        Job job(ethane, common + ensemble + " TIME_STEP=2.5 SIM_TIME=20");
        EXPECT_EQ(doDynamics(job.get()), 23) << ensemble;
        EXPECT_THAT(output.take(), HasSubstr("the conserved energy of step")) << ensemble;
    }

    // At 1 fs the bath gives the molecule some 5 kcal/mol while its minimum takes up the potential share,
    // and the total with the bath's heat stays within a twentieth of that (0.13 kcal/mol).
    Job job(ethane, common + "NVT SIM_TIME=0.001");
    require(doDynamics(job.get()), "the first step");
    const double start = totalEnergy(*job);
    require(doDynamics(job.apply("SIM_TIME=20").get()), "20 ps at 1 fs");
    const double heat = job->dynamicsRun.get().bathHeat;
    EXPECT_LT(heat, -2);
    EXPECT_NEAR(totalEnergy(*job) + heat, start, 0.05 * std::abs(heat));
}

// The Berendsen barostat moves the molecules with the box, and so changes their potential energy: with that
// and the bath's heat counted, the total is conserved as under NVT. Flexible waters at 2 fs heated to 2622 K
// in a box that grew 24 times under NPT, and answered 0. Rigid ones at 1 fs, starting from a lattice at some
// 18000 atm, keep the sum within 4 kcal/mol after the first steps while the scaling moves 130 kcal/mol.
TEST_F(Dynamics, ABarostatDoesNotHideARunThatHeats)
{
    const std::string box = common + "PBC CUBE=12.42 CUT_OFF=5.5 FARELECT PRESSURE=1 ";
    for (const char* ensemble : {"NPT", "NPH"}) {
        EXPECT_EQ(doDynamics(Job(water, box + ensemble + " TIME_STEP=2 SIM_TIME=2").get()), 23) << ensemble;
        EXPECT_THAT(output.take(), HasSubstr("the conserved energy of step")) << ensemble;
    }

    Job job(water, box + "NPH SHAKE_ANGLE_BOND TIME_STEP=1 SIM_TIME=0.01");
    require(doDynamics(job.get()), "the first steps");
    const DynamicsRun& run = job->dynamicsRun.get();
    const auto conserved = [&] { return totalEnergy(*job) + run.boxHeat - run.latestBoxHeat; };
    const double start = conserved(), startHeat = run.boxHeat;
    const std::vector<double> sums = follow(*job, 1000, [&](MmMolecule&) { return conserved(); });
    EXPECT_GT(std::abs(run.boxHeat - startHeat), 100);
    EXPECT_LT(std::ranges::max(sums) - start, 4);
    EXPECT_GT(std::ranges::min(sums) - start, -4);
}

// The position-Verlet step and the walls of wall mode 3, under the bath that mode forces, conserve the total
// and the bath's heat too; at 3 fs ethane heats in either and was watched only by its temperature.
TEST_F(Dynamics, ThePositionVerletStepAndTheFloorModeAreWatchedToo)
{
    const struct {
        bool positionVerlet;
        int wallMode;
        const char* step;
        int status;
    } cases[] = {{true, 0, "1", 0}, {true, 0, "3", 23}, {false, 3, "1", 0}, {false, 3, "3", 23}};
    for (const auto& [positionVerlet, wallMode, step, status] : cases) {
        Job job(ethane, common + (wallMode != 0 ? "SOFTWALL CUBE=20 NVT " : "") + "TIME_STEP=" + step +
                            " SIM_TIME=20");
        job->wallMode = wallMode;
        if (positionVerlet)
            job->jobOpts.ensemble = Ensemble::Tovi;
        EXPECT_EQ(doDynamics(job.get()), status) << step << " fs, wall mode " << wallMode;
        if (status != 0) {
            EXPECT_THAT(output.take(), HasSubstr("the conserved energy of step"));
        }
    }
}

// A box of edge L holds interactions only up to L/2: further out a pair meets the image of its partner first,
// and an interaction that reaches that far jumps as molecules cross the faces of the box. 64 waters in 12.42
// A heat from 288 to 2278 K in 2 ps of NVE without a cut-off, and average 1598 K with CUT_OFF=6 alone, while
// CUT_OFF=5.5 FARELECT holds 300 K. Extrapolated forces heat (MULTISTEP=2 on the grid gains 0.88
// kJ/mol/ps per atom on 216 waters, against 0.0003 without; a bath would only hide it), and a barostat on the
// grid or with USE_TOVI_NB fails within a few dozen steps or climbs to thousands of kelvin.
TEST_F(Dynamics, SetUpsThatCannotConserveEnergyAreRefused)
{
    const std::string box = common + "PBC CUBE=12.42 SHAKE_ANGLE_BOND SIM_TIME=0.002 ";
    const std::string grid =
        common + "PBC CUBE=18.62 FARMPM=1 CUT_OFF=6 FARELECT=6 FARELECT2=9 SIM_TIME=0.002 ";
    const struct {
        std::string keywords;
        int status;
        const char* message;
    } cases[] = {
        {box + "NVE", 4,
         "needs an electrostatic cut-off (FARELECT or FARELECT=)\n       within half the box "
         "width (6.210000 A)"},
        {box + "CUT_OFF=6 NVE", 4, "needs an electrostatic cut-off"},
        {box + "CUT_OFF=6.5 FARELECT NVE", 4, "the long range cutoff (6.500000) must"},
        {box + "CUT_OFF=5.5 FARELECT=4 FARELECT2=6.3 NVT", 4, "the long range cutoff (6.300000) must"},
        {box + "VDW=4 VDW2=6.3 FARELECT=4 FARELECT2=6 NVE", 4, "the van der Waals cut-off (6.300000 A"},
        {box + "CUT_OFF=5.5 FARELECT NVT MULTISTEP=3", 4, "MULTISTEP=3 extrapolates the distant forces"},
        {grid + "MULTISTEP=2", 4, "MULTISTEP=2 extrapolates the distant forces between full evaluations"},
        {grid + "NVT MULTISTEP=2", 4, "which does not\n       conserve energy (the run heats, and a bath"},
        {grid + "NVT2 MULTISTEP=3,2", 4, "MULTISTEP=3 extrapolates"},
        {grid + "NPT", 4, "cannot run on the multipole grid"},
        {grid + "H_NPT", 4, "cannot run on the multipole grid"},
        {box + "CUT_OFF=5.5 FARELECT NPT USE_TOVI_NB", 4, "USE_TOVI_NB, whose pairs are"},
        {box + "CUT_OFF=5.5 FARELECT H_NPH USE_TOVI_NB", 4, "USE_TOVI_NB, whose pairs are"},
        {box + "CUT_OFF=6 FARELECT NVE MULTISTEP=1", 0, ""},
        {box + "CUT_OFF=5.5 FARELECT NPT PRESSURE=1", 0, ""},
        {box + "CUT_OFF=5.5 FARELECT H_NVE MULTISTEP=3", 0, ""}, // the chain evaluates every step alike
    };
    for (const auto& [keywords, status, message] : cases) {
        EXPECT_EQ(doDynamics(Job(water, keywords).get()), status) << keywords;
        EXPECT_THAT(output.take(), HasSubstr(status == 0 ? " Step> - 14 " : message)) << keywords;
    }
    // Out of a periodic box there are no images, and a cut-off of any length is sound.
    EXPECT_EQ(doDynamics(Job(ethane, common + "CUT_OFF=4 MULTISTEP=1 SIM_TIME=0.002").get()), 0);
}

/// The largest velocity correction that the constraints still ask for, in the units of the tolerance.
double velocityMisfit(MmMolecule& m)
{
    const DynamicsRun& run = m.dynamicsRun.get();
    const std::vector<Vec3>& v = m.dynamics.velocities;
    double worst = 0;
    for (const auto& [i, j, length] : run.constraints)
        worst = std::max(worst, std::abs(dot(v[i] - v[j], m.xyz[i] - m.xyz[j]) /
                                         (length * length * (run.invMasses[i] + run.invMasses[j]))));
    return worst;
}

TEST_F(Dynamics, ConstraintsThatCannotBeMetFailTheRunOnce)
{
    // The angles at the methyl carbon of aspirin over-determine it; its bonds alone can be held.
    const TestMolecule aspirin = fromSmiles("CC(=O)OC1=CC=CC=C1C(=O)O");
    for (const auto& [shake, status] : {std::pair{"SHAKE_H_BOND", 0}, std::pair{"SHAKE_H_ANGLE_BOND", 25}}) {
        Job job(aspirin, common + "NVT SIM_TIME=0.1 " + shake);
        EXPECT_EQ(doDynamics(job.get()), status) << shake;
        const std::string text = output.take();
        if (status == 0) {
            EXPECT_LE(velocityMisfit(*job), 1e-8);
            EXPECT_THAT(text, testing::Not(HasSubstr("Too many")));
            continue;
        }
        EXPECT_GT(velocityMisfit(*job), 1e-8) << "the failure must be real";
        EXPECT_THAT(text,
                    testing::ContainsRegex("\nToo many iteration cycles \\(151\\) for SHAKE2: the "
                                           "constraints hold only to 0.0001 \\(SHAKE_TOL=1e-08\\) at step "
                                           "[0-9]+\n"));
        EXPECT_THAT(
            text, HasSubstr("ERROR: SHAKE held the constraints only to 0.0001, not to SHAKE_TOL=1e-08, in 0 "
                            "position and 10"));
        std::size_t reports = 0;
        for (std::size_t at = text.find("for SHAKE2"); at != std::string::npos;
             at = text.find("for SHAKE2", at + 1))
            ++reports;
        EXPECT_LE(reports, 2) << "once in the start-up, once in the run";
    }
}

TEST_F(Dynamics, EveryTemperatureOfARunCountsTheSameDegreesOfFreedom)
{
    struct Case {
        const char* name;
        TestMolecule molecule;
        std::string keywords;
        int movingAtoms, constraints, freedom; ///< 3 moving atoms - constraints - kept overall motions
    };
    // Frozen atoms hold the others back, so the drift is gone only where the run stops it, and the turning
    // is free: half a box of water, half frozen, turns at 267 K under the chain, at 195 K under NVT. NVT2
    // stops the turning of a periodic box too (0.0 K, against 354 K under NVT).
    const std::vector<Case> cases{
        {"ethane", ethane, common + "H_NVT", 8, 0, 24 - 6},
        {"ethane, rigid CH", ethane, common + "H_NVT SHAKE_H_BOND", 8, 6, 24 - 6 - 6},
        {"acetylene", fromSmiles("C#C"), common + "H_NVT", 4, 0, 12 - 5},
        {"rigid water in a box", water, rigidBox + "H_NVT", 192, 192, 576 - 192 - 3},
        {"rigid water in a box, NVT2", water, rigidBox + "NVT2", 192, 192, 576 - 192 - 6},
        {"water, half frozen", water, common + "H_NVT", 96, 0, 288 - 3},
        {"water, half frozen, NVE", water, common + "NVE", 96, 0, 288},
        {"ethane, NVE", ethane, common + "NVE", 8, 0, 24 - 6},
        {"ethane, NVT2", ethane, common + "NVT2", 8, 0, 24 - 6},
    };
    for (const Case& c : cases) {
        Job job(c.molecule, c.keywords + " SIM_TIME=0.005");
        if (c.movingAtoms < job->natoms()) {
            job->runFlags.set(RunFlag::Frozen);
            std::fill(job->movable.begin() + c.movingAtoms, job->movable.end(), frozenAtom);
        }
        require(doDynamics(job.get()), c.name);
        const DynamicsRun& run = job->dynamicsRun.get();
        ASSERT_EQ(run.shakeCount(), c.constraints) << c.name;
        EXPECT_EQ(run.internalFreedom(), c.freedom) << c.name;
        // The bath's temperature and the table's are the kinetic energy over that one count.
        double twiceKinetic = 0;
        for (int atom = 0; atom < c.movingAtoms; ++atom)
            twiceKinetic += job->dynamics.dynMasses[atom] * normSquared(job->dynamics.velocities[atom]);
        const double expected = kelvinPerMechanical * twiceKinetic / c.freedom;
        EnergySummary summary;
        summarizeEs2(*job, summary);
        EXPECT_NEAR(summary.temperature[Motion::Total], expected, 1e-9 * expected) << c.name;
        // What the step table shows is that of the last step, whichever bath the run has, or none.
        EXPECT_NEAR(run.curTemp, expected, 1e-9 * expected) << c.name;
    }
}

// A builder is shown the kinetic energy with each geometry, kJ/mol for each molecule; without the Berendsen
// bath's table it was that of the start for the whole run.
TEST_F(Dynamics, TheHostIsShownTheKineticEnergyOfTheGeometryItIsShown)
{
    for (const char* ensemble : {"NVE", "NVT", "NVT2"}) {
        Job job(ethane, common + ensemble + " SIM_TIME=0.05");
        job->runFlags.set(RunFlag::Interactive);
        require(doDynamics(job.get()), ensemble);
        double massesTimesSquares = 0;
        for (int atom = 0; atom < job->natoms(); ++atom)
            massesTimesSquares += job->dynamics.dynMasses[atom] * normSquared(job->dynamics.velocities[atom]);
        const double kineticKJ = 0.005 * massesTimesSquares; // 1 g/mol A^2/ps^2 is 10 J/mol
        EXPECT_NEAR(job->sharedMem.pubValue2, kineticKJ, 1e-9 * kineticKJ) << ensemble;
        EXPECT_NEAR(job->dynamicsRun.get().molPotE, 4.184 * job->ff->eval.energy[EnergySlot::Total], 1e-9)
            << ensemble;
    }
}

// Each bond and angle term has a mark: minus its force constant (a bond) or -1 (an angle) when held, 10 when
// not, 1 under SHAKE_H_ANGLE_BOND (for its MMFF angles too); without SHAKE a bond's mark is its force
// constant and the targets are every bond's own length. One spare mark follows each list.
TEST_F(Dynamics, TheTermsThatShakeHoldsAreMarked)
{
    constexpr double unheld = 10, light = 1;
    const struct {
        const char* smiles;
        const char* mode;
        int constraints;
    } cases[] = {{"O", "NO_SHAKE", 0},
                 {"O", "SHAKE_ANGLE_BOND", 3},
                 {"CCO", "SHAKE_H_BOND", 6},
                 {"CCO", "SHAKE_BOND", 8},
                 {"CCO", "SHAKE_H_ANGLE_BOND", 6 + 12}};
    for (const auto& [smiles, mode, constraints] : cases) {
        const Job job(fromSmiles(smiles), common + mode + " SIM_TIME=0.002");
        doDynamics(job.get()); // angles at a four-coordinate centre cannot be held, but they are marked
        const DynamicsRun& run = job->dynamicsRun.get();
        const BondedTerms& terms = job->ff->terms;
        ASSERT_EQ(run.shakeCount(), constraints) << mode;
        ASSERT_EQ(run.bondShakeMarks.size(), terms.stretches.size() + 1) << mode;
        ASSERT_EQ(run.angleShakeMarks.size(), terms.bends.size() + 1) << mode;
        const bool none = std::string(mode) == "NO_SHAKE",
                   hydrogens = std::string(mode).starts_with("SHAKE_H");
        const bool lightMarks = std::string(mode) == "SHAKE_H_ANGLE_BOND";
        const auto isHydrogen = [&](int atom) { return job->atomicNumbers[atom] == 1; };
        for (std::size_t k = 0; k < terms.stretches.size(); ++k) {
            const Stretch& bond = terms.stretches[k];
            const bool held = !none && (!hydrogens || isHydrogen(bond.atoms[0]) || isHydrogen(bond.atoms[1]));
            EXPECT_EQ(run.bondShakeMarks[k], none         ? bond.k
                                             : held       ? -bond.k
                                             : lightMarks ? light
                                                          : unheld)
                << mode << " bond " << k;
        }
        EXPECT_EQ(run.bondShakeMarks.back(), lightMarks ? light : unheld) << mode;
        const bool angles = std::string(mode).ends_with("ANGLE_BOND");
        for (std::size_t k = 0; k < terms.bends.size(); ++k) {
            const Bend& bend = terms.bends[k];
            const bool held =
                angles && (!hydrogens || isHydrogen(bend.atoms[0]) || isHydrogen(bend.atoms[2]));
            EXPECT_EQ(run.angleShakeMarks[k], held ? -1 : lightMarks ? 1 : 10) << mode << " angle " << k;
        }
        if (none) {
            ASSERT_EQ(run.shakeTargets.size(), terms.stretches.size());
            for (std::size_t k = 0; k < terms.stretches.size(); ++k)
                EXPECT_EQ(run.shakeTargets[k], terms.stretches[k].r0);
        }
    }
    // The minimum of one MMFF94 water lies at its reference bonds and angle, so the target of the H...H
    // constraint is the distance of its hydrogens there.
    const Job water1(fromSmiles("O"), common + "SHAKE_ANGLE_BOND SIM_TIME=0.001");
    doDynamics(water1.get());
    const DynamicsRun& run = water1->dynamicsRun.get();
    ASSERT_EQ(run.shakeTargets.size(), 3);
    EXPECT_NEAR(run.shakeTargets[2], distance(water1.xyz()[1], water1.xyz()[2]), 1e-5);
}

// Without velocities, the start virial is the sum over molecules of their centres times the forces of the
// touching pairs on them. Those forces come here from finite differences of the touching pairs' energy as
// each molecule moves as a whole.
TEST_F(Dynamics, TheStartVirialIsThatOfTheTouchingPairs)
{
    Job job(waterBox(2, 2.9), common);
    std::vector<Vec3> velocities(24), gradient(24);
    std::vector<double> masses(24), inverses(24);
    ASSERT_EQ(SetUp_DynFF(job.get(), flat(velocities).data(), flat(gradient).data(), masses.data(),
                          inverses.data(), 0, 300, 0, 0, 0, 0, 0, 1, 0, 0, __FILE__, __LINE__),
              0);
    MmMolecule& m = *job;
    const double startVirial = m.dynamics.virialSum; // the energy terms add theirs up in the same place
    const auto touching = [&](std::span<const Vec3> xyz) {
        evaluateCartesian(*m.ff, xyz, CalcMode{Derivatives::None}, {});
        return m.ff->eval.energy[elecSlot(NbClass::Touch)] + m.ff->eval.energy[vdwSlot(NbClass::Touch)];
    };
    constexpr double h = 1e-5;
    double virial = 0;
    for (int molecule = 0; molecule < std::ssize(m.molGroups); ++molecule) {
        const AtomRange atoms = atomsOfMolecule(m, molecule);
        Vec3 centre, force;
        double mass = 0;
        for (int atom = atoms.first; atom <= atoms.last; ++atom) {
            centre += masses[atom] * m.xyz[atom];
            mass += masses[atom];
        }
        for (int axis = 0; axis < 3; ++axis) {
            std::vector<Vec3> plus = m.xyz, minus = m.xyz;
            for (int atom = atoms.first; atom <= atoms.last; ++atom) {
                plus[atom][axis] += h;
                minus[atom][axis] -= h;
            }
            force[axis] = -(touching(plus) - touching(minus)) / (2 * h);
        }
        virial += dot(centre / mass, mechanicalPerKcal * force);
    }
    ASSERT_GT(std::abs(virial), 1.0) << "the waters touch";
    EXPECT_NEAR(startVirial, 1.6605640535372847e-23 * virial, 1e-6 * std::abs(startVirial));
}

TEST_F(Dynamics, SystemsWithoutFreedomOrBoxStayFinite)
{
    for (const char* smiles : {"[Ar]", "O"})
        for (const std::string ensemble : {"NVT", "NVT2", "NPT", "H_NPT"}) {
            const Job job = simulated(fromSmiles(smiles),
                                      common + ensemble + " SHAKE_ANGLE_BOND PRESSURE=1 SIM_TIME=0.05");
            EXPECT_LT(norm(job.xyz()[0]), 10) << smiles << ensemble;
        }
}

TEST_F(Dynamics, RigidMotionsAreNotVibration)
{
    const Job turning = simulated(fromSmiles("O"), common + "SIM_TIME=0.001");
    const Job moving = simulated(ethane, common + "SIM_TIME=0.001");
    pressure(*turning, 0);
    for (int atom = 0; atom < 3; ++atom)
        turning->dynamics.velocities[atom] =
            cross({1, 2, 3}, turning.xyz()[atom] - turning->dynamics.molCentres[0]);
    std::ranges::fill(moving->dynamics.velocities, Vec3{1, 2, 3});
    EnergySummary summary;
    summarizeEs2(*turning, summary);
    EXPECT_NEAR(summary.kinetic[Motion::Rotation] / summary.kinetic[Motion::Total], 1, 1e-12);
    summarizeEs2(*moving, summary);
    EXPECT_NEAR(summary.kinetic[Motion::Translation] / summary.kinetic[Motion::Total], 1, 1e-12);
    EXPECT_NEAR(summary.temperature[Motion::Vibration], 0, 1e-12);
}

// Velocities drawn from the Maxwell-Boltzmann distribution hold kT/2 in every direction, so over many draws
// each part of the kinetic energy reads the temperature drawn. A turn of the whole molecule moves its charge
// groups' centres more than it turns the groups, so most of the three freedoms that it takes from the groups
// are their translations: counted as the groups' rotations, those of aspirin, hexane and tetrolic acid read
// 364, 351 and 503 K, their translations 271, 249 and 232 K. A molecule on a line turns about two axes only.
TEST_F(Dynamics, EveryPartOfTheKineticEnergyHoldsItsShareOfRandomVelocities)
{
    constexpr double drawn = 300;
    constexpr int draws = 20000;
    std::mt19937 random(7);
    std::normal_distribution<double> normal;
    for (const char* smiles :
         {"CC(=O)OC1=CC=CC=C1C(=O)O", "CCCCCC", "CC#CC(=O)O", "C#C", "C#N", "CC#N", "C(=O)=O"}) {
        const Job job = simulated(fromSmiles(smiles), common + "SIM_TIME=0.001");
        ByMotion<double> mean{}, squares{};
        for (int draw = 0; draw < draws; ++draw) {
            for (int atom = 0; atom < job->natoms(); ++atom) {
                const double spread =
                    std::sqrt(drawn / (kelvinPerMechanical * job->dynamics.dynMasses[atom]));
                job->dynamics.velocities[atom] =
                    spread * Vec3{normal(random), normal(random), normal(random)};
            }
            EnergySummary summary;
            summarizeEs2(*job, summary);
            for (int k = 0; k < std::ssize(mean); ++k) {
                mean[Motion{k}] += summary.temperature[Motion{k}] / draws;
                squares[Motion{k}] += square(summary.temperature[Motion{k}]) / draws;
            }
        }
        for (const Motion motion : {Motion::Translation, Motion::Rotation, Motion::Vibration,
                                    Motion::GroupTranslation, Motion::GroupRotation}) {
            const bool oneGroup = job->chargeGroups.groups.size() == 1;
            if (oneGroup && (motion == Motion::GroupTranslation || motion == Motion::GroupRotation))
                continue;
            const double standardError = std::sqrt((squares[motion] - square(mean[motion])) / draws);
            EXPECT_NEAR(mean[motion], drawn, 4 * standardError)
                << smiles << " part " << static_cast<int>(motion);
            EXPECT_LT(standardError, 0.01 * drawn) << smiles;
        }
    }
}

// Frozen molecules do not move, but they weigh: the system's velocity is its momentum over all of its mass.
TEST_F(Dynamics, FrozenMoleculesAreStillPartOfTheSystemsMass)
{
    Job job(waterBox(2), common + "NVE SIM_TIME=0.001");
    job->runFlags.set(RunFlag::Frozen);
    std::fill(job->movable.begin() + 12, job->movable.end(), frozenAtom);
    require(doDynamics(job.get()), "doDynamics");
    std::ranges::fill(job->dynamics.velocities | std::views::take(12), Vec3{1, -2, 3});
    double mass = 0, movingMass = 0;
    Vec3 momentum;
    for (int atom = 0; atom < job->natoms(); ++atom) {
        mass += job->dynamics.dynMasses[atom];
        movingMass += atom < 12 ? job->dynamics.dynMasses[atom] : 0;
        momentum += job->dynamics.dynMasses[atom] * job->dynamics.velocities[atom];
    }
    EnergySummary summary;
    summarizeEs2(*job, summary);
    EXPECT_NEAR(distance(summary.system.velocity, momentum / mass), 0, 1e-12);
    EXPECT_NEAR(summary.kinetic[Motion::SystemTranslation], kcalOf(normSquared(momentum) / mass), 1e-9);
    EXPECT_NEAR(summary.kinetic[Motion::Total], kcalOf(movingMass * 14), 1e-9);
}

// The potential energy falls into the valence terms with the 1-4 pairs, the other pairs, and the wall and
// field with a Berendsen barostat's work on the box, P V: 1 atm A^3 is 1.01325e-25 J, so 1.4584e-5 kcal/mol.
TEST_F(Dynamics, ThePotentialEnergyIsSplitByKind)
{
    const Job job = simulated(water, rigidBox + "NPT PRESSURE=1000 SIM_TIME=0.002");
    const EnergyComponents& e = job->ff->eval.energy;
    EnergySummary summary;
    summarizeEs2(*job, summary);
    const PotentialSplit& split = summary.split;
    // The conversions of the dynamics go back to an older Avogadro constant, 1.6e-5 apart.
    const double work = 1000 * boxVolume(*job) * 1.01325e-25 * 6.02214076e23 / 4184;
    EXPECT_NEAR(split.external, e[EnergySlot::WallAndField] + work, 1e-4 * work);
    EXPECT_NEAR(split.total + e[EnergySlot::Restraints] + e[EnergySlot::Solvation] - split.external,
                e[EnergySlot::Total] - e[EnergySlot::WallAndField], 1e-9 * std::abs(e[EnergySlot::Total]));
    EXPECT_NEAR(split.total, split.bonded + split.nonbonded + split.external, 1e-9);

    // One water has no pairs at all.
    const Job single = simulated(fromSmiles("O"), common + "SIM_TIME=0.002");
    summarizeEs2(*single, summary);
    EXPECT_EQ(summary.split.nonbonded, 0);
    EXPECT_NEAR(summary.split.bonded, single->ff->eval.energy[EnergySlot::Total], 1e-12);
}

/// Means of the step table's temperatures over the second half of `steps` further steps.
ByMotion<double> meanTemperaturesOfSecondHalf(MmMolecule& m, int steps)
{
    ByMotion<double> sum{};
    for (int step = 0; step < steps; ++step) {
        require(code(doDynamics1(m)), "a step");
        EnergySummary summary;
        summarizeEs2(m, summary);
        for (int k = 0; step >= steps / 2 && k < std::ssize(sum); ++k)
            sum[Motion{k}] += summary.temperature[Motion{k}] / (steps - steps / 2);
    }
    return sum;
}

TEST_F(Dynamics, InVacuumABathKeepsTheOverallMotionAtRestAndTheMoleculeWarm)
{
    // Velocity scaling pours the heat into the overall turning of a free molecule, which nothing takes
    // back: hexane spun at thousands of kelvin with its bonds frozen below 30 K.
    const TestMolecule hexane = fromSmiles("CCCCCC");
    const TestMolecule aspirin = fromSmiles("CC(=O)OC1=CC=CC=C1C(=O)O");
    struct Case {
        const char* name;
        const TestMolecule& molecule;
        std::string ensemble;
        int steps;              ///< of 1 fs
        bool vibrationAtTarget; ///< the molecule's inner motion needs the longer run to share the heat
    };
    const Case cases[] = {{"hexane", hexane, "NVT", 20000, true},
                          {"hexane", hexane, "H_NVT", 4000, false},
                          {"aspirin", aspirin, "NVT", 4000, false}};
    for (const Case& c : cases) {
        const Job job = simulated(c.molecule, common + c.ensemble + " SIM_TIME=0.001");
        const ByMotion<double> t = meanTemperaturesOfSecondHalf(*job, c.steps);
        EXPECT_LT(t[Motion::Rotation], 1e-6) << c.name << " " << c.ensemble;
        EXPECT_LT(t[Motion::Translation], 1e-6) << c.name << " " << c.ensemble;
        if (c.vibrationAtTarget) {
            EXPECT_NEAR(t[Motion::Vibration], 300, 30) << c.name << " " << c.ensemble;
        }
    }
}

// A molecule on a line turns about two axes, so it has 3N - 5 freedoms within, not 3N - 6: counting a third
// turn, carbon dioxide under the default bath read 400 K in T(vib) for 300 K, and the bath of NVT2, which
// holds that column at the target, kept the molecule at 225 K. A bath of one or two freedoms sees them pass
// through a standstill, where its factor grows without bound: nitrogen, one stretch, averaged 3839 K under
// the default bath, and acetylene's charge groups, counted right, blew up under NVT2.
TEST_F(Dynamics, AStraightMoleculeIsHeldAtItsTemperatureWithTwoTurns)
{
    const struct {
        const char* smiles;
        const char* ensemble;
    } cases[] = {{"C(=O)=O", "NVT"}, {"C(=O)=O", "NVT2"}, {"C#C", "NVT2"}, {"N#N", "NVT"}};
    for (const auto& [smiles, ensemble] : cases) {
        Job job(fromSmiles(smiles), common + ensemble + " SIM_TIME=0.001");
        require(doDynamics(job.get()), smiles);
        const int within = 3 * job->natoms() - 5;
        ASSERT_EQ(job->dynamicsRun.get().internalFreedom(), within) << smiles;
        constexpr int steps = 20000;
        double mean = 0, vibration = 0;
        for (int step = 0; step < steps; ++step) {
            require(code(doDynamics1(*job)), "a step");
            EnergySummary summary;
            summarizeEs2(*job, summary);
            mean += kelvinPerMechanical * twiceKineticEnergy(*job) / within / steps;
            vibration += summary.temperature[Motion::Vibration] / steps;
        }
        EXPECT_NEAR(mean, 300, 15) << smiles << " " << ensemble;
        if (job->chargeGroups.groups.size() == 1) {
            EXPECT_NEAR(vibration, mean, 0.01 * mean) << smiles << " " << ensemble;
        }
    }
}

// In equilibrium every motion holds kT/2 per degree of freedom, the stiff stretches too. A Berendsen bath
// that rescales all velocities almost every step (a 5 fs coupling) keeps the sum right but not its share:
// over 40 ps aspirin's stretches (the T(vib) column, its charge groups being mostly atom pairs) read 120 to
// 155 K and hexane's 400 to 450 K. With 0.1 ps they read 266 to 329 K and 290 to 323 K over eight seeds: a
// few stiff modes exchange heat slowly with the rest, hence the band; over 200 ps (the long form) within 5 %.
ByMotion<double> vibrationUnderTheBath(const TestMolecule& molecule, int steps)
{
    Job job(molecule, common + "NVT SIM_TIME=0.001");
    require(doDynamics(job.get()), "doDynamics");
    return meanTemperaturesOfSecondHalf(*job, steps);
}

TEST_F(Dynamics, ABathLeavesTheStiffStretchesOfALoneMoleculeTheirShare)
{
    for (const char* smiles : {"CC(=O)OC1=CC=CC=C1C(=O)O", "CCCCCC"}) {
        const ByMotion<double> t = vibrationUnderTheBath(fromSmiles(smiles), 80000);
        // One 40 ps run is a single draw: over the seeds and roundings tried its T(vib) spread from 266 to
        // 354 K, while the 5 fs coupling this guards against reads 120 to 155 K. The long form holds the 10 %
        // band.
        EXPECT_NEAR(t[Motion::Vibration], 300, 75) << smiles;
        EXPECT_NEAR(t[Motion::Total], 300, 3) << smiles;
    }
}

/// Minimized, in the order of `molecule`.
TestMolecule relaxed(TestMolecule molecule)
{
    Job job(molecule, "MMFF94 OPT PRINTLEV=0");
    require(job.run(), "a minimization");
    for (int atom = 0; atom < molecule.atomCount(); ++atom) {
        std::array<double, 3> xyz{};
        if (getMmAtom(job.get(), atom, xyz.data()) != atom)
            throw std::runtime_error("no atom " + std::to_string(atom));
        molecule.xyz[atom] = {xyz[0], xyz[1], xyz[2]};
    }
    return molecule;
}

// The run starts where the host put the atoms. The rough geometry of aspirin here lies 29 kcal/mol above the
// minimum, which its skeleton takes up first; the bath then cools every motion alike, the stretches to 130 K,
// and they take their share back over some 5 ps (as they do without a bath), so the second half of 20 ps
// reads 275 +- 7 K over 20 seeds. From a minimized geometry it reads 299 +- 6 K, and hexane 297 +- 5 K, but a
// single run is a single draw of a few slow exchanges that scatters by 25 K: hence the mean over seeds. A 5
// fs coupling reads 128 K for aspirin and 398 K for hexane here, a 20 fs one 209 K for aspirin.
TEST_F(Dynamics, OverSeedsTheBathGivesTheStretchesOfARelaxedMoleculeTheirShareWithin20ps)
{
    constexpr int seeds = 16, steps = 20000;
    for (const char* smiles : {"CC(=O)OC1=CC=CC=C1C(=O)O", "CCCCCC"}) {
        const TestMolecule molecule = relaxed(fromSmiles(smiles));
        double vibration = 0;
        for (int seed = 1; seed <= seeds; ++seed) {
            Job job(molecule, "MMFF94 DYNAMICS PRINTLEV=0 DYN_TEMP=300 NVT SIM_TIME=0.001 RAND_SEED=" +
                                  std::to_string(seed));
            require(doDynamics(job.get()), "doDynamics");
            vibration += meanTemperaturesOfSecondHalf(*job, steps)[Motion::Vibration] / seeds;
        }
        EXPECT_NEAR(vibration, 300, 30) << smiles;
    }
}

// Walls push the molecules back, so within them the overall translation and turning take up heat like any
// other motion, unless the bath stops them: 27 waters under the chain hold 246 and 311 K in them, under the
// Berendsen bath (which stops the drift) 0.2 and 294 K, under NVT2 none. Each temperature counts only the
// motions that the run leaves free.
TEST_F(Dynamics, WithinWallsTheOverallMotionsCountAsHeatUnlessTheBathStopsThem)
{
    const struct {
        std::string ensemble;
        int stoppedMotions;
        bool turningStopped;
    } cases[] = {{"H_NVT NH_Q=0.05", 0, false}, {"NVT", 3, false}, {"NVT2", 6, true}};
    for (const auto& [ensemble, stoppedMotions, turningStopped] : cases) {
        Job job(waterBox(3, 3.104), common + ensemble + " CUBE=10 TIME_STEP=0.5 SIM_TIME=0.5");
        require(doDynamics(job.get()), ensemble);
        EXPECT_EQ(job->dynamicsRun.get().internalFreedom(), 3 * 81 - stoppedMotions) << ensemble;
        const ByMotion<double> t = meanTemperaturesOfSecondHalf(*job, 8000);
        const bool driftStopped = stoppedMotions >= 3;
        EXPECT_EQ(t[Motion::SystemTranslation] < 1, driftStopped) << ensemble << t[Motion::SystemTranslation];
        EXPECT_EQ(t[Motion::SystemRotation] < 1, turningStopped) << ensemble << t[Motion::SystemRotation];
        EXPECT_NEAR(t[Motion::Total], 300, 30) << ensemble;
    }
}

TEST_F(Dynamics, CheckpointsFormARingThatGrowsWithTheSetting)
{
    Job job = simulated(ethane, common + "CHECKPOINT=10 MAX_CHECKPOINT=2 TIME_STEP=0.5 SIM_TIME=0.025");
    EXPECT_EQ(job->sharedMem.checkpointCount, 2);
    job.apply("MAX_CHECKPOINT=50 CHECKPOINT=1 SIM_TIME=0.04");
    ASSERT_EQ(doDynamics(job.get()), 0);
    const double* last = &job->sharedMem.checkpointCoords[7 * 8 * (job->sharedMem.checkpointCount - 1)];
    EXPECT_EQ((Vec3{last[7], last[8], last[9]}), job.xyz()[1]);
}

// The set-up refuses the extrapolating recipes, so they are reached here below it.
TEST_F(Dynamics, MultiStepRecipesOnTheGridKeepCloseToFullEvaluations)
{
    const auto run = [](int recipe) {
        Job job(waterBox(5), common + "NVT PBC CUBE=32 FARMPM=1 FARELECT=10 TIME_STEP=0.25");
        seedVelocities(1);
        require(code(setUpDynamics(*job, {.temperature = 300})), "the set-up");
        job->jobOpts.multiStep = {recipe, 0};
        follow(*job, 42, [](MmMolecule&) { return 0; });
        return job;
    };
    const Job full = run(0);
    for (const int recipe : {2, 3}) {
        const Job job = run(recipe);
        double deviation = 0;
        for (int atom = 0; atom < job->natoms(); ++atom)
            deviation = std::max(deviation, distance(job.xyz()[atom], full.xyz()[atom]));
        EXPECT_LT(deviation, 0.01) << recipe;
        EXPECT_EQ(job->dynamicsRun.get().msLevels, recipe) << "levels of the schedule";
    }
    simulated(ethane, common + "MULTISTEP=5 SIM_TIME=0.01");
    EXPECT_THAT(output.text(), HasSubstr("bad multi-step recipe value 5"));
}

TEST_F(Dynamics, TheEnergyAgainstFrozenAtomsIsTrackedOnlyOnTheGrid)
{
    for (const bool onGrid : {true, false}) {
        Job job(water, common +
                           "TRACK_NB_FROZEN_E CHECKPOINT=8 MAX_CHECKPOINT=2 TIME_STEP=0.25 SIM_TIME=0.002 " +
                           (onGrid ? "NVT PBC CUBE=32 FARMPM=1 FARELECT=10 MULTISTEP=1" : ""));
        std::fill(job->movable.begin() + 96, job->movable.end(), frozenAtom);
        EXPECT_EQ(doDynamics(job.get()), onGrid ? 0 : 1) << output.text();
        EXPECT_EQ(job->sharedMem.checkpointValues.at(1) != 0, onGrid);
    }
}

TEST_F(Dynamics, TheNeighbourListPassConservesEnergyToo)
{
    const Job job = simulated(waterBox(2), common + "USE_TOVI_NB NVE TIME_STEP=0.1 SIM_TIME=0.002");
    EXPECT_LT(rangeOf(follow(*job, 1000, totalEnergy)), 0.1);
}

TEST_F(Dynamics, SuppliedVelocitiesAreMeasuredAndKept)
{
    std::vector<Vec3> velocities(8), gradient(8);
    std::vector<double> masses(8), inverses(8);
    const Job drawn(ethane, common);
    ASSERT_EQ(SetUp_DynFF(drawn.get(), flat(velocities).data(), flat(gradient).data(), masses.data(),
                          inverses.data(), 0, 50, 0, 0, 0, 0, 0, 0, 0, 0, __FILE__, __LINE__),
              0);
    EXPECT_DOUBLE_EQ(inverses[0], 1.0 / 12);

    const Job supplied(ethane, common + "PRINTLEV=1 NVE SIM_TIME=0.001");
    supplied->dynamics.initialVelocities = velocities;
    ASSERT_EQ(doDynamics(supplied.get()), 0);
    EXPECT_NEAR(supplied->dynamicsRun.get().startTemp, temperature(*drawn), 1e-9);
    EXPECT_NEAR(temperature(*drawn), 50, 15);
    EXPECT_THAT(output.text(), HasSubstr("\n Step>    4       0.0010 "));
}

using LoadedMolecule = std::unique_ptr<MmMolecule, decltype(&freeMmMolecule)>;

/// A molecule read from the text of a job input file.
LoadedMolecule loadJobFile(const std::string& text, const char* keywords)
{
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> stream(std::tmpfile(), std::fclose);
    std::fputs(text.c_str(), stream.get());
    std::rewind(stream.get());
    int status = 0;
    MmMolecule* m = loadFFfromFile(stream.get(), keywords, nullptr, 0, &status);
    EXPECT_EQ(status, 0);
    return {m, freeMmMolecule};
}

/// The number of the first "Current Temperature = " line.
std::optional<double> currentTemperatureIn(const std::string& text)
{
    const std::string label = "Current Temperature = ";
    const std::size_t at = text.find(label);
    return at == std::string::npos ? std::nullopt : std::optional(std::stod(text.substr(at + label.size())));
}

TEST_F(Dynamics, SuppliedVelocitiesStartTheRunAsTheyAreGiven)
{
    // Thermal velocities without net motion, and a drift of 5 A/ps along x on top of them.
    std::vector<Vec3> velocities(8), gradient(8);
    std::vector<double> masses(8), inverses(8);
    ASSERT_EQ(SetUp_DynFF(Job(ethane, common).get(), flat(velocities).data(), flat(gradient).data(),
                          masses.data(), inverses.data(), 0, 50, 0, 0, 0, 0, 0, 0, 0, 0, __FILE__, __LINE__),
              0);
    double totalMass = 0, twiceKinetic = 0;
    for (int atom = 0; atom < 8; ++atom) {
        velocities[atom].x += 5;
        totalMass += masses[atom];
        twiceKinetic += masses[atom] * normSquared(velocities[atom]);
    }
    const double given = kelvinPerMechanical * twiceKinetic / 18; // 3N - 6 for ethane

    const Job supplied(ethane, common + "PRINTLEV=3 NVE SIM_TIME=0.002");
    supplied->dynamics.initialVelocities = velocities;
    ASSERT_EQ(doDynamics(supplied.get()), 0);
    const std::string text = output.take();
    ASSERT_TRUE(currentTemperatureIn(text)) << text;
    EXPECT_NEAR(*currentTemperatureIn(text), given, 1e-4);
    EXPECT_NEAR(supplied->dynamicsRun.get().startTemp, given, 1e-9);
    // Without a bath nothing takes the drift away.
    Vec3 momentum;
    for (int atom = 0; atom < 8; ++atom)
        momentum += supplied->dynamics.dynMasses[atom] * supplied->dynamics.velocities[atom];
    EXPECT_NEAR(momentum.x / totalMass, 5, 1e-9);

    // The same from a job file: a water drifting as a whole, which is all the motion it has.
    const LoadedMolecule drifting = loadJobFile("MMFF94 DYNAMICS NVE SIM_TIME=0.001\nwater\n0 1\nO 0 0 0\n"
                                                "H 0.97 0 0\nH -0.32 0.92 0\nENDCART\nBONDS\n1 2 1\n1 3 1\n"
                                                "ENDBONDS\nBEGINVELOCITY\n5 0 0\n5 0 0\n5 0 0\nEND\n",
                                                "PRINTLEV=3");
    ASSERT_TRUE(drifting);
    output.take();
    ASSERT_EQ(doDynamics(drifting.get()), 0);
    const double mass =
        std::accumulate(drifting->dynamics.dynMasses.begin(), drifting->dynamics.dynMasses.end(), 0.0);
    const std::string shownByFile = output.take();
    ASSERT_TRUE(currentTemperatureIn(shownByFile));
    EXPECT_NEAR(*currentTemperatureIn(shownByFile), kelvinPerMechanical * mass * 25 / 3,
                1e-4); // 3N - 6 for water
}

TEST_F(Dynamics, TheFinalEnergyIsThatOfTheFinalGeometry)
{
    // The water-box example, and a single point of the geometry where it ends in a molecule of its own.
    std::ifstream file(sourceDirectory() + "/examples/water-box/input");
    const std::string input{std::istreambuf_iterator<char>(file), {}};
    const auto load = [](const std::string& text) { return loadJobFile(text, "PRINTLEV=0"); };
    const auto run = load(input);
    ASSERT_TRUE(run);
    ASSERT_EQ(doDynamics(run.get()), 0);

    std::string singlePoint = input;
    singlePoint.replace(singlePoint.find("DYNAMICS"), 8, "SOPT NOSYMTRY POSTSOLVENT=NONE");
    const auto end = load(singlePoint);
    ASSERT_TRUE(end);
    ASSERT_EQ(end->atomicNumbers, run->atomicNumbers);
    end->xyz = run->xyz;
    ASSERT_EQ(startMmMinimizeA(end.get(), MM_RUN_DIRECT, nullptr, nullptr), 0);
    EXPECT_NEAR(run->finalEnergy, end->finalEnergy, 1e-6);
    EXPECT_LT(end->finalEnergy, -100) << "liquid water, not the start's 64 kcal/mol";
}

TEST_F(Dynamics, TheHostsOwnParametersReplaceThoseOfMatchingTerms)
{
    const Job job = simulated(fromSmiles("O"), common + "SIM_TIME=0.001");
    const int types[] = {0, 1, 0, 2, 0, 3};
    OplsBond later{1.1, 7, 2, 1, nullptr, nullptr}, earlier{1.0, 6, 1, 2, nullptr, &later}, *bonds = &earlier;
    OplsAngle angle{90, 0.5, 0, 1, 3, 2, nullptr}, *angles = &angle;
    ASSERT_EQ(OPLS_PARAMETER_SETUP(types, &bonds, &angles, nullptr, job.get()), 1);
    for (const char* kind : {"BONDS", "ANGLE", "TORSION"})
        OPLS_SETUP(kind, job.get());
    const BondedTerms& terms = job->ff->terms;
    EXPECT_EQ(std::ranges::count(terms.stretches, 1.1, &Stretch::r0), 1);
    EXPECT_DOUBLE_EQ(terms.bends[0].theta0, 1.5707963268);
}

TEST_F(Dynamics, VolumeOfOneCarbon)
{
    TestMolecule carbon;
    carbon.addAtom(6, {});
    const double origin[3] = {};
    double area = 0;
    EXPECT_NEAR(TotalMolecularVolume(origin, -1, &area, Job(carbon).get()), 29.648, 5e-4);
    EXPECT_NEAR(area, 46.325, 5e-4);

    const CapturedOutput quiet;
    for (const double bad : {std::nan(""), HUGE_VAL}) {
        const double nowhere[3] = {0, bad, 0};
        EXPECT_EQ(TotalMolecularVolume(nowhere, -1, &area, Job(carbon).get()), -1);
        EXPECT_EQ(area, -1);
    }
}

// Short forms of the long runs below. Velocity Verlet's error falls as the square of the step: the range of
// the conserved energy over the same time shrinks fourfold at half the step.
TEST_F(Dynamics, TheEnergyErrorFallsWithTheSquareOfTheStep)
{
    Job job = quenched(water, rigidBox + "NVT SIM_TIME=0.3");
    const double coarse = rangeOf(follow(*job.apply("NVE"), 500, totalEnergy));
    const double fine = rangeOf(follow(*job.apply("TIME_STEP=0.5"), 1000, totalEnergy));
    EXPECT_LT(coarse, 0.3);
    EXPECT_NEAR(coarse / fine, 4.5, 1.5);
}

// The unrelaxed lattice of waters releases some hundreds of kelvin of heat in its first steps, which a
// Berendsen bath coupled within a few steps takes away; the chain then brings water from 250 K to its own
// target.
TEST_F(Dynamics, ThermostatsBringWaterToTheirTemperature)
{
    Job job(water, rigidBox + "NVT DYN_TEMP=250 SIM_TIME=0.3");
    job->jobOpts.tempCouplingTime = 0.005;
    require(doDynamics(job.get()), "doDynamics");
    EXPECT_NEAR(meanOf(follow(*job, 300, temperature)), 250, 5);
    job.apply("H_NVT NH_Q=0.02 DYN_TEMP=300");
    follow(*job, 500, temperature);
    EXPECT_NEAR(meanOf(follow(*job, 1000, temperature)), 300, 10);
}

// From either side of the density of liquid water the Berendsen barostat brings the box within reach of it
// in half a picosecond.
TEST_F(Dynamics, ABarostatBringsWaterTowardsItsDensityFromEitherSide)
{
    for (const double spacing : {2.95, 3.3}) { // 1.16 and 0.83 g/cm3
        const std::string box = "PBC CUBE=" + std::to_string(4 * spacing);
        const Job job =
            quenched(waterBox(4, spacing), common + box +
                                               " CUT_OFF=5.5 FARELECT SHAKE_ANGLE_BOND TIME_STEP=1 "
                                               "NPT PRESSURE=1 SIM_TIME=0.5");
        const double density = 64 * 18.015 * 1.66054 / boxVolume(*job);
        EXPECT_NEAR(density, 0.95, 0.07) << spacing;
    }
}

/// Several picoseconds of liquid water each, so only on request; the short forms above run always.
class LongDynamics : public Dynamics {
protected:
    void SetUp() override
    {
        if (!std::getenv("ZQ_LONG_TESTS"))
            GTEST_SKIP() << "set ZQ_LONG_TESTS to run this";
    }

    static double shown(const char* name, double value)
    {
        std::printf("%s: %g\n", name, value);
        return value;
    }
};

TEST_F(LongDynamics, TheEnergyErrorFallsWithTheSquareOfTheStep)
{
    Job job = quenched(water, rigidBox + "NVT SIM_TIME=1");
    const double coarse = shown("range at 1 fs", rangeOf(follow(*job.apply("NVE"), 2000, totalEnergy)));
    const double fine =
        shown("range at 0.5 fs", rangeOf(follow(*job.apply("TIME_STEP=0.5"), 4000, totalEnergy)));
    EXPECT_LT(coarse, 0.3);
    EXPECT_NEAR(coarse / fine, 4.5, 1.5);
}

TEST_F(LongDynamics, ThermostatsHoldTheTemperature)
{
    for (const auto& [ensemble, tolerance] : {std::pair{"NVT", 5}, {"H_NVT NH_Q=0.02", 10}}) {
        const Job job = simulated(water, rigidBox + ensemble + " SIM_TIME=2.5");
        EXPECT_NEAR(shown(ensemble, meanOf(follow(*job, 2500, temperature))), 300, tolerance);
    }
}

// The chain samples the canonical ensemble, whose temperature spreads as T sqrt(2/f). The box starts as an
// unrelaxed lattice that the chain, with its default masses, takes some 30 ps to bring down: so the weak
// coupling settles it first. The chain beats slowly, so 20 ps are too few for either figure: their means came
// to 304.2, 297.1, 295.7 and 298.5 K for four seeds, and their spreads scatter from 17 to 23 K.
TEST_F(LongDynamics, TheChainGivesWaterTheCanonicalSpread)
{
    Job job = quenched(water, rigidBox + "NVT SIM_TIME=10");
    const std::vector<double> t = follow(*job.apply("H_NVT"), 100000, [](MmMolecule& m) {
        EnergySummary summary;
        summarizeEs2(m, summary);
        return summary.temperature[Motion::Total];
    });
    const double mean = meanOf(t);
    double squares = 0;
    for (const double value : t)
        squares += (value - mean) * (value - mean);
    const double canonical = 300 * std::sqrt(2.0 / (3 * 192 - 192 - 3)); // 3N - Nc - 3 in a box
    EXPECT_NEAR(shown("mean K", mean), 300, 3);
    EXPECT_NEAR(shown("sigma K", std::sqrt(squares / static_cast<double>(t.size()))), canonical,
                0.1 * canonical);
}

// So small a box breathes slowly: means over 5 ps scatter by 0.025 g/cm3.
TEST_F(LongDynamics, ABathLeavesTheStiffStretchesOfALoneMoleculeTheirShare)
{
    for (const char* smiles : {"CC(=O)OC1=CC=CC=C1C(=O)O", "CCCCCC"})
        EXPECT_NEAR(vibrationUnderTheBath(fromSmiles(smiles), 400000)[Motion::Vibration], 300, 30) << smiles;
}

TEST_F(LongDynamics, WaterFindsItsDensity)
{
    const Job job = quenched(water, rigidBox + "NPT PRESSURE=1 SIM_TIME=5");
    RunAverages& averages = job->dynamicsRun.get().averages = {};
    const auto density = [](MmMolecule& m) { return 64 * 18.015 * 1.66054 / boxVolume(m); };
    EXPECT_NEAR(shown("g/cm3", meanOf(follow(*job, 25000, density))), 0.925, 0.045);
    EXPECT_NEAR(shown("atm", averages.meanPressure()), 1, 50);
}

} // namespace
} // namespace zq::test
