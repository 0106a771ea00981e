// What is read off a structure besides its types: stereo codes, multiple bonds, lone pairs, the line
// notation.

#include "mechanics3/typing/isomer_fingerprint.hpp"
#include "mechanics3/typing/line_notation.hpp"
#include "mechanics3/typing/lone_pairs.hpp"
#include "mechanics3/typing/ring_census.hpp"
#include "tests/support/plain_molecule.hpp"
#include "tests/support/sd_file.hpp"
#include "tests/typing/typed_molecule.hpp"

#include <zqmin/molecule.h>

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"

#include <gmock/gmock.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <random>

namespace zq::test {
namespace {

// The tests count heavy atoms alone; heavyAtom() turns that count into the atom's place in the
// arrays, where the hydrogens are numbered too.
int stereoCode(const TestMolecule& molecule, int heavyAtom)
{
    const BareRecord r(molecule);
    return isomerFingerprint(r.m.bondTable, r.m.atomicNumbers, r.m.xyz)[molecule.heavyAtom(heavyAtom)];
}

TEST(IsomerFingerprint, TellsHandsAndSidesApart)
{
    // One carbon with four different neighbours: a rigid move must leave its code alone, and
    // mirroring must swap 30 and 31. Which hand gets which number is left open.
    const TestMolecule chiral = fromSmiles("C(F)(Cl)Br");
    EXPECT_EQ(stereoCode(chiral.movedRigidly(), 0), stereoCode(chiral, 0));
    EXPECT_THAT((std::array{stereoCode(chiral, 0), stereoCode(chiral.mirrored(), 0)}),
                testing::UnorderedElementsAre(30, 31));

    // With the carbons numbered first, they are the atoms by which the sides are judged.
    TestMolecule butene = fromSmiles("CC=CC").reordered({0, 4, 6, 8, 1, 2, 3, 5, 7, 9, 10, 11});
    EXPECT_EQ(stereoCode(butene, 1), 10);
    // Plain atom numbers do here because the reordering put the carbons at 0 to 3. Torsion 0
    // brings the end carbons to the same side, and the code is now read at the other end of the
    // double bond.
    butene.setTorsion(0, 1, 2, 3, 0);
    EXPECT_EQ(stereoCode(butene, 2), 11);

    TestMolecule amide = fromSmiles("O=CNC");
    for (auto [torsion, code] : {std::pair{0, 12}, {180, 13}}) {
        // At 0 degrees the oxygen and the methyl carbon lie on the same side (code 12), at 180 on
        // opposite sides (13).
        amide.setTorsion(0, amide.heavyAtom(1), amide.heavyAtom(2), amide.heavyAtom(3), torsion);
        EXPECT_EQ(stereoCode(amide, 1), code);
    }
    for (auto [smiles, code] : {std::pair{"C", 32}, {"N", 15}, {"O", 6}, {"C=O", 14}, {"[Na+]", 0}})
        EXPECT_EQ(stereoCode(fromSmiles(smiles), 0), code) << smiles;
}

TEST(IsomerFingerprint, AnExactSquarePlaneNamesItsOppositePairs)
{
    TestMolecule plane{.atomicNumbers = {78, 17, 17, 7, 7},
                       .xyz = {{}, {2.3, 0, 0}, {-2.3, 0, 0}, {0, 2, 0}, {0, -2, 0}},
                       .bonds = {{0, 1}, {0, 2}, {0, 3}, {0, 4}}};
    // The chlorines face each other along x, so atom 1 stands opposite atom 2: code 20. The orders
    // below list old atoms in their new places, moving the second chlorine to place 3 (code 21)
    // and then to place 4 (22).
    EXPECT_EQ(stereoCode(plane, 0), 20);
    EXPECT_EQ(stereoCode(plane.reordered({0, 1, 3, 2, 4}), 0), 21);
    EXPECT_EQ(stereoCode(plane.reordered({0, 1, 3, 4, 2}), 0), 22);
}

std::vector<int> valences(const TestMolecule& molecule)
{
    std::vector<int> sums(molecule.atomCount());
    for (const TestBond& bond : molecule.bonds)
        sums[bond.a] += bond.order, sums[bond.b] += bond.order;
    return sums;
}

TestMolecule redrawn(TestMolecule molecule)
{
    // Flattened before the PlainMolecule is built, so that the drawn orders are not there for
    // generateMultiBonds to read back. The parameter is a copy, so the caller's molecule keeps its
    // orders.
    for (TestBond& bond : molecule.bonds)
        bond.order = 1;
    PlainMolecule m(molecule);
    std::vector<int> orders(molecule.bonds.size());
    EXPECT_EQ(generateMultiBonds(&m, orders.data()), 0);
    for (std::size_t bond = 0; bond < orders.size(); ++bond)
        molecule.bonds[bond].order = orders[bond];
    return molecule;
}

/// The sum of the three angles between the arms, in degrees, less 360.
double angleSumMiss(const std::array<Vec3, 3>& arms)
{
    // Arms spread flat around the centre give 0; a pyramid, or flat arms all to one side, give
    // less. Tetrahedral arms come to 3 x 109.5 - 360, about -31.5.
    const auto [a, b, c] = arms;
    return toDegrees(angleBetween(a, b) + angleBetween(a, c) + angleBetween(b, c)) - 360;
}

bool inPlaneBySum(const std::array<Vec3, 3>& arms, double tolerance)
{
    return std::abs(angleSumMiss(arms)) <= tolerance;
}

bool inPlane(const std::array<Vec3, 3>& arms, double tolerance)
{
    return mmff::armsInPlane(arms, tolerance, std::cos(toRadians(tolerance)));
}

/// Three arms at `azimuths` degrees around z and `elevations` degrees out of the xy plane, turned about an
/// axis off the coordinate axes.
std::array<Vec3, 3> arms(std::array<double, 3> azimuths, std::array<double, 3> elevations,
                         std::array<double, 3> lengths)
{
    // The turn below is a true rotation, since 0.8 squared and 0.6 squared add up to 1, so lengths
    // and angles stay as given.
    std::array<Vec3, 3> out;
    for (std::size_t k = 0; k < 3; ++k) {
        const double phi = toRadians(azimuths[k]), theta = toRadians(elevations[k]);
        const Vec3 v{lengths[k] * std::cos(theta) * std::cos(phi),
                     lengths[k] * std::cos(theta) * std::sin(phi), lengths[k] * std::sin(theta)};
        // A fixed turn, so that no arm lies along an axis.
        out[k] = Vec3{0.8 * v.x - 0.6 * v.z, v.y, 0.6 * v.x + 0.8 * v.z};
    }
    return out;
}

TEST(Planarity, TheCheapTestAgreesWithTheSumOfAngles)
{
    std::mt19937 random(20261230);
    std::uniform_real_distribution<double> spread(-50, 50), tilt(-12, 12), length(0.9, 1.9);
    int decidedNearTheEdge = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        // The second arm falls between 70 and 170 degrees and the third between 190 and 290, so
        // one-sided triples come up too: flat arms at 0, 70 and 290 have angles of 70, 70 and 140,
        // a sum of 280.
        const std::array<Vec3, 3> a =
            arms({0, 120 + spread(random), 240 + spread(random)}, {tilt(random), tilt(random), tilt(random)},
                 {length(random), length(random), length(random)});
        // Used as a tolerance, this is the exact edge: the reference accepts it, as it compares
        // with <=, and for a nonzero miss refuses the next smaller double.
        const double miss = std::abs(angleSumMiss(a));
        // The usual tolerances, and ones that put the sum right at the edge.
        for (const double tolerance : {5.0, 0.5, 20.0, miss, std::nextafter(miss, 0.0), miss * (1 + 1e-9),
                                       miss * (1 - 1e-9), miss * 1.001, miss * 0.999}) {
            ASSERT_EQ(inPlane(a, tolerance), inPlaneBySum(a, tolerance))
                << "trial " << trial << ", tolerance " << tolerance << ", miss " << miss;
            // The exact comparison works because both sides are the same product. It picks out one
            // tolerance a trial, just wide enough for the arms to pass.
            decidedNearTheEdge += tolerance == miss * 1.001 && inPlane(a, tolerance);
        }
    }
    EXPECT_GT(decidedNearTheEdge, 10000);

    // Angles under 60 degrees, arms in a line, an arm of no length, an exact plane and tolerances out of the
    // usual range are all decided by the sum itself.
    const std::array<std::array<Vec3, 3>, 7> odd{{
        arms({0, 30, 200}, {0, 0, 0}, {1, 1, 1}),
        arms({0, 1, 2}, {0, 0, 0}, {1, 1, 1}),
        arms({0, 180, 270}, {0, 0, 3}, {1, 1, 1}),
        arms({0, 120, 240}, {0, 0, 0}, {1, 1, 1}),
        arms({0, 120, 240}, {0, 0, 0}, {1, 0, 1}),
        arms({0, 70, 140}, {0, 0, 0}, {1, 1, 1}),
        arms({0, 120, 240}, {30, 30, 30}, {1, 1, 1}),
    }};
    constexpr double nan = std::numeric_limits<double>::quiet_NaN(),
                     infinity = std::numeric_limits<double>::infinity();
    // The reference answers false for a NaN tolerance, because a comparison with NaN is false, and
    // the quick test must do the same.
    for (const std::array<Vec3, 3>& a : odd)
        for (const double tolerance : {5.0, 0.0, -1.0, 100.0, 359.0, 360.0, 400.0, infinity, nan})
            EXPECT_EQ(inPlane(a, tolerance), inPlaneBySum(a, tolerance)) << "tolerance " << tolerance;
    // A tolerance of a full turn takes every arm but one of coordinates that are not numbers.
    for (const double bad : {nan, infinity})
        for (const double tolerance : {360.0, infinity}) {
            std::array<Vec3, 3> a = odd[6];
            a[1].y = bad;
            EXPECT_EQ(inPlane(a, tolerance), inPlaneBySum(a, tolerance)) << bad << " " << tolerance;
            EXPECT_TRUE(inPlane(odd[6], tolerance));
        }
    // The angles of odd[3] add up to 360 but for rounding. Those of odd[1] are 1, 1 and 2, a sum
    // of 4; those of odd[5] add up to 280, so being flat is not enough. The arms of odd[6] rise 30
    // degrees, which leaves about 97 between two of them and a sum near 292.
    EXPECT_TRUE(inPlane(odd[3], 1e-9));
    EXPECT_FALSE(inPlane(odd[1], 5));
    EXPECT_FALSE(inPlane(odd[5], 5));
    EXPECT_FALSE(inPlane(odd[6], 5));
}

TEST(MultipleBonds, EveryAtomGetsItsValenceBack)
{
    // Valences are compared and not bond orders, because a ring such as benzene can be drawn with
    // its double bonds in either of two places.
    for (const char* smiles : {"C=C", "CC#N", "CC(C)=O", "C=C=C", "C1=CC=CC=C1", "O=C1C=CC(=O)C=C1",
                               "C1=CNC=N1", "C1=CC=C2C=CC=CC2=C1"})
        EXPECT_EQ(valences(redrawn(fromSmiles(smiles))), valences(fromSmiles(smiles))) << smiles;

    PlainMolecule ethene(fromSmiles("C=C"));
    EXPECT_THAT(outputOf([&] { EXPECT_EQ(generateMultiBonds(&ethene, nullptr), 2); }),
                testing::HasSubstr("Inconsitency"));
}

TEST(MultipleBonds, NoSuiteAtomIsRaisedAboveItsValence)
{
    const auto suite = validationSuite("MMFF94_dative.sdf");
    if (suite.empty())
        GTEST_SKIP() << "ZQ_VALIDATION_DIR is not set";
    const std::map<int, int> usual{{6, 4}, {7, 3}, {8, 2}, {14, 4}, {15, 3}, {16, 2}};
    for (const SdRecord& record : suite) {
        const TestMolecule& molecule = record.molecule;
        const std::vector<int> found = valences(redrawn(molecule));
        for (int atom = 0; atom < molecule.atomCount(); ++atom) {
            const auto valence = usual.find(molecule.atomicNumbers[atom]);
            // An atom may already have more neighbours than its usual valence, and then their
            // number is the limit: a sulfur with four neighbours may sum to 4, not 2, so its bonds
            // must stay single. An element missing from the table gets no multiple bonds at all.
            const int drawn = static_cast<int>(molecule.neighbours(atom).size());
            EXPECT_LE(found[atom], std::max(drawn, valence == usual.end() ? 0 : valence->second))
                << molecule.name;
        }
    }
}

TEST(LonePairs, FollowTheMmffType)
{
    const TestMolecule molecule = fromSmiles("ClC(N)C=O");
    Job job(molecule, "MMFF94 SOPT");
    // The lone pairs are read from the atom types, so the job has to be run before they are asked
    // for.
    job.runForEnergy();
    for (auto [heavyAtom, expected] : {std::pair{0, 3}, {1, 0}, {2, 1}, {4, 2}}) {
        double count = -1;
        EXPECT_EQ(getAtomLPcount(&*job, molecule.heavyAtom(heavyAtom), &count), 0);
        EXPECT_EQ(count, expected);
    }
}

/// Signatures as the typer leaves them.
struct Described : TypedMolecule {
    explicit Described(std::string_view smiles) : TypedMolecule(smiles), rows(m.natoms())
    {
        // Typing comes first because the loop below copies the labels and type numbers it leaves
        // in ff into rows.
        EXPECT_EQ(type(), Status::Ok);
        EXPECT_EQ(setMapSignatures(typingInput(m), ff.bondTable, atoms), Status::Ok);
        for (int atom = 0; atom < m.natoms(); ++atom)
            atoms[atom].matched = &(rows[atom] = {ff.typeLabels[atom], ff.atomTypes[atom]});
    }

    // The signatures in atoms point into this vector. It gets its full size in the constructor and
    // must not grow afterwards, and a copied Described would still point at the rows of the first.
    std::vector<TypePattern> rows;
    std::vector<AtomSignature> atoms;
};

TEST(LineNotation, ReadsLikeSmiles)
{
    // An aromatic ring comes back in lower case, and at a fork the shorter branch goes into the
    // brackets: the nitrogen of the third case is written before the longer carbon chain, though
    // drawn after it.
    for (auto [smiles, text] : {std::pair{"CCO", "CCO"},
                                {"C1=CC=CC=C1", "c1ccccc1"},
                                {"CC(CCC)N", "CC(N)CCC"},
                                {"CC(=O)CC#N", "CC(=O)CC#N"},
                                {"C1CC2CC12", "C1CC2CC12"}}) {
        const Described d(smiles);
        EXPECT_EQ(lineNotation(d.atoms, d.ff.aProps, 0), text);
    }

    const Described ethanol("CCO");
    std::string text;
    // Atom 4 is the second carbon, as the first one and its three hydrogens take 0 to 3.
    getTypeDesc(ethanol.atoms, 4, text, wholeFragment, Notation::TypeNames, ethanol.ff.aProps);
    EXPECT_EQ(text, "CH2R(OR,CH3R)");
    const Described ethanal("CC=O");
    getXTypeDesc(ethanal.atoms, 4, text, 2, Notation::Symbols, ethanal.ff.aProps);
    EXPECT_EQ(text, "C.3{C}{H}2{=O}");
}

TEST(RuleDumps, ListTheRulesAndTheXTypes)
{
    TypedMolecule borane("B");
    // The flag and the level must be set before type(), which prints the dumps as it runs.
    borane.m.runFlags.set(RunFlag::Extend);
    borane.setLevel(6);
    EXPECT_EQ(borane.type(), Status::Ok);
    for (const char* text :
         {"\nhoTypes:\n", "\nAromatic:\n", " 37)    CB ", "Dumping X-Types created:", "  174    5  3 "})
        EXPECT_TRUE(borane.printed(text)) << text;
}

} // namespace
} // namespace zq::test
