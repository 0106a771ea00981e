/*
 * Checks the path from printing calls to the output callback, and what happens when the host has
 * set no callback. Tests that remove or install callbacks, or that end the process abruptly, run
 * in a child. The remaining tests capture the output and look at how text passed with explicit
 * lengths, exponent formats and developer messages are altered on the way.
 */
#include "ZQUtils/utils/output.hpp"

#include "ZQUtils/utils/guard.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/child_process.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <stdexcept>
#include <string>

namespace zq::test {
namespace {

TEST(Output, CutsALongMessageButAnswersItsLength)
{
    const std::string text(3000, 'x');
    CapturedOutput output;
    // As with printf, the answer is the full length although 2045 characters get through.
    // printText has no such limit and passes on all 3000.
    EXPECT_EQ(ZQ_printf("%s", text.c_str()), 3000);
    EXPECT_EQ(output.take(), text.substr(0, 2045));
    printText(text);
    EXPECT_EQ(output.take(), text);
}

TEST(Output, VanishesWithoutACallback)
{
    const ChildResult child = runInChild([] {
        KOSetOutputCB(nullptr);
        // The length is still answered when the text goes nowhere.
        EXPECT_EQ(ZQ_printf("%d", 123), 3);
        EXPECT_FALSE(isKOOutputSet());
    });
    EXPECT_EQ(child.output, "");
}

TEST(Output, OnlyAProgressMarkFlushesStandardOutput)
{
    const ChildResult child = runInChild([] {
        for (const char* text : {"ab", ".", " ", "cd"})
            ZQGenericStdout(text);
        // _exit skips the flushing of standard streams, so whatever was still buffered is lost.
        // The dot pushed out ab along with itself, while the blank and cd disappear.
        _exit(0);
    });
    EXPECT_EQ(child.output, "ab.");
}

TEST(Output, HostCallbacksAreOptional)
{
    expectInChild([] {
        const int code = 12;
        EXPECT_EQ(KO_GLB_EXIT(code), 0);
        EXPECT_EQ(KOThrdOutputClose(3, 2), 0);
        KOSetExitCB([](int c) { return c + 1; });
        KOSetThrdOutputCloseCB([](int worker, int mode) { return 10 * worker + mode; });
        // FORT_EXIT takes the code by address but reaches the same callback as KO_GLB_EXIT: 12 + 1
        // gives 13. Before a callback is set, both calls above answer 0.
        EXPECT_EQ(FORT_EXIT(&code), 13);
        EXPECT_EQ(KOThrdOutputClose(3, 2), 32);
    });
}

TEST(Output, ReportsExceptionsAtTheBoundary)
{
    CapturedOutput output;
    EXPECT_EQ(guarded([] { throw std::runtime_error("no luck"); }), 1);
    EXPECT_EQ(output.text(), "ERROR: no luck\n");
}

TEST(Output, PreparesTextsGivenByReference)
{
    // Trailing blanks go, though a wholly blank text keeps all but one. A written backslash-n
    // becomes a line end and a doubled backslash a single one, while backslash-t stays as it is. A
    // tab or a byte outside ASCII ends the text, and 132 characters is the limit. One line end is
    // added.
    const std::pair<std::string, std::string> cases[] = {
        {"abc       ", "abc\n"},
        {"   ", "  \n"},
        {R"(a\nb\\n\t)", "a\nb\\n\\t\n"},
        {"ab\tc", "ab\n"},
        {"caf\xe9", "caf\n"},
        {"", "\n"},
        {std::string(200, 'x'), std::string(132, 'x') + '\n'},
    };
    for (const auto& [text, expected] : cases) {
        CapturedOutput output;
        // The length alone marks the end of the text, so nothing of the word appended here may
        // show up.
        println_((text + "beyond").c_str(), text.size());
        EXPECT_EQ(output.text(), expected);
    }
}

TEST(Output, RewritesOnlyPlainExponentConversions)
{
    // A conversion is rewritten to engineering notation when it has a precision above zero and no
    // flag, so 12500 with %14.4e gives 12.5000e+3 in 14 places. No precision, a precision of zero,
    // or a minus sign leaves it to the usual printf rules.
    const std::pair<std::string, std::string> cases[] = {
        {"E=%14.4e!", "E=    12.5000e+3!"}, {"100%% %.1e", "100%   12.5e+3"},
        {"%12e", "1.250000e+04"},           {"%7.0e", "  1e+04"},
        {"%-9.1e|", "1.2e+04  |"},          {"%.1f", "12500.0"},
    };
    const double value = 12500;
    for (const auto& [format, expected] : cases) {
        CapturedOutput output;
        printe_(format.c_str(), &value, format.size());
        EXPECT_EQ(output.text(), expected);
    }
}

TEST(Output, DeveloperLinesSqueezeTheirColumns)
{
    // The function's name is squeezed into 20 characters, 10 from its front and 9 from its end
    // around the tilde, and the tab becomes a blank.
    EXPECT_EQ(outputOf([] { prettyStubbed("a.cpp", 7, "aFunctionWithAVeryLongName", "to\tdo\n"); }),
              "STUBBED:            a.cpp:7 <aFunctionW~yLongName> to do\n");
    // A debug line gets its line end added, as the format here brings none.
    EXPECT_EQ(outputOf([] { prettyDebug("a.cpp", 7, "f", "x=%d", 3); }),
              "DEBUG:                a.cpp;7          f(): x=3\n");
}

} // namespace
} // namespace zq::test
