// Whole searches, judged by the conformers that textbooks and other programs give.

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "mechanics3/conformer/move_lists.hpp"
#include "mechanics3/conformer/random_numbers.hpp"
#include "mechanics3/conformer/search_plan.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/job.hpp"
#include "tests/support/scratch_files.hpp"
#include "tests/support/worker_pool.hpp"

#include <gmock/gmock.h>
#include <zqmin/conformers.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <ranges>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace zq::test {
namespace {

using testing::DoubleNear;
using testing::HasSubstr;
using testing::Pointwise;

// Both keyword strings end in a space, so that a test can append more keywords without joining two
// words. The fixed seed in the second makes its walk repeatable, which the hexane test below
// relies on.
const std::string systematic = "MMFF94 SCONFANAL SEARCHMETHOD=SYSTEMATIC SAVEINPROPARC ";
const std::string monteCarlo = "MMFF94 SCONFANAL SEARCHMETHOD=MC MCCONFS=200 RAND_SEED=12345 SAVEINPROPARC ";

/// A search writes to the job directory, which is the process's own.
void inJobDirectory(const std::function<void()>& body)
{
    // The directory is a local, so it exists until expectInChild has returned.
    const TemporaryDirectory root;
    expectInChild(body, root.path());
}

// What one run left behind. `energies[i]` belongs to `conformers[i]`, and the job is kept because
// tests read its properties afterwards and some run it a second time.
struct Found {
    Job job;
    std::string output = {};
    std::vector<double> energies = {};
    std::vector<TestMolecule> conformers = {};

    // The result is unwrapped without a default, so a property that the run did not record cannot
    // pass for a zero.
    double property(const char* key) const { return propertyNumber(job->propDict, key).value(); }
};

// Builds the job, lets `prepare` change it before the run, runs it with its output captured, and
// unpacks the saved lists. A nonzero status is reported with EXPECT, since googletest allows
// ASSERT only in functions that return void; the caller then still gets a Found, perhaps with
// empty lists, and so the tests check sizes or use at() before they index.
Found search(const TestMolecule& molecule, const std::string& keywords,
             const std::function<void(Job&)>& prepare = {})
{
    Found found{Job(molecule, keywords)};
    if (prepare)
        prepare(found.job);
    int status = 0;
    found.output = outputOf([&] { status = found.job.run(); });
    EXPECT_EQ(status, 0) << found.output;

    // One flat list of doubles holds the coordinates of all conformers one after another, in the
    // order of the energies.
    const auto coordinates = propertyValues(found.job->propDict, "CONF_NOTPRUNED_LIST");
    // Three numbers per atom: butane has 14 atoms, hence a stride of 42, and its second conformer
    // begins at element 42.
    const std::size_t stride = 3 * molecule.xyz.size();
    for (double energy : propertyValues(found.job->propDict, "CONF_ENERGY_LIST")) {
        // The copy brings the elements and bonds of the input with it; only the coordinates are
        // replaced. This needs the search to keep the numbering of the atoms.
        TestMolecule& conformer = found.conformers.emplace_back(molecule);
        // The number of energies read so far is the index of this conformer, which is why the
        // energy is pushed only after the copy. The list must hold a full stride for each energy.
        std::ranges::copy(coordinates.subspan(stride * found.energies.size(), stride),
                          flat(conformer.xyz).begin());
        found.energies.push_back(energy);
    }
    return found;
}

/// Over four heavy atoms in a row, in degrees.
double backboneTorsion(const TestMolecule& molecule, int first)
{
    // Counts heavy atoms only, so hydrogens numbered in between do not shift the four atoms.
    const auto at = [&](int n) { return molecule.xyz[molecule.heavyAtom(first + n)]; };
    // The sign is dropped, so that mirror-image gauche forms at 65 and -65 both read 65 and the
    // result lies between 0 and 180.
    return std::abs(toDegrees(dihedralAngle(at(0), at(1), at(2), at(3))));
}

// The sign of the triple product of the first three arms: arms along x, y and z give 1 and so
// true, and their mirror image gives -1. The answer depends on the order of the neighbours, so it
// is meaningful only when two geometries of the same molecule are compared. The centre needs at
// least three neighbours.
bool isRightHanded(const TestMolecule& molecule, int centre)
{
    const std::vector<int> around = molecule.neighbours(centre);
    const auto arm = [&](int n) { return molecule.xyz[around[n]] - molecule.xyz[centre]; };
    return dot(arm(0), cross(arm(1), arm(2))) > 0;
}

TEST(Search, ButaneHasAnAntiAndTwoGaucheConformers)
{
    // The one rotor has three positions, hence three starts. The two gauche forms are mirror
    // images with equal energy, so one is dropped as a duplicate and two conformers stay.
    inJobDirectory([] {
        const Found found = search(fromSmiles("CCCC"), systematic + "PRINTLEV=2");
        EXPECT_EQ(found.property("SYSTEMATIC_CONFORMERS"), 3);
        ASSERT_EQ(found.energies.size(), 2) << found.output;
        EXPECT_NEAR(backboneTorsion(found.conformers[0], 0), 180, 2);
        EXPECT_NEAR(backboneTorsion(found.conformers[1], 0), 65, 2);
        EXPECT_NEAR(found.energies[1] - found.energies[0], 0.78, 0.02);
        EXPECT_NEAR(found.property("CONFORMATIONAL_ENTROPY"), 5.22, 0.02);
        // After the search the job itself holds the lowest conformer, not the last one tried.
        EXPECT_NEAR(found.job.energy(), found.energies[0], 1e-4);
        EXPECT_THAT(found.output, HasSubstr("Duplicate"));
        // The share of anti shows that the dropped gauche form still counts. Near 298 K a gap of
        // 0.78 kcal/mol gives each gauche form a weight of about 0.27, and 1 / (1 + 2 * 0.27) is
        // 65 percent; counted once, gauche would leave anti with 79 percent.
        EXPECT_THAT(found.output, testing::ContainsRegex("65\\.[01][0-9]*% in most favorable"));

        // With KEEPDEGEN the mirror image stays in the list, so all three starts appear.
        EXPECT_EQ(search(fromSmiles("CCCC"), systematic + "KEEPDEGEN").energies.size(), 3);
    });
}

TEST(Search, AWalkFromGaucheButaneFindsAntiWhateverItsSeed)
{
    inJobDirectory([] {
        // The systematic search supplies both the energy to reach and the start. at() throws if
        // there is no second conformer, so the walks cannot begin from anti by mistake.
        const Found plan = search(fromSmiles("CCCC"), systematic);
        const double anti = plan.energies.front();
        const TestMolecule gauche = plan.conformers.at(1);
        // Ten seeds, so that the result does not hang on one lucky sequence of random moves.
        for (int seed = 1; seed <= 10; ++seed) {
            const Found found =
                search(gauche, "MMFF94 SCONFANAL SEARCHMETHOD=MC MCCONFS=200 SAVEINPROPARC RAND_SEED=" +
                                   std::to_string(seed));
            ASSERT_FALSE(found.energies.empty()) << seed;
            EXPECT_NEAR(found.energies.front(), anti, 1e-3) << "seed " << seed << found.output;
        }
    });
}

TEST(Search, ASparseSearchTriesTheShareItPromises)
{
    inJobDirectory([] {
        // Each combination is drawn with the chance 0.01, so that the count varies by about 6 around 41
        // from seed to seed; a fixed seed keeps the test from failing by the luck of the draw.
        const Found found =
            search(fromSmiles("C1CCCCCCCCCCC1"), "MMFF94 SCONFANAL SPARSE=0.01 SAVEINPROPARC RAND_SEED=1");
        const double promised = 0.01 * found.property("SYSTEMATIC_CONFORMERS");
        // Twelve ring atoms with two states each make 2^12 = 4096 combinations.
        EXPECT_EQ(found.property("SYSTEMATIC_CONFORMERS"), 4096);
        // A fifth of 40.96 is about 8.2, so counts from 33 to 49 pass.
        EXPECT_NEAR(found.property("CONF_MINS"), promised, 0.2 * promised) << found.output;
    });
}

/// A six-ring from a SMILES in ring order, its first and fourth atoms raised as the bow and the stern of a
/// boat, each hydrogen set out from the bisector of its ring angle, and the ring numbered from `first`.
TestMolecule boatOf(const char* smiles, int first)
{
    const TestMolecule chair = fromSmiles(smiles);
    // Lists each ring atom directly followed by its own hydrogens. After the reordering, heavy
    // atom k of the boat is position k of the ring, which the loops below depend on.
    std::vector<int> order;
    for (int k = 0; k < 6; ++k) {
        // Turns the numbering round the ring. In C1CCNCC1 the nitrogen is atom 3: with `first` 0
        // it lands on the raised position 3, with 1 on position 2 and with 2 on position 1.
        const int heavy = chair.heavyAtom((k + first) % 6);
        order.push_back(heavy);
        for (int n : chair.neighbours(heavy))
            if (chair.atomicNumbers[n] == 1)
                order.push_back(n);
    }
    TestMolecule boat = chair.reordered(order);
    // Positions 0 and 3 lie 0.6 above the other four and on the same side, which makes a boat; in
    // a chair they would lie on opposite sides.
    const Vec3 ring[6] = {{-1.45, 0, 0.6}, {-0.77, 1.26, 0}, {0.77, 1.26, 0},
                          {1.45, 0, 0.6},  {0.77, -1.26, 0}, {-0.77, -1.26, 0}};
    for (int k = 0; k < 6; ++k)
        boat.xyz[boat.heavyAtom(k)] = ring[k];
    for (int k = 0; k < 6; ++k) {
        // The indices wrap round: position 0 has 5 before it and 1 after it.
        const Vec3 centre = ring[k], before = ring[(k + 5) % 6], after = ring[(k + 1) % 6];
        // The two vectors lead from the neighbours to the centre, so their sum points away from
        // the ring. Both directions are computed from `ring`, not from the coordinates that the
        // loop is changing.
        const Vec3 out = normalized((centre - before) + (centre - after));
        // Perpendicular to the plane of the ring angle, and therefore to `out` as well.
        const Vec3 side = normalized(cross(before - centre, after - centre));
        std::vector<int> hydrogens;
        for (int n : boat.neighbours(boat.heavyAtom(k)))
            if (boat.atomicNumbers[n] == 1)
                hydrogens.push_back(n);
        // Two hydrogens go 54.75 degrees to either side of the bisector, which puts 109.5 degrees
        // between them. A single one, as on nitrogen, gets the angle 0 and lies on the bisector
        // itself. Since `out` and `side` are perpendicular unit vectors, the distance from the
        // centre is 1.09 in both cases.
        const double half = hydrogens.size() == 1 ? 0 : toRadians(54.75);
        for (std::size_t h = 0; h < hydrogens.size(); ++h)
            boat.xyz[hydrogens[h]] =
                centre + 1.09 * (std::cos(half) * out + (h == 0 ? 1.0 : -1.0) * std::sin(half) * side);
    }
    return boat;
}

/// From a boat, a minimization ends in a twist-boat, some 6 kcal/mol above the chair; every default search
/// must reach the chair, whichever atoms of the ring are numbered first.
TEST(Search, SixRingsReachTheChairFromABoat)
{
    inJobDirectory([] {
        const std::string searches[] = {"MMFF94 SCONFANAL SEARCHMETHOD=SYSTEMATIC SAVEINPROPARC ",
                                        "MMFF94 SCONFANAL SEARCHMETHOD=SPARSE SAVEINPROPARC ",
                                        "MMFF94 SCONFANAL SEARCHMETHOD=MC RAND_SEED=7 SAVEINPROPARC "};
        for (const char* smiles : {"C1CCCCC1", "C1CCNCC1"}) {
            // The reference is a plain minimization of the geometry that fromSmiles gives, so it
            // does not depend on any search.
            const double chair = Job(fromSmiles(smiles), "MMFF94 OPT NOSYMTRY").runForEnergy();
            // Three shifts are enough, because positions 0 and 3 are alike and a further shift
            // would repeat the pattern of raised atoms.
            for (int first = 0; first < 3; ++first) {
                Job relaxed(boatOf(smiles, first), "MMFF94 OPT NOSYMTRY");
                const double twist = relaxed.runForEnergy();
                // Makes sure that the start lies in a higher basin. If the minimization had
                // already slid into the chair, finding the chair afterwards would prove nothing.
                ASSERT_GT(twist, chair + 4) << smiles << " from " << first;
                TestMolecule start = boatOf(smiles, first);
                // The search starts from the minimized twist-boat and not from the rough boat, so
                // a minimization alone cannot carry it to the chair. Numbering and bonds still
                // come from boatOf.
                start.xyz.assign(relaxed.xyz().begin(), relaxed.xyz().end());
                for (const std::string& keywords : searches) {
                    const Found found = search(start, keywords);
                    EXPECT_NEAR(found.energies.at(0), chair, 1e-3)
                        << smiles << " from " << first << ": " << keywords;
                }
            }
        }
    });
}

/// The two puckers of a ring with a double bond, and of a five-ring with a substituent, are each reached from
/// the other by the default searches. The puckers come from the thorough rules, which flip more.
TEST(Search, TightRingsChangeTheirPuckerUnderTheDefaultRules)
{
    inJobDirectory([] {
        for (const char* smiles : {"CC1CSC=NC1", "OC1CCCC1"}) {
            const Found puckers =
                search(fromSmiles(smiles), "MMFF94 SCONFANAL SEARCHMETHOD=SYSTEMATIC "
                                           "SAVEINPROPARC CONF_SELECTION_RULE=THOROUGH KEEPALL ");
            // With fewer than two puckers there would be no other one to reach.
            ASSERT_GE(puckers.conformers.size(), 2) << smiles;
            for (const TestMolecule& start : puckers.conformers) {
                // Only an upper bound is checked: every start, including the higher puckers, must
                // come down to the lowest energy of the thorough search, and a still lower one is
                // welcome.
                for (const std::string& keywords : {systematic, monteCarlo})
                    EXPECT_LE(search(start, keywords).energies.at(0), puckers.energies.front() + 1e-3)
                        << smiles << " " << keywords;
            }
        }
    });
}

TEST(Search, MethylcyclohexaneHasBothChairsFromEitherStart)
{
    inJobDirectory([] {
        // The first turn starts from the geometry of the SMILES, the second from the chair that
        // the first did not start in.
        TestMolecule start = fromSmiles("CC1CCCCC1");
        for (int turn = 0; turn < 2; ++turn) {
            const Found found = search(start, systematic + "PRINTLEV=2");
            ASSERT_GE(found.energies.size(), 2) << found.output;
            EXPECT_NEAR(found.energies[1] - found.energies[0], 1.37, 0.03);
            // Heavy atom 0 is the methyl carbon and the next three are ring atoms, so 180 degrees
            // means equatorial and about 60 means axial. The equatorial chair must be the lowest.
            EXPECT_NEAR(backboneTorsion(found.conformers[0], 0), 180, 5);
            // A torsion above 120 marks an equatorial start, which is followed by the second
            // conformer, the axial one; any other start is followed by the first. The start is
            // read before it is overwritten.
            start = found.conformers[backboneTorsion(start, 0) > 120 ? 1 : 0];
        }
    });
}

TEST(Search, ASeededWalkRepeatsAndFindsTheLowestHexane)
{
    inJobDirectory([] {
        TestMolecule hexane = fromSmiles("CCCCCC");
        // Sets all three backbone torsions to 60 degrees, so that neither search begins at the
        // extended chain.
        for (int n = 0; n < 3; ++n)
            hexane.setTorsion(hexane.heavyAtom(n), hexane.heavyAtom(n + 1), hexane.heavyAtom(n + 2),
                              hexane.heavyAtom(n + 3), 60);
        const Found all = search(hexane, systematic), walk = search(hexane, monteCarlo);
        EXPECT_NEAR(all.energies.at(0), -5.474, 0.002);
        EXPECT_NEAR(walk.energies.at(0), all.energies[0], 0.01);
        // The whole lists are compared without a tolerance: the same seed must lead through the
        // same steps to the same digits.
        EXPECT_EQ(search(hexane, monteCarlo).energies, walk.energies);
        // Minimizes each saved geometry again. An energy stored beside the wrong coordinates, or a
        // conformer that is no minimum, would show up as a difference.
        for (const Found* found : {&all, &walk})
            for (std::size_t i = 0; i < found->energies.size(); ++i)
                EXPECT_NEAR(Job(found->conformers[i], "MMFF94 OPT").runForEnergy(), found->energies[i], 0.01);
    });
}

TEST(Search, EveryConformerIsTheSameStereoisomer)
{
    inJobDirectory([] {
        const TestMolecule chiral = fromSmiles("CCC(C)CCC");
        // This carbon carries an ethyl, a methyl, a propyl and a hydrogen, four different groups,
        // so its handedness is well defined.
        const int centre = chiral.heavyAtom(2);
        for (const std::string& keywords : {systematic, monteCarlo}) {
            const Found alkanes = search(chiral, keywords), alkenes = search(fromSmiles("CC=CCC"), keywords);
            // Guards the loop that follows, which would pass without checking anything if the list
            // were empty.
            EXPECT_GT(alkanes.conformers.size(), 5);
            // The conformers are copies of `chiral` with new coordinates, so their neighbours come
            // in the same order and the two signs can be compared.
            for (const TestMolecule& conformer : alkanes.conformers)
                EXPECT_EQ(isRightHanded(conformer, centre), isRightHanded(chiral, centre));
            EXPECT_FALSE(alkenes.conformers.empty());
            // The first four heavy atoms span the double bond, so a torsion above 170 means that
            // it is still trans.
            for (const TestMolecule& conformer : alkenes.conformers)
                EXPECT_GT(backboneTorsion(conformer, 0), 170);
        }
        EXPECT_THAT(search(chiral, "MMFF94 SCONFANAL SEARCHMETHOD=ROTATEONLY CONFSEXAMINED=2").output,
                    HasSubstr("Rotational invarience kept."));
    });
}

TEST(Search, TheUsersConstraintHoldsInEveryConformer)
{
    inJobDirectory([] {
        const TestMolecule pentane = fromSmiles("CCCCC");
        // The angle of 150 degrees lies between the anti and gauche minima, so a conformer that
        // ignored the constraint would relax away from it and fail the check.
        const Found found = search(pentane, systematic + "CONSTRAIN", [&](Job& job) {
            job.constrain(
                {pentane.heavyAtom(0), pentane.heavyAtom(1), pentane.heavyAtom(2), pentane.heavyAtom(3)},
                150);
        });
        // The other backbone torsion is still free, so the search must find more than one
        // conformer.
        EXPECT_GT(found.conformers.size(), 1);
        for (const TestMolecule& conformer : found.conformers)
            EXPECT_NEAR(backboneTorsion(conformer, 0), 150, 1);
        // Any constraint the search sets for its own use must be gone after the run, leaving the
        // user's one.
        EXPECT_EQ(found.job->consCount(), 1);
    });
}

TEST(Search, ASparseSearchOfAnAstronomicalPlanEnds)
{
    inJobDirectory([] {
        const Found found = search(fromSmiles(std::string(24, 'C')), systematic + "SPARSE=4 RAND_SEED=3");
        // The 24 carbons have 21 rotors, and 3^21 is 10460353203, far more than a 32-bit int can
        // hold.
        EXPECT_GT(found.property("SYSTEMATIC_CONFORMERS"), 1e10);
        // SPARSE=4 cannot be a share of the plan as 0.01 is above. The bounds accept 2 to 14
        // minimizations, which keeps the test short.
        EXPECT_GT(found.property("CONF_MINS"), 1);
        EXPECT_LT(found.property("CONF_MINS"), 15);
    });
}

TEST(Search, AMoleculeWithoutParametersFailsTheJob)
{
    inJobDirectory([] {
        // MMFF94 has no parameters for tellurium. Both methods must give the status 22, which a
        // failed quantum candidate below gives too, while a refused library gives 19.
        for (const std::string& keywords : {systematic, monteCarlo})
            EXPECT_EQ(Job(fromSmiles("CCCC[Te]C"), keywords + "NOEXTEND").run(), 22) << keywords;
    });
}

TEST(Search, ALibraryOfSeveralMoleculesIsRefusedWithAStatusOfItsOwn)
{
    inJobDirectory([] {
        // The dot in the SMILES separates two molecules that share no bond.
        const std::string output =
            outputOf([] { EXPECT_EQ(Job(fromSmiles("CCCC.CC"), "MMFF94 SLCONFANAL").run(), 19); });
        EXPECT_THAT(output, HasSubstr("Multiple Fragments.  CONFORMER search aborted"));
    });
}

TEST(Search, AStopRequestEndsAWalkWhichCanThenGoOn)
{
    inJobDirectory([] {
        // The stop request is made before the run begins, so the walk finds it waiting and ends
        // after a single step of its 200.
        Found found = search(fromSmiles("CCCCCC"), monteCarlo + "PRINTLEV=1", [](Job&) { theSOFTkillCB(); });
        EXPECT_EQ(found.property("CONF_EARLY_TERMINATE"), 1);
        EXPECT_EQ(found.property("CONF_MINS"), 1);
        // The second run uses the same job, which remembers where it stopped: it reports 1 of 200
        // and goes on from there. The text has to match the program's own spelling.
        EXPECT_THAT(outputOf([&] { EXPECT_EQ(found.job.run(), 0); }), HasSubstr("stoped job (1/200)"));
        EXPECT_GT(found.property("CONFORMERS_SAVED"), 3);
    });
}

bool allDigits(std::string_view text)
{
    // An empty text is refused, and isDecimal relies on this to turn down "5." and ".5".
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

/// "-12.5" or "3.0": digits, a point and digits, perhaps after a minus sign.
bool isDecimal(std::string_view text)
{
    if (text.starts_with('-'))
        text.remove_prefix(1);
    // Splits at the first point. In "1.2.3" the rest is "2.3", which allDigits refuses because of
    // its second point.
    const std::size_t point = text.find('.');
    return point != std::string_view::npos && allDigits(text.substr(0, point)) &&
           allDigits(text.substr(point + 1));
}

/// The candidates that a walk's table shows, one line each: an indented number, then an energy and a space.
int candidateLines(const std::string& output)
{
    int count = 0;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string number, energy;
        // The peek demands a space directly after the energy, so a line that ends there does not
        // count. For example, " 12 -3.41 x" counts, while "12 -3.41 x" lacks the indent.
        if (line.starts_with(' ') && fields >> number >> energy && fields.peek() == ' ')
            count += allDigits(number) && isDecimal(energy);
    }
    return count;
}

TEST(Search, AFinishedWalkGoesOnAndKeepsWhatItSaved)
{
    inJobDirectory([] {
        TestMolecule hexane = fromSmiles("CCCCCC");
        for (int n = 0; n < 3; ++n)
            hexane.setTorsion(hexane.heavyAtom(n), hexane.heavyAtom(n + 1), hexane.heavyAtom(n + 2),
                              hexane.heavyAtom(n + 3), 60);
        // The job is kept and run again below, so each later run continues from the conformers and
        // the step count of the one before.
        Found found = search(hexane, "MMFF94 SCONFANAL SEARCHMETHOD=MC MCCONFS=30 RAND_SEED=3 SAVEINPROPARC "
                                     "PRINTLEV=1");
        ASSERT_EQ(found.property("CONF_MINS"), 30);
        for (int run = 0; run < 2; ++run) {
            // The saved energies and the step count are copied before the run, which changes the
            // properties they came from.
            const std::vector<double> saved(found.energies);
            const double stepsBefore = found.property("CONF_MINS");
            std::string output;
            output = outputOf([&] { EXPECT_EQ(found.job.run(), 0); });
            // A walk that went its whole way, or one that ended early for want of improvements.
            EXPECT_THAT(output,
                        testing::AnyOf(HasSubstr("Continuing a previous job"), HasSubstr("stoped job")));
            const double steps = found.property("CONF_MINS");
            EXPECT_LE(steps, found.property("CONF_MXITR"));
            EXPECT_GT(candidateLines(output), 0) << output;
            // Every line of the table stands for one step, but a step need not print a line, hence
            // a lower bound instead of an equality.
            EXPECT_GE(steps - stepsBefore, candidateLines(output)) << output;
            const auto energies = propertyValues(found.job->propDict, "CONF_ENERGY_LIST");
            const double lowest = *std::ranges::min_element(energies);
            EXPECT_LE(lowest, saved.front() + 1e-6);
            // A new lowest conformer moves the window down, so older ones may drop out. If the
            // lowest falls from -5 to -6, a saved energy of -0.5 is 5.5 above it and is no longer
            // required.
            const auto inWindow = [&](double energy) { return energy < lowest + 5; };
            for (double energy : saved | std::views::filter(inWindow))
                EXPECT_THAT(energies, testing::Contains(DoubleNear(energy, 1e-6))) << run << "\n" << output;
            // The next round compares with this list, so losses cannot add up unnoticed over
            // several runs.
            found.energies.assign(energies.begin(), energies.end());
        }
    });
}

TEST(Search, APharmacophoreSelectsTheConformersThatFitIt)
{
    inJobDirectory([] {
        const TestMolecule extended = fromSmiles("OCCCN");
        TestMolecule folded = extended;
        const auto heavy = [&](int n) { return extended.heavyAtom(n); };
        // Turns both torsions of the chain from oxygen to nitrogen to 60 degrees. The targets come
        // from this folded form while the search starts from the extended one.
        for (int n = 0; n < 2; ++n)
            folded.setTorsion(heavy(n), heavy(n + 1), heavy(n + 2), heavy(n + 3), 60);

        const Found found = search(extended, systematic + "USEPHARM PRINTLEV=1", [&](Job& job) {
            // Groups are numbered from 1, by the increment in the call below.
            int group = 0;
            for (const auto& [n, name] : {std::pair{0, "O"}, {2, "C"}, {4, "N"}}) {
                // The API counts atoms from 1, while heavyAtom counts from 0.
                const int id = heavy(n) + 1;
                // `folded` is a copy of `extended`, so an atom has the same index in both, and its
                // x, y and z begin at three times that index.
                const double* const place = constFlat(folded.xyz).subspan(3 * heavy(n)).data();
                require(setMmPharm(job.get(), ++group, getCFDcode(name), place, 1, 0.3, 0), "setMmPharm");
                require(setMmCfdT(job.get(), group, getCFDcode(name), 0, 1, &id, 1), "setMmCfdT");
            }
        });
        EXPECT_THAT(found.output, HasSubstr("likely conformers"));
        ASSERT_FALSE(found.conformers.empty()) << found.output;
        // The distance from oxygen to nitrogen does not change when the molecule is moved or
        // turned, so the geometries can be compared without laying one over the other.
        const auto reach = [&](const TestMolecule& m) { return distance(m.xyz[heavy(0)], m.xyz[heavy(4)]); };
        for (const TestMolecule& conformer : found.conformers)
            EXPECT_NEAR(reach(conformer), reach(folded), 0.7) << found.output;
    });
}

TEST(Search, AQuantumCandidateThatFailsEndsTheJob)
{
    // Leaves the archive as it finds it, and fails from a given call on.
    const std::string driver = R"sh(#!/bin/sh
for dir; do :; done
echo >> calls
[ "$(wc -l < calls)" -lt "$FAIL_FROM" ] && echo "0 0" > "$dir/ret_code"
)sh";
    const auto runFailingFrom = [&](const char* call) {
        // A new directory for each run, so that the count of calls starts again from nothing.
        const TemporaryDirectory root;
        chmod(root.write("ko_kod", driver).c_str(), 0755);
        const auto body = [&] {
            setenv("KORV_SUBMIT", root.path().c_str(), 1);
            setenv("FAIL_FROM", call, 1);
            // Hands the status of the job to the parent as the exit status of the child.
            exit(Job(fromSmiles("CCCC"), "CONFANAL SKIPPROP HF 6-31G* PRINTLEV=1").run());
        };
        return runInChild(body, root.path());
    };
    EXPECT_THAT(runFailingFrom("1").output, HasSubstr("Fatal error on first conformer"));
    EXPECT_EQ(runFailingFrom("1").exitStatus, 22);
    EXPECT_EQ(runFailingFrom("2").exitStatus, 22);
    // The butane search makes fewer than nine calls, so here none fails and the search reaches its
    // summary.
    EXPECT_THAT(runFailingFrom("9").output, HasSubstr("Lowest energy conformation"));
}

// CPU time of the calling thread alone; together with processSeconds it shows how much work other
// threads did.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// CPU time of all threads of the process, so it can grow faster than the clock on the wall.
double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

/// The list and its printed table are the serial run's to the last digit, and the workers did the minimizing.
void expectWorkersFindTheSerialList(const TestMolecule& molecule, std::initializer_list<int> workerCounts)
{
    const std::string keywords = systematic + "PRINTLEV=1";
    const Found serial = search(molecule, keywords);
    ASSERT_GT(serial.energies.size(), 10) << serial.output;
    // Compares only from the heading of the search on. If the heading is absent, find gives npos
    // and substr throws, so two outputs without a table cannot pass as equal.
    const auto table = [](const std::string& output) {
        return output.substr(output.find("Using systematic algorithm"));
    };
    for (int count : workerCounts) {
        std::vector<Job> workers;
        std::vector<MmMolecule*> molecules;
        for (int slot = 0; slot < count; ++slot) {
            // The pointer is taken before later calls to emplace_back may move the jobs, so a Job
            // must keep its molecule at the same address when it is moved.
            molecules.push_back(workers.emplace_back(molecule, keywords).get());
            require(checkMmSanity(molecules.back()), "checkMmSanity");
        }
        // Declared after the workers' jobs and so destroyed before them; the pool never outlives
        // the molecules it works on.
        WorkerPool pool(count, molecules);
        // Read after the workers are set up, so that only the search itself is measured.
        const double threadBefore = threadSeconds(), processBefore = processSeconds();
        const Found threaded = search(molecule, keywords, [&](Job& job) {
            job->threadText = "4"; // more than there are, for one worker
            setMmParLoop(job.get(), &pool.info);
        });
        const double own = threadSeconds() - threadBefore, all = processSeconds() - processBefore;
        // Exact equality on purpose: the order in which workers finish must not change the list,
        // not even in rounding.
        EXPECT_EQ(threaded.energies, serial.energies) << count;
        ASSERT_EQ(threaded.conformers.size(), serial.conformers.size());
        for (std::size_t n = 0; n < serial.conformers.size(); ++n)
            EXPECT_EQ(threaded.conformers[n].xyz, serial.conformers[n].xyz) << count << " " << n;
        EXPECT_EQ(table(threaded.output), table(serial.output)) << count;
        EXPECT_LT(own, 0.5 * all) << count << " workers: the search's own thread minimized most candidates";
    }
}

TEST(SearchThreads, WorkersFindTheSerialListAndDoTheWork)
{
    inJobDirectory([] { expectWorkersFindTheSerialList(fromSmiles("CCCCCCC"), {1, 4}); });
}

TEST(SearchThreads, FourWorkersFindTheSerialListOfDecane)
{
    // Any value of the variable turns the test on, even an empty one, because only a null result
    // skips it.
    if (!std::getenv("ZQ_LONG_TESTS"))
        GTEST_SKIP() << "set ZQ_LONG_TESTS to run this";
    inJobDirectory([] { expectWorkersFindTheSerialList(fromSmiles("CCCCCCCCCC"), {4}); });
}

TEST(SearchPlan, FollowsTheLimits)
{
    using enum JobKind;
    const struct {
        // A negative number stands for a ring of that many carbons.
        int carbons;
        const char* keywords;
        Status status;
        JobKind kind;
        int count;
        double fraction;
    } cases[] = {
        {2, "SEARCHMETHOD=MC MCCONFS=40", Status::Ok, Systematic, 1, 0},
        {6, "SEARCHMETHOD=MC MCCONFS=40", Status::Ok, MonteCarlo, 40, 0},
        {6, "SEARCHMETHOD=SYSTEMATIC CONFSEXAMINED=9", Status::Ok, Systematic, 27, 1.0 / 3},
        {6, "SEARCHMETHOD=SYSTEMATIC CONFSEXAMINED=1", Status::Ok, Systematic, 27, 1.0 / 27},
        {6, "CONFANAL CONFSEXAMINED=5", Status::Ok, MonteCarlo, 5, 0},
        {14, "SEARCHMETHOD=SYSTEMATIC", Status::Failed, Systematic, 177147, 0},
        {14, "SPARSE=0.01", Status::Ok, Systematic, 177147, 0.01},
        // Each atom of a large ring flips between two states, which is all that the search visits.
        {-12, "SEARCHMETHOD=SYSTEMATIC", Status::Ok, Systematic, 4096, 0},
    };
    const CapturedOutput quiet;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keywords);
        const std::string chain(std::abs(c.carbons), 'C');
        // For a ring, the first and last atoms get the closure digit: -12 gives "C1", eleven more
        // carbons and "1".
        Job job(fromSmiles(c.carbons > 0 ? chain : "C1" + chain.substr(1) + "1"), c.keywords);
        // The plan multiplies out the moves selected here, so the selection has to come first.
        ASSERT_EQ(selectMoves(*job), Status::Ok);
        EXPECT_EQ(planSearch(*job), c.status);
        EXPECT_EQ(job->jobKind, c.kind);
        EXPECT_EQ(job->search.maxExamined, c.count);
        EXPECT_DOUBLE_EQ(job->search.sparseFraction, c.fraction);
    }
}

TEST(GeometryCheck, NamesTheFault)
{
    const TestMolecule molecule = fromSmiles("CC=CC(F)Cl");
    TestMolecule overlapping = molecule, stretched = molecule, cis = molecule;
    overlapping.xyz[1] = molecule.xyz[2] + Vec3{0.05, 0, 0};
    // Moves atom 1 straight away from atom 0 until their distance is 1.3 times what it was.
    stretched.xyz[1] += 0.3 * (molecule.xyz[1] - molecule.xyz[0]);
    cis.setTorsion(cis.heavyAtom(0), cis.heavyAtom(1), cis.heavyAtom(2), cis.heavyAtom(3), 60);

    Job job(molecule, "MMFF94");
    // Runs on the intact geometry, so that the twisted double bond of `cis` is judged against the
    // original torsion.
    findRigidDblBonds(*job);
    const auto check = [&](const TestMolecule& geometry, int mode) {
        job->xyz = geometry.xyz;
        return checkGeom(job.get(), mode);
    };
    EXPECT_EQ(check(molecule, 0), 0);
    EXPECT_EQ(check(overlapping, 2), -9);
    EXPECT_EQ(check(stretched, 2), -7);
    EXPECT_EQ(check(cis, 2), -11);
    EXPECT_EQ(check(molecule.mirrored(), 2), -4);
    // The order of the last three checks matters. The mirror image fails under mode 2 but is
    // accepted under mode 1, which also makes it the reference: after that the original molecule
    // fails with the same -4.
    EXPECT_EQ(check(molecule.mirrored(), 1), 0);
    EXPECT_EQ(check(molecule, 2), -4);
}

TEST(RandomNumbers, TheMoleculesOwnGenerator)
{
    Job job(fromSmiles("C"));
    job->randomSeed = 0;
    // From seed 0 the state becomes 2531011. Its bits above the lowest sixteen are 38, as 38 *
    // 65536 = 2490368, and 38 / 32768 is the number returned.
    EXPECT_EQ(DrandFF(job.get()), 38 / 32768.0);
    EXPECT_EQ(job->randomSeed, 2531011);
}

} // namespace
} // namespace zq::test
