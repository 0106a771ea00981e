#include "ZQUtils/utils/text.hpp"

#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/scratch_files.hpp"

#include <gmock/gmock.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>

namespace zq::test {
namespace {

using testing::ElementsAre;

TEST(Text, Splits)
{
    EXPECT_THAT(splitWords(" a\tbc\n"), ElementsAre("a", "bc"));
    EXPECT_THAT(split(",a,,", ','), ElementsAre("", "a", "", ""));
    std::vector<std::string_view> lines;
    for (std::string_view rest = "a\r\n\nb\rc"; !rest.empty();)
        lines.push_back(takeLine(rest));
    EXPECT_THAT(lines, ElementsAre("a", "", "b", "c"));
}

TEST(Text, FormatsAnyLength)
{
    for (const int width : {1, 255, 256, 5000})
        EXPECT_EQ(strprintf("%*d", width, 7), std::string(width - 1, ' ') + '7');
}

TEST(Numbers, AreReadFromTheFrontOrWhole)
{
    std::string_view rest = " +12 -.5e1,x";
    EXPECT_EQ(takeInt(rest), 12);
    EXPECT_EQ(takeInt(rest), std::nullopt);
    EXPECT_EQ(takeReal(rest), -5);
    EXPECT_EQ(rest, ",x");

    EXPECT_EQ(leadingReal("1.5e"), 1.5);
    EXPECT_EQ(parseReal(" 1.5 "), 1.5);
    for (const char* text : {"", "+", "+-1", "1.5x", "1 2"})
        EXPECT_EQ(parseReal(text), std::nullopt) << text;
    EXPECT_EQ(parseInt("-99999999999"), INT_MIN);
    EXPECT_EQ(parseReal("1e999"), HUGE_VAL);
    EXPECT_EQ(parseReal("1e-999"), 0);
}

TEST(Numbers, IgnoreTheHostsLocale)
{
    // A machine need not have any locale with a decimal comma, so the test compiles its own.
    const TemporaryDirectory locales;
    locales.write("source",
                  "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \"\"\ngrouping -1\nEND LC_NUMERIC\n");
    locales.write("map", "<code_set_name> ASCII\n<escape_char> /\nCHARMAP\n<U002C> /x2c\nEND CHARMAP\n");
    runProgram({"/usr/bin/localedef", "-c", "-f", "./map", "-i", "./source", "./comma"}, locales.path());
    if (!locales.has("comma/LC_NUMERIC"))
        GTEST_SKIP() << "localedef is not installed";

    expectInChild([&] {
        setenv("LOCPATH", locales.path().c_str(), 1);
        ASSERT_TRUE(std::setlocale(LC_NUMERIC, "comma"));
        EXPECT_EQ(outputOf([] { ZQ_printf("%.1f", 1.5); }), "1.5");
        File(locales / "numbers", "w").print("%.1f", 1.5);
        EXPECT_EQ(locales.read("numbers"), "1.5");
        double value = 0;
        scanText("1.5", "%lf", &value);
        EXPECT_EQ(value, 1.5);
        EXPECT_EQ(std::to_string(1.5), "1,500000") << "the host keeps its own locale";
    });
}

} // namespace
} // namespace zq::test
