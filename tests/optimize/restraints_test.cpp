/*
 * Runs minimizations under holds, freezes, thaws and pins, and tests directly the routines that
 * turn constraints into field terms and judge whether they are met. The run tests build a job from
 * a displaced molecule, add holds through the C interface, and compare the end with a fresh single
 * point of the unrestrained field, so restraint energy left in a result shows up as a difference.
 * The fixture tests instead do one plain single point, then set and unset restraints on that
 * record without moving its atoms. The report tests place a dihedral or a distance by hand and
 * read the verdict and the weight left in the constraint's sigma.
 */
#include "ZQUtils/utils/constants.hpp"
#include "mechanics3/energy/evaluator.hpp"
#include "mechanics3/optimize/constraint_report.hpp"
#include "mechanics3/optimize/restraint_setup.hpp"
#include "tests/support/bare_record.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/job.hpp"
#include "tests/support/plain_molecule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace zq::test {
namespace {

using enum ConstraintKind;

// Shared by the restrained runs and the fresh single points, so that their energies differ by
// nothing but the restriction. The blank at the end lets further keywords be appended directly.
const std::string plainField = "MMFF94 NOSYMTRY LONGVDW OPTCYCLE=1000 ";

// Ethanol is C0 H1 H2 H3 C4 H5 H6 O7 H8.
constexpr int methyl = 0, methylH = 1, methylene = 4, oxygen = 7, hydroxylH = 8;

// One constraint in zero-based atom numbers, with noAtom in the places its kind does not use. The
// goal is in angstroms for distances and in degrees for angles and dihedrals.
struct Hold {
    std::array<int, 4> atoms;
    ConstraintKind kind;
    double goal;
};

void add(Job& job, const Hold& hold)
{
    const auto [a, b, c, d] = hold.atoms;
    // setMmCons is given atoms counted from one, hence the shift, while measureCurStruct takes the
    // zero-based numbers as they stand.
    require(setMmCons(job.get(), a + 1, b + 1, c + 1, d + 1, static_cast<int>(hold.kind), hold.goal),
            "setMmCons");
}

double valueOf(const Hold& hold, std::span<const Vec3> xyz)
{
    const auto [a, b, c, d] = hold.atoms;
    return measureCurStruct(xyz, a, b, c, d, hold.kind);
}

/// Of `molecule` at the geometry that `job` has reached.
double freshEnergy(TestMolecule molecule, const Job& job)
{
    // The job may keep its atoms in an order of its own, so each position goes back to the host's
    // index before the new molecule is evaluated. The molecule is a copy, and the caller's start
    // geometry stays as it was.
    for (int atom = 0; atom < job->natoms(); ++atom)
        molecule.xyz[hostIndexOf(*job, atom)] = job->xyz[atom];
    return singlePointEnergy(molecule, plainField + "POSTSOLVENT=NONE");
}

const Hold bondHold{{methyl, methylene, noAtom, noAtom}, Distance, 1.62};
const Hold oneFourHold{{methyl, hydroxylH, noAtom, noAtom}, Distance, 2.9};
const Hold angleHold{{methyl, methylene, oxygen, noAtom}, Angle, 118};
const Hold dihedralHold{{methyl, methylene, oxygen, hydroxylH}, Dihedral, 100};
const Hold boundHold{{methyl, hydroxylH, noAtom, noAtom}, Noe, 2.4};

// One row of the run test; the defaults let a row leave out its trailing fields. The name becomes
// part of the test's name, so it must be unique and made of letters, digits or underscores.
struct Restriction {
    const char* name;
    const char* keywords;
    std::vector<Hold> holds = {};
    double tolerance = 0; ///< of the constraints; 0 when they are not to be met
    const char* smiles = "CCO";
};

// Atom numbers follow the SMILES with each heavy atom's hydrogens right after it. In FarPair the
// first carbon and its hydrogens take 0 to 3 and eleven CH2 groups take three numbers each, so the
// last carbon is 4 + 11 * 3 = 37 and the hold spans the whole chain.
const Restriction restrictions[] = {
    {"Free", ""},
    {"Frozen", "FREEZE=1-3"},
    {"Bond", "CONSTRAIN", {bondHold}, 4.7e-5},
    {"OneFourDistance", "CONSTRAIN", {oneFourHold}, 4.7e-5},
    {"Angle", "CONSTRAIN", {angleHold}, 0.0105},
    {"Dihedral", "CONSTRAIN", {dihedralHold}, 0.033},
    {"UpperBound", "CONSTRAIN HONOR_NOES", {boundHold}, 4.7e-5},
    {"ThawedDihedral", "THAW", {dihedralHold}},
    {"ThawedDistance", "THAW", {oneFourHold}},
    {"Pinned", "PINHEAVY"},
    {"Planar", "CONSTRAIN", {{{0, 4, 5, 6}, Planar, 0}}, 0, "CN"},
    {"FarPair", "CONSTRAIN", {{{0, 37, noAtom, noAtom}, Distance, 14.5}}, 4.7e-5, "CCCCCCCCCCCCC"},
};

class RestrictedRun : public testing::TestWithParam<Restriction> {};

TEST_P(RestrictedRun, MeetsItsConstraintsAndEndsWithThePlainEnergy)
{
    const Restriction& restriction = GetParam();
    const TestMolecule start = fromSmiles(restriction.smiles).displaced(0.08);
    // Without POSTSOLVENT=NONE the default solvent step runs after the minimization and fills
    // secondResult. The gas-phase energy must come out plain in both cases.
    for (const char* solvent : {" POSTSOLVENT=NONE", ""}) {
        SCOPED_TRACE(solvent);
        const CapturedOutput output;
        Job job(start, plainField + "OPT " + restriction.keywords + solvent);
        for (const Hold& hold : restriction.holds)
            add(job, hold);
        // Copied before the run, which overwrites the positions in place.
        const std::vector<Vec3> before = job->xyz;
        ASSERT_EQ(job.run(), 0) << output.text();

        EXPECT_EQ(job->secondResult != 0, *solvent == '\0');
        EXPECT_NEAR(job.energy(), freshEnergy(start, job), 1e-6);
        // Tests both directions by exact comparison: a frozen atom keeps its position to the last
        // bit, and an atom that is not frozen must have moved.
        for (int atom = 0; atom < job->natoms(); ++atom)
            EXPECT_EQ(job->xyz[atom] == before[atom], job->movable[atom] == frozenAtom);
        if (restriction.tolerance > 0) {
            EXPECT_NEAR(valueOf(restriction.holds[0], job.xyz()), restriction.holds[0].goal,
                        restriction.tolerance);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RestrictedRun, testing::ValuesIn(restrictions),
                         [](const auto& row) { return row.param.name; });

// A host may name CONSTRAIN when it creates the molecule and add the constraints afterwards, with or without
// room set aside for them: the run must meet them either way, as it does when the keyword comes later.
TEST(Restraints, ConstrainGivenAtCreationHoldsForConstraintsAddedLater)
{
    const CapturedOutput quiet;
    const TestMolecule start = fromSmiles("CCO").displaced(0.08);
    const std::string keywords = plainField + "OPT CONSTRAIN POSTSOLVENT=NONE";
    for (int room : {0, 1}) {
        SCOPED_TRACE(room);
        // The deleter frees the record even when an ASSERT below returns early.
        std::unique_ptr<MmMolecule, void (*)(MmMolecule*)> m(
            createMmMolecule(start.atomCount(), room, keywords.c_str(), nullptr), freeMmMolecule);
        ASSERT_TRUE(m);
        fillMolecule(*m, start);
        const auto [a, b, c, d] = oneFourHold.atoms;
        ASSERT_EQ(
            setMmCons(m.get(), a + 1, b + 1, c + 1, d + 1, static_cast<int>(Distance), oneFourHold.goal), 0);
        ASSERT_EQ(startMmMinimizeA(m.get(), MM_RUN_DIRECT, nullptr, nullptr), 0);
        EXPECT_NEAR(valueOf(oneFourHold, m->xyz), oneFourHold.goal, 4.7e-5);
    }
}

TEST(Restraints, WaterReachesItsReferenceGeometry)
{
    const CapturedOutput quiet;
    Job job(fromSmiles("O").displaced(0.1), plainField + "OPT POSTSOLVENT=NONE");
    // Water has just two stretches, one bend and their coupling, with no torsions or nonbonded
    // pairs, so nothing strains it and its minimum is zero at the reference bond length and angle.
    EXPECT_NEAR(job.runForEnergy(), 0, 1e-6);
    EXPECT_NEAR(distance(job->xyz[0], job->xyz[1]), 0.969, 1e-4);
    EXPECT_NEAR(distance(job->xyz[0], job->xyz[2]), 0.969, 1e-4);
    // The oxygen is atom 0, so it stands in the middle of the angle 1-0-2.
    EXPECT_NEAR(measureCurStruct(job.xyz(), 1, 0, 2, noAtom, Angle), 103.978, 0.01);
}

TEST(Restraints, BuilderRunsLeaveNothingBehindForTheNext)
{
    const CapturedOutput quiet;
    const TestMolecule start = fromSmiles("CCO").displaced(0.08);
    Job job(start, plainField + "BUILDER_PARENT OPT CONSTRAIN POSTSOLVENT=NONE");
    for (const Hold& hold : {bondHold, angleHold, dihedralHold})
        add(job, hold);
    const double first = job.runForEnergy();
    EXPECT_NEAR(job.runForEnergy(), first, 1e-2);
    // Just one of the three holds is a distance; a second entry would mean that the second run had
    // added its restraints to those of the first.
    EXPECT_EQ(job->ff->restraints.distances.size(), 1u);

    // The constraints are still in the record, but a single point without CONSTRAIN must give the
    // plain energy again, with no restraint or altered term left over.
    job.apply("SOPT");
    const double reused = job.runForEnergy();
    EXPECT_NEAR(reused, freshEnergy(start, job), 1e-9);
}

/// How far `job`'s end geometry is from a minimum of the plain field with each heavy atom held within the
/// radius of its place in `start`, in kcal/(mol A): the largest atom gradient of a fresh single point, where
/// a heavy atom that stands on its pin's wall counts only the part across its tether, which a pin cannot
/// take. The pins' stiffness, which the driver raises on a pin that its first run overstepped, plays no part.
double largestUnbalancedGradient(const TestMolecule& start, const Job& job, double pinRadius)
{
    TestMolecule end = start;
    for (int atom = 0; atom < job->natoms(); ++atom)
        end.xyz[hostIndexOf(*job, atom)] = job->xyz[atom];
    // The pins are left out of this job, so its gradient is that of the plain field alone. The run
    // comes first because it sets up the field that evaluateCartesian reads.
    Job fresh(end, plainField + "SOPT POSTSOLVENT=NONE");
    fresh.runForEnergy();
    std::vector<Vec3> gradient(end.atomCount());
    evaluateCartesian(*fresh->ff, fresh.xyz(), Derivatives::Gradient, gradient);

    constexpr double wallShare = 0.95; // of the radius, where the pin starts to pull
    double largest = 0;
    for (int atom = 0; atom < fresh->natoms(); ++atom) {
        const int host = hostIndexOf(*fresh, atom);
        Vec3 g = gradient[atom];
        const Vec3 tether = fresh->xyz[atom] - start.xyz[host];
        const double r = std::sqrt(dot(tether, tether));
        // With a radius of 0.02 A the wall stands at 0.019 A. The slack of 1e-6 counts an atom
        // that rounding left just inside it, and the test also keeps r well above zero for the
        // division.
        if (start.atomicNumbers[host] > 1 && r > wallShare * pinRadius - 1e-6) {
            const Vec3 out = (1 / r) * tether;
            // A pin's inward pull can balance a field that pushes the atom outwards, where the
            // gradient along the tether is negative. If that component is -3 it is removed; if it
            // is +3 the field itself pulls inwards, no pin opposes that, and it stays in the
            // result.
            g -= std::min(dot(g, out), 0.0) * out; // the pin pulls inwards only
        }
        largest = std::max(largest, std::sqrt(dot(g, g)));
    }
    return largest;
}

/// Pins hold the molecule in space, so the inner loop must not take rigid motion out of its directions as it
/// does for a free molecule: with it taken out, half of these runs crept for hundreds of cycles and stopped
/// short of the gradient tolerance.
TEST(Restraints, PinnedRunsConvergeToTheGradientTolerance)
{
    const CapturedOutput quiet;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        const TestMolecule start = fromSmiles("CCO").displaced(0.08, seed);
        Job job(start, plainField + "OPT PINHEAVY POSTSOLVENT=NONE");
        ASSERT_EQ(job.run(), 0) << seed;
        EXPECT_FALSE(job->runResult.has(ResultFlag::GradientUnconverged)) << seed;
        EXPECT_LT(largestUnbalancedGradient(start, job, 0.02), job->jobOpts.tolG) << seed;
    }
}

/// A record after a single point, on which restraints can be set by hand.
class RestraintSetup : public testing::Test {
protected:
    // The members are initialized before this body runs, so the single point behind plainEnergy is
    // done before Constrain is set.
    RestraintSetup() { ff.runFlags.set(RunFlag::Constrain); }

    // Evaluates whatever terms the field now holds at an unchanged geometry, so a difference from
    // plainEnergy comes from the restraints and the terms set aside.
    double energy() const { return evaluateCartesian(ff, job.xyz(), Derivatives::Hessian).energy; }

    static MmConstraint constraint(const Hold& hold, double weight = 0)
    {
        return {.kind = hold.kind, .atoms = hold.atoms, .goal = hold.goal, .sigma = weight, .noeGroups = {}};
    }

    // The order of these members matters: output captures what the run prints, job must exist
    // before plainEnergy runs it, and ff refers to the field of that finished run.
    CapturedOutput output;
    Job job{fromSmiles("CCO").displaced(0.05), plainField + "SOPT POSTSOLVENT=NONE"};
    const double plainEnergy = job.runForEnergy();
    _MMFFprops& ff = *job->ff;
};

TEST_F(RestraintSetup, WeightsBecomeForceConstants)
{
    // A weight of zero gives 500 and a positive one is the constant itself. For a distance a
    // negative weight adds to the 500: -0.03 gives 500 * 1.03 = 515, and -1 gives 1000. A dihedral
    // at -0.03, the sigma a thaw gives it, gets the soft 500 * 0.03 = 15 instead.
    for (auto [weight, forDistance, forDihedral] :
         {std::tuple{-0.03, 515.0, 15.0}, {0, 500, 500}, {-1, 1000, 1000}, {7, 7, 7}}) {
        EXPECT_EQ(fixCons(ff, std::vector{constraint(bondHold, weight), constraint(dihedralHold, weight)}),
                  Status::Ok);
        // Reading entry 0 in each round also shows that fixCons replaces the earlier restraints:
        // had it appended, the first round's 515 would still stand here.
        EXPECT_NEAR(ff.restraints.distances.at(0).k, forDistance, 1e-9);
        EXPECT_NEAR(ff.restraints.torsions.at(0).k, forDihedral, 1e-9);
    }
}

TEST_F(RestraintSetup, RangesAreFoldedAndASecondDihedralOnFourAtomsIsDropped)
{
    ff.printLevel = 2;
    // The first constraint names the atoms of dihedralHold backwards, so the third falls on the
    // same four atoms and is the one dropped.
    EXPECT_EQ(
        fixCons(ff, std::vector{constraint({{hydroxylH, oxygen, methylene, methyl}, SignedOutOfPlane, 120}),
                                constraint({{methylH, methyl, methylene, oxygen}, DihedralBound, -5}),
                                constraint(dihedralHold)}),
        Status::Ok);
    ASSERT_EQ(ff.restraints.torsions.size(), 2u);
    EXPECT_EQ(ff.restraints.torsions[0].atoms, dihedralHold.atoms);
    // The goal of 120 is folded to 60, whose cosine is 0.5; unfolded it would be -0.5, and
    // dihedralHold's own 100 would give about -0.17.
    EXPECT_NEAR(ff.restraints.torsions[0].cosPhi0, 0.5, 1e-8);
    EXPECT_NEAR(ff.restraints.torsions[1].sinPhi0, std::sin(toRadians(185)), 1e-8);
    // Matched letter for letter, so the message's spelling is part of what is tested.
    EXPECT_TRUE(output.text().ends_with(" Dihedral Constraints are over defined.  (ignoreing 1)\n"));
}

TEST_F(RestraintSetup, AnyOrderOfSettingAndUnsettingReturnsToThePlainField)
{
    ff.runFlags.set(RunFlag::Frozen);
    // Puts C0, H1, H2, H3, C4 and H5 into one rigid group. Its inner bonds are three C-H on the
    // methyl, C0-C4 and C4-H5, which are the five set aside below.
    std::fill_n(job->movable.begin(), 6, firstRigidGroup);
    const std::vector all{constraint(oneFourHold),
                          constraint(angleHold),
                          constraint({{methyl, methylene, 5, oxygen}, Planar, 0}),
                          constraint({{methyl, methylene, oxygen, noAtom}, AngleLimit, -100}),
                          constraint(boundHold),
                          constraint(dihedralHold)};
    EXPECT_EQ(fixCons(ff, all), Status::Ok);
    const double restrained = energy();
    EXPECT_GT(restrained, plainEnergy + 1);
    EXPECT_EQ(setAsideCounts(ff).bonds, 5);
    // Setting the same list again must neither stack the restraints nor set terms aside twice.
    EXPECT_EQ(fixCons(ff, all), Status::Ok);
    EXPECT_DOUBLE_EQ(energy(), restrained);

    EXPECT_EQ(unsetCons(ff, job.xyz(), 2), Status::Ok);
    // Of the two distance restraints, oneFourHold and boundHold, one is left, and the bonds set
    // aside for the rigid group are back in the field.
    EXPECT_EQ(ff.restraints.distances.size(), 1u);
    EXPECT_TRUE(ff.restraints.torsions.empty());
    EXPECT_EQ(setAsideCounts(ff).bonds, 0);
    // The second pass unsets what is already unset and must change nothing.
    for (int repeat = 0; repeat < 2; ++repeat) {
        EXPECT_EQ(unsetCons(ff, job.xyz()), Status::Ok);
        EXPECT_NEAR(energy(), plainEnergy, 1e-10);
    }
}

TEST(LigandPoints, AHeldDistanceFreesThePointAndReplacesItsEtaBonds)
{
    constexpr int metal = 0, point = 3;
    TestMolecule complex;
    // atomCount() is read before the atom is added, so the atoms stand on a line at 0, 1.5, 3 and
    // 4.5 A. Element 0 is the ligand point, which stands for carbons 1 and 2.
    for (int element : {26, 6, 6, 0})
        complex.addAtom(element, {1.5 * complex.atomCount(), 0, 0});
    BareRecord record(complex);
    _MMFFprops& ff = record.ff;
    ff.runFlags.set(RunFlag::Constrain);
    ff.terms.ligandPoints = {{point, {1, 2}}};
    for (std::array atoms : {std::array{metal, 1}, {metal, 2}, {1, 2}, {metal, point}})
        ff.terms.stretches.push_back({{atoms}, 2.0, 1.5});
    const auto constants = [&] {
        std::vector<double> k;
        for (const Stretch& bond : ff.terms.stretches)
            k.push_back(bond.k);
        return k;
    };

    EXPECT_EQ(
        fixCons(ff, std::vector<MmConstraint>{{.kind = Distance, .atoms = {point, metal}, .noeGroups = {}}}),
        Status::Ok);
    // In the order of the stretches: the two metal-carbon bonds change sign, the carbon-carbon
    // bond is untouched, and the metal-point bond goes to zero because the restraint takes its
    // place. The constraint names the pair as point, metal, the reverse of the stretch.
    EXPECT_EQ(constants(), (std::vector<double>{-2, -2, 2, 0}));
    restorePlainTerms(ff);
    EXPECT_EQ(constants(), std::vector(4, 2.0));
    // A ligand point gets 9.5 in place of the value passed in; another atom gets its own value
    // back.
    EXPECT_EQ(useLig(ff, point, 0), 9.5);
    EXPECT_EQ(useLig(ff, metal, 7), 7);
}

// Judges `c` on an ethanol whose dihedral is set to the given angle. `c` is changed in place, so
// its sigma carries over when a test calls this again with the same constraint.
ConstraintVerdict verdictAt(double dihedral, MmConstraint& c, const ConstraintRound& round)
{
    TestMolecule ethanol = fromSmiles("CCO");
    ethanol.setTorsion(methyl, methylene, oxygen, hydroxylH, dihedral);
    PlainMolecule m(ethanol);
    c.atoms = dihedralHold.atoms;
    return judgeConstraints(m, {&c, 1}, round);
}

TEST(ConstraintReport, KnowsWhenEachFormOfDihedralIsMet)
{
    // Columns are kind, goal, actual dihedral and whether it counts as met. Angles wrap, so 180
    // and -179.98 are 0.02 apart. In these rows a bound under 90 in size limits the distance from
    // 0 if positive (-19 is within 20) and from 180 if negative (-170 is within 20, 150 is not); a
    // bound of 150 asks for at least 150 on either side.
    const std::tuple<ConstraintKind, double, double, bool> cases[] = {
        {Dihedral, 180, -179.98, true},       {Dihedral, 60, 60.04, false},
        {SignedOutOfPlane, 35, 34.5, true},   {SignedOutOfPlane, 35, 147, false},
        {SignedOutOfPlane, -35, -90, true},   {SignedOutOfPlane, -35, 90, false},
        {UnsignedOutOfPlane, 35, -145, true}, {UnsignedOutOfPlane, 35, 90, false},
        {DihedralBound, 20, -19, true},       {DihedralBound, 20, 21, false},
        {DihedralBound, -20, -170, true},     {DihedralBound, -20, 150, false},
        {DihedralBound, 150, 170, true},      {DihedralBound, 150, -140, false},
    };
    const CapturedOutput quiet;
    for (const auto& [kind, goal, dihedral, met] : cases) {
        MmConstraint c{.kind = kind, .goal = goal, .noeGroups = {}};
        EXPECT_EQ(verdictAt(dihedral, c, {.improvements = 1, .consCount = 1}).unmet, !met)
            << goal << ' ' << dihedral;
        EXPECT_EQ(c.sigma, met ? 0 : -100);
    }
}

TEST(ConstraintReport, FollowsATemporaryDihedralThroughAThaw)
{
    const CapturedOutput quiet;
    MmConstraint c{.kind = Dihedral, .goal = 60, .noeGroups = {}};
    ConstraintRound round{
        .variant = OptimizerVariant::Thaw, .stagesDone = 1, .consCount = 1, .startCount = 1};
    // The dihedral is 120 degrees off its goal, yet not reported as unmet while the thaw is under
    // way; it gets the soft weight instead.
    EXPECT_EQ(verdictAt(180, c, round).unmet, 0);
    EXPECT_EQ(c.sigma, -0.03);
    // The constraint has now been let go, with none left of the one at the start, and the verdict
    // turns to where the dihedral ended: 80 degrees from the goal still passes, 100 degrees is a
    // failed thaw.
    round.stagesDone = 3;
    round.consCount = 0;
    EXPECT_EQ(verdictAt(140, c, round).failedThaws, 0);
    EXPECT_EQ(verdictAt(160, c, round).failedThaws, 1);
}

TEST(ConstraintReport, StiffensAtMostTwoConstraintsOnAnAtomAndNoneBeforeARun)
{
    const CapturedOutput output;
    PlainMolecule m(fromSmiles("C"));
    m.runFlags.setMessageLevel(1);
    // The four holds all share the carbon, so the limit of two per atom bites there.
    for (int hydrogen = 1; hydrogen <= 4; ++hydrogen)
        m.cons.push_back(
            {.kind = Distance, .atoms = {0, hydrogen, noAtom, noAtom}, .goal = 2, .noeGroups = {}});
    judgeConstraints(m, m.cons, {.improvements = ConstraintRound::beforeRun, .consCount = 4});
    EXPECT_EQ(std::ranges::count(m.cons, 0.0, &MmConstraint::sigma), 4);
    // All four are counted as unmet, though just two of them get a stiffer weight.
    EXPECT_EQ(judgeConstraints(m, m.cons, {.consCount = 4}).unmet, 4);
    EXPECT_EQ(std::ranges::count(m.cons, -50.0, &MmConstraint::sigma), 2);
    EXPECT_TRUE(output.text().ends_with("(   2.0000)  *\n    4 Constraints\n")) << output.text();
}

} // namespace
} // namespace zq::test
