/*
 * Checks the SYBYL force field and the X rules that stand in for it. Energies of small molecules
 * are compared with sums worked out by hand from the file's parameters, and edited copies of the
 * parameter file show which row wins, what happens to missing terms and when a faulty file gives
 * way to the X rules. The last tests call the X rule functions directly, with one case for each
 * branch of interest.
 */
#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "mechanics3/forcefield/generic/harmonic_terms.hpp"
#include "tests/forcefield/filled_record.hpp"
#include "tests/support/job.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace zq::test {
namespace {

using testing::HasSubstr;

/// Calls `visit(i, j, k, degrees)` for every angle.
void visitAngles(const TestMolecule& molecule, std::span<const Vec3> xyz, auto visit)
{
    // Taking i < k visits each pair of neighbours once, so an atom with four neighbours gives 6
    // angles.
    for (int j = 0; j < molecule.atomCount(); ++j)
        for (int i : molecule.neighbours(j))
            for (int k : molecule.neighbours(j))
                if (i < k)
                    visit(i, j, k, toDegrees(bondAngle(xyz[i], xyz[j], xyz[k])));
}

void expectEnergy(const Job& job, EnergySlot slot, double expected)
{
    // The tolerance is relative, so the expected energy has to be positive; a negative one would
    // make the tolerance negative and the check fail.
    EXPECT_NEAR(job->ff->eval.energy[slot], expected, 1e-4 * expected);
}

std::string replaced(std::string text, std::string_view from, std::string_view to)
{
    // Changes the first match. If `from` is absent, find() returns npos and replace() throws, so a
    // test cannot run unnoticed on an unchanged file.
    return text.replace(text.find(from), from.size(), to);
}

TEST(Sybyl, EthaneEqualsTheSumByHand)
{
    // The atoms are shifted from their ideal places so that the terms do not vanish and a wrong
    // constant shows.
    const TestMolecule ethane = fromSmiles("CC").displaced(0.1);
    const auto& xyz = ethane.xyz;
    const auto isCarbon = [&](int atom) { return ethane.atomicNumbers[atom] == 6; };
    double stretch = 0, bend = 0, torsion = 0, vdw = 0;
    for (const auto [a, b, order] : ethane.bonds) {
        const double r = distance(xyz[a], xyz[b]);
        stretch += isCarbon(a) && isCarbon(b) ? 633.6 / 2 * square(r - 1.54) : 662.4 / 2 * square(r - 1.1);
    }
    visitAngles(ethane, xyz, [&](int i, int, int k, double degrees) {
        // The force constant is per square degree. An angle with a carbon at one end takes 0.016,
        // H-C-H takes 0.024.
        bend += (isCarbon(i) || isCarbon(k) ? 0.016 : 0.024) / 2 * square(degrees - 109.5);
    });
    // Hydrogens 1 to 3 sit on carbon 0 and 5 to 7 on carbon 4, which makes nine pairs. Each has
    // one threefold torsion and one van der Waals term.
    for (int i : {1, 2, 3})
        for (int l : {5, 6, 7}) {
            torsion += 0.32 / 2 * (1 + std::cos(3 * dihedralAngle(xyz[i], xyz[0], xyz[4], xyz[l])));
            const double sixth = std::pow(3.0 / distance(xyz[i], xyz[l]), 6);
            // With x = (3 / r)^6 this is eps * (x^2 - 2x), whose minimum of -0.042 lies at r =
            // 3.0.
            vdw += 0.042 * sixth * (sixth - 2);
        }

    Job job(ethane, "SYBYL NOEXTEND SOPT NOSYMTRY");
    // The tolerance follows stretch and bend alone, since the van der Waals sum can be negative.
    EXPECT_NEAR(job.runForEnergy(), stretch + bend + torsion + vdw, 1e-4 * (stretch + bend));
    expectEnergy(job, EnergySlot::Stretch, stretch);
    expectEnergy(job, EnergySlot::Bend, bend);
    expectEnergy(job, EnergySlot::Torsion, torsion);
}

TEST(Sybyl, WaterEqualsTheSumByHandAndItsHydrogenBondIsShortened)
{
    const TestMolecule water = fromSmiles("O").displaced(0.1);
    const auto& xyz = water.xyz;
    Job job(water, "SYBYL NOEXTEND SOPT NOSYMTRY");
    job.runForEnergy();
    expectEnergy(job, EnergySlot::Stretch,
                 1007.5 / 2 *
                     (square(distance(xyz[0], xyz[1]) - 0.95) + square(distance(xyz[0], xyz[2]) - 0.95)));
    expectEnergy(job, EnergySlot::Bend,
                 0.02 / 2 * square(toDegrees(bondAngle(xyz[1], xyz[0], xyz[2])) - 109.5));
    // A hydrogen bond shortens the sum of the radii: 0.7 * 3.02 = 2.114 A. The two hydrogens keep
    // their full 1.5 + 1.5 = 3.0 A.
    EXPECT_DOUBLE_EQ(job->ff->vdw.ofAtoms(0, 1).rStar, 0.7 * (1.52 + 1.5));
    EXPECT_DOUBLE_EQ(job->ff->vdw.ofAtoms(1, 2).rStar, 3.0);
}

TEST(Sybyl, TheLastTorsionRowWinsAndKeepsItsSign)
{
    const TestMolecule peroxide = fromSmiles("OO").displaced(0.4);
    const auto& xyz = peroxide.xyz;
    const double phi = dihedralAngle(xyz[1], xyz[0], xyz[2], xyz[3]);
    const std::string shipped = shippedParameters("SYB");
    for (int n : {1, 2, 3, 4, -2, -3, -1, 5}) {
        const ScratchInstallation installation;
        // Both rows match H-O-O-H, the second through the wildcard 0. Were the first to win, its
        // barrier of 99 would swamp the expected 3.0.
        const std::string rows = "13 8 8 13 1 99 3\n0 8 8 0 1 3.0 " + std::to_string(n) + "\nENDTORSION";
        installation.install("SYB", replaced(shipped, "ENDTORSION", rows));
        const CapturedOutput output;
        Job job(peroxide, "SYBYL NOEXTEND SOPT NOSYMTRY");
        job.runForEnergy();
        // Orders -1 and 5 are not accepted and fall back to 3, and the message must appear for
        // exactly these. A negative order such as -2 flips the sign of the cosine: 1.5 * (1 - cos
        // 2phi).
        const int used = n == -1 || n == 5 ? 3 : n;
        expectEnergy(job, EnergySlot::Torsion, 1.5 * (1 + (used < 0 ? -1 : 1) * std::cos(used * phi)));
        EXPECT_EQ(output.text().find("Unexpectd order") != std::string::npos, used != n);
    }
}

TEST(Sybyl, MissingTermsFollowTheRunFlags)
{
    // Selenium has an X type, and so no row at all. The bonds to hydrogen have a wildcard row.
    const TestMolecule selenol = fromSmiles("C[SeH]");
    // With Extend the gaps are filled by the X rules and marked [x]. With DefZero the torsion list
    // stays empty, though the van der Waals row is still an [x] one. With neither flag the missing
    // stretch is reported and the pair gets zero depth, marked [0]. The fill returns Ok in all
    // three cases.
    const std::tuple<RunFlags, std::vector<const char*>> cases[] = {
        {{RunFlag::Extend},
         {"640.000 * (Rij -   2.1000)^2    [x]", "0.0200 , 109.471   [x]", "0.12000 ,   3.6000 A  [x]",
          "0.2000 (3)    [x]"}},
        {{RunFlag::DefZero},
         {"600.000 * (Rij", "=>   0.5000 , ", "3.6000 A  [x]", "Torsion Terms Used:\n\n"}},
        {{}, {"Missing SYBYL stretch term. atoms   1-  5 ( 1 101)", "0.00000 ,   1.0000 A  [0]"}},
    };
    for (const auto& [flags, lines] : cases) {
        RecordToFill record(selenol, ForceField::Sybyl);
        record.m.runFlags = flags;
        record.setPrintLevel(3);
        ASSERT_EQ(record.fill(), Status::Ok);
        EXPECT_TRUE(record.nonStandard);
        for (const char* line : lines)
            EXPECT_THAT(record.output, HasSubstr(line));
    }
}

TEST(Sybyl, AFaultyFileIsRefusedOrGivesWayToTheXRules)
{
    const std::string shipped = shippedParameters("SYB");
    // The leading line break in the search texts ties them to a heading at the start of a line, so
    // that an end mark holding the same word is not hit. The fifth case cuts the file off right
    // after the VDW heading, whose search text is 5 characters long.
    const std::pair<std::string, const char*> cases[] = {
        {"", "No bond-stretch information"},
        {replaced(shipped, "ENDSTRETCH", "\nENDSTRETCH"), "Malformed line"},
        {replaced(shipped, "\nVDW", ""), "No VdW information"},
        {replaced(shipped, "\nVDW", "\nVDW\n2 1 1"), ">>2 1 1"},
        {shipped.substr(0, shipped.find("\nVDW\n") + 5), "Insufficient VdW"},
        {replaced(shipped, "\nBEND", ""), "No angle-bending information"},
        {replaced(shipped, "\nTORSION", ""), "No torsional information"},
    };
    for (const auto& [text, message] : cases) {
        const ScratchInstallation installation;
        installation.install("SYB", text);
        RecordToFill ethene(fromSmiles("C=C"), ForceField::Sybyl);
        ASSERT_EQ(ethene.fill(), Status::Ok);
        EXPECT_THAT(ethene.output, testing::AllOf(HasSubstr(message), HasSubstr("Trying X")));
        EXPECT_EQ(ethene.ff.typeLabels[0], TypeName("C.3_"));
        EXPECT_EQ(ethene.ff.terms.outOfPlane.size(), 2);
        // The X rules may step in only while Extend is set; without it the same faulty file makes
        // the fill fail.
        ethene.m.runFlags.clear(RunFlag::Extend);
        EXPECT_EQ(ethene.fill(), Status::TypingFailed);
    }
}

TEST(Sybyl, AMetalIsHeldOnTheAxisOfItsLigandPoint)
{
    TestMolecule complex = fromSmiles("C=C");
    // The ligand point is an atom of number 0 halfway between the two carbons, and the metal
    // stands 2 A from it along z.
    const int point = complex.addAtom(0, (complex.xyz[0] + complex.xyz[3]) / 2);
    const int metal = complex.addAtom(26, complex.xyz[point] + Vec3{0, 0, 2});
    complex.bonds.insert(complex.bonds.end(), {{0, point, 0}, {3, point, 0}, {point, metal, 1}});
    RecordToFill record(complex, ForceField::Sybyl);
    ASSERT_EQ(record.fill(), Status::Ok);

    std::vector<double> degrees;
    // Collects the bends that touch the point at any position. Two at 90 degrees, one for each
    // carbon, hold the metal upright, and there must be no others.
    for (const HarmonicBend& bend : record.ff.terms.harmonicBends)
        if (std::ranges::count(bend.atoms, point) > 0)
            degrees.push_back(toDegrees(bend.theta0));
    EXPECT_THAT(degrees, testing::ElementsAre(90, 90));
    EXPECT_DOUBLE_EQ(record.ff.terms.stretches.back().r0, 2.0);
    // This is the number of H-C=C-H torsions in ethene, 2 * 2, so none is left over for the point
    // or the metal.
    EXPECT_EQ(record.ff.terms.torsions.size(), 4);
}

TEST(SybylAndX, SmallRingsHaveNoPairsThatAreAlsoCloser)
{
    for (ForceField field : {ForceField::Sybyl, ForceField::XOnly})
        for (const auto& [smiles, pairs] : {std::pair{"O1OOO1", 0}, {"O1OOOO1", 0}, {"O1OOOOO1", 3}}) {
            RecordToFill ring(fromSmiles(smiles), field);
            ASSERT_EQ(ring.fill(), Status::Ok);
            EXPECT_EQ(ring.ff.pairs14().size(), pairs) << smiles;
        }
}

TEST(SybylAndX, CentresBecomeTetrahedralTwiceRunning)
{
    for (const auto& [smiles, keyword] : {std::pair{"C", "XONLY"}, {"P(=O)([O-])([O-])[O-]", "SYBYL"}})
        for (int noHint : {hint::none, 0}) {
            const TestMolecule molecule = fromSmiles(smiles).displaced(0.15);
            Job job(molecule, keyword + std::string(" EXTEND OPT NOSYMTRY"));
            std::ranges::fill(job->hintCodes, noHint);
            for (int run = 0; run < 2; ++run) {
                // Forces a rebuild for the second run, so the terms are set up anew from
                // coordinates that are already tidied.
                job->ffStale = true;
                job.runForEnergy();
                visitAngles(molecule, job.xyz(),
                            [](int, int, int, double degrees) { EXPECT_NEAR(degrees, 109.47, 0.5); });
            }
        }
}

TEST(XOnly, AHostsHintOrElseTheBondsShapeACentre)
{
    const TestMolecule acetone = fromSmiles("CC(=O)C").displaced(0.1);
    const int methyl = acetone.heavyAtom(0), carbon = acetone.heavyAtom(1), oxygen = acetone.heavyAtom(2),
              other = acetone.heavyAtom(3);
    // Without a hint the double bond makes the centre planar. The hints 2, -3 and C.2 ask for the
    // same, while -4, 1 and c.3 turn it tetrahedral in spite of that bond.
    const std::pair<const char*, double> cases[] = {{nullptr, 120}, {"2", 120},     {"-3", 120},
                                                    {"C.2", 120},   {"-4", 109.47}, {"1", 109.47},
                                                    {"c.3", 109.47}};
    for (const auto& [hint, degrees] : cases) {
        Job job(acetone, "XONLY OPT NOSYMTRY");
        const double* at = constFlat(acetone.xyz).subspan(3 * carbon).data();
        // Atoms are counted from 1 here. The position passed in is the atom's own, so the call
        // changes nothing but the hint.
        ASSERT_EQ(setMmAtom(job.get(), carbon + 1, 6, nullptr, hint, at, 0), 0);
        job.runForEnergy();
        const auto xyz = job.xyz();
        const std::string name = hint ? hint : "no hint";
        for (const auto& [i, k] : {std::pair{methyl, oxygen}, {oxygen, other}, {methyl, other}})
            EXPECT_NEAR(toDegrees(bondAngle(xyz[i], xyz[carbon], xyz[k])), degrees, 2) << name;
        // The angles may each be 2 degrees off, so flatness is checked separately: this dihedral
        // is 180 when all four atoms lie in one plane.
        const double twist = toDegrees(dihedralAngle(xyz[oxygen], xyz[carbon], xyz[methyl], xyz[other]));
        if (degrees == 120) {
            EXPECT_NEAR(std::abs(twist), 180, 2) << name;
        }
    }
}

TEST(XRules, StretchesAndBends)
{
    const auto stretch = [](int a, int b, int order, int xClass = 4) {
        const auto [r0, k] = getxbond_({a, b}, {4, xClass}, BondType{order}, 1.75);
        return std::array{r0, k};
    };
    const auto near = [](double a, double b) {
        return testing::Pointwise(testing::DoubleNear(1e-9), {a, b});
    };
    // The force constant grows with the bond order from 640 for a single bond: 2 * 640 = 1280 for
    // a double and 2.2 * 640 = 1408 for a triple one.
    EXPECT_THAT(stretch(6, 8, 2), near(1.305, 1280));
    EXPECT_THAT(stretch(6, 6, 3), near(1.17, 1408));
    EXPECT_THAT(stretch(2, 54, 1), near(1.7, 640));
    EXPECT_THAT(stretch(118, 1, 10), near(1.8, 640));
    // For this pair the rule keeps the distance passed in, 1.75, and uses a fifth of the
    // single-bond constant: 640 / 5 = 128.
    EXPECT_THAT(stretch(26, 0, -5, 7), near(1.75, 128));

    // Class 5 turns 80 into 90 but 100 into 120, so it does not pick the nearest ideal angle.
    // Class 7 keeps the angle it is given. For class 50 the flag decides: set, 100 is kept and 175
    // straightened to 180; not set, the constant is 0 and the term has no effect.
    const std::tuple<int, double, bool, double, double> bends[] = {
        {2, 150, false, 180, 0.08}, {5, 80, false, 90, 0.05}, {5, 100, false, 120, 0.05},
        {6, 170, false, 180, 0.08}, {7, 77, false, 77, 0.16}, {50, 175, true, 180, 0.24},
        {50, 100, true, 100, 0.12}, {50, 100, false, 60, 0},
    };
    for (const auto& [centre, degrees, maintain, theta0, k] : bends) {
        const BendParams found = getxbend_({1, centre, 1}, degrees, maintain);
        EXPECT_EQ(std::pair(found.theta0, found.k), std::pair(theta0, k)) << centre << " at " << degrees;
    }
}

TEST(XRules, Torsions)
{
    // The angle at the second atom matters as well as its class: 5 next to 4 is threefold at 120
    // degrees but fourfold at 90. A straight centre of class 6 and a centre of class 50 get a
    // barrier of 0.
    const std::tuple<int, int, double, int, double> cases[] = {
        {3, 3, 120, 2, 8},  {4, 3, 109, 2, 0.2}, {4, 4, 109, 3, 0.2}, {5, 4, 120, 3, 0.2},
        {5, 4, 90, 4, 0.2}, {6, 6, 90, 4, 0.2},  {6, 4, 180, 3, 0},   {50, 4, 100, 3, 0},
    };
    for (const auto& [j, k, degrees, n, barrier] : cases) {
        const TorsionParams found = getxtor_({1, j, k, 1}, {degrees, 110}, BondType::Single);
        EXPECT_EQ(std::pair(found.periodicity, found.barrier), std::pair(n, barrier)) << j << "-" << k;
    }
}

} // namespace
} // namespace zq::test
