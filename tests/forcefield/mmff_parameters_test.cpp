#include "mechanics3/forcefield/mmff/parameters.hpp"
#include "tests/forcefield/filled_record.hpp"

#include <zqmin/force_fields.h>

#include <gmock/gmock.h>

namespace zq::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

struct ReadFile {
    MmffParameters tables;
    Status status;
    std::string output;

    explicit ReadFile(const std::string& text, MmffReadOptions options = {})
    {
        const TemporaryDirectory directory;
        output = outputOf([&] { status = fmerckb0(directory.write("params", text), options, tables); });
    }

    const BondRow* bond(int t1, int t2) const { return bondMatch(tables, 0, t1, t2, tables.aProps); }
};

std::string section(const std::string& name, const std::string& lines)
{
    return "$BEGIN " + name + "\n" + lines + "\n$END\n";
}

TEST(MmffParameters, ShippedFileHoldsThePublishedRows)
{
    const ReadFile file(shippedParameters("MMFF94"), {.messageLevel = 5, .announceTables = true});
    ASSERT_EQ(file.status, Status::Ok);
    EXPECT_EQ(file.output, "   Reading in 493 bond-stretch rules\n"
                           "   Reading in 58 backup stretch rules\n"
                           "   Reading in 498 charge increment rules\n"
                           "   Reading in 2342 angle rules\n"
                           "   Reading in 282 stretch-bend rules\n"
                           "   Reading in 128 out-of-plane rules\n"
                           "   Reading in 968 torsion rules\n");
    EXPECT_EQ(file.tables.torsions.size(), 926u);
    EXPECT_EQ(lastMerckTypeInFile(), 173);
    EXPECT_EQ(file.bond(5, 1)->r0, 1.093);
    EXPECT_EQ(angMatch(file.tables, 0, 5, 1, 1)->theta0, 110.549);
    EXPECT_THAT((*torMatch(file.tables, 0, 5, 1, 1, 1))[MmffVariant::Mmff94],
                ElementsAre(0.639, -0.630, 0.264));
}

TEST(MmffParameters, MalformedLinesAreQuoted)
{
    const struct {
        const char *section, *before, *line, *message;
    } cases[] = {
        {"DEF", "", "CR 1 1 1 1", "cannot parse template in DEF section"},
        {"DEF", "", "CR 299 1 1 1 0", "Type number '299' is too large.  Max is 300"},
        {"PROP", "", "1 6 4 4 0 0 0 0", "cannot parse template PROP section"},
        {"PROP", "", "-5 6 4 4 0 0 0 0 0", "cannot parse template PROP section"},
        {"VDW", "", "1 1.05 2.49 3.89", "cannot parse template in VDW section"},
        {"PBCI", "", "0 1 0.1", "cannot parse template in PBCI section"},
        {"SYMB", "", "CR 1 6", "cannot parse template in template"},
        {"BOND", "", "0 1 1 4.2", "Couldn't parse line in BOND section."},
        {"BOND", "0 1 2 4 1\n", "0 1 1 4 1", "Bond entries in paramater file must be in order."},
        {"BOND", "", "  $END", "Couldn't parse line in BOND section."},
        {"BNDK", "", "1 6 1.08", "Couldn't parse line in BNDK section."},
        {"CHG", "0 2 2 0\n", "0 1 3 0", "Charge entries in paramater file must be in order."},
        {"ANG", "a heading\n", "0 1 1 1 0.8", "Couldn't parse line in ANG section."},
        {"ANG", "0 1 2 1 1 109\n", "0 5 1 5 1 109", "Angle types must be in ascending order."},
        {"STBN", "", "0 1 1 1 0.2", "Couldn't parse line in STBN section."},
        {"DFSB", "", "0 1 0", "Couldn't parse line in DFSB section."},
        {"OOP", "0 3 0 0 0.1\n", "0 2 0 0 0.1", "OOP types must be in ascending order."},
        {"OOP", "0 3 0 0 0.1\n", "0 3 0 0 0.2 C94", "Duplicate Entry In MMFF94 Torsion Section."},
        {"TOR", "", "0 1 1 0 1 0 0 1", "Torsions must be in ascending order."},
        {"TOR", "5 0 1 1 0 0 0 1\n", "0 0 1 1 0 0 0 1", "Torsions must be in ascending order."},
        {"TOR", "0 0 1 1 0 0 0 1\n", "0 0 1 1 0 0 0 2", "Duplicate Entry In MMFF94 Torsion Section."},
        {"LTOR", "", "0 0 2 4 2 0 1", "ERROR: problem with LTOR section"},
        {"SASA_CT", "", "-6 * 1.7 1", "Couldn't parse line in SOLVENT section."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const ReadFile file(section(c.section, std::string(c.before) + c.line));
        EXPECT_EQ(file.status, Status::TypingFailed);
        EXPECT_THAT(file.output, HasSubstr(c.message));
        EXPECT_THAT(file.output, HasSubstr(c.line));
    }
}

TEST(MmffParameters, PropertyLinesEndInMarkChargeAndClass)
{
    const struct {
        std::string words;
        ChargeMark mark;
        double charge;
        int xClass;
    } cases[] = {
        {"", ChargeMark::None, 0, 0},           {"# 3", ChargeMark::None, 0, 0},
        {"+ 0.5 x3", ChargeMark::Plus, 0.5, 3}, {"-1", ChargeMark::None, -1, 0},
        {"7", ChargeMark::None, 7, 0},          {"x3", ChargeMark::None, 0, 3},
        {"* x5", ChargeMark::Bridging, 0, 5},   {"- ! 2", ChargeMark::Minus, 0, 0},
    };
    for (const auto& c : cases) {
        const ReadFile file(section("PROP", "1 6 4 4 0 0 0 0 0 " + c.words));
        const TypeProps& props = file.tables.aProps[1];
        EXPECT_EQ(std::tie(props.chgMark, props.chrg, props.xClass), std::tie(c.mark, c.charge, c.xClass))
            << c.words;
        EXPECT_EQ(file.output, "");
    }
}

TEST(MmffParameters, ExtensionsAreReadOnlyOnRequestAndNeverHideBaseRows)
{
    const std::string text =
        "$begin bond\n0 1 2 4 1.5\n\n$end\n$EXTEND\n" + section("BOND", "0 1 1 3 1\n0 1 2 9 9");
    EXPECT_EQ(ReadFile(text).bond(1, 1), nullptr);
    const ReadFile extended(text, {.withExtensions = true});
    EXPECT_EQ(extended.bond(1, 1)->kb, 3);
    EXPECT_EQ(extended.bond(1, 2)->kb, 4);
}

TEST(MmffParameters, FifthAndUnknownSectionsArePassedOver)
{
    std::string text = section("SASA_YY", "?") + section("NOTES", "?");
    for (const char* row : {"0 1 1 4 1", "0 1 2 4 1", "0 1 3 4 1", "0 1 4 4 1", "0 1 5 4 1"})
        text += section("BOND", row);
    const ReadFile file(text, {.messageLevel = 5});
    EXPECT_EQ(file.output,
              "unexpected section 'NOTES' in params.MERK\nToo many (4) seperate 'BOND' sections\n");
    EXPECT_NE(file.bond(1, 4), nullptr);
    EXPECT_EQ(file.bond(1, 5), nullptr);
}

TEST(MmffParameters, TablesAreReadOnceAndOutliveTheirRelease)
{
    const ScratchInstallation installation;
    EXPECT_THAT(outputOf([] { EXPECT_EQ(mmffParameters(), nullptr); }),
                HasSubstr("Error opening MMFF94 parameter file\n"));

    installation.install("MMFF94", section("BNDK", "1 6 1.1 5"));
    const auto first = mmffParameters();
    ASSERT_NE(first, nullptr);
    installation.install("MMFF94", "");
    EXPECT_EQ(mmffParameters(), first);

    freeFmercks();
    EXPECT_TRUE(mmffParameters()->referenceBonds.empty());
    EXPECT_EQ(first->referenceBonds.size(), 1u);
}

} // namespace
} // namespace zq::test
