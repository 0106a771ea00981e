/*
 * Runs the MMFF typer on small molecules and checks types, charges, bonds and messages. Most tests
 * build a TypedMolecule, change its host data in m, add hints or a print level, call type(), and
 * then read the result from ff and the text from output. Tests that need more types than the
 * installed ones pass an ExtendedFile's rules and properties to type(). The type table and the
 * Kekule charge function are also tested on their own.
 */
#include "tests/typing/typed_molecule.hpp"

#include "ZQUtils/utils/properties.hpp"
#include "mechanics3/typing/kekule_charge.hpp"
#include "mechanics3/typing/type_template.hpp"
#include "mechanics3/typing/typer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zq::test {
namespace {

using Types = std::vector<int>;

// A typer starts its result from the input's bonds, which a caller may hand it in the result's own table.
TEST(MmffTyper, ATyperStartsFromTheInputsBondsWhereTheyAreTheResultsOwn)
{
    TypedMolecule molecule("CC(=O)NC");
    const BondTable& hostBonds = molecule.m.bondTable;
    AtomTyping typing;
    // The result's table begins as a copy of the host's and then serves as the input's bonds too.
    // The host's own table stays apart, so it can show whether any bonds were lost.
    typing.bondTable = hostBonds;
    const TypingInput host = typingInput(molecule.m);
    const TypingInput input{.elements = host.elements,
                            .xyz = host.xyz,
                            .bonds = typing.bondTable,
                            .charge = host.charge,
                            .hints = host.hints,
                            .labels = host.labels,
                            .options = host.options};
    // Nothing but the constructor runs here, as the start of the result is what the test is about.
    const Typer typer(input, mmffParameters()->aProps, typing);
    // The loop below looks up every atom in the result's table, so a table of the wrong size must
    // end the test first.
    ASSERT_EQ(typing.bondTable.maxAtoms(), hostBonds.maxAtoms());
    EXPECT_EQ(typing.bondTable.bondCount(), hostBonds.bondCount());
    for (int atom = 0; atom < molecule.m.natoms(); ++atom)
        EXPECT_TRUE(std::ranges::equal(typing.bondTable.neighbours(atom), hostBonds.neighbours(atom)))
            << atom;
}

TEST(MmffTyper, TypesAndChargesTheCommonGroups)
{
    // The types are those of the atoms other than hydrogen, in the order of the SMILES. In the
    // first row 1 is the methyl carbon, 3 and 7 the carbonyl's carbon and oxygen, 10 the amide
    // nitrogen.
    const struct {
        const char* smiles;
        int charge;
        Types types;
    } cases[] = {
        {"CC(=O)NC", 0, {1, 3, 7, 10, 1}},
        {"CC(=O)[O-]", -1, {1, 41, 32, 32}},
        {"[O-]C(=O)[O-]", -2, {32, 41, 32, 32}},
        {"O=N[O-]", -1, {7, 46, 35}},
        {"[O-][N+](=O)[O-]", -1, {32, 45, 32, 32}},
        {"CS(=O)(=O)[O-]", -1, {1, 18, 32, 32, 32}},
        {"COP(=O)([O-])OC", -1, {1, 6, 25, 32, 32, 6, 1}},
        {"NC(N)=[NH2+]", 1, {56, 57, 56, 56}},
        {"C1=CC=[NH+]C=C1", 1, {37, 37, 37, 58, 37, 37}},
        {"N1C=CC=C1", 0, {39, 63, 64, 64, 63}},
        {"N1C=C[NH+]=C1", 1, {81, 78, 78, 81, 80}},
        {"C1=NN=N[N-]1", -1, {78, 76, 76, 76, 76}},
        {"O=C1C=CC(=O)C=C1", 0, {7, 3, 2, 2, 3, 7, 2, 2}},
        {"C1=CCC1C1CC1", 0, {30, 30, 20, 20, 22, 22, 22}},
        {"[Na+].[Cl-]", 0, {93, 90}},
    };
    for (const auto& [smiles, charge, types] : cases) {
        TypedMolecule molecule(smiles);
        // The host's total is set apart from the SMILES; where the two agree, no warning is due,
        // and the output must be empty.
        molecule.m.charge = charge;
        ASSERT_EQ(molecule.type(), Status::Ok);
        EXPECT_EQ(molecule.heavyAtomTypes(), types) << smiles;
        // Shared charges such as thirds are not exact in binary, so the sum is compared within a
        // tolerance.
        EXPECT_NEAR(molecule.totalCharge(), charge, 1e-9) << smiles;
        EXPECT_EQ(molecule.output, "") << smiles;
    }
}

// Published types for groups that are often drawn with double bonds rather than separated charges.
TEST(MmffTyper, OxidesOniumsAndPhosphazenesDrawnWithDoubleBondsGetTheirPublishedTypes)
{
    const struct {
        const char* smiles;
        Types types;
    } cases[] = {
        {"C[N](C)=O", {1, 67, 1, 32}},           // sp2 N-oxide nitrogen, its oxide oxygen
        {"C[N+](C)(C)=O", {1, 68, 1, 1, 32}},    // sp3 N-oxide
        {"C[S+](C)C", {1, 17, 1, 1}},            // trivalent sulfonium, as a sulfoxide sulfur
        {"C1=CC=[S+]C=C1", {2, 2, 3, 15, 2, 2}}, // thiopyrylium sulfur
        {"CN=P(C)(C)C", {1, 38, 25, 1, 1, 1}},   // phosphazene
        {"CN(=O)=O", {1, 45, 32, 32}},           // nitro stays nitro
        {"CS(C)=O", {1, 17, 1, 7}},              // sulfoxide stays sulfoxide
    };
    for (const auto& [smiles, types] : cases) {
        TypedMolecule molecule(smiles);
        ASSERT_EQ(molecule.type(), Status::Ok) << smiles;
        // The drawn and the published types may differ: the oxygen of "C[N](C)=O" is drawn with a
        // double bond but gets 32, as in a charged drawing.
        EXPECT_EQ(molecule.heavyAtomTypes(), types) << smiles;
    }

    // No published type carries the charge of these cations; the drawing's charge stands in, on the atom
    // that the drawing puts it on, whether or not the host says what the total is.
    for (const char* smiles : {"C[N+](C)=O", "C[S+](C)C", "C1=CC=[S+]C=C1"})
        for (const int hostCharge : {1, 0}) {
            // With a host charge of 0 the typer must still find +1 and also warn; with 1 it must
            // stay silent about the total.
            TypedMolecule molecule(smiles);
            molecule.m.charge = hostCharge;
            ASSERT_EQ(molecule.type(), Status::Ok) << smiles;
            EXPECT_NEAR(molecule.totalCharge(), 1, 1e-9) << smiles;
            // Each of the three cations has a single nitrogen or sulfur, so the first one found is
            // the charged atom.
            const auto cation =
                std::ranges::find_if(molecule.m.atomicNumbers, [](int z) { return z == 7 || z == 16; });
            EXPECT_NEAR(molecule.ff.formalCharges[cation - molecule.m.atomicNumbers.begin()], 1, 1e-9)
                << smiles;
            // The warning is expected exactly when the host's number is wrong, so one check covers
            // both rounds of the loop.
            EXPECT_EQ(molecule.printed("does not match input file"), hostCharge != 1)
                << smiles << molecule.output;
        }

    // No published type fits metaphosphoric acid's phosphorus or a carbanion: they are named.
    for (const char* smiles : {"O=P(=O)O", "[CH3-]"}) {
        TypedMolecule molecule(smiles);
        // An atom that no type fits does not fail the typing. The count of X types and the message
        // tell of it instead.
        EXPECT_EQ(molecule.type(), Status::Ok);
        EXPECT_GT(molecule.ff.xTypedAtomCount, 0) << smiles;
        EXPECT_TRUE(molecule.printed("  Using X-type\n")) << smiles << molecule.output;
    }
}

// Each drawing has its double bonds as far as it can from the ring that is aromatic first; every ring of
// these systems is aromatic by the 4n + 2 rule (benzene carbons 37, pyridine N 38 and its cation 58, furan O
// 59 with its carbons 63 next to it and 64 beyond), however the Kekule structure runs.
TEST(MmffTyper, EveryRingOfAFusedAromaticSystemIsAromaticWhateverItsKekuleStructure)
{
    // Round brackets make twenty entries of 37, one for each carbon of the third case; braces
    // would make a list of the two numbers 20 and 37.
    const Types benzenoid(20, 37);
    const struct {
        const char* smiles;
        int charge;
        Types types;
    } cases[] = {
        {"C=1C=CC=2C(C1)=CC3=CC=CC=C3N2", 0, {37, 37, 37, 37, 37, 37, 37, 37, 37, 37, 37, 37, 37, 38}},
        {"C=1C=CC=2C(C1)=NC3=CC=CC=C3[NH+]2", 1, {37, 37, 37, 37, 37, 37, 38, 37, 37, 37, 37, 37, 37, 58}},
        {"C=1C=CC=2C(C1)=CC1=CC=C3C=CC=C4C=CC2C1=C34", 0, benzenoid},
        {"C1=CC=C2C(=C1)C1=CC3=CC=CC=C3C=C1O2",
         0,
         {37, 37, 37, 63, 64, 37, 64, 37, 37, 37, 37, 37, 37, 37, 37, 63, 59}},
    };
    for (const auto& [smiles, charge, types] : cases) {
        TypedMolecule molecule(smiles);
        molecule.m.charge = charge;
        ASSERT_EQ(molecule.type(), Status::Ok);
        // All ring atoms are compared, so a ring left as alternating bonds shows up as carbons of
        // type 2 or 3 in place of 37.
        EXPECT_EQ(molecule.heavyAtomTypes(), types) << smiles;
    }
}

// A bridgehead nitrogen gives its lone pair to one five-ring only: the imidazole ring of
// imidazo[2,1-b][1,3,4]thiadiazole is aromatic (N 39, C 63 beside it, 64 beyond, N 66), the thiadiazole
// ring keeps a sulfide S 15, an imine C 3 and N 9. A tetrazolium shares its charge between its two
// three-bonded nitrogens, 81 each; the other two are 79 and the carbon 78.
TEST(MmffTyper, FusedAndChargedFiveRingsGetTheirPublishedTypes)
{
    const struct {
        const char* smiles;
        int charge;
        Types types;
    } cases[] = {
        {"C1=CN2C(=N1)SC=N2", 0, {64, 63, 39, 63, 66, 15, 3, 9}},
        {"C1=CN2C=CSC2=N1", 0, {64, 63, 39, 2, 2, 15, 63, 66}},
        {"C1=NN(C)[N+](C)=N1", 1, {78, 79, 81, 1, 81, 1, 79}},
        {"C1=N[N+](C)=NN1C", 1, {78, 79, 81, 1, 79, 81, 1}},
        {"CN1N=N[N+](C)=C1", 1, {1, 81, 79, 79, 81, 1, 80}},
    };
    for (const auto& [smiles, charge, types] : cases) {
        TypedMolecule molecule(smiles);
        molecule.m.charge = charge;
        ASSERT_EQ(molecule.type(), Status::Ok);
        // Where a methyl group hangs on a ring nitrogen, its 1 stands in the list at the place
        // where the SMILES writes it.
        EXPECT_EQ(molecule.heavyAtomTypes(), types) << smiles;
        EXPECT_NEAR(molecule.totalCharge(), charge, 1e-9) << smiles;
    }
}

TEST(MmffTyper, OnlyAFlatRingIsAromaticAndTheHostsBondsStayAsTheyWere)
{
    TypedMolecule benzene("C1=CC=CC=C1");
    // Index 1 is the first carbon's hydrogen, so 0 and 2 are neighbouring ring carbons. The SMILES
    // draws a double bond between them.
    const auto bondOf = [](const BondTable& bonds) { return bonds.type(0, 2); };
    EXPECT_EQ(benzene.type(), Status::Ok);
    EXPECT_EQ(bondOf(benzene.ff.bondTable), BondType::Aromatic);
    EXPECT_EQ(bondOf(benzene.m.bondTable), BondType::Double);

    std::vector<Vec3>& xyz = benzene.m.xyz;
    // Lifts the hydrogen of the first carbon by 1.5 along the normal of the plane through three
    // ring carbons. The carbons themselves stay where they were.
    xyz[1] += 1.5 * normalized(cross(xyz[2] - xyz[0], xyz[4] - xyz[0]));
    EXPECT_EQ(benzene.type(), Status::Ok);
    // The bent ring falls back to six alkene carbons, and the double bond returns in the result.
    // This also shows that the earlier aromatic result does not carry over to a second call.
    EXPECT_EQ(benzene.heavyAtomTypes(), Types(6, 2));
    EXPECT_EQ(bondOf(benzene.ff.bondTable), BondType::Double);

    // The geometry is still bent, yet the ring is aromatic again: an aromOopSum of 0 does not act
    // as the strictest limit.
    benzene.m.jobOpts.aromOopSum = 0;
    // The lines on pi electrons and aromatic atoms are checked below, so the print level is raised
    // before typing.
    benzene.setLevel(4);
    EXPECT_EQ(benzene.type(), Status::Ok);
    EXPECT_EQ(benzene.heavyAtomTypes(), Types(6, 37));
    EXPECT_TRUE(benzene.printed("          nPiEs = 6\n"));
    EXPECT_TRUE(benzene.printed(" aromatic atom   A1 from  C=C to   CB\n"));
}

TEST(MmffTyper, FollowsHintsOrSaysWhyNot)
{
    // The hint goes to the first atom, and type and charge are what that atom ends with. A refused
    // hint leaves methane at type 1 and charge 0, as with "1/3", which lacks a sign, or "-6",
    // which is too large.
    const struct {
        const char *smiles, *hint;
        int type;
        double charge;
        const char* message;
    } cases[] = {
        {"[Fe]", "88", 88, 3, "Using hint '88' for atom   A1(FE+3)"},
        {"[Fe]", "+3", 88, 3, "Using hint '+3' for atom   A1(FE+3)  was 'FE+2'"},
        {"[Fe]", "+2", 87, 2, "Charge hint '+2' unneeded"},
        {"[Cu]", "CU+1", 97, 1, "Using hint 'CU+1'"},
        {"[Cu]", "+1", 98, 2, "Charge hint '+' unneeded"},
        {"C", "2", 2, 0, "Using hint '2'"},
        {"C", "85", 1, 0, "Cannot use hint '85' for A1"},
        {"C", "Nonsense", 1, 0, "Cannot use hint 'Nonsense' for atom 'A1'"},
        {"C", "X4", 1, 0, "Unable to use X hint 'X4'"},
        {"C", "+1/3", 1, 1.0 / 3, "WARNING: Overriding default MMFF94 charges for atom 'A1'(0)"},
        {"C", "-0.5", 1, -0.5, "Overriding"},
        {"C", "1/3", 1, 0, "Cannot use hint '1/3'"},
        {"C", "+1/0", 1, 0, "ERROR, bad charge value in hint +1/0"},
        {"C", "-6", 1, 0, "(-6.000000 too large)"},
        {"[O-]C=O", "-1", 32, -0.5, "group charge matches -1.0"},
        {"[CH](N)N", "+", 57, 0, "unneeded for 'A1', already 'CNN+'"},
        {"[CH2]N", "+", 3, 0, "already 'C:N+'"},
    };
    for (const auto& [smiles, hint, type, charge, message] : cases) {
        // Several rows share a SMILES, so a failure has to name the hint as well.
        SCOPED_TRACE(std::string(smiles) + " " + hint);
        TypedMolecule molecule(smiles);
        molecule.hint(0, hint);
        molecule.setLevel(3);
        ASSERT_EQ(molecule.type(), Status::Ok);
        EXPECT_EQ(molecule.ff.atomTypes[0], type);
        // A hint of -1 on formate's oxygen agrees with the charge of the whole group, and the atom
        // keeps its half share of -0.5.
        EXPECT_DOUBLE_EQ(molecule.ff.formalCharges[0], charge);
        EXPECT_TRUE(molecule.printed(message)) << molecule.output;
    }
}

TEST(MmffTyper, WarnsOfAnotherTotalChargeAndNeutralisesDicationsInSolvent)
{
    TypedMolecule ammonium("[NH4+]"), dication("[NH3+]CC[NH3+]");
    // Both ions get the same solvent and print level, so the different outcome comes from the
    // molecules alone.
    for (TypedMolecule* molecule : {&ammonium, &dication}) {
        molecule->m.runFlags2.setSolvent(Solvent::Sm50r);
        molecule->setLevel(1);
        EXPECT_EQ(molecule->type(), Status::Ok);
    }
    // Comparing the whole output shows that the single charge brings this warning and no word of
    // neutralizing.
    EXPECT_EQ(ammonium.output, "Warning: global charge (+1.00) does not match input file (+0)!\n");
    EXPECT_EQ(ammonium.totalCharge(), 1);
    EXPECT_TRUE(dication.printed("Solvent method is neutralizing!"));
    // The two drawn charges of +1 would add up to 2; in this solvent the total becomes 0.
    EXPECT_EQ(dication.totalCharge(), 0);
}

TEST(MmffTyper, StoresTheChargesAsDrawnAndListsTheirGroups)
{
    TypedMolecule molecule("[O-]C(=O)C[N+](=O)[O-]");
    molecule.setLevel(4);
    EXPECT_EQ(molecule.type(), Status::Ok);
    const auto stored = propertyValues(molecule.m.propDict, "MM_KFORMAL_CHARGE");
    // The first oxygen holds the full -1 as drawn, not a half on each carboxylate oxygen. Two
    // hydrogens at 4 and 5 precede the nitrogen. The outer brackets keep the macro from splitting
    // the list at its commas.
    EXPECT_EQ(std::vector(stored.begin(), stored.end()), (std::vector<double>{-1, 0, 0, 0, 0, 0, 1, 0, -1}));
    // The carboxylate's three atoms form one group, whose charge is printed as a sum of -1.00.
    EXPECT_TRUE(molecule.printed(" Charge Group   1 : -1.00   A1(-)   A2      A3   \n")) << molecule.output;
}

TEST(MmffTyper, KekuleChargesFollowValence)
{
    // In rows with a half charge an aromatic bond counts one and a half: carbon with 3 + 1.5 = 4.5
    // is 0.5 above its four, oxygen with 1.5 is 0.5 below its two. Carbon with aromatic bonds
    // alone is expected at 0.
    const struct {
        int element;
        BondCounts bonds;
        double charge;
    } cases[] = {
        {6, {.singles = 3}, -1},     {6, {.aromatics = 2}, 0},
        {6, {.aromatics = 3}, 0},    {6, {.singles = 3, .aromatics = 1}, 0.5},
        {7, {.singles = 4}, 1},      {7, {.singles = 1, .doubles = 2}, 0},
        {8, {.aromatics = 1}, -0.5}, {8, {.aromatics = 2}, 0},
        {8, {.doubles = 2}, 1},      {15, {.singles = 2, .doubles = 2}, -1},
        {16, {.singles = 4}, 2},     {16, {.singles = 2, .doubles = 1}, 0},
        {34, {.aromatics = 3}, 0.5}, {5, {.singles = 4}, 0},
    };
    // The loop variable must stay a reference: its distance from the start of the array is the row
    // number that a failure prints, counted from 0.
    for (const auto& test : cases)
        EXPECT_EQ(kekuleCharge(test.element, test.bonds), test.charge) << "case " << &test - cases;
}

TEST(MmffTyper, RefusesASearchOfSeveralFragmentsUnlessWarningsAreIgnored)
{
    // Two separate waters give the two fragments that the refusal is about.
    TypedMolecule molecule("O.O");
    molecule.m.search.searchRequested = true;
    molecule.m.search.saveInPropArc = 2;
    molecule.m.runFlags3.set(RunFlag3::SparseByLimit);
    EXPECT_EQ(molecule.type(), searchOfFragmentsRefused);
    // The same molecule is typed again with one more flag, which turns the refusal into a printed
    // message.
    molecule.m.runFlags2.set(RunFlag2::IgnoreWarnings);
    EXPECT_EQ(molecule.type(), Status::Ok);
    EXPECT_TRUE(molecule.printed("search expected to be ineffecient"));
}

TEST(MmffTyper, BondsTheAtomsThatABridgeJoins)
{
    // Built by hand, with each hydrogen bonded to both borons and no bond between the borons,
    // which lie 1.8 apart.
    TypedMolecule diborane(TestMolecule{.atomicNumbers = {5, 5, 1, 1},
                                        .xyz = {{-0.9, 0, 0}, {0.9, 0, 0}, {0, 1, 0}, {0, -1, 0}},
                                        .bonds = {{0, 2}, {1, 2}, {0, 3}, {1, 3}}});
    ASSERT_EQ(diborane.type(), Status::Ok);
    EXPECT_EQ(diborane.ff.bondTable.type(0, 1), BondType::Single);
    // Two hydrogens and the newly bonded boron make three neighbours.
    EXPECT_EQ(diborane.ff.propsOf(0).crd, 3);
    // The added bond splits the four-ring into two three-rings. With the four-ring itself that
    // makes three; without the bond there would be one.
    EXPECT_EQ(diborane.ff.rings.rings.size(), 3u);
}

TEST(MmffTyper, BondsAMetalToTheAtomsOfItsLigandPoint)
{
    TestMolecule complex = fromSmiles("C=C");
    // The carbons of ethene stand at 0 and 3, since each is followed by its two hydrogens.
    const Vec3 middle = 0.5 * (complex.xyz[0] + complex.xyz[3]);
    const int point = complex.addAtom(0, middle), iron = complex.addAtom(26, middle + Vec3{1, 1, 1});
    // Element 0 marks the ligand point. Its bonds of order 0 lead to the atoms it stands for,
    // while its bond to the iron has the default order.
    complex.bonds.insert(complex.bonds.end(), {{point, iron}, {point, 0, 0}, {point, 3, 0}});
    TypedMolecule molecule(complex);
    // The second round starts from a molecule that was typed before. The checks below then show
    // that ligand points do not pile up and that the metal's bonds come out right again.
    for (int round = 0; round < 2; ++round)
        ASSERT_EQ(molecule.type(), Status::Ok);

    EXPECT_EQ(molecule.ff.typeLabels[point].view(), "Lge2");
    EXPECT_EQ(molecule.ff.atomTypes[point], dummyType);
    // The iron was bonded to the point alone; the typer must give it a bond to the carbon itself,
    // marked as one to a group of two atoms.
    EXPECT_EQ(molecule.ff.bondTable.type(iron, 3), etaBond(2));
    ASSERT_EQ(molecule.ff.terms.ligandPoints.size(), 1u);
    EXPECT_EQ(molecule.ff.terms.ligandPoints[0].members, (Types{0, 3}));
}

/// The installed parameters with rules and types that only an extended file would have.
struct ExtendedFile {
    // Both members are copies, so a test can add to them without changing the parameters that
    // other tests use.
    MmffRules rules = mmffParameters()->rules;
    TypeTable aProps = mmffParameters()->aProps;

    void add(const char* line)
    {
        TypePattern row;
        // A failed ASSERT here leaves add() but not the calling test, which then goes on without
        // the rule.
        ASSERT_EQ(readNumericTemplate(line, row), Status::Ok);
        rules.genTypeMap.append(row, line);
    }
};

TEST(TypeTables, ACopyThatIsWrittenLeavesTheOriginalAlone)
{
    TypeTable original;
    EXPECT_EQ(original.lastType(), 0);
    // The dummy type can be read even from a table in which nothing was defined.
    EXPECT_EQ(original[dummyType].xClass, coordination::ligandPoint);
    original.define(3) = {.anum = 6};
    // Keeps the entry's address, to be compared after the copy has been written.
    const TypeProps& kept = original[3];
    TypeTable copy = original;
    copy.define(3).anum = 7;
    // Defining a type beyond the last one makes the copy grow. The original must still end at 3.
    copy.define(10).anum = 8;
    EXPECT_EQ(original[3].anum, 6);
    // Equal values would not be enough: references into the original have to stay valid while a
    // copy is changed.
    EXPECT_EQ(&original[3], &kept);
    EXPECT_EQ(original.lastType(), 3);
    EXPECT_EQ(copy[3].anum, 7);
    EXPECT_EQ(copy[10].anum, 8);
    EXPECT_EQ(copy.lastType(), 10);
    const TypeTable moved = std::move(copy);
    EXPECT_EQ(moved[10].anum, 8);
    EXPECT_EQ(copy.lastType(), 0); // NOLINT(bugprone-use-after-move): a moved-from table is empty
    // Reading a type that the table does not hold gives an entry with element 0 rather than an
    // error.
    EXPECT_EQ(copy[3].anum, 0);
}

TEST(MmffTyper, ACarbanionInANeutralMoleculeIsReadAsARadical)
{
    ExtendedFile file;
    file.add("C- 154 6 3 3");
    // The rule gives the atom type 154, and the table must describe that type as well, so the two
    // are added together.
    file.aProps.define(154) = {.anum = 6, .crd = 3, .chrg = -1};
    // The same drawing is typed with two host charges. At 0 the carbon is labelled a radical, at
    // -1 it keeps the label of the added rule, and the total follows the host both times.
    for (const auto& [charge, label] : {std::pair(0, "CBr"), std::pair(-1, "C-")}) {
        TypedMolecule methyl("[CH3]");
        methyl.m.charge = charge;
        EXPECT_EQ(methyl.type(file.rules, file.aProps), Status::Ok);
        EXPECT_EQ(methyl.ff.typeLabels[0].view(), label);
        EXPECT_EQ(methyl.totalCharge(), charge);
    }
}

TEST(MmffTyper, AThreeRingSharesItsCation)
{
    ExtendedFile file;
    file.add("Cc+ 170 6 3 3");
    // The rule names 170 alone, but the other two ring carbons are expected to get 171, so both
    // types need properties.
    for (int type : {170, 171})
        file.aProps.define(type) = {.anum = 6, .chrg = 999};
    TypedMolecule cation("[CH]1CC1");
    EXPECT_EQ(cation.type(file.rules, file.aProps), Status::Ok);
    EXPECT_EQ(cation.heavyAtomTypes(), (Types{170, 171, 171}));
    // One positive charge over three ring carbons leaves a third on the first.
    EXPECT_DOUBLE_EQ(cation.ff.formalCharges[0], 1.0 / 3);
}

TEST(MmffTyper, AnIonPairLosesOneBond)
{
    ExtendedFile file;
    file.add("NRi+ 34 7 5 5");
    file.add("CL- 90 17 1 1 7");
    // Nitrogen is drawn with five bonds, three to hydrogen and two to chlorine. All atoms sit at
    // the origin, as the checks look at the bond table alone.
    TypedMolecule salt(TestMolecule{.atomicNumbers = {7, 1, 1, 1, 17, 17},
                                    .xyz = std::vector<Vec3>(6),
                                    .bonds = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}});
    EXPECT_EQ(salt.type(file.rules, file.aProps), Status::Ok);
    // Just one of two equal bonds is cut, here the one to the chlorine with the lower number.
    // Losing both would leave the second chlorine unbonded too.
    EXPECT_FALSE(salt.ff.bondTable.bonded(0, 4));
    EXPECT_TRUE(salt.ff.bondTable.bonded(0, 5));
}

} // namespace
} // namespace zq::test
