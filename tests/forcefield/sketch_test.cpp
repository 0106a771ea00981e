/*
 * Checks the force field that tidies flat 2D drawings, at two levels. Small molecules are drawn by
 * hand as lists of points; some tests only fill the force field record from them and compare
 * target lengths, angles and wedge rows, while others run a whole job and look at the coordinates
 * and energy it leaves. Targets are set when the record is filled, so a change to the molecule
 * counts only after another fill. Penalties for defects in a drawing are read after the pair
 * energies have been set to zero, because modSP2dEnergy returns both in one sum.
 */
#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "mechanics3/energy/sketch_penalties.hpp"
#include "mechanics3/forcefield/topology_walk.hpp"
#include "mechanics3/forcefield/uff_angle.hpp"
#include "tests/forcefield/filled_record.hpp"
#include "tests/support/job.hpp"

#include <zqmin/run.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zq::test {
namespace {

using testing::DoubleNear;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pointwise;

// Makes all atoms carbon (atomic number 6); a test that needs another element changes or adds it
// afterwards.
TestMolecule drawn(std::vector<Vec3> points, std::vector<TestBond> bonds)
{
    // Braced initialisers run in the order written, so the size is read before the points are
    // moved away.
    return {
        .atomicNumbers = std::vector(points.size(), 6), .xyz = std::move(points), .bonds = std::move(bonds)};
}

// Bonds each point to the next one. Four points give the bonds 0-1, 1-2 and 2-3, and a closed
// chain adds 3-0.
TestMolecule chain(std::vector<Vec3> points, bool closed = false)
{
    // Taken before the points are moved into the molecule, since both the loop and the modulo need
    // it.
    const int count = static_cast<int>(points.size());
    std::vector<TestBond> bonds;
    // `!closed` counts as 1 for an open chain, which drops the bond that would wrap round to atom
    // 0.
    for (int atom = 0; atom < count - !closed; ++atom)
        bonds.push_back({atom, (atom + 1) % count});
    return drawn(std::move(points), bonds);
}

// Puts the corners on a circle of radius 1.5 about the origin, counterclockwise from the x axis,
// all at z = 0. The sides of a hexagon are then 1.5 long too; smaller rings have longer sides.
TestMolecule polygon(int corners)
{
    std::vector<Vec3> points;
    for (int corner = 0; corner < corners; ++corner)
        points.push_back(1.5 *
                         Vec3{std::cos(twoPi * corner / corners), std::sin(twoPi * corner / corners), 0});
    return chain(points, true);
}

/// The centre is the last atom.
TestMolecule star(int arms)
{
    TestMolecule molecule = polygon(arms);
    const int centre = molecule.addAtom(26, {});
    // In a closed chain each corner is the first atom of exactly one bond. Moving the second end
    // of all bonds to the centre therefore turns the ring into one spoke per corner.
    for (TestBond& bond : molecule.bonds)
        bond.b = centre;
    return molecule;
}

/// The peaks are atoms 0 and 3.
TestMolecule chair()
{
    return chain({{-1.9, -0.6}, {-0.4, -0.2}, {1.1, -0.6}, {1.9, 0.6}, {0.4, 0.2}, {-1.1, 0.6}}, true);
}

// A record that is filled as soon as it is constructed, so a test can read its terms at once.
// Filling again works on the same molecule and keeps what the earlier fill wrote to its
// properties.
struct Sketch : RecordToFill {
    explicit Sketch(const TestMolecule& molecule, int printLevel = 0)
        : RecordToFill(molecule, ForceField::Sketch)
    {
        // The level has to be set before the fill, whose messages depend on it.
        setPrintLevel(printLevel);
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_EQ(fill(), Status::Ok);
    }

    // Finds the term whichever of its two end atoms is stored first. A missing angle throws, so
    // the test fails there instead of comparing a made-up value.
    const UffAngle& angle(int a, int centre, int b) const
    {
        for (const UffAngle& term : ff.terms.uffAngles)
            if (term.atoms == std::array{a, centre, b} || term.atoms == std::array{b, centre, a})
                return term;
        throw std::out_of_range("no such angle");
    }

    // The reference angle rounded to one decimal, which lets tests compare with plain equality:
    // 119.9996 becomes round(1199.996) / 10 = 120.
    double degrees(int a, int centre, int b) const
    {
        return std::round(10 * uffReferenceDegrees(angle(a, centre, b))) / 10;
    }

    // The angles at atoms 0 to 5, in that order. It needs a six-ring made of the first six atoms,
    // bonded in sequence; (atom + 5) % 6 is the atom before, so atom 0 is measured between 5 and
    // 1.
    std::vector<double> ringDegrees() const
    {
        std::vector<double> all;
        for (int atom = 0; atom < 6; ++atom)
            all.push_back(degrees((atom + 5) % 6, atom, (atom + 1) % 6));
        return all;
    }

    // The wedges as one flat list with three numbers per bond: the two atoms counted from 1, then
    // the kind of wedge. The row 1, 6, 1 is the bond from atom 0 to atom 5 with wedge 1.
    std::vector<double> wedges() const
    {
        const auto rows = propertyValues(m.propDict, "NEW_2DWEDGES");
        return {rows.begin(), rows.end()};
    }
};

TEST(Sketch, BondLengths)
{
    // Elements without a usable value, even numbers outside the periodic table, must still give a
    // length of at least 1.0.
    EXPECT_EQ(default2DbondLength(6, 5), 1.58);
    EXPECT_EQ(default2DbondLength(53, 1), 1.2);
    EXPECT_EQ(default2DbondLength(0, 0), 1.0);
    EXPECT_GE(default2DbondLength(-5, 5000), 1.0);

    TestMolecule molecule = chain({{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}});
    // One bond each of order 2, 3, 11 and the default. The first three scale the carbon length of
    // 1.53 by 0.95, 0.9 and 0.8, giving 1.4535, 1.377 and 1.224.
    molecule.bonds = {{0, 1, 2}, {1, 2, 3}, {2, 3, 11}, {3, 4}};
    molecule.atomicNumbers[4] = 85;
    Sketch sketch(molecule);
    sketch.m.labels[4] = "OMe";
    // The constructor has already filled the record without the label, so a second fill is needed
    // for it to be seen.
    EXPECT_EQ(sketch.fill(), Status::Ok);
    std::vector<double> lengths;
    for (const Stretch& stretch : sketch.ff.terms.stretches)
        lengths.push_back(stretch.r0);
    EXPECT_THAT(lengths, Pointwise(DoubleNear(1e-12), {1.4535, 1.377, 1.224, 1.41}));
    // Drawn at 90 degrees, but atom 1 sits between a double and a triple bond and is made
    // straight.
    EXPECT_EQ(sketch.degrees(0, 1, 2), 180);
    EXPECT_DOUBLE_EQ(sketch.angle(2, 3, 4).k, 0.3);
    EXPECT_EQ(sketch.output, "");
}

TEST(Sketch, AnglesOfSmallRingsAndCrowdedCentres)
{
    // The outside angle shares what the ring leaves of the full turn between its two sides: (360 -
    // 60) / 2 = 150 for a triangle, (360 - 90) / 2 = 135 for a square.
    for (const auto& [size, inside, outside] : {std::array{3, 60, 150}, {4, 90, 135}, {6, 120, 120}}) {
        TestMolecule ring = polygon(size);
        // The new atom goes to the end of the list, so its index equals the ring size, which the
        // checks below rely on.
        ring.bonds.push_back({0, ring.addAtom(6, {3, 0})});
        const Sketch sketch(ring);
        EXPECT_EQ(sketch.degrees(0, 1, 2), inside);
        EXPECT_EQ(sketch.degrees(1, 0, size), outside);
        EXPECT_DOUBLE_EQ(sketch.angle(1, 0, size).k, 1.5 / 4);
        EXPECT_TRUE(sketch.wedges().empty());
    }
    // The centre has index `arms`. Atoms 0 and 1 are next to each other, 0 and 2 are one further
    // apart. Seven arms would lie 360 / 7 = 51.4 degrees apart, but the target is the whole number
    // 51.
    for (const auto& [arms, next, further] :
         {std::array{5, -177, -177}, {6, 60, 180}, {7, 51, 180}, {9, 180, 180}}) {
        const Sketch sketch(star(arms));
        EXPECT_EQ(sketch.degrees(0, arms, 1), next);
        // The last arm is also next to arm 0, across the wrap, so it must get the same target as
        // arm 1.
        EXPECT_EQ(sketch.degrees(0, arms, arms - 1), next);
        EXPECT_EQ(sketch.degrees(0, arms, 2), further);
    }
}

TEST(Sketch, AChairGetsItsAnglesAndOpposedWedgesAtEachBuild)
{
    Sketch sketch(chair(), 4);
    EXPECT_THAT(sketch.output,
                testing::AllOf(HasSubstr("DEBUG: found std-Chair"), HasSubstr(", 1 chair/boats")));
    // The angles at atoms 1 and 4 open away from the ring, so inside it they count 360 - 125 =
    // 235. The drawing can then close: 2 * (35 + 235 + 90) = 720, the sum for a hexagon.
    EXPECT_THAT(sketch.ringDegrees(), ElementsAre(35, 125, 90, 35, 125, 90));
    // Both bonds of peak 0 get wedge 1 and both bonds of peak 3 get wedge 2, which sets one end of
    // the chair against the other.
    EXPECT_THAT(sketch.wedges(), ElementsAre(1, 2, 1, 1, 6, 1, 4, 3, 2, 4, 5, 2));
    // This comes to 0.8568 A; in a chair the short bond is not raised to 1.0 A as it is in a boat.
    EXPECT_DOUBLE_EQ(sketch.ff.terms.stretches[0].r0, 1.53 * 0.8 * 0.7);
    EXPECT_DOUBLE_EQ(sketch.ff.terms.stretches[1].r0, 1.53 * 0.8 * 1.1);
    EXPECT_EQ(sketch.ff.typeLabels[3], TypeName("Ch6"));
    for (int atom = 0; atom < 6; ++atom)
        EXPECT_EQ(sketch.m.bondTable.type(atom, (atom + 1) % 6), BondType::Single)
            << "wedges are no bond orders";

    // A copy, because the next fill appends its rows to the same property: 12 numbers become 24.
    const std::vector<double> first = sketch.wedges();
    EXPECT_EQ(sketch.fill(), Status::Ok);
    std::vector<double> twice = first;
    twice.insert(twice.end(), first.begin(), first.end());
    EXPECT_EQ(sketch.wedges(), twice) << "each build tells the host again";
}

TEST(Sketch, SubstituentsOfAChairDoNotDependOnTheOrderOfItsBonds)
{
    for (bool substituentsFirst : {false, true}) {
        TestMolecule molecule = chair();
        // The initialisers run from left to right, so the new atoms get the indices 6, 7, 8 and 9
        // in either pass. Only the place of their bonds in the list changes.
        const TestBond extra[] = {{0, molecule.addAtom(9, {-1.9, -2})},
                                  {0, molecule.addAtom(9, {-3.2, -0.2})},
                                  {2, molecule.addAtom(9, {1.1, -2})},
                                  {1, molecule.addAtom(9, {-0.4, -1.5})}};
        molecule.bonds.insert(substituentsFirst ? molecule.bonds.begin() : molecule.bonds.end(), extra,
                              extra + 4);
        const Sketch sketch(molecule);
        // Atom 6 is drawn straight below peak 0 and atom 7 outwards from it; the two directions
        // get different targets.
        EXPECT_EQ(sketch.degrees(5, 0, 6), 155);
        EXPECT_EQ(sketch.degrees(5, 0, 7), 85);
        EXPECT_EQ(sketch.degrees(3, 2, 8), 155);
        // Atom 9 lies inside the outer angle of atom 1 and divides it: 52.5 + 72.5 = 125, the
        // ring's own target there.
        EXPECT_EQ(sketch.degrees(0, 1, 9), 52.5);
        EXPECT_EQ(sketch.degrees(2, 1, 9), 72.5);
    }
}

TEST(Sketch, BoatsPlainAndBridged)
{
    const Sketch boat(
        chain({{-1.8, 1.6}, {-0.6, 0.5}, {0.6, 0.5}, {1.8, 1.6}, {0.9, -0.3}, {-0.9, -0.3}}, true));
    // This message appears even at print level 0, which is why the tests that run whole jobs on
    // such rings capture the output.
    EXPECT_THAT(boat.output, HasSubstr("DEBUG: found std-Boat"));
    // The row on the peaks' side is drawn wide (137.5 degrees against 115). Its wedge peaks have bonds
    // of 1.0 A (1.53 * 0.8 * 0.7, raised to 1.0) to it and 1.3464 A (1.53 * 0.8 * 1.1) to the other row,
    // both rows 1.53 A; the rows lie level when the short bonds leave them at alpha with
    // tan(alpha) = (cos 35 - 1.0 / 1.3464) / sin 35.
    const double alpha =
        toDegrees(std::atan((std::cos(toRadians(35)) - 1.0 / 1.3464) / std::sin(toRadians(35))));
    // With these bonds alpha is about 7.6 degrees, so wide is 172.4 and narrow 137.4. The wide
    // angles open away from the ring and count 187.6 inside it: 2 * (35 + 187.6 + 137.4) = 720, so
    // the ring closes.
    const double wide = std::round(10 * (180 - alpha)) / 10, narrow = std::round(10 * (145 - alpha)) / 10;
    EXPECT_THAT(boat.ringDegrees(), ElementsAre(35, wide, wide, 35, narrow, narrow));
    // Entries 2 and 11 are the wedge kinds of the first and last rows. They are equal because both
    // peaks of a boat point the same way, unlike those of a chair.
    EXPECT_EQ(boat.wedges()[2], boat.wedges()[11]);

    TestMolecule norbornane = chain({{0, 0.4}, {1.4, 0}, {1.8, 1.3}, {0.3, 1.8}, {-1, 1.2}, {-1.4, 0}}, true);
    const int bridge = norbornane.addAtom(6, {0, 2.9});
    norbornane.bonds.insert(norbornane.bonds.end(), {{0, bridge}, {3, bridge}});
    const Sketch bridged(norbornane, 4);
    EXPECT_THAT(bridged.output, HasSubstr("Found a norbornene boat"));
    EXPECT_THAT(bridged.ringDegrees(), ElementsAre(130, 75, 105, 130, 135, 45));
    // An angle term stores the rows of its two bonds in the stretch list, so the length is looked
    // up through the angle at the bridgehead.
    EXPECT_EQ(bridged.ff.terms.stretches[bridged.angle(2, 3, bridge).stretches[1]].r0, 1.05);
}

TEST(Sketch, AZigzagIsTidiedTo120Degrees)
{
    Job job(chain({{0, 0}, {1, 1.1}, {2.4, 0.6}, {3.1, 1.7}, {4.9, 1.2}, {5.5, 2.3}}), "2DFF OPT");
    EXPECT_LT(job.runForEnergy(), 10);
    const auto xyz = job.xyz();
    // Runs over the four inner atoms, which have a neighbour on both sides.
    for (int atom = 1; atom < 5; ++atom) {
        EXPECT_NEAR(toDegrees(bondAngle(xyz[atom - 1], xyz[atom], xyz[atom + 1])), 120, 2);
        EXPECT_NEAR(distance(xyz[atom - 1], xyz[atom]), 1.53, 0.01);
    }
}

TEST(Sketch, ASymmetricDrawingIsTidiedInItsOwnPlane)
{
    // The corners of a rectangle have D2h symmetry, a U-chain on them only C2v.
    const TestMolecule u = chain({{0, 0}, {0, 1.5}, {2, 1.5}, {2, 0}});
    Job job(u, "2DFF OPT UNROTATE");
    double* published = nullptr;
    // The C entry point is called directly because the test needs the coordinates it hands back
    // through `published`, to compare them with those held by the job. A return value of 0 means
    // success.
    ASSERT_EQ(startMmMinimize(job.get(), MM_RUN_BUFFERED, nullptr, nullptr, nullptr, nullptr, &published,
                              nullptr, nullptr),
              0);
    const auto xyz = job.xyz();
    for (int atom = 1; atom < 3; ++atom)
        EXPECT_NEAR(toDegrees(bondAngle(xyz[atom - 1], xyz[atom], xyz[atom + 1])), 120, 0.5);
    // Turning the molecule to its symmetry axes during the run must leave no trace: the result
    // lies at z = 0, and the host's buffer holds the same points as the job.
    for (int atom = 0; atom < 4; ++atom) {
        EXPECT_NEAR(xyz[atom].z, 0, 1e-9) << atom;
        EXPECT_NEAR(distance(xyz[atom], asPoints(published, 4)[atom]), 0, 1e-9) << atom;
    }
}

/// A boat cyclohexane seen from 20 degrees above its base: the back row is drawn at 147.8 degrees, the
/// front row at 111.0, the peaks at 36.9; the back bonds of the peaks are foreshortened to 0.51 A.
TestMolecule boatInPerspective()
{
    std::vector<Vec3> drawing;
    const double tilt = toRadians(20);
    // x is kept and the drawn height is z cos 20 + y sin 20. The peaks come to 0.75 * 0.940 =
    // 0.705 and the rows to plus and minus 1.26 * 0.342 = 0.431, so the peaks stand above both
    // rows.
    for (const Vec3 r : {Vec3{-1.2, 0, 0.75},
                         {-0.765, 1.26, 0},
                         {0.765, 1.26, 0},
                         {1.2, 0, 0.75},
                         {0.765, -1.26, 0},
                         {-0.765, -1.26, 0}})
        drawing.push_back({r.x, r.z * std::cos(tilt) + r.y * std::sin(tilt), 0});
    return chain(drawing, true);
}

TEST(Sketch, ABoatClosesAtItsOwnBondsAndAngles)
{
    const TestMolecule drawnPlainly =
        chain({{-1.8, 1.6}, {-0.6, 0.5}, {0.6, 0.5}, {1.8, 1.6}, {0.9, -0.3}, {-0.9, -0.3}}, true);
    for (const TestMolecule& boat : {drawnPlainly, boatInPerspective()}) {
        const CapturedOutput quiet;
        Job job(boat, "2DFF OPT");
        job.runForEnergy();
        // Filled from the untouched drawing, so the targets are those of the start and not of the
        // tidied coordinates.
        const Sketch terms(boat);
        const auto xyz = job.xyz();
        for (int atom = 0; atom < 6; ++atom) {
            const int next = (atom + 1) % 6, before = (atom + 5) % 6;
            const double length = distance(xyz[atom], xyz[next]);
            EXPECT_GT(length, 0.999) << "the short bonds end at their target of 1.0 A, atom " << atom;
            EXPECT_NEAR(length, terms.ff.terms.stretches[bondRow(atom, next, terms.ff.terms)].r0, 1e-3)
                << "a boat that cannot close squeezes its bonds, atom " << atom;
            EXPECT_NEAR(toDegrees(bondAngle(xyz[before], xyz[atom], xyz[next])),
                        uffReferenceDegrees(terms.angle(before, atom, next)), 0.1)
                << atom;
        }
        const auto degreesAt = [&](int atom) {
            return toDegrees(bondAngle(xyz[(atom + 5) % 6], xyz[atom], xyz[(atom + 1) % 6]));
        };
        // Atoms 1 and 4 stand for the two rows; mixing the rows up would still close the ring, but
        // mirrored.
        EXPECT_GT(degreesAt(1), degreesAt(4)) << "the row drawn wide stays the wide one";
    }
}

TEST(Sketch, LeavesTheBondOrdersToTheNextForceField)
{
    TestMolecule cyclohexane = chair();
    for (int carbon = 0; carbon < 6; ++carbon) {
        // The chair is centred on the origin, so a carbon's own position points out of the ring.
        // `side` is that direction turned by 90 degrees, and the two hydrogens go to either side
        // of it.
        const Vec3 out = directionOf(cyclohexane.xyz[carbon]), side{-out.y, out.x, 0};
        for (const double sense : {1.0, -1.0})
            cyclohexane.bonds.push_back(
                {carbon, cyclohexane.addAtom(1, cyclohexane.xyz[carbon] + 1.0 * out + 0.6 * sense * side)});
    }
    const CapturedOutput quiet;
    Job job(cyclohexane, "2DFF OPT");
    job.runForEnergy();
    // Four wedge bonds with three numbers each. It is a lower bound because a further build would
    // add its rows again.
    EXPECT_GE(propertyValues(job->propDict, "NEW_2DWEDGES").size(), 4 * 3u)
        << "the host learns of the wedges";
    // The same job goes on with another force field. Wedges left in its bond table as bond orders
    // would change the atom types found now.
    job.apply("MMFF94 OPT");
    job.runForEnergy();
    for (int carbon = 0; carbon < 6; ++carbon) {
        EXPECT_EQ(job->ff->atomTypes[carbon], 1) << "CR, an alkyl carbon";
        for (const Neighbour& bond : job->bondTable.neighbours(carbon))
            EXPECT_EQ(bond.type, BondType::Single);
    }
}

TEST(Sketch, AHostsOwnWedgesAreSingleBondsToOtherForceFields)
{
    const TestMolecule plain = fromSmiles("C1CCCCC1");
    TestMolecule wedged = plain;
    const int first = plain.heavyAtom(0);
    for (TestBond& bond : wedged.bonds)
        if (bond.a == first || bond.b == first)
            bond.order = 11 + (bond.a + bond.b) % 2;
    const CapturedOutput quiet;
    Job job(wedged, "MMFF94 SOPT");
    const double energy = job.runForEnergy();
    for (int carbon = 0; carbon < 6; ++carbon)
        EXPECT_EQ(job->ff->atomTypes[plain.heavyAtom(carbon)], 1) << "CR, an alkyl carbon";
    EXPECT_NEAR(energy, singlePointEnergy(plain, "MMFF94"), 1e-9);
}

TEST(Sketch, AChairSurvivesTidying)
{
    const CapturedOutput quiet;
    Job job(chair(), "2DFF OPT");
    job.runForEnergy();
    EXPECT_NEAR(toDegrees(bondAngle(job.xyz()[5], job.xyz()[0], job.xyz()[1])), 35, 5);
    // The order is free but the count is not: the job must have reported the wedges of exactly one
    // build.
    EXPECT_THAT(propertyValues(job->propDict, "NEW_2DWEDGES"),
                testing::UnorderedElementsAreArray(Sketch(chair()).wedges()));
    // Without its eps the pair energy vanishes and modSP2dEnergy returns just the penalties.
    job->ff->vdw.pairs[0].eps = 0;
    EXPECT_EQ(modSP2dEnergy(job.xyz(), *job, *job->ff), 0) << "a ring has no cis links";
}

/// What the drawing's defects add to a job that moves no atom, apart from its crowding.
double penaltyOf(const TestMolecule& molecule, const std::string& keywords = "2DFF SOPT")
{
    Job job(molecule, keywords);
    job.runForEnergy();
    // The energy of modSP2dEnergy is booked in the Solvation slot of a 2D job.
    const double inJob = job->ff->eval.energy[EnergySlot::Solvation];
    const double whole = modSP2dEnergy(job.xyz(), *job, *job->ff);
    EXPECT_DOUBLE_EQ(inJob, whole);
    // This has to wait until the job's value has been compared, as it changes what modSP2dEnergy
    // returns.
    for (VdwPair& pair : job->ff->vdw.pairs)
        pair.eps = 0;
    return modSP2dEnergy(job.xyz(), *job, *job->ff);
}

TEST(Sketch, DefectsAddTheirPenalties)
{
    const std::vector<TestBond> twoBonds{{0, 1}, {2, 3}};
    // The two bonds cross, which costs 100.
    EXPECT_EQ(penaltyOf(drawn({{0, 0}, {1.5, 0.2}, {0.9, -0.7}, {0.6, 0.9}}, twoBonds)), 100);
    // No crossing here, but atoms 1 and 2 are not bonded and lie only sqrt(0.3^2 + 0.1^2) = 0.32 A
    // apart, which costs 10.
    EXPECT_EQ(penaltyOf(drawn({{0, 0}, {1.5, 0}, {1.8, 0.1}, {2.5, 1.4}}, twoBonds)), 10);
    // Both ends of the chain lie above the middle bond, a cis link that costs 1. With atom 0 at y
    // = -1.2 the link is trans and free.
    EXPECT_EQ(penaltyOf(chain({{0, 1.2}, {0.7, 0}, {2.2, 0}, {3, 1.4}})), 1);
    EXPECT_EQ(penaltyOf(chain({{0, -1.2}, {0.7, 0}, {2.2, 0}, {3, 1.4}})), 0);
    EXPECT_EQ(penaltyOf(chain({{0, -1.2}, {0.7, 0}, {2.2, 0}, {3, 1.4, 0.001}}), "2DFF SOPT NOSYMTRY"), 1000);
}

TEST(Sketch, OnlyWhatTheHostDrewOutOfItsPlaneCounts)
{
    // Centred, or turned by its symmetry, the drawing leaves the host's plane z = 0 but stays a drawing.
    EXPECT_EQ(penaltyOf(chain({{0, -1.2}, {0.7, 0}, {2.2, 0}, {3, 1.4, 0.05}})), 1000);
    // Four atoms lie at z = 4 and one at 4.05. The shared height costs nothing, and the atom that
    // leaves it costs 1000 once.
    EXPECT_EQ(penaltyOf(chain({{0, -1.2, 4}, {0.7, 0, 4}, {2.2, 0, 4}, {3, 1.4, 4.05}, {4.5, 1.4, 4}})),
              1000);
    EXPECT_EQ(penaltyOf(polygon(6)), 0) << "a ring has no cis links";
    TestMolecule raised = polygon(6);
    raised.xyz[2].z = 0.05;
    EXPECT_EQ(penaltyOf(raised), 1000);
}

TEST(Sketch, ATidyKeepsWhatWasDrawnInThePlaneInIt)
{
    // A raised ring atom pulls its neighbours up and tilts the ring; a raised end atom stays up.
    TestMolecule raisedInRing = polygon(6);
    raisedInRing.xyz[2].z = 0.05;
    const TestMolecule raisedAtEnd = chain({{0, -1.2}, {0.7, 0}, {2.2, 0}, {3, 1.4, 0.05}});
    for (const auto& [drawing, raised] : {std::pair{raisedInRing, 2}, {raisedAtEnd, 3}}) {
        // Tidying does not remove the penalty, because the atom was already raised in the host's
        // drawing.
        EXPECT_EQ(penaltyOf(drawing, "2DFF OPT"), 1000) << raised;
        const CapturedOutput quiet;
        Job job(drawing, "2DFF OPT");
        job.runForEnergy();
        TestMolecule tidied = drawing;
        for (int atom = 0; atom < drawing.atomCount(); ++atom) {
            tidied.xyz[atom] = job.xyz()[atom];
            if (atom != raised) {
                EXPECT_NEAR(job.xyz()[atom].z, 0, 1e-12) << atom;
            }
        }
        // A single point at the final coordinates must give the job's energy, so an atom moved
        // after the last evaluation would show up here.
        EXPECT_NEAR(job.energy(), singlePointEnergy(tidied, "2DFF"), 1e-9) << "the energy is the tidy's own";
    }
}

TEST(Sketch, ABondAlongAnAxisIsCrossedToo)
{
    // The first bond is exactly horizontal, at heights from 0.1 to 10.83. Many heights are tried
    // so that the result cannot hang on how one of them is rounded.
    for (int step = 0; step < 30; ++step) {
        const double y = 0.1 + 0.37 * step;
        Sketch sketch(drawn({{0, y}, {1.5, y}, {0.9, y - 0.7}, {0.6, y + 0.9}}, {{0, 1}, {2, 3}}));
        sketch.ff.vdw.pairs[0].eps = 0;
        EXPECT_EQ(modSP2dEnergy(sketch.m.xyz, sketch.m, sketch.ff), 100) << y;
    }
}

TEST(Sketch, AFrozenCrossingCosts100)
{
    const TestMolecule crossed =
        drawn({{0, 0}, {1.5, 0.2}, {0.9, -0.7}, {0.6, 0.9}, {2.5, 1.5}}, {{0, 1}, {2, 3}, {1, 4}});
    Job job(crossed, "2DFF OPT FREEZE");
    // Atoms 0 to 3 form the crossing and are held still; atom 4, bonded to atom 1, stays free so
    // that the job has something to move.
    std::fill_n(job->movable.begin(), 4, 0);
    job.runForEnergy();
    const double whole = job->ff->eval.energy[EnergySlot::Solvation];
    job->ff->vdw.pairs[0].eps = 0;
    EXPECT_EQ(modSP2dEnergy(job.xyz(), *job, *job->ff), 100);
    EXPECT_GT(whole, 100);
    // The total must hold this slot and more than 100 on top of it from the other terms.
    EXPECT_GT(job.energy(), whole + 100);
}

} // namespace
} // namespace zq::test
