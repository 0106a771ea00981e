// What is read off a structure besides its types: stereo codes, multiple bonds, lone pairs, the line
// notation.

#include "mechanics3/typing/isomer_fingerprint.hpp"
#include "mechanics3/typing/line_notation.hpp"
#include "mechanics3/typing/lone_pairs.hpp"
#include "tests/support/plain_molecule.hpp"
#include "tests/support/sd_file.hpp"
#include "tests/typing/typed_molecule.hpp"

#include <zqmin/molecule.h>

#include <gmock/gmock.h>

#include <map>

namespace zq::test {
namespace {

int stereoCode(const TestMolecule& molecule, int heavyAtom)
{
    const BareRecord r(molecule);
    return isomerFingerprint(r.m.bondTable, r.m.atomicNumbers, r.m.xyz)[molecule.heavyAtom(heavyAtom)];
}

TEST(IsomerFingerprint, TellsHandsAndSidesApart)
{
    const TestMolecule chiral = fromSmiles("C(F)(Cl)Br");
    EXPECT_EQ(stereoCode(chiral.movedRigidly(), 0), stereoCode(chiral, 0));
    EXPECT_THAT((std::array{stereoCode(chiral, 0), stereoCode(chiral.mirrored(), 0)}),
                testing::UnorderedElementsAre(30, 31));

    // With the carbons numbered first, they are the atoms by which the sides are judged.
    TestMolecule butene = fromSmiles("CC=CC").reordered({0, 4, 6, 8, 1, 2, 3, 5, 7, 9, 10, 11});
    EXPECT_EQ(stereoCode(butene, 1), 10);
    butene.setTorsion(0, 1, 2, 3, 0);
    EXPECT_EQ(stereoCode(butene, 2), 11);

    TestMolecule amide = fromSmiles("O=CNC");
    for (auto [torsion, code] : {std::pair{0, 12}, {180, 13}}) {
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
    for (TestBond& bond : molecule.bonds)
        bond.order = 1;
    PlainMolecule m(molecule);
    std::vector<int> orders(molecule.bonds.size());
    EXPECT_EQ(generateMultiBonds(&m, orders.data()), 0);
    for (std::size_t bond = 0; bond < orders.size(); ++bond)
        molecule.bonds[bond].order = orders[bond];
    return molecule;
}

TEST(MultipleBonds, EveryAtomGetsItsValenceBack)
{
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
        EXPECT_EQ(type(), Status::Ok);
        EXPECT_EQ(setMapSignatures(typingInput(m), ff.bondTable, atoms), Status::Ok);
        for (int atom = 0; atom < m.natoms(); ++atom)
            atoms[atom].matched = &(rows[atom] = {ff.typeLabels[atom], ff.atomTypes[atom]});
    }

    std::vector<TypePattern> rows;
    std::vector<AtomSignature> atoms;
};

TEST(LineNotation, ReadsLikeSmiles)
{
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
    getTypeDesc(ethanol.atoms, 4, text, wholeFragment, Notation::TypeNames, ethanol.ff.aProps);
    EXPECT_EQ(text, "CH2R(OR,CH3R)");
    const Described ethanal("CC=O");
    getXTypeDesc(ethanal.atoms, 4, text, 2, Notation::Symbols, ethanal.ff.aProps);
    EXPECT_EQ(text, "C.3{C}{H}2{=O}");
}

TEST(RuleDumps, ListTheRulesAndTheXTypes)
{
    TypedMolecule borane("B");
    borane.m.runFlags.set(RunFlag::Extend);
    borane.setLevel(6);
    EXPECT_EQ(borane.type(), Status::Ok);
    for (const char* text :
         {"\nhoTypes:\n", "\nAromatic:\n", " 37)    CB ", "Dumping X-Types created:", "  174    5  3 "})
        EXPECT_TRUE(borane.printed(text)) << text;
}

} // namespace
} // namespace zq::test
