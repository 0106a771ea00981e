/*
 * Pins down the exact text, padding included, that numbers, bit patterns, shortened strings and
 * dates are turned into. Most cases compare against a table of literal results, so a changed blank
 * counts as a failure. Engineering notation is also read back over sixty powers of ten, and its
 * pointer-returning form is checked for how long its results stay valid.
 */
#include "ZQUtils/utils/format.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zq {
namespace {

TEST(Format, GivesTheFixedLook)
{
    // Durations are cut, not rounded (0.999 gives .99), and stop at 2147483647 seconds, which is
    // 596523:14:07. A value that matches no simple fraction falls back to two decimals. A negative
    // digit count drops the padding on the left. The SI prefix is chosen after rounding, so
    // 999.999 becomes 1.00k, and ^ and _ mark values beyond the prefixes. Bits are grouped in
    // fours from the right.
    const std::pair<NumberText, std::string_view> cases[] = {
        {duration(0.5), " .50"},
        {duration(0.999), " .99"},
        {duration(7), " 7.00"},
        {duration(65.25), " 1:05.25"},
        {duration(-3600), "-1:00:00.00"},
        {duration(3.6e6), "   1000:00:00"},
        {duration(1e300), " 596523:14:07"},
        {fraction(0), " 0. "},
        {fraction(1.0 / 3), " 1/3"},
        {fraction(-0.5), "-1/2"},
        {fraction(2), "  +2"},
        {fraction(-1), "  -1"},
        {fraction(0.7071), "0.71"},
        {engineering(1234.5, 3), "   1.234e+3"},
        {engineering(12, 3), "  12.000   "},
        {engineering(0.5, 3), "   0.5000  "},
        {engineering(-0.05, 3), "  -0.05000 "},
        {engineering(0.005, 3), "   0.005000"},
        {engineering(1.5e-5, 3), "  15.000e-6"},
        {engineering(1e12, 3), "   1.00e+12"},
        {engineering(0, 3), "   0.0     "},
        {engineering(1e-300, 3), "   0.0     "},
        {engineering(1e305, 3), "   1.0e+305"},
        {engineering(NAN, 3), "        nan"},
        {engineering(1234.5, -3), "1.234e+3"},
        {withSiPrefix(1500, 2), "   1.50k"},
        {withSiPrefix(1, 2), "   1.00 "},
        {withSiPrefix(999.999, -2), "1.00k"},
        {withSiPrefix(-2.5e-6, -2), "-2.50u"},
        {withSiPrefix(2e27, 0), "   2^"},
        {withSiPrefix(2e-27, 0), "   2_"},
        {withBinaryPrefix(512, 1), "   512 "},
        {withBinaryPrefix(1536, 1), "  1.5Ki"},
        {withBinaryPrefix(UINT64_MAX, 1), " 16.0Ei"},
        {bitString(42, 6), "10 1010"},
        {bitString(42, 0), ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(text.view(), expected);
}

TEST(Format, EngineeringNotationReadsBack)
{
    // The uneven step brings many different leading digits. The second value lies just under a
    // power of ten, such as 999.999999, which has to carry over cleanly when rounded.
    for (double power = -30; power <= 30; power += 0.0137)
        for (const double value : {std::pow(10, power), -std::pow(10, std::round(power)) * (1 - 1e-9)}) {
            char text[32];
            // The width is the digit count plus 8 whatever the size or sign, here 6 + 8 = 14, so
            // columns stay aligned.
            ASSERT_EQ(sprintEng(text, 6, value), 14) << text;
            ASSERT_NEAR(std::strtod(text, nullptr) / value, 1, 1e-5) << text;
            const char* exponent = std::strchr(text, 'e');
            // The exponent must be a multiple of three; a text without one counts as exponent 0.
            ASSERT_EQ(exponent ? std::atoi(exponent + 1) % 3 : 0, 0) << text;
        }
}

TEST(Format, ThirtyEngineeringTextsCanStandAtOnce)
{
    const char* first = dble2eng(1, 1);
    // These 29 further calls use another digit count, so reusing the first text's storage would
    // show as a different string.
    for (int i = 0; i < 29; ++i)
        dble2eng(1, 2);
    EXPECT_STREQ(first, "   1.0   ");
}

TEST(Format, SqueezesOutTheMiddle)
{
    // The width includes the tilde. Of the characters left, the odd one goes to the front: width 6
    // leaves 5, split into 3 and 2. Trailing blanks shrink to one even when the text would fit.
    const struct {
        const char* text;
        int width;
        std::string expected;
    } cases[] = {{"abcdefgh", 5, "ab~gh"}, {"abcdefgh", 6, "abc~gh"}, {"abc", 1, "~"}, {"a    ", 10, "a "}};
    for (const auto& c : cases) {
        char target[16] = {};
        EXPECT_EQ(strcpysqz(target, c.text, c.width), c.expected);
        EXPECT_EQ(squeezed(c.text, c.width), c.expected);
    }
}

TEST(Format, Dates)
{
    char text[32];
    EXPECT_THAT(getCurDateTime(1, text), testing::MatchesRegex("[0-9]{4}-..-.. ..:..:..\\.[0-9]{3}"));
    EXPECT_THAT(getCurDateTime(0, text), testing::MatchesRegex("[A-Z].. [A-Z].. .. ..:..:.. [0-9]{4}"));
    int length = 0;
    // The buffer size is passed as a length, and the date is cut to it: 10 characters here, the
    // full 24 below.
    datestr_(text, &length, 10);
    EXPECT_EQ(length, 10);
    datestr_(text, &length, sizeof text);
    EXPECT_EQ(length, 24);
}

} // namespace
} // namespace zq
