/*
 * Checks how the MMFF94 parameter file is read and how rows are then found in it. Small hand-made
 * sections go through ReadFile, which parses text into tables of its own, to pin down errors,
 * optional words, extensions and section limits; one test instead uses the tables that the library
 * keeps between calls. The last tests compare the indexed look-ups with plain walks over the same
 * tables, on the shipped file and on a small one built for its ties.
 */
#include "mechanics3/forcefield/mmff/out_of_plane.hpp"
#include "mechanics3/forcefield/mmff/parameters.hpp"
#include "tests/forcefield/filled_record.hpp"
#include "tests/support/random.hpp"

#include <zqmin/force_fields.h>

#include <gmock/gmock.h>

#include <array>
#include <cstring>
#include <set>

namespace zq::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// One parse of a text, with its status, its messages and its own tables, so a test can inspect a
// faulty file without touching the tables that mmffParameters keeps.
struct ReadFile {
    MmffParameters tables;
    Status status;
    std::string output;

    explicit ReadFile(const std::string& text, MmffReadOptions options = {})
    {
        // The file is deleted when the constructor returns; whatever a test asks later has to come
        // from the tables.
        const TemporaryDirectory directory;
        output = outputOf([&] { status = fmerckb0(directory.write("params", text), options, tables); });
    }

    // Looks among the rows of bond-type index 0. The types may come in either order: bond(5, 1)
    // and bond(1, 5) mean the same row.
    const BondRow* bond(int t1, int t2) const { return bondMatch(tables, 0, t1, t2, tables.aProps); }
};

std::string section(const std::string& name, const std::string& lines)
{
    // The newline before $END is added here, so callers leave it off their last row.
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
    // The 968 torsion rules announced above end up as 926 rows, so the printed count says nothing
    // about the size of the table.
    EXPECT_EQ(file.tables.torsions.size(), 926u);
    // The call is given no tables, so it cannot be about this object in particular; it has to
    // follow the read it is meant to describe.
    EXPECT_EQ(lastMerckTypeInFile(), 173);
    EXPECT_EQ(file.bond(5, 1)->r0, 1.093);
    EXPECT_EQ(angMatch(file.tables, 0, 5, 1, 1)->theta0, 110.549);
    EXPECT_THAT((*torMatch(file.tables, 0, 5, 1, 1, 1))[MmffVariant::Mmff94],
                ElementsAre(0.639, -0.630, 0.264));
}

TEST(MmffParameters, MalformedLinesAreQuoted)
{
    // Here `before` is accepted and `line` is the one refused. Bonds and charges are ordered by
    // their types, angles and out-of-plane rows by their centre first: after centre 2, the row 0 5
    // 1 5 fails because its centre is 1. A torsion can fail alone, as 0 1 1 0 1 does with central
    // types 1 and 0 in falling order. The heading shows that ANG tolerates a first line of plain
    // words.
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
    // The words after the nine numbers are optional and told apart by their form: a lone sign is a
    // mark, a number is the charge, and x with digits is the class. Hence -1 is a charge with no
    // mark. Both # and ! end the line, so the 2 in "- ! 2" is not read as a charge.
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
    // The lower-case markers and the blank line belong to the test. Behind $EXTEND, the 1-1 row
    // follows a 1-2 row without an order error because a new section starts the order afresh, and
    // the second 1-2 row loses to the first: kb stays 4, not 9.
    const std::string text =
        "$begin bond\n0 1 2 4 1.5\n\n$end\n$EXTEND\n" + section("BOND", "0 1 1 3 1\n0 1 2 9 9");
    EXPECT_EQ(ReadFile(text).bond(1, 1), nullptr);
    const ReadFile extended(text, {.withExtensions = true});
    EXPECT_EQ(extended.bond(1, 1)->kb, 3);
    EXPECT_EQ(extended.bond(1, 2)->kb, 4);
}

TEST(MmffParameters, FifthAndUnknownSectionsArePassedOver)
{
    // SASA_YY is skipped silently even at message level 5, while NOTES is reported. Of five BOND
    // sections the first four are read, so the 1-4 row exists and the 1-5 row does not.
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

    // The failed call above left nothing behind: once the file exists, the next call reads it with
    // no release in between.
    installation.install("MMFF94", section("BNDK", "1 6 1.1 5"));
    const auto first = mmffParameters();
    ASSERT_NE(first, nullptr);
    installation.install("MMFF94", "");
    EXPECT_EQ(mmffParameters(), first);

    // After the release the next call reads the file again, which is empty by now. `first` still
    // owns the old tables, so its one row remains readable.
    freeFmercks();
    EXPECT_TRUE(mmffParameters()->referenceBonds.empty());
    EXPECT_EQ(first->referenceBonds.size(), 1u);
}

/// The row of `key`, found by walking the whole table.
template <class Row>
const Row* scanFor(const RowTable<Row>& table, std::uint64_t key)
{
    for (const auto& [rowKey, row] : table)
        if (rowKey == key)
            return &row;
    return nullptr;
}

/// Both absent, or holding the same bits.
template <class Row>
bool sameRow(const Row* a, const Row* b)
{
    // The first comparison settles two nulls and a shared address; a single null yields false
    // before memcmp could read through it. Comparing bytes lets an index return a copy of the row.
    return a == b || (a && b && std::memcmp(a, b, sizeof(Row)) == 0);
}

/// The numbers of a key, as rowKey packs them.
template <std::size_t n>
std::array<int, n> numbersOf(std::uint64_t key)
{
    // Each number takes 12 bits, raised by 2048 so that negative ones fit, with the last number
    // lowest. The pair (0, 1) is 2048 * 4096 + 2049 = 8390657; its low 12 bits give 2049 - 2048 =
    // 1. The caller's n must equal the count of numbers packed, and five of them fill 60 of the 64
    // bits.
    std::array<int, n> numbers{};
    for (std::size_t place = n; place-- > 0; key >>= 12)
        numbers[place] = static_cast<int>(key & 0xfff) - 2048;
    return numbers;
}

// The flat indexes answer every look-up as a walk through the whole table does: each row in both
// directions, near misses beside each row, and random types.
TEST(MmffParameters, IndexedLookUpsFindTheRowsOfAPlainScan)
{
    const ReadFile file(shippedParameters("MMFF94"), {.withExtensions = true});
    ASSERT_EQ(file.status, Status::Ok);
    const MmffParameters& tables = file.tables;
    ASSERT_FALSE(tables.torsionIndex.empty());

    const auto torsion = [&](int c, int i, int j, int k, int l) {
        const TorsionRow* found = torMatch(tables, c, i, j, k, l);
        // A torsion is stored in one direction only, the one in which (k, l) is not below (j, i).
        // For 5-1-1-1 the pair (1, 1) is below (1, 5), so its key is that of 1-1-1-5.
        const bool forward = std::tie(k, l) >= std::tie(j, i);
        const auto key = forward ? rowKey(c, i, j, k, l) : rowKey(c, l, k, j, i);
        return sameRow(found, scanFor(tables.torsions, key));
    };
    const auto angle = [&](int c, int i, int j, int k) {
        // Outer types are stored in rising order. A centre below 1 must find nothing, whatever the
        // table holds.
        return sameRow(angMatch(tables, c, i, j, k),
                       j < 1 ? nullptr
                             : scanFor(tables.angles, rowKey(c, std::min(i, k), j, std::max(i, k))));
    };
    // Two nulls also count as the same row, so this tally is what proves that every stored torsion
    // can be reached through its own key.
    int found = 0;
    for (const auto& [key, row] : tables.torsions) {
        const auto [c, i, j, k, l] = numbersOf<5>(key);
        found += torMatch(tables, c, i, j, k, l) != nullptr;
        ASSERT_TRUE(torsion(c, i, j, k, l) && torsion(c, l, k, j, i)) << c << " " << i << j << k << l;
        ASSERT_TRUE(torsion(c, i, j, k, l + 1) && torsion(c + 1, i, j, k, l) && torsion(c, i, j + 1, k, l));
    }
    EXPECT_EQ(found, std::ssize(tables.torsions));
    for (const auto& [key, row] : tables.angles) {
        const auto [c, i, j, k] = numbersOf<4>(key);
        ASSERT_TRUE(angle(c, i, j, k) && angle(c, k, j, i) && angle(c, i, j, k + 1) && angle(c + 1, i, j, k));
    }
    // Adding 1 to a key raises its last number by one, which makes the near miss.
    for (const auto& [key, row] : tables.stretchBends)
        ASSERT_TRUE(sameRow(tables.stretchBendIndex.find(key), scanFor(tables.stretchBends, key)) &&
                    sameRow(tables.stretchBendIndex.find(key + 1), scanFor(tables.stretchBends, key + 1)));
    Random random(30);
    for (int trial = 0; trial < 20000; ++trial) {
        const int c = random.below(9), i = random.below(100), j = random.below(100), k = random.below(100);
        // Random outer types seldom meet a wildcard row, so the same centre is also asked with 0
        // at both ends.
        ASSERT_TRUE(torsion(c, i, j, k, random.below(100)) && torsion(c, 0, j, k, 0) && angle(c, i, j, k));
    }
}

/// Every sorted triple of the outer types that a centre's rows name, with 0 and a type that none names.
void expectIndexedOutOfPlaneRowsOfAWalk(const MmffParameters& tables)
{
    // An empty table would let the loops below pass without comparing anything.
    ASSERT_FALSE(tables.outOfPlane.empty());
    for (const auto& [key, rows] : tables.outOfPlane) {
        const int centre = numbersOf<1>(key)[0];
        std::set<int> named{0, 299};
        for (const OutOfPlaneRow& row : rows)
            named.insert(row.outer.begin(), row.outer.end());
        // Each inner loop starts at the outer one's position, which gives rising triples with
        // repeats: four named types make 20 of them.
        for (auto low = named.begin(); low != named.end(); ++low)
            for (auto middle = low; middle != named.end(); ++middle)
                for (auto high = middle; high != named.end(); ++high) {
                    const std::array types{*low, *middle, *high};
                    const auto indexed = matchOutOfPlane(tables, centre, types);
                    const auto walked = scanOutOfPlaneRows(rows, types);
                    ASSERT_EQ(indexed.has_value(), walked.has_value())
                        << centre << ' ' << *low << *middle << *high;
                    if (indexed) {
                        // The rows are compared by address, so among rows with equal numbers the
                        // index must still pick the one the walk meets first.
                        ASSERT_TRUE(indexed->row == walked->row && indexed->fit == walked->fit)
                            << centre << ' ' << *low << ' ' << *middle << ' ' << *high;
                    }
                }
    }
    EXPECT_FALSE(matchOutOfPlane(tables, 298, {1, 2, 3}));
}

// The first row that names every outer type, else the first that names the lowest or the highest one, else
// the first that names none, as a walk through the centre's rows finds them.
TEST(MmffParameters, OutOfPlaneRowsAreFoundAsAWalkFindsThem)
{
    const ReadFile shipped(shippedParameters("MMFF94"), {.withExtensions = true});
    ASSERT_EQ(shipped.status, Status::Ok);
    expectIndexedOutOfPlaneRowsOfAWalk(shipped.tables);

    const ReadFile file(section("OOP", "0 3 0 0 0.10\n7 3 0 0 0.11\n2 3 0 0 0.12\n2 3 5 7 0.13\n"
                                       "7 3 0 0 0.14\n0 4 0 0 0.20"));
    ASSERT_EQ(file.status, Status::Ok) << file.output;
    expectIndexedOutOfPlaneRowsOfAWalk(file.tables);
    // The asked types are in rising order, and only the lowest and the highest can give a partial
    // match. For {2, 4, 7} both 2 and 7 have a row, and the one for 7 stands earlier in the file,
    // hence 0.11. In {1, 7, 8} the 7 is in the middle and does not count, so the centre's general
    // row gives 0.10. An exact row wins wherever it stands, as 0.13 does for {2, 5, 7}.
    const struct {
        std::array<int, 3> types;
        double koop;
        OutOfPlaneFit fit;
    } cases[] = {
        {{2, 5, 7}, 0.13, OutOfPlaneFit::Exact},        {{2, 4, 7}, 0.11, OutOfPlaneFit::OneOuterType},
        {{1, 2, 2}, 0.12, OutOfPlaneFit::OneOuterType}, {{7, 8, 9}, 0.11, OutOfPlaneFit::OneOuterType},
        {{4, 5, 6}, 0.10, OutOfPlaneFit::CentreOnly},   {{1, 7, 8}, 0.10, OutOfPlaneFit::CentreOnly},
    };
    for (const auto& [types, koop, fit] : cases) {
        const auto match = matchOutOfPlane(file.tables, 3, types);
        ASSERT_TRUE(match) << types[0] << types[1] << types[2];
        EXPECT_EQ(match->row->koop[MmffVariant::Mmff94], koop) << types[0] << types[1] << types[2];
        EXPECT_EQ(match->fit, fit) << types[0] << types[1] << types[2];
    }
}

} // namespace
} // namespace zq::test
