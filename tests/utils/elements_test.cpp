/*
 * Checks the element tables: symbols to atomic numbers and back, the radii, and the tables printed
 * as source text. The printing runs in a child process so that its output can be collected.
 */
#include "ZQUtils/utils/elements.hpp"

#include "ZQUtils/utils/text.hpp"
#include "tests/support/child_process.hpp"

#include <gmock/gmock.h>

#include <vector>

namespace zq::test {
namespace {

TEST(Elements, SymbolsAndNumbersAgree)
{
    // Starts at 0, so the symbol for element 0 must also lead back to 0, the value that unknown
    // names give.
    for (int z = 0; z <= heaviestElement; ++z)
        for (const std::string& symbol : {toUpper(elementSymbol(z)), toLower(elementSymbol(z))})
            EXPECT_EQ(atomName2Num(symbol.c_str()), z);
    const std::pair<const char*, int> landmarks[] = {{"Ne", 10}, {"Ar", 18}, {"Fe", 26},
                                                     {"Kr", 36}, {"Xe", 54}, {"Au", 79},
                                                     {"Rn", 86}, {"U", 92},  {"Cn", 112}};
    for (const auto& [symbol, z] : landmarks)
        EXPECT_STREQ(getAtomLabel(z, nullptr), symbol);
    for (const char* unknown : {"", "Xx", "Cla", "C ", "C1", "#", "\xc3"})
        EXPECT_EQ(atomName2Num(unknown), 0) << unknown;

    // The old text shows that an element without a symbol clears the buffer.
    char label[4] = "old";
    EXPECT_STREQ(getAtomLabel(113, label), "");
    EXPECT_EQ(getAtomLabel(-1, nullptr), nullptr);
}

TEST(Elements, RadiiStopAtLawrencium)
{
    // Filled with -1 so that entries the call leaves alone can be told from those it writes.
    std::vector<double> radii(200, -1);
    const int count = radii.size();
    readradii_(radii.data(), &count);
    EXPECT_EQ(radii[6], 1.92);
    EXPECT_EQ(radii[103], 1.4562);
    EXPECT_EQ(radii[104], -1);
}

TEST(Elements, TheTablesPrintAsSource)
{
    const std::string source = runInChild(make2x2table).output;
    EXPECT_THAT(source, testing::HasSubstr("code0[32]={0,0,5,6,0,0,9,0,1,53,"));
    EXPECT_THAT(source, testing::HasSubstr(" /* C */ { \"LAROUDSEMFN\", {  17, 20, 24,"));
}

} // namespace
} // namespace zq::test
