/*
 * Checks how hint texts and force field overrides are parsed into codes and values. A hint becomes
 * a negative code per atom: a number, a fraction or an index into a shared table of strings. Rules
 * given for no atom wait until cleanHints matches them against the labels.
 */
#include "mechanics3/molecule/ff_overrides.hpp"
#include "mechanics3/molecule/hints.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/plain_molecule.hpp"

#include <gmock/gmock.h>

#include <string>
#include <utility>

namespace zq::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

TEST(Hints, TextsBecomeCodes)
{
    // A number n up to 1000 becomes -1000 - n, so 21 gives -1021. For 12/3 the 1440 is 360 * 12 /
    // 3, while 360 / 7 is not whole and is refused. 6/1 would give 2160 - 5000 = -2840, inside the
    // range of string codes. Refused texts end as 1; other texts are stored as strings, the first
    // as -2001.
    const std::pair<const char*, int> cases[] = {
        {"21", -1021},         {"1000", -2000}, {"1001", 1},       {"99999999999", 1},
        {"12/3", 1440 - 5000}, {"1/7", 1},      {"6/1", 1},        {"1/0", 1},
        {"99999999/1", 1},     {"-5", -2001},   {"\"CR\"", -2001}, {"0", -2001},
    };
    for (const auto& [text, expected] : cases) {
        HintTable hints{{hint::none}, {}};
        addHint(0, text, hints);
        EXPECT_EQ(hints.hintCodes[0], expected) << text;
    }
}

TEST(Hints, TextsAreSharedCutAndLookedUpSafely)
{
    HintTable hints{{1, 1, 1, 1}, {}};
    addHint(0, "\"CR\"", hints);
    addHint(1, "CR", hints);
    addHint(2, std::string(40, 'a'), hints);
    addHint(3, std::string(50, 'a'), hints);
    // Quotes are stripped and texts cut to 31 characters before the search for an equal one, so
    // four hints need two strings.
    EXPECT_THAT(hints.hintStrings, ElementsAre("CR", std::string(31, 'a')));
    EXPECT_THAT(hints.hintCodes, ElementsAre(-2001, -2001, -2002, -2002));
    EXPECT_STREQ(getIaxHintStr(-2001, hints.hintStrings), "CR");
    for (int code : {-2000, -2003, -2999, 1})
        EXPECT_EQ(getIaxHintStr(code, hints.hintStrings), nullptr) << code;
}

TEST(Hints, TheThousandthTextGetsNoCode)
{
    CapturedOutput output;
    HintTable hints{{1}, {}};
    // Text n gets code -2000 - n, so T999 takes -2999, the last one. The thousandth is refused and
    // the atom keeps its previous hint.
    for (int n = 1; n <= 1000; ++n)
        addHint(0, "T" + std::to_string(n), hints);
    EXPECT_EQ(hints.hintText(0), "T999");
    EXPECT_THAT(output.text(), HasSubstr("too many hint strings"));
}

TEST(Hints, LabelPatternsApplyOnce)
{
    PlainMolecule m(fromSmiles("ClC#N"));
    m.labels = {"CL3", "C1", "C1"};
    // The starred pattern ignores case and reaches all three atoms, while the exact label C1
    // changes only the first atom that bears it.
    for (const char* rule : {"c*~~a type with a long name", "C1~~21", "plain"})
        addHint(noAtom, rule, m);
    cleanHints(m);
    EXPECT_EQ(m.hintText(0), "a type with a long name");
    EXPECT_EQ(hint::typeOf(m.hintCodes[1]), 21);
    EXPECT_EQ(m.hintText(2), "a type with a long name");

    // The rules were used up by the first call, so a cleared hint is not filled again.
    m.hintCodes[0] = hint::none;
    cleanHints(m);
    EXPECT_EQ(m.hintCodes[0], hint::none);
}

TEST(Overrides, TypesAndValues)
{
    FFoverride rule;
    std::string error;
    ASSERT_EQ(parseFFoverride("TOR,X,6.9,6,x~X,4.5,-0.5", rule, error), Status::Ok);
    EXPECT_EQ(rule.term, "TOR");
    // 6.9 is cut to 6, and X in either case becomes -1, as do unused places. Among the values, X
    // means no value.
    EXPECT_THAT(rule.types, ElementsAre(-1, 6, 6, -1, -1, -1, -1, -1));
    constexpr auto kept = std::nullopt;
    EXPECT_THAT(rule.values, ElementsAre(kept, 4.5, -0.5, kept, kept, kept, kept, kept));
}

TEST(Overrides, MalformedTexts)
{
    // An unreadable type such as CR or 1e99, or a ninth type, is reported against the values, not
    // the template.
    const std::pair<const char*, std::string> cases[] = {
        {"BONDANGLE,1~2", "template"}, {"BOND~2", "template"},    {"", "template"},
        {"BOND,1,1", "values"},        {"BOND,CR,1~2", "values"}, {"BOND,1,1~4.5,k", "values"},
        {"BOND,1,1~nan", "values"},    {"BOND,1e99~1", "values"}, {"B,1,2,3,4,5,6,7,8,9~1", "values"},
    };
    for (const auto& [text, half] : cases) {
        FFoverride rule;
        std::string error;
        EXPECT_EQ(parseFFoverride(text, rule, error), Status::Failed) << text;
        EXPECT_EQ(error, "malformed override " + half) << text;
    }
}

} // namespace
} // namespace zq::test
