/*
 * Checks what a running job shows its host and how it is told to stop. Publishing copies
 * coordinates, energies and the step into shared memory, after expanding variables to atoms,
 * renumbering or turning back to the host's frame as needed, and may then call a callback. The
 * stop checks use process-wide signal state, so they run in a child process.
 */
#include "mechanics3/molecule/publish.hpp"
#include "mechanics3/molecule/soft_kill.hpp"
#include "mechanics3/molecule/variable_map.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/plain_molecule.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <csignal>
#include <memory>
#include <vector>

namespace zq::test {
namespace {

using testing::ElementsAre;

struct Publishing : testing::Test {
    Publishing()
    {
        m.xyz = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
        shared.shmMethod = RunMethod::Buffered;
        shared.hostXyz.resize(4);
    }

    /// Atom 0 is frozen, and the variables are atoms 2 and 1.
    _MMFFprops& giveVariableMap()
    {
        m.ff = std::make_unique<_MMFFprops>();
        m.ff->mol = &m;
        m.ff->nAtoms = 3;
        VariableMap& map = m.ff->variables;
        // crdMap goes from entry to atom and entryOfAtom back, so the two must stay inverse: atom
        // 2 is entry 0. Frozen entries come after the variables, and the frozen atom's position is
        // taken from cartWork.
        map.crdMap = {{CoordKind::Free, 2}, {CoordKind::Free, 1}, {CoordKind::Frozen, 0}};
        map.variableCount = 2;
        map.entryOfAtom = {2, 1, 0};
        map.cartWork = m.xyz;
        return *m.ff;
    }

    PlainMolecule m{fromSmiles("O")};
    MmSharedMem& shared = m.sharedMem;
};

TEST_F(Publishing, VariablesAreExpandedBeforeTheyAreRemapped)
{
    // Indexed by atom, giving the host's place: atom 0 goes to place 3 and atom 2 to place 0. Atom
    // 1 has no place, so its {8, 8, 8} is not shown and places 1 and 2 keep their zeros.
    m.atomRemapInverse = {3, noAtom, 0, noAtom};
    const std::vector<Vec3> variables{{7, 7, 7}, {8, 8, 8}};
    const double energy = -2.5;
    update_shared_(variables, &energy, nullptr, nullptr, &giveVariableMap());
    EXPECT_THAT(shared.hostXyz, ElementsAre(Vec3{7, 7, 7}, Vec3{}, Vec3{}, Vec3{1, 0, 0}));
    EXPECT_EQ(shared.pubEnergy, -2.5);
}

TEST_F(Publishing, CartesianCoordinatesAreNotTakenForVariables)
{
    giveVariableMap().eval.gradSlices[GradSlice::Valence] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    m.ff->outcome.finalSolvEnergy = -4;
    m.runFlags2.setSolvent(Solvent::Sm50r);
    m.dynamics.velocities = m.xyz;
    shared.gradientOut.resize(3);
    shared.velocityOut.resize(3);

    // The record has a variable map, but these three points are already atoms and must be copied
    // as they are.
    publishStep(m, m.xyz, {});
    EXPECT_THAT(shared.hostXyz, ElementsAre(m.xyz[0], m.xyz[1], m.xyz[2], Vec3{}));
    EXPECT_EQ(shared.gradientOut[2], (Vec3{3, 3, 3}));
    EXPECT_EQ(shared.velocityOut, m.xyz);
    EXPECT_EQ(shared.pubSolvation, -4);
}

TEST_F(Publishing, AbsentValuesStay)
{
    publishStep(m, m.xyz, {1.0, 2.0, 3});
    // An empty span and unset fields leave the earlier values in place, so only value2 changes.
    publishStep(m, {}, {.value2 = 5.0});
    EXPECT_EQ(shared.pubEnergy, 1);
    EXPECT_EQ(shared.pubValue2, 5);
    EXPECT_EQ(shared.pubStep, 3);
    EXPECT_EQ(m.step, 3);
    EXPECT_EQ(shared.hostXyz[1], m.xyz[1]);
}

TEST_F(Publishing, UnrotateGoesBackToTheHostsFrame)
{
    m.runFlags.set(RunFlag::Unrotate);
    // The rotation takes (1, 0, 0) to (0, 1, 0), and the shift is added afterwards, giving (10,
    // 21, 30).
    m.hostTransform = {{{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}}, {10, 20, 30}};
    publishQuietly(m, m.xyz, {});
    EXPECT_EQ(shared.hostXyz[0], (Vec3{10, 21, 30}));
}

TEST_F(Publishing, TheMoleculesCallbackComesFirstAndSeesNoNaN)
{
    // Static, because a lambda passed as a plain function pointer cannot capture.
    static std::vector<double> seen;
    MM_SetMinimizeCB([](double*, double* energy, double*, int*) { seen.push_back(*energy); });
    m.xyz[0].x = std::nan("");
    // The quiet form calls no callback, so 1.0 never reaches the list.
    publishQuietly(m, m.xyz, {.energy = 1.0});
    publishStep(m, m.xyz, {.energy = 2.0});

    shared.stepUserData = &seen;
    shared.stepCallback = [](double* xyz, double*, double*, int*, void* list) {
        static_cast<std::vector<double>*>(list)->push_back(xyz[0]);
    };
    // With its own callback set, the molecule no longer calls the global one. The NaN coordinate
    // arrives as 0.
    publishStep(m, m.xyz, {.energy = 3.0});
    // The global callback would otherwise outlast this test.
    MM_SetMinimizeCB(nullptr);
    EXPECT_THAT(seen, ElementsAre(2.0, 0.0));
}

TEST(SoftKill, ArmedSignalsAndFinishRequestsStopAJob)
{
    expectInChild([] {
        const PlainMolecule m(1);
        for (int number : {SIGTERM, SIGUSR1}) {
            MM_set_soft_kill(number);
            EXPECT_TRUE(stopRequested(m));
            // A second round shows that the handler survives its first signal; the default action
            // of either signal would end the child.
            for (int round = 0; round < 2; ++round) {
                MM_set_soft_kill(0);
                EXPECT_FALSE(stopRequested(m));
                std::raise(number);
                EXPECT_EQ(mm_do_soft_kill_(), number);
            }
        }
        // Starting the watcher clears the request left by the last signal. A finish request then
        // counts as SIGTERM, but has no effect once the watcher is off.
        turnOn_MMsoftKill_watcher();
        EXPECT_FALSE(stopRequested(m));
        catchZQ_FIN(SIGUSR2);
        EXPECT_EQ(mm_do_soft_kill_(), SIGTERM);
        turnOff_MMsoftKill_watcher();
        catchZQ_FIN(SIGUSR2);
        EXPECT_FALSE(stopRequested(m));
    });
}

} // namespace
} // namespace zq::test
