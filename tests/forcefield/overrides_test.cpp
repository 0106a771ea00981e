/*
 * Checks that override rules change the force-field terms they select and nothing else. A rule has
 * its selection before the tilde and the new values after it; an X leaves a position open on the
 * left and a value untouched on the right. The tests add rules to a record and let fill() build
 * the terms and apply them, except where applyFFoverrides is called directly on terms edited by
 * hand.
 */
#include "ZQUtils/utils/constants.hpp"
#include "mechanics3/forcefield/overrides.hpp"
#include "mechanics3/forcefield/uff_angle.hpp"
#include "tests/forcefield/filled_record.hpp"

#include <gmock/gmock.h>

namespace zq::test {
namespace {

using testing::DoubleEq;
using testing::Each;
using testing::ElementsAre;
using testing::Field;
using testing::HasSubstr;

TEST(Overrides, ARuleHoldsInEveryBuild)
{
    RecordToFill methane(fromSmiles("C"));
    methane.setPrintLevel(1);
    // The 4 selects on the integer part of the force constant, 4.766. All four C-H bonds match; X
    // keeps that constant while the rest length becomes 1.2.
    methane.addOverride("BOND,X,1,5,4~X,1.2");
    for (int build = 0; build < 2; ++build) {
        ASSERT_EQ(methane.fill(), Status::Ok);
        EXPECT_THAT(methane.ff.terms.stretches, Each(Field(&Stretch::r0, 1.2)));
        EXPECT_THAT(methane.ff.terms.stretches, Each(Field(&Stretch::k, 4.766)));
        EXPECT_THAT(methane.output, HasSubstr("  Bond override rule #1 used 4 times\n"));
    }
}

TEST(Overrides, ARuleThatSelectsNothingFailsTheBuild)
{
    // The wrong order of types, the wrong integer part, no such term, no such name.
    for (const char* rule : {"BOND,X,5,1~1", "BOND,X,1,5,5~1", "TOR,X~1", "BONDS,X~1"}) {
        RecordToFill methane(fromSmiles("C"));
        methane.addOverride(rule);
        EXPECT_EQ(methane.fill(), overridesUnused) << rule;
        EXPECT_THAT(methane.output, testing::EndsWith(" 1 Unused Force-Field overrides\n"));
    }
}

TEST(Overrides, LaterRulesSeeWhatEarlierOnesWrote)
{
    RecordToFill methane(fromSmiles("C"));
    methane.addOverride("ANG,5,1,5~X,120");
    // No bend in methane has an angle of 120 until the rule above has written it, so this one
    // would select nothing if it came first.
    methane.addOverride("ANG,X,X,X,X,120~2.5");
    ASSERT_EQ(methane.fill(), Status::Ok);
    EXPECT_THAT(methane.ff.terms.bends, Each(Field(&Bend::theta0, DoubleEq(2 * pi / 3))));
    EXPECT_THAT(methane.ff.terms.bends, Each(Field(&Bend::ka, 2.5)));
}

TEST(Overrides, AngleRulesReachLinearAndCosineAngles)
{
    RecordToFill ethyne(fromSmiles("C#C"));
    ethyne.addOverride("ANG,X,4,X,X,180~3");
    ASSERT_EQ(ethyne.fill(), Status::Ok);
    EXPECT_THAT(ethyne.ff.terms.linearBends, Each(Field(&Bend::ka, 3)));

    UffAngle angle{{{{1, 0, 2}}}};
    setUffMinimum(angle, toRadians(120), 1);
    ethyne.ff.terms.uffAngles = {angle, angle};
    // The two angles now differ in this end alone, and the rule must change k from 1 to 7 just in
    // the untouched one.
    ethyne.ff.terms.uffAngles[1].ligandEnds[0] = 0;
    ethyne.addOverride("ANG,5,4,4,1,120~7");
    EXPECT_EQ(applyFFoverrides(ethyne.ff, ethyne.m.ffOverrides), Status::Ok);
    EXPECT_THAT(ethyne.ff.terms.uffAngles, ElementsAre(Field(&UffAngle::k, 7), Field(&UffAngle::k, 1)));
}

TEST(Overrides, TorsionRulesWriteOnlyTheGivenCoefficients)
{
    RecordToFill ethane(fromSmiles("CC"));
    // The 0 and -1 select on the integer parts of 0.284 and -1.386, which are cut towards zero,
    // not rounded down to -2. The two X keep those coefficients, and 1 and 2 go into the third and
    // fourth.
    ethane.addOverride("TOR,5,1,1,5,0,-1~X,X,1,2");
    ASSERT_EQ(ethane.fill(), Status::Ok);
    EXPECT_THAT(ethane.ff.terms.torsions, Each(Field(&Torsion::v, ElementsAre(0.284, -1.386, 1, 2))));
}

} // namespace
} // namespace zq::test
