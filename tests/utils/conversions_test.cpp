/*
 * Checks the unit factors and label chosen by a flag word, and the helpers that reverse the bytes
 * of integers, strings and doubles.
 */
#include "ZQUtils/utils/units.hpp"

#include <zqmin/runtime/conversions.h>

#include <gmock/gmock.h>

namespace zq::test {
namespace {

TEST(Units, OnlyTheUnitBitsCountAndTheFactorsAgree)
{
    const struct {
        unsigned bits;
        double energy;
        const char* label;
    } cases[] = {
        {0, 1, "kcal/mol"}, {1, 4.184, "kJ/mol"}, {2, 1 / kcalPerHartree, "au/mol"}, {3, 4.184, "kJ/mol"}};
    for (const auto& c : cases) {
        double energy = 0, gradient = 0, length = 0;
        char label[9];
        // Sets every bit except 28 and 29, which carry the case, so a stray dependence on any
        // other bit would show.
        getUnitCnv(0xcfffffff | c.bits << 28, &energy, &gradient, &length, label);
        EXPECT_NEAR(energy / c.energy, 1, 1e-14);
        EXPECT_NEAR(gradient * length / energy, 1, 1e-14);
        EXPECT_STREQ(label, c.label);
    }
    // Every output is optional.
    getUnitCnv(0, nullptr, nullptr, nullptr, nullptr);
}

TEST(ByteOrder, BytesAreReversed)
{
    int number = 0x01020304;
    swapInt(&number);
    EXPECT_EQ(number, 0x04030201);

    char bytes[9] = "abcdefgh";
    swapEightChars(bytes);
    EXPECT_STREQ(bytes, "hgfedcba");

    double value = 0;
    swapDoubleToChar(bytes, 1.5);
    swapCharToDouble(bytes, &value);
    // 1.5 is stored as 3f f8 and six zero bytes, highest first, so reversal on a little-endian
    // machine puts 3f in front.
    EXPECT_EQ(bytes[0], 0x3f);
    EXPECT_EQ(value, 1.5);
}

} // namespace
} // namespace zq::test
