/*
 * Feeds whole input texts to the reader and checks the molecule, flags, status and captured
 * messages that come out. Most tests build a text with ethanolFile or shiftedChain and read it
 * through Loaded; a few call getKeys, mmReadFile or get_label directly. Texts count atoms from 1
 * and by line, while the molecule's arrays count from 0, so most expected indices are shifted. The
 * last test takes molecules that were read from text through a full minimization.
 */
#include "mechanics3/jobfiles/keyword_lines.hpp"
#include "mechanics3/jobfiles/line_text.hpp"
#include "tests/jobfiles/input_text.hpp"
#include "tests/support/job.hpp"

#include "ZQUtils/utils/text.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace zq::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

/// A comment line first, so that every atom's number is one more than its place.
std::string shiftedChain(const std::string& keywords, const std::string& sections)
{
    // Sections therefore call the atoms 2 to 6 while they are stored as 0 to 4, and the number 1
    // names the comment line, which is no atom.
    return keywords + "\nchain\n0 1\n# comment\nC 0 0 0\nC 2 0 0\nC 2 2 0\nC 2 2 2\nC 4 2 2\nENDCART\n" +
           sections;
}

TEST(InputReader, LoadsEthanol)
{
    const Loaded m(ethanolFile(" OPT MMFF94 POSTSOLVENT=NONE PRINTLEV=1"), nullptr);
    EXPECT_EQ(m.status, 0);
    EXPECT_STREQ(m.title, "ethanol");
    EXPECT_EQ(m->maxAtoms, 10);
    EXPECT_EQ(m->nbonds(), 8);
    EXPECT_THAT(m->labels, ElementsAre("C1", "C2", "O3", "H4", "H5", "H6", "H7", "H8", "H9"));
    EXPECT_EQ(m->xyz[8], (Vec3{2.96, 1.297, 0}));
    EXPECT_TRUE(m->runFlags.has(RunFlag::Optimize) && m->runFlags.has(RunFlag::Properties));
}

TEST(InputReader, ReadsEveryFormOfTheFrame)
{
    // Covers line ends with a carriage return, a blank line among the atoms, quoted and bare
    // labels, and hint codes with or without a label. The number 6.9 is cut to element 6, and Xx
    // becomes atomic number 0.
    const Loaded m("C SYBYL\r\nFREQ\r\nEndo isomer  \r\n-1 2\r\nFe 0 0 0 \"Fe 1\" -1088\r\n   \r\n"
                   "Xx 1 0 0 spare\r\n6.9 2 0 0 -4\r\nendcart\r\n#end\r\nBONDS\r\n1 2 1\r\n");
    EXPECT_EQ(m->jobOpts.ffCode, ForceField::Sybyl);
    EXPECT_NE(m->runFlags.frequencyMode(), FrequencyMode::None);
    EXPECT_EQ(m->title, "Endo isomer");
    EXPECT_EQ(std::pair(m->charge, m->multiplicity), std::pair(-1, 2));
    EXPECT_THAT(m->atomicNumbers, ElementsAre(26, 0, 6));
    // The third atom has no label of its own and gets its symbol with its place counted from 1.
    EXPECT_THAT(m->labels, ElementsAre("Fe 1", "spare", "C3"));
    EXPECT_THAT(m->hintCodes, ElementsAre(-1088, 0, -4));
    // The bond section comes after the #end line, and nothing there is read.
    EXPECT_EQ(m->nbonds(), 0);
}

TEST(InputReader, KeywordLinesCanBeLoggedOrReadAlone)
{
    // Unknown words are kept in the log here and do not fail the read, as NOSUCHWORD does in
    // BadFilesGetAMessageAndAStatus.
    const Loaded logged(ethanolFile("C SYBYL\nNO SUCH WORDS "), "PRINTLEV=0", 1);
    EXPECT_EQ(logged->keywordLog, "C SYBYL\nNO SUCH WORDS");
    EXPECT_TRUE(logged->runFlags.has(RunFlag::Replay));

    Job m(fromSmiles("O"));
    int cycles = 0;
    // Keyword lines are read without any atoms after them, in lower case and spread over two
    // lines. The cycle count comes back through its own pointer.
    EXPECT_EQ(getKeys(streamOf("c sybyl\n optcycle=7\ntitle\n").get(), &m->jobOpts, &m->runFlags,
                      &m->runFlags2, &m->rangeTable, &m->jobOpts.initialEnergy, &cycles, m.get(), m.get()),
              0);
    EXPECT_EQ(std::pair(m->jobOpts.ffCode, cycles), std::pair(ForceField::Sybyl, 7));
}

TEST(InputReader, PreferencesGiveDefaultsThatTheKeywordLineOverrides)
{
    const Loaded m(ethanolFile("MMFF94",
                               "BEGINPREFERENCES\nMM:SYBYL MM:NOSYMTRY CONF:X PROP:KEEPVERBOSE PROP:FREQ\n"
                               "xMM:FREQ MM:FREQ\n\nENDPREFERENCES\n"));
    // MM:SYBYL in the preferences gives way to MMFF94 on the keyword line.
    EXPECT_EQ(m->jobOpts.ffCode, ForceField::Mmff);
    EXPECT_TRUE(m->runFlags.has(RunFlag::NoSymmetry) && m->runFlags2.has(RunFlag2::KeepVerbose));
    // None of the three FREQ words in the preferences turns a frequency run on, though all of them
    // stay in the stored text.
    EXPECT_EQ(m->runFlags.frequencyMode(), FrequencyMode::None);
    EXPECT_FALSE(m->runFlags.has(RunFlag::IgnoreBadKeywords));
    EXPECT_TRUE(m->preferencesText.ends_with("PROP:FREQ\nxMM:FREQ MM:FREQ\n"));
}

TEST(InputReader, UseOnlyDropsLinesAndAllThatNamesThem)
{
    const Loaded m(ethanolFile("USEONLY=2-3 CONSTRAIN", "CONSTRAINT\nDIST 1 2 1.5\nDIST 2 3 1.4\nEND\n"));
    // Old places map to new ones, with -1 for a dropped atom: the second atom becomes 0 and the
    // third 1.
    EXPECT_THAT(m->atomRemap, ElementsAre(-1, 0, 1, -1, -1, -1, -1, -1, -1));
    EXPECT_EQ(m->nbonds(), 1);
    // DIST 1 2 goes because its first atom was dropped. DIST 2 3 stays and is renumbered to 0 and
    // 1.
    ASSERT_EQ(m->consCount(), 1);
    EXPECT_THAT(m->cons[0].atoms, ElementsAre(0, 1, noAtom, noAtom));
}

TEST(InputSections, NameAtomsByTheirLines)
{
    // The codes after HESSIAN go by line as well: six of them for five atoms, the first belonging
    // to the comment. The first entry of ATOMLABELS is spent on the comment line in the same way.
    const Loaded m(shiftedChain("SOPT", "HESSIAN\n0 -2 -3\n-4 -5 -6\n2 3 2\nEND\n"
                                        "FF_OVERRIDE\n# ATOMHINT 2 X\natomhint 3 CR\nEND\n"
                                        "ATOMLABELS\n\"\"\n\"a \\\"b\\\"\"\nEND\n"
                                        "RIGID_GROUPS\n\"A\" 2,3\n\"FROZEN\" 4\n5\n\"B\" 6\nEND\n"
                                        "BEGINGROUPS\n1 0 0\n2\n3 5\n-\n2 0 0\n1\n2\n-\nEND\n"
                                        "ligand\nPOINT mid 2 3\n4 5\nBOND \"\" 6 -1 1\nEND\n"));
    EXPECT_EQ(m->bondTable.type(0, 1), BondType::Double);
    EXPECT_EQ(m->hintCodes[4], -6);
    EXPECT_EQ(m->hintText(1), "CR");
    EXPECT_EQ(m->labels[0], "a \"b\"");
    // Group A gives 2 to its atoms, FROZEN gives 0, B gives 3, and the point added by the ligand
    // section has 1.
    EXPECT_THAT(m->movable, ElementsAre(2, 2, 0, 0, 3, 1));
    EXPECT_THAT(m->molGroups, ElementsAre(AtomRange{1, 3}));
    EXPECT_THAT(m.output, HasSubstr("Expect 1-0-0 groups to be continuous, 1 5\n"));
    EXPECT_EQ(m->labels[5], "mid");
    // The point is the mean of atoms 2 to 5, whose list runs over two lines: x = (0 + 2 + 2 + 2) /
    // 4 = 1.5, y = 4 / 4 and z = 2 / 4.
    EXPECT_EQ(m->xyz[5], (Vec3{1.5, 1, 0.5}));
    // Four bonds lead to the averaged atoms. The fifth is from the BOND line, where -1 stands for
    // the first added point.
    EXPECT_EQ(m->bondTable.degree(5), 5);
    EXPECT_EQ(m->bondTable.type(4, 5), BondType::Single);
}

TEST(InputSections, ConstraintLinesOfEveryForm)
{
    using enum ConstraintKind;
    // Goals are normalized on reading: a torsion of 270 becomes 270 - 360 = -90, TRANS with 30
    // becomes 180 - 30 = 150, and CHR- without a value gets -45. A line without a word is judged
    // by its atoms: a zero only in fourth place makes an angle. The word NOE2 gives the kind Noe,
    // while Noe2 comes from a bare line.
    const struct {
        const char* line;
        ConstraintKind kind;
        double goal;
    } cases[] = {
        {"BOND 2 3 1.5", Distance, 1.5},
        {"NOE2 2 6 4", Noe, 4},
        {"SHAK 2 3 1.1", Shake, 1.1},
        {"TORS 2 3 4 5 270", Dihedral, -90},
        {"TRANS 2 3 4 5 30", DihedralBound, 150},
        {"CHR- 2 3 4 5", SignedOutOfPlane, -45},
        {"ALIM 2 3 4 -20", AngleLimit, -20},
        {"2 3 4 0 109.5", Angle, 109.5},
        {"2 3 0 0 1.5 0.0 7", Noe2, 1.5},
    };
    for (const auto& c : cases) {
        // The blank line and the # line inside the section are passed over. DIST 1 2 9 names the
        // comment line as an atom and is dropped, which is why exactly one constraint is expected.
        const Loaded m(
            shiftedChain("CONSTRAIN", strprintf("CONSTRAINT\n\n# x\n%s\nDIST 1 2 9\nEND\n", c.line)));
        ASSERT_EQ(m->consCount(), 1) << c.line;
        EXPECT_EQ(std::tuple(m->cons[0].kind, m->cons[0].goal, m->cons[0].atoms[0]),
                  std::tuple(c.kind, c.goal, 0))
            << c.line;
    }
}

TEST(InputSections, DrivenCoordinates)
{
    const Loaded m(
        ethanolFile("SOPT", "DYNCON\nGROUP\n1 2 3 9 -180 180 37\nENDGROUP\n1 2 0 0 1.4 0 1.6 2\nEND\n"));
    ASSERT_EQ(m->dyncons.size(), 2);
    const auto range = [](const MmConstraint& c) { return std::tuple(c.limit1, c.limit2, c.steps); };
    // The scan covers a full circle, where -180 and 180 are the same torsion, and its 37 steps are
    // stored as 36.
    EXPECT_EQ(range(m->dyncons[0]), std::tuple(-180, 180, 36));
    EXPECT_EQ(range(m->dyncons[1]), std::tuple(1.4, 1.6, 2));
    EXPECT_THAT(m.output, HasSubstr("Groups deprecated"));
}

TEST(InputSections, AConstraintOnFrozenAtomsIsSkipped)
{
    // DIST 1 2 has both atoms frozen and is skipped, while DIST 2 3 still has one free atom and is
    // kept. Number 99 is beyond the nine atoms and does not fail the read.
    const Loaded m(
        ethanolFile("PARTIAL CONSTRAIN", "FROZEN\n1 2 99\nEND\nCONSTRAINT\nDIST 1 2 1\nDIST 2 3 1\nEND\n"));
    EXPECT_EQ(m->consCount(), 1);
}

TEST(InputSections, AConstraintOutsideItsSectionIsNamed)
{
    const Loaded m(ethanolFile("OPT CONSTRAIN", "NOE1 1 3 2.0\nCONSTRAINT\nDIST 1 2 1.5\nEND\n"));
    EXPECT_THAT(m.output, HasSubstr(" WARNING: a constraint outside any CONSTRAINT section is ignored: "
                                    "NOE1 1 3 2.0\n"));
    EXPECT_EQ(m->consCount(), 1);
    // The same line inside the section draws no warning, so the warning depends on the place and
    // not on the kind of constraint.
    EXPECT_THAT(Loaded(ethanolFile("OPT CONSTRAIN", "CONSTRAINT\nNOE1 1 3 2.0\nEND\n")).output,
                Not(HasSubstr("WARNING")));
}

TEST(InputSections, PropertySectionsAreReadOnlyOnRequest)
{
    const std::string text = ethanolFile("SOPT", "BEGINPROPIN\nCONSTRAIN\nPROP:NOSYMTRY ODDWORD\nENDPROPIN\n"
                                                 "SYSPROP\nheader\n    \nPROP VALUE X = 4\nENDSYSPROP\n"
                                                 "UNITCELL\n0 0 0\n10 0 0\n0 12 0\n0 0 14\nEND\n");
    // Both read the same text; only the second has the extra keyword.
    const Loaded without(text), with(text, "DO_PROPARC");
    EXPECT_TRUE(without->propInText.empty() && without->propDict.empty());
    EXPECT_EQ(with->propInText, "CONSTRAIN\nPROP:NOSYMTRY ODDWORD\n");
    // The unknown ODDWORD is tolerated inside this section, but the flag for ignoring bad keywords
    // must not remain set afterwards.
    EXPECT_TRUE(with->runFlags.has(RunFlag::NoSymmetry) && !with->runFlags.has(RunFlag::IgnoreBadKeywords));
    EXPECT_EQ(propDGetDouble("X", 1, 1, 1, &with->propDict), 4);
    // The cell is read with or without the keyword. Each edge is the distance from the origin line
    // to one of the three corners.
    for (const Loaded* m : {&without, &with})
        EXPECT_EQ((*m)->boxEdges, (Vec3{10, 12, 14}));
}

TEST(InputSections, ASectionShortOfCodesEndsAtItsClosingLine)
{
    // Two codes are given where nine atoms need nine. If the reader went on to collect the rest
    // past ENDHESSIAN, it would swallow the bond lines, and the eight bonds would be missing.
    EXPECT_EQ(Loaded("SOPT\nt\n0 1\n" + ethanolAtoms + "HESSIAN\n1 1\nENDHESSIAN\n" + ethanolBonds)->nbonds(),
              8);
}

TEST(InputSections, LonePairPointsSurroundTheFrozenHeavyAtoms)
{
    const Loaded m(ethanolFile("FREEZE=3-4 ADDFROZENLP"));
    // Oxygen and one hydrogen are frozen. Only the oxygen, as the heavy atom, gets 14 points.
    ASSERT_EQ(m->natoms(), 9 + 14);
    // The seven free atoms now come first, at 0 to 6. The frozen oxygen follows at 7, its points
    // at 8 to 21 and the frozen hydrogen at 22.
    const int oxygen = 7;
    EXPECT_EQ(m->atomicNumbers[oxygen], 8);
    EXPECT_EQ(m->bondTable.degree(oxygen), 2 + 14);
    // The distance is a tenth of the Bohr radius in angstroms.
    for (int point = oxygen + 1; point <= oxygen + 14; ++point)
        EXPECT_NEAR(distance(m->xyz[point], m->xyz[oxygen]), 0.0529177, 1e-7);
    EXPECT_EQ(std::ranges::count(m->movable, frozenAtom), 2 + 14);
    // The frozen hydrogen, now last, keeps its position and its bond to the first carbon, so both
    // were carried along in the reordering.
    EXPECT_EQ(m->xyz.back(), (Vec3{-0.365, -1.03, 0}));
    EXPECT_TRUE(m->bondTable.bonded(0, m->natoms() - 1));
}

TEST(InputSections, InterleavedMoleculesAreSortedAndEnteredOnce)
{
    // Atoms 1, 3 and 5 form one water and 2, 4 and 6 the other. DIST 2 3 joins the two oxygens,
    // which lie 5 apart.
    const std::string body =
        "\ntwo waters\n0 1\nH 1 0 0\nO 5 0 0\nO 0 0 0\nH 6 0 0\nH 0 1 0\nH 5 1 0\nENDCART\n"
        "BONDS\n1 3 1\n3 5 1\n2 4 1\n2 6 1\nEND\nATOMLABELS\nfirst\nEND\n"
        "CONSTRAINT\nDIST 2 3 5\nEND\nBEGINVELOCITY\n1 2 3\nEND\n";
    for (const std::string keywords : {"FARMPM=1", "DYNAMICS"}) {
        const Loaded m(keywords + " CONSTRAIN FFHINT=first~~21" + body);
        EXPECT_THAT(m->atomicNumbers, ElementsAre(8, 1, 1, 8, 1, 1));
        // Entering a section again after the sort would double these counts.
        EXPECT_EQ(std::pair(m->nbonds(), m->consCount()), std::pair(4, 1));
        // The distance is 5 only if the constraint's atoms were renumbered together with the
        // coordinates.
        EXPECT_EQ(distance(m->xyz[m->cons[0].atoms[0]], m->xyz[m->cons[0].atoms[1]]), 5);
        // The label, the hint and the velocity belong to the first atom of the text, so its new
        // place has to be looked up.
        const int first = m->atomRemap[0];
        EXPECT_EQ(m->hintCodes[first], hint::forType(21));
        if (keywords == "DYNAMICS") {
            EXPECT_EQ(m->dynamics.initialVelocities.at(first), (Vec3{1, 2, 3}));
        }
    }
}

TEST(InputReader, BadFilesGetAMessageAndAStatus)
{
    // In this table, 999 goes with atoms that cannot be joined, such as 1 to 10 among nine atoms
    // or 4 to itself. A bad bond type gives 1, like the other faults.
    const struct {
        std::string text;
        int status;
        const char* message;
    } cases[] = {
        {"", 1, "Nothing to read"},
        {"OPT\ntitle\n0 1\nENDCART\n", 1, "Nothing to read"},
        {ethanolFile("NOSUCHWORD"), 1, "Invalid KORVANE Mechanics option"},
        {"OPT\nt\n0 1\nC 0 0", 1, "Atom information was incomplete"},
        {"OPT\nt\n0 1\nC 0 0 1e999\n", 1, "Atom information was incomplete"},
        {"OPT\nt\n0 1\nC 0 0 0\n#ENDMOLE\nC 1 0 0\n", 1, "Unexpected number of atoms (+2,1)"},
        {ethanolFile("OPT", "BONDS\n1 10 1\n"), 999, "Error adding bond\n"},
        {ethanolFile("OPT", "BONDS\n-99999999999 1 1\n"), 999, "Error adding bond\n"},
        {ethanolFile("OPT", "BONDS\n1 2 7\n"), 1, "bond type 7 is not one of 0 to 6, 11, 12 or -100"},
        {ethanolFile("OPT", "BONDS\n1 2 100000000\n"), 1, "bond type 100000000 is not one"},
        {ethanolFile("OPT", "BONDS\n1 2 -1\n"), 1, "bond type -1 is not one"},
        {"OPT\nt\n0 1\n999999 0 0 0\n", 1, "atomic number 999999 is outside the element table (0 to 118)"},
        {"OPT\nt\n0 1\n-6 0 0 0\n", 1, "atomic number -6 is outside the element table"},
        {ethanolFile("OPT", "HESSIAN\n0 0 0 0 0 0 0 0 0\n4 4 1\n"), 999, "atoms 4 - 4 (1) [err=999(b)]"},
        {ethanolFile("OPT", "LIGAND\nPOINT 1 -7\n"), 999, "Internal Bonding error (999)"},
        {ethanolFile("OPT", "CONSTRAINT\nDIST 1 77 1.5\n"), 1, "Internal constraint error [1] (1,77,0,0"},
        {ethanolFile("OPT", "CONSTRAINT\nDIST 1 2\n"), 1, "Internal constraint error"},
        {ethanolFile("OPT", "CONSTRAINT\nCIS 1 2 3 9 95\n"), 1, " Bad value CIS constraint 95.000000"},
        {ethanolFile("OPT", "CONSTRAINT\nALIM 1 2 3 0\n"), 1, " Bad Angle Limit constraint"},
        {ethanolFile("SOPT", "BEGINCFD\nHBD 0 0 0 1 0 0 1 { 3 12 } 0\nEND\n"), 1,
         "ERROR: centre line names atom 12; the file has atoms 1 to 9\n>> HBD 0 0 0 1 0 0 1 { 3 12 } 0\n"},
        {ethanolFile("OPT", "BOUNDARY\n10 0 0\n1 10 0\n"), 1, "orthogonal unit cells implemented (2)"},
        {ethanolFile("DYNAMICS", "BEGINVELOCITY\n1 2\n"), 1, " Bad Velocity line"},
        {ethanolFile("FARMPM=1").insert(21, "# comment\n"), 1, "Resort of atoms with pre-pruning"},
    };
    for (const auto& c : cases) {
        const Loaded m(c.text);
        // A failed read must return no molecule along with its status.
        EXPECT_EQ(std::pair(m.m == nullptr, m.status), std::pair(true, c.status)) << c.message;
        EXPECT_THAT(m.output, HasSubstr(c.message));
    }
}

TEST(InputReader, AMoleculeOfTheHostTakesOnlyWhatFits)
{
    // With a limit of 1000 the message still says 3, so the room in the molecule counts and not
    // only the caller's limit. In the last case the carbon and two points fill the three places,
    // and the third point finds none.
    const struct {
        std::string text;
        int limit;
        const char* message;
    } cases[] = {
        {"OPT\n", 3, "Missing Title Line"},
        {"OPT\ntitle\n", 3, "Missing multiplicity line"},
        {ethanolFile("OPT"), 0, "(no atoms)"},
        {ethanolFile("OPT"), 1000, "Unexpected number of atoms (+4,3)"},
        {"OPT\nt\n0 1\nC 0 0 0\nEND\nLIGAND\nPOINT\nPOINT\nPOINT\n", 3, "No room to add ligand point"},
    };
    // One molecule serves all the failing reads and then a good one, which shows that a failed
    // read leaves it usable.
    Job m(fromSmiles("O"));
    for (const auto& c : cases)
        EXPECT_THAT(outputOf([&] {
                        EXPECT_EQ(mmReadFile(streamOf(c.text).get(), m.get(), nullptr, c.limit, 0, 0), 1);
                    }),
                    HasSubstr(c.message));

    std::string comments;
    // Each line is longer than 600 characters and still counts as one, so the two hydrogens are
    // numbered 51 and 52 in the bond line.
    for (int line = 0; line < 50; ++line)
        comments += "#" + std::string(600, 'x') + "\n";
    const std::string text = "OPT\nt\n0 1\n" + comments + "H 0 0 0\nH 1 0 0\nEND\nBONDS\n51 52 1\n";
    EXPECT_EQ(mmReadFile(streamOf(text).get(), m.get(), nullptr, 3, 0, 0), 0);
    EXPECT_EQ(std::pair(m->natoms(), m->nbonds()), std::pair(2, 1));
}

TEST(InputReader, NoCutOrCorruptionOfAFileCrashes)
{
    const std::string sections =
        "LIGAND\nPOINT p 1 2\nBOND 3 -1 1\nEND\nHESSIAN\n1 1 -2 13 13 13 13 13 13\nEND\n"
        "RIGID_GROUPS\n\"A\" 1 -1\nEND\nBEGINMOL\n1 0 0\n2\n1 2\n\nEND\nFROZEN\n4\nEND\n"
        "BEGINVELOCITY\n1 1 1\nEND\nDYNCON\n1 2 0 0 1 2 3\nTORS 1 2 3 9 60\nEND\n";
    // Pieces chosen to upset a parser: a stray sign, a number too large for an int, line breaks,
    // an open quote, a comment start, a non-number and an early END.
    const char* const damage[] = {"-", "99999999999", "\n", " 0 ", "\"", "\n#", "nan", "\nEND"};
    for (const char* keywords : {"DYNAMICS PARTIAL", "FREEZE=2-3 ADDFROZENLP", "USEONLY=2-8"}) {
        const std::string text = ethanolFile(keywords, sections);
        for (std::size_t at = 0; at < text.size(); ++at) {
            // Every offset is tried twice, once with the text cut there and once with a piece
            // inserted. The piece follows from the offset: at 10 it is damage[2], a line break.
            for (const std::string& variant :
                 {text.substr(0, at), std::string(text).insert(at, damage[at % 8])}) {
                const Loaded m(variant);
                // A damaged text may still load. What must hold is that a molecule comes back
                // exactly when the status is 0, and that a refusal always prints something.
                ASSERT_EQ(m.m != nullptr, m.status == 0) << variant;
                ASSERT_TRUE(m.m || !m.output.empty()) << variant;
            }
        }
    }
}

TEST(Labels, AreSqueezedIntoTheCallersField)
{
    const char* cursor = "  \"abcdefghij\" 5";
    // Room for five characters and the terminator, so the ten-letter label is shortened around a ~
    // and keeps its first and last letters.
    char label[6];
    EXPECT_EQ(get_label(&cursor, label, sizeof label), 6);
    EXPECT_THAT(label, testing::MatchesRegex("a.*~.*j"));
    // A bare number is not taken as a label: the result is 0, and the cursor has moved past the
    // space to the number, ready for the next parser.
    EXPECT_EQ(get_label(&cursor, label, sizeof label), 0);
    EXPECT_STREQ(cursor, "5");
}

TEST(InputSections, ConformerCodesSelectBonds)
{
    // The first line gives a fold of 3 to the second bond. The second names atoms 1 and 3, which
    // are not joined in ethanol, and the read succeeds all the same.
    const Loaded m(ethanolFile("SOPT", "CONFORMER\n3 2 3\n1 3 6\nEND\n"));
    EXPECT_TRUE(m->runFlags3.has(RunFlag3::FoldsConverted));
    EXPECT_EQ(m->bonds[1].fold, 3);
}

TEST(InputSections, CentresOfTheMoleculeAndOfATemplate)
{
    const Loaded m(ethanolFile(
        "SOPT",
        "BEGINCFD\nHBA_center 1 2 3 0 1.0 0.5 2 { 4 5 } 2 0.25\nHBD 0 0 1 1 { 3 } 1\nEND\n"
        "BEGINSTRUCTPHARM\nATOM_WILDCARD O3\nATOM_WILDCARD x 1 1 1\nATOM_GROUP 1 2\nMAP C1 H9\nEND\n"));
    // Writes the molecule out as text and reads that, so the centres are checked both as first
    // read and after a round trip.
    const Loaded again(written(*m));
    for (const Loaded* copy : {&m, &again}) {
        const std::vector<CfdCentre>& centres = (*copy)->cfdCentres.value().centres;
        ASSERT_EQ(centres.size(), 2);
        EXPECT_EQ(std::tuple(centres[0].code, centres[0].atomGroup.kind, centres[0].atomGroup.weight),
                  std::tuple(0x80000001, 2, 0.25));
        EXPECT_THAT(centres[1].atomGroup.atoms, ElementsAre(2));
    }
    // ATOM_WILDCARD O3 gives only a label, and the template point takes its position from that
    // atom. MAP C1 H9 likewise turns labels into places 0 and 8.
    EXPECT_EQ(m->cfdTemplate.value().templatePoints.at(0).position, m->xyz[2]);
    EXPECT_THAT(m->cfdTemplate->maps, ElementsAre(ElementsAre(0, 8)));
}

TEST(JobFromAFile, MinimizesAsOneBuiltThroughTheHostInterface)
{
    const CapturedOutput quiet;
    const std::string keywords = "MMFF94 OPT OPTCYCLE=500";
    for (const char* smiles : {"O", "CCO"}) {
        const TestMolecule molecule = fromSmiles(smiles).displaced(0.05);
        // The text and the reference energy come from the same displaced start, so both runs
        // should reach the same minimum.
        const std::string text = written(*Job(molecule), keywords.c_str());
        const double expected = Job(molecule, keywords).runForEnergy();
        for (const int method : {MM_RUN_DIRECT, MM_RUN_BUFFERED, MM_RUN_THREADED}) {
            // The text is read anew for each method, because a minimization moves the atoms.
            const Loaded m(text);
            double* published = nullptr;
            ASSERT_EQ(checkMmSanity(&*m), 0);
            ASSERT_EQ(startMmMinimize(&*m, method, nullptr, nullptr, nullptr, nullptr, &published, nullptr,
                                      nullptr),
                      0);
            // The final energy and the published coordinates are looked at only after the run has
            // been finished.
            ASSERT_EQ(finishMmMinimize(&*m), 0);
            EXPECT_NEAR(m->finalEnergy, expected, 1e-3) << smiles << " by method " << method;
            // The test on the method sits in the loop condition, so a direct run makes no pass and
            // published, which starts as null, is not read.
            for (int atom = 0; method != MM_RUN_DIRECT && atom < m->natoms(); ++atom)
                EXPECT_LT(distance(asPoints(published, m->natoms())[atom], m->xyz[atom]), 1e-4);
        }
    }
}

} // namespace
} // namespace zq::test
