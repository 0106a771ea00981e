/*
 * Types small molecules with the Amber and the Charmm rules and compares the labels with lists
 * given by hand. The type() helper picks the typer, keeps its status and stores the text it
 * printed in the molecule, while labels() joins the resulting names into one string. Hints must be
 * set before type() is called.
 */
#include "mechanics3/typing/amber_charmm_typer.hpp"
#include "tests/typing/typed_molecule.hpp"

#include <gmock/gmock.h>

namespace zq::test {
namespace {

enum Field { Amber, Charmm };

Status type(TypedMolecule& molecule, Field field)
{
    // Capturing has to start before the typer runs, or its messages would be missed.
    const CapturedOutput captured;
    const TypingInput input = typingInput(molecule.m);
    const Status status = field == Amber ? xtoAmber_(input, builtInAmberRules(), {}, molecule.ff)
                                         : xtocharmm_(input, builtInCharmmRules(), molecule.ff);
    molecule.output = captured.text();
    return status;
}

std::string labels(const TypedMolecule& molecule)
{
    std::string text;
    for (const TypeName& label : molecule.ff.typeLabels)
        text += (text.empty() ? "" : " ") + std::string(label.view());
    return text;
}

TEST(AmberCharmmTyper, GivesTheTypesWorkedOutByHand)
{
    // Labels stand in atom order with the hydrogens right after their atom: "CO" is carbon, three
    // hydrogens, oxygen, hydrogen.
    const struct {
        Field field;
        const char *smiles, *types;
    } cases[] = {
        {Amber, "CC(=O)C", "CT HC HC HC C O CT HC HC HC"},
        {Amber, "O.[Cl-].[Ar]", "OW HW HW IM Ar"},
        {Amber, "CO", "CT HC HC HC OH HO"},
        {Amber, "CN=C", "CT H1 H1 H1 N* CA HC HC"},
        {Amber, "FC(Br)C#C", "F CT HC Br CZ CZ HZ"},
        {Amber, "SC(Cl)I.[NH4+]", "SH HS CT H3 CL I N3 H H H H"},
        {Charmm, "CC=C", "CTL3 HAL3 HAL3 HAL3 CEL1 HEL1 CEL2 HEL2 HEL2"},
        {Charmm, "O=COC[NH3+]", "OBL CL HL OSL CTL2 HAL2 HAL2 NH3L HCL HCL HCL"},
        {Charmm, "OC(O)O.O.[Na+]", "OHL HOL CTL1 HAL1 OHL HOL OHL HOL OT HT HT SOD"},
    };
    for (const auto& c : cases) {
        TypedMolecule molecule(c.smiles);
        ASSERT_EQ(type(molecule, c.field), Status::Ok) << c.smiles;
        EXPECT_EQ(labels(molecule), c.types);
    }
}

TEST(AmberCharmmTyper, AnAtomWithoutARuleGetsAnXTypeOrEndsTheTyping)
{
    TypedMolecule silane("C[SiH3]");
    ASSERT_EQ(type(silane, Amber), Status::Ok);
    // Silicon comes after the carbon and its three hydrogens, so it has index 4 and is printed as
    // A5.
    EXPECT_EQ(std::pair(silane.ff.xTypedAtomCount, silane.ff.typeLabels[4].view()),
              std::pair(1, std::string_view("Si.4_")));
    EXPECT_EQ(type(silane, Charmm), Status::TypingFailed);
    // Each call replaces the stored output, so this is the text of the Charmm run alone.
    EXPECT_EQ(silane.output, "  Unknown atom type A5 (5).  Using X-type\n");
}

TEST(AmberCharmmTyper, TooManyBondsOfOneKindEndTheTyping)
{
    for (Field field : {Amber, Charmm}) {
        TypedMolecule molecule("[S](#N)(#N)#N");
        EXPECT_EQ(type(molecule, field), Status::TypingFailed);
    }
}

TEST(AmberCharmmTyper, HintsOverruleTheRulesWhereTheyNameOne)
{
    TypedMolecule ethene("C=C");
    // Indices 0 and 3 are the carbons. The first three hints are taken, "53" giving H1; the last
    // two are refused, and those atoms keep the CA and HC of the rules.
    ethene.hint(0, "CT");
    ethene.hint(1, "53");
    ethene.hint(2, "H2");
    ethene.hint(3, "CQ");
    ethene.hint(4, "77");
    ASSERT_EQ(type(ethene, Amber), Status::Ok);
    EXPECT_EQ(labels(ethene), "CT H1 H2 CA HC HC");
    EXPECT_EQ(ethene.output, "  Cannot use hint 'CQ'for atom 'A4'\n  Cannot use hint '77'for A5\n");
}

} // namespace
} // namespace zq::test
