// Reading an archive teaches the process a header and an atom count, so most of these run in a child.

#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/prop_archive.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/random.hpp"
#include "tests/support/scratch_files.hpp"

#include <zqmin/properties.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace zq::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using enum PropClass;

// The temporary file vanishes when the returned File closes it. Without the rewind a reader would
// start at the end and find nothing.
File streamOf(const std::string& text)
{
    File file(std::tmpfile());
    file.write(text);
    std::rewind(file.get());
    return file;
}

std::string archiveOf(const PropDict& dict)
{
    const TemporaryDirectory directory;
    // The File is a temporary that closes at the end of this statement, so the text is on disk
    // before it is read below.
    EXPECT_EQ(writePropertyArchive(dict, File(directory / "a", "w").get()), dict.entries.size());
    return directory.read("a");
}

std::string recordsOf(const PropDict& dict)
{
    const std::string text = archiveOf(dict);
    // The header ends with a line of four blanks. The pattern is 6 characters long, so adding 6
    // lands on the first record.
    return text.substr(text.find("\n    \n") + 6);
}

PropDict parse(const std::string& records)
{
    PropDict dict;
    // A header and its blank line are put in front because records by themselves, with no
    // terminator named, are read as a whole archive. This also teaches the process that header, so
    // callers run in a child.
    readPropertyArchive(streamOf(" header\n    \n" + records).get(), dict);
    return dict;
}

const PropEntry& entry(const PropDict& dict, std::string_view name)
{
    const PropEntry* found = findProperty(dict, name);
    // The reference points into dict. With a temporary dictionary, as in entry(parse(...)), it
    // must be used or copied within the same statement.
    return found ? *found : throw std::runtime_error("no property " + std::string(name));
}

TEST(PropArchive, TheLayoutIsFixed)
{
    // Nothing is read here, so this test needs no child.
    PropDict dict;
    // What follows the first colon of a name moves to the record's type: E:STATIC:MSG is written
    // as VALUE:STATIC:MSG with the name E.
    storeScalar(dict, "E:STATIC:MSG", -1.5);
    // Quotes and backslashes are escaped, and CR and LF each become a blank, since a text record
    // has to stay on one line.
    storeText(dict, "T", "a \"b\"\r\n\\");
    // The sizes are chosen to reach each number format, from exponent form for 2e10 to fewer
    // digits for small values. Six values fill a line, so the seventh starts another.
    storePerAtom(dict, "Q", std::vector{2e10, 2e6, 2e3, 0.5, 0.005, -5e-4, 0.0});
    // The pairs are given out of order and with atoms counted from 0; they are written sorted and
    // counted from 1. The row length of 3 covers both atoms and the value.
    storePairs(dict, "P", 3, std::vector<PairValue>{{1, 2, 2}, {0, 1, 1}});
    storeTexts(dict, "G:TAGGED", std::vector<std::string>{"tag", "x"}, 2);
    // A legacy block is written under its bare name, without the word PROP or an END line.
    storeProperty(dict, "DIPOLE", {LegacyBlock, 1, 3, std::vector{1.0, 2.0, 3.0}});
    storeVibrations(dict, "VIBFREQ", std::vector{1595.0}, std::vector{0.5, -0.25, 0.0},
                    std::vector<std::string>{"A1"});
    EXPECT_EQ(
        recordsOf(dict),
        "PROP VALUE:STATIC:MSG E =      -1.500000000 \n"
        "PROP STRING T = \"a \\\"b\\\"  \\\\\"\n"
        "PROP VALUE:BYATOM Q 7 BEGIN\n"
        "   2.00000000E+10    2000000.0000    2000.0000000    0.5000000000  0.005000000000   -0.0005000000 \n"
        "        0.0000000 \n"
        "END\n"
        "PROP VALUE:ATOMPAIR P 2  3 BEGIN\n"
        "    1   2    1.0000000000 \n"
        "    2   3    2.0000000000 \n"
        "END\n"
        "PROP STRING:TAGGED G 1  2 BEGIN\n"
        " \"tag\"   \"x\"\n"
        "END\n"
        "DIPOLE\n"
        "          1.0000000       2.0000000       3.0000000\n"
        "VIBFREQ\n"
        "   1\n"
        "   1595.00     A1 \n"
        "  0.5000 -0.2500  0.0000\n");
}

// The class expected after reading is a separate argument because the text does not tell all
// classes apart: a PerAtom entry, for one, comes back as Array. The tolerance allows for the
// digits lost in writing.
void expectRoundTrip(const PropEntry& written, PropClass classRead, double tolerance)
{
    SCOPED_TRACE(static_cast<int>(written.propClass));
    const PropEntry read = entry(parse(recordsOf({{written}})), written.name);
    EXPECT_EQ(read.propClass, classRead);
    EXPECT_EQ(std::pair(read.rows, read.cols), std::pair(written.rows, written.cols));
    EXPECT_EQ(read.texts, written.texts);
    // The loop below indexes both lists, so unequal sizes must stop the check here.
    ASSERT_EQ(read.values.size(), written.values.size());
    for (std::size_t i = 0; i < read.values.size(); ++i)
        EXPECT_NEAR(read.values[i] / written.values[i], 1, tolerance);
}

TEST(PropArchive, EveryClassSurvivesARoundTrip)
{
    expectInChild([] {
        Random random(1);
        std::vector<double> values;
        // 24 powers with two signs make 48 values, a count that each column number used below
        // divides evenly. The factor from 1 to 10 keeps them all away from zero.
        for (int power = -12; power < 12; ++power)
            for (int sign : {1, -1})
                values.push_back(sign * random.uniform(1, 10) * std::pow(10, power));
        // These texts could upset a reader: inner quotes, a backslash just before the closing
        // quote, an empty text, the word that ends a block, an apostrophe and a plain number.
        const std::vector<std::string> texts{"a \"quote\"", "back\\slash\\", "", "END", "it's", "1"};

        for (double value : values)
            expectRoundTrip({"X", Scalar, 1, 1, {value}}, Scalar, 1e-9);
        for (int cols : {1, 2, 3, 4, 8, 16})
            expectRoundTrip({"X", Array, 48 / cols, cols, values}, Array, 1e-6);
        expectRoundTrip({"X", PerAtom, 48, 1, values}, Array, 1e-6);
        expectRoundTrip({"X", TaggedValues, 6, 8, values, texts}, TaggedValues, 1e-6);
        // The same table again, now marked as being by atom, must come back with the same class
        // and shape.
        expectRoundTrip({.name = "X",
                         .propClass = TaggedValues,
                         .rows = 6,
                         .cols = 8,
                         .values = values,
                         .texts = texts,
                         .byAtom = true},
                        TaggedValues, 1e-6);
        expectRoundTrip({"CHELP", LegacyBlock, 48, 1, values}, LegacyBlock, 1e-6);
        expectRoundTrip({"X", Text, 1, 1, {}, {texts[0] + texts[1]}}, Text, 0);
        // Both this and the plain list below are read as TextArray; the shapes differ, with six
        // rows here and six columns there.
        expectRoundTrip({"X", PerAtomTexts, 6, 1, {}, texts}, TextArray, 0);
        expectRoundTrip({"X", TextArray, 1, 6, {}, texts}, TextArray, 0);
        // The column count includes the tag, so the six texts form six rows of a tag alone, or two
        // rows of a tag and two texts.
        for (int cols : {1, 3})
            expectRoundTrip({"X", TaggedTexts, 6 / cols, cols, {}, texts}, TaggedTexts, 0);

        PropDict dict;
        // A value stored as text with a unit must still answer as a number after reading.
        storeEntry(dict, {"NUMBER", ValueText, 1, 1, {}, {"2.5 eV"}});
        storePairs(dict, "PAIRS", 3, std::vector<PairValue>{{0, 2, 1.5}});
        storePerAtom(dict, "ATOMS:STATIC:VIB", values);
        // The records are written out in full before the assignment replaces the dictionary they
        // come from.
        dict = parse(recordsOf(dict));
        EXPECT_EQ(propertyNumber(dict, "NUMBER"), 2.5);
        // Atoms stored from 0 are read back as the archive counts them, so the pair 0, 2 turns
        // into 1, 3.
        EXPECT_THAT(entry(dict, "PAIRS").values, ElementsAre(1, 3, 1.5));
        EXPECT_TRUE(entry(dict, "PAIRS").flags.has(PropFlag::AtomPair));
        // Writing the entry again shows that its by-atom mark survived although its class is now
        // Array. VIB comes out as VIBS.
        EXPECT_THAT(recordsOf(dict), HasSubstr("PROP VALUE:BYATOM:STATIC:VIBS ATOMS 48 BEGIN\n"));
    });
}

// Atom pairs read back from an archive come as a table whose rows begin with the two atoms, as pairs added
// row by row are kept; a lookup by the two atoms (k >= 1) still answers the pair's value k, in either order,
// and none for a pair that is absent or a k beyond the values, while k = 0 reads the table.
TEST(PropArchive, AtomPairsAreFoundByTheirAtomsAfterARoundTrip)
{
    // Reading an archive sets the process's archive header, which other tests look at.
    expectInChild([] {
        PropDict written;
        // storePairs counts atoms from 0 while the rows below count from 1, so both entries
        // describe the same three pairs. Each of the rows carries a second value as well.
        storePairs(written, "BO", 4, std::vector<PairValue>{{0, 1, 0.5}, {1, 2, 0.7}, {0, 2, 0.9}});
        const double byRows[] = {1, 2, 0.5, -1.5, 2, 3, 0.7, -1.7, 1, 3, 0.9, -1.9};
        // Starting from null makes addToPropArc create the dictionary, which this test then has to
        // delete.
        PropDict* added = nullptr;
        addToPropArc(&added, "ROWS", 3, 4, static_cast<int>(AtomPairs), byRows, nullptr);
        ASSERT_NE(added, nullptr);
        const PropDict read = parse(recordsOf(written) + recordsOf(*added));
        ASSERT_EQ(entry(read, "BO").propClass, Array);

        const struct {
            const char* name;
            int a, b, k;
            std::optional<double> value;
        } cases[] = {{"BO", 1, 2, 1, 0.5},   {"BO", 2, 1, 1, 0.5},    {"BO", 3, 2, 1, 0.7},
                     {"BO", 1, 3, 1, 0.9},   {"BO", 1, 4, 1, {}},     {"BO", 1, 2, 2, {}},
                     {"ROWS", 2, 1, 1, 0.5}, {"ROWS", 3, 2, 2, -1.7}, {"ROWS", 1, 3, 1, 0.9},
                     {"ROWS", 1, 3, 3, {}},  {"ROWS", 2, 2, 1, {}}};
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.a) + "-" + std::to_string(c.b) + " k " +
                         std::to_string(c.k));
            // Each lookup runs on the dictionary as it was stored and on the one read back, and
            // both must agree.
            const PropDict* stored = c.name == std::string("BO") ? &written : added;
            for (const PropDict* dict : {stored, &read}) {
                const auto* found =
                    static_cast<const double*>(propDGetValue(c.name, nullptr, c.a, c.b, c.k, dict));
                // The pointer is followed below, so it is settled first whether an answer is due
                // at all.
                ASSERT_EQ(found != nullptr, c.value.has_value());
                if (found) {
                    EXPECT_EQ(*found, *c.value);
                }
            }
        }
        // With k = 0 the numbers mean row and column of the table. The entry stored as pairs must
        // answer as the table read back does, so row 1 gives 1, 2 and 0.5 in both.
        for (int row = 1; row <= 3; ++row)
            for (int col = 1; col <= 3; ++col)
                EXPECT_EQ(propDGetDouble("BO", row, col, 0, &read),
                          propDGetDouble("BO", row, col, 0, &written))
                    << row << ", " << col;
        // This frees the dictionary that addToPropArc created.
        deletePropDict(&added);
    });
}

TEST(PropArchive, VibrationsRevealTheAtomCount)
{
    expectInChild([] {
        Random random(2);
        // Three modes of 12 numbers each, which is x, y and z for four atoms.
        std::vector<double> modes(3 * 12);
        std::ranges::generate(modes, [&] { return random.uniform(-1, 1); });
        const double frequencies[] = {1595.123, -3657.456, 3756.789};
        int count = 3, length = 12;
        // The texts are padded with blanks in the Fortran manner, and the last two numbers give
        // their lengths: 9 for the name and 4 for each label, so the label text is cut at every
        // fourth character.
        addvibs2prop_("VIBFREQ  ", &count, &length, modes.data(), frequencies, "A1  A1  B2  ", 9, 4);

        const PropEntry read = entry(parse(recordsOf(globalProperties())), "VIBFREQ");
        EXPECT_THAT(read.texts, ElementsAre("A1", "A1", "B2"));
        // A row holds the frequency and then the 12 displacements, so mode m starts at index 13 *
        // m.
        ASSERT_EQ(read.cols, 13);
        for (int mode = 0; mode < 3; ++mode) {
            // Both tolerances are half a unit in the last digit written, with two decimals for
            // frequencies and four for displacements.
            EXPECT_NEAR(read.values[13 * mode], frequencies[mode], 0.005);
            for (int i = 0; i < 12; ++i)
                EXPECT_NEAR(read.values[13 * mode + 1 + i], modes[12 * mode + i], 5e-5);
        }
        // The reader works the count out as 12 / 3 = 4 and stores it among the process's own
        // properties, which a null dictionary stands for.
        EXPECT_EQ(propDGetDouble("ORIGINAL_ATOM_COUNT", 1, 1, 1, nullptr), 4);
    });
}

TEST(PropArchive, EachReadLearnsItsOwnAtomCount)
{
    expectInChild([] {
        // This must come first, while the process has yet to learn a count. The odd spelling is
        // part of the message.
        EXPECT_THAT(outputOf([] { parse("PROP VALUE P BYBOND 1 1\n"); }), HasSubstr("withouth knowing"));
        EXPECT_EQ(entry(parse("CHELP\n 1 2 3\n"), "CHELP").rows, 3);
        // The 12 numbers over two lines give a count of 12, not the 3 learned by the read before,
        // and NPA is filled up to it though it lists one number.
        EXPECT_EQ(entry(parse("CHELP\n 1 2 3 4 5 6\n 7 8 9 10 11 12\nNPA\n 1\n"), "NPA").rows, 12);

        // The empty block settles no count. XY then has 8 numbers in rows of 2, which makes four
        // atoms, so LABELS gets two empty texts to reach four. BEGIN may be left out or stand on a
        // line of its own.
        const PropDict dict = parse("PROP VALUE NONE BYATOM BEGIN\nEND\n"
                                    "PROP VALUE XY BYATOM 2\n1 2 3 4\n5 6 7 8\nEND\n"
                                    "PROP STRING LABELS BYATOM\nBEGIN\nC 'H 1'\nEND\n");
        EXPECT_EQ(entry(dict, "NONE").rows, 0);
        EXPECT_THAT(entry(dict, "LABELS").texts, ElementsAre("C", "H 1", "", ""));

        // With no per-atom block of its own, a read uses the last count.
        const PropDict pairs = parse("PROP VALUE P SPARSE_ATOMPAIR 2 2\n1 2 0.5 0.6\n3 4 0.7\n0.8\nEND\n");
        // The second pair's values are spread over two lines and must be gathered. Asking for
        // atoms 4 and 3 finds the pair stored as 3 and 4, and its second value is 0.8.
        EXPECT_EQ(propertyNumber(pairs, "P", {4, 3, 2}), 0.8);
        EXPECT_THAT(entry(parse(recordsOf(pairs)), "P").values, ElementsAre(1, 2, 0.5, 0.6, 3, 4, 0.7, 0.8));
    });
}

TEST(PropArchive, BlocksOfTheWrongLengthSpareTheirNeighbours)
{
    expectInChild([] {
        const PropDict dict =
            parse("DIPOLE\n 1 2 3 4\nPROP VALUE LONG 2 BEGIN\n1 2 3\n4\nEND\n"
                  "MULLIKEN\n 1 2\nNPA\n 1\nPROP VALUE SHORT 3 BEGIN\n1\nPROP VALUE LAST = 5\n");
        EXPECT_THAT(entry(dict, "DIPOLE").values, ElementsAre(1, 2, 3));
        EXPECT_THAT(entry(dict, "LONG").values, ElementsAre(1, 2));
        EXPECT_THAT(entry(dict, "NPA").values, ElementsAre(1, 0));
        EXPECT_THAT(entry(dict, "SHORT").values, ElementsAre(1, 0, 0));
        EXPECT_EQ(propertyNumber(dict, "LAST"), 5);
    });
}

TEST(PropArchive, BadRecordsAreReportedAndReadingGoesOn)
{
    expectInChild([] {
        // The answer is 1 when a record's opening or its count is refused and 0 when the fault
        // turns up after that. The sizes 65536 by 65536 multiply to 2^32, which would wrap to 0 in
        // 32 bits and slip past a plain limit.
        const struct {
            const char *records, *message;
            int result;
        } cases[] = {
            {"PROP NUMBER X = 1", "Unsupported entry in proparc file NUMBER\n  >  PROP NUMBER X = 1\n\n", 1},
            {"PROP VALUE X -3 BEGIN", "WARNING: bad value count in proparc\n  > PROP VALUE X -3 BEGIN\n\n",
             1},
            {"PROP VALUE X 65536 65536 BEGIN", "bad value count", 1},
            {"PROP VALUE X 99999999 BEGIN", "bad value count", 1},
            {"PROP VALUE X BYBOND 1 99999999\n1 2 1.0\nEND", "bad value count", 1},
            {"VIBFREQ\n999999", "bad value count", 1},
            {"PROP VALUE X 2 0 BEGIN", "bad vector length in proparc (0)", 1},
            {"PROP VALUE X BYBOND 2", "bad count in BYBOND", 1},
            {"PROP VALUE X TAGGED BYATOM BEGIN", "unable to parse proparc line", 1},
            {"PROP VALUE X 2", "Expected BEGIN", 0},
            {"PROP VALUE X BYBOND 1 1\n9 10 1.0\nEND", "error reading start of byPair row", 0},
            {"VIBFREQ\n0", "Error reading modes in 'VIBFREQ'", 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.records);
            const CapturedOutput output;
            // The two blank lines serve as the header, and NPA sets the count to two atoms, so
            // atoms 9 and 10 in the BYBOND row are out of range. NEXT follows each bad record to
            // show that reading recovers.
            const File file = streamOf(std::string("\n\nNPA\n1 2\n") + c.records + "\nPROP VALUE NEXT = 1\n");
            PropDict* dict = nullptr;
            EXPECT_EQ(parsePropArc(file.get(), &dict, nullptr, nullptr), c.result);
            EXPECT_THAT(output.text(), HasSubstr(c.message));
            // Finding NEXT shows that the bad record did not take the following line with it.
            EXPECT_EQ(propDGetDouble("NEXT", 1, 1, 1, dict), 1);
            deletePropDict(&dict);
        }
    });
}

TEST(PropArchive, ASectionNeedsNoHeaderAndEndsAtItsTerminator)
{
    expectInChild([] {
        PropDict dict;
        storeScalar(dict, "A", 0);
        // With a terminator named, records start at once without a header. B lacks both its second
        // value and its END, so the terminator also has to close an open block.
        File file = streamOf("PROP VALUE A = 1\nPROP VALUE B 2 BEGIN\n1\nENDSYSPROP\nrest\n");
        EXPECT_EQ(readPropertyArchive(file.get(), dict, "ENDSYSPROP").entryCount, 2);
        // The stored 0 is replaced by the value read.
        EXPECT_EQ(propertyNumber(dict, "A"), 1);
        EXPECT_EQ(dict.entries.size(), 3u);
        // The terminator's line is consumed whole and nothing beyond it, so the caller can read on
        // from the same stream.
        EXPECT_EQ(std::fgetc(file.get()), 'r');
        // A section teaches the process no header, so the default one is still written here.
        EXPECT_EQ(archiveOf({}), " Korvane Properties Archive 132\n    \n");

        // The first header read is kept and the second does not replace it. Its leading blanks
        // come out as one.
        for (const char* text : {"   First header\n\n", "Second header\n\n"})
            readPropertyArchive(streamOf(text).get(), dict);
        EXPECT_EQ(archiveOf({}), " First header\n    \n");
    });
}

TEST(PropArchive, TheJobsFileIsWrittenReadAndItsErrorsReported)
{
    const TemporaryDirectory job;
    expectInChild(
        [&] {
            int count = 9;
            finishprop_(&count);
            // With no properties stored, finishing creates no file.
            EXPECT_FALSE(job.has("proparc"));
            storeScalar(globalProperties(), "E", 2);
            finishprop_(&count);
            EXPECT_EQ(count, 1);
            initproparc_(&count);
            EXPECT_EQ(count, -1);
            // A null argument discards the process's own properties, so the 2 found afterwards
            // must come from the file.
            deletePropDict(nullptr);
            initproparc_(&count);
            EXPECT_EQ(propDGetDouble("E", 1, 1, 1, nullptr), 2);

            // /dev/full opens normally and fails once data is written out, which must be answered
            // with -2.
            writePropArc(globalPropDict(), File("/dev/full", "w").get(), &count);
            EXPECT_EQ(count, -2);
            std::remove("proparc");
            // A directory that is not empty now stands where the file should go, so it can be
            // neither opened for writing nor replaced by a file.
            job.write("proparc/blocked", "");
            EXPECT_THAT(outputOf([&] { finishprop_(&count); }), HasSubstr("property not saved. (b)"));
            EXPECT_EQ(count, -2);
        },
        job.path());
}

TEST(PropArchive, HostsCanCutTextsAndCountNumbers)
{
    // The line is a writable array because getQuotedStr cuts it up in place.
    char line[] = R"( bare "a \"b\" \\ \n"  'open)";
    std::vector<std::string> texts;
    for (char* rest = line; *rest != '\0';) {
        char* text = rest;
        // The call moves text to the start of the next piece and returns where to go on; the loop
        // ends when that is the end of the line.
        rest = getQuotedStr(&text);
        texts.emplace_back(text);
    }
    // A backslash is dropped before a quote or another backslash and kept before other letters.
    // The last quote is never closed, so its text runs to the end of the line.
    EXPECT_THAT(texts, ElementsAre("bare", R"(a "b" \ \n)", "open"));

    const File file = streamOf("1 2 3\n-4 x 5\n NPA\n6\n");
    // The count carries over line ends and stops at the first word that is not a number, so 1, 2,
    // 3 and -4 make 4.
    EXPECT_EQ(guessAtByAtomCnt(file.get()), 4);
    // Guessing must put the stream back where it was, so that a real read can follow.
    EXPECT_EQ(std::ftell(file.get()), 0);
}

} // namespace
} // namespace zq::test
