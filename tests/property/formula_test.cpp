/*
 * Pins the results, status codes, display texts and limits of the formula evaluator with tables of
 * short formulas. Most tests pass their table to one helper, which runs each formula through
 * getMmProp and compares status and value; the display and non-finite tests call BDformulaParse2
 * directly. Formulas about atoms or stored properties mostly use a small labelled molecule, built
 * anew in each test and filled through the store functions before evaluation. The global
 * dictionary outlives a test, so the one key put there is removed again.
 */
#include "ZQUtils/utils/properties.hpp"
#include "property/formula/formula_parser.hpp"
#include "tests/support/plain_molecule.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace zq::test {
namespace {

/// A formula and either its value or, where `status` is set, its failure.
struct Case {
    std::string formula;
    double value;
    int status = 0;
};

// The expected value is 0 because getMmProp must hand back exactly 0 when a formula fails, even
// for an infinite result.
Case fails(std::string formula, int status)
{
    return {std::move(formula), 0, status};
}

void expectOutcomes(MmMolecule* m, std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        // Some formulas run to hundreds of thousands of characters; the first sixty identify the
        // case in a failure message.
        SCOPED_TRACE(c.formula.substr(0, 60));
        // Differs from the 0 expected of failures, so a failing call that leaves the value
        // untouched is noticed.
        double value = -1;
        EXPECT_EQ(getMmProp(m, c.formula.c_str(), nullptr, 0, &value), c.status);
        // The tolerance is relative, so an expected 0 allows no deviation at all.
        EXPECT_NEAR(value, c.value, 1e-12 * std::abs(c.value));
    }
}

std::string repeated(const std::string& piece, int count)
{
    std::string text;
    while (count-- > 0)
        text += piece;
    return text;
}

/// N1-N2-N3-N4 has right angles and a torsion of +90 degrees; with the last atom in place of N4, of -90.
struct Labelled : PlainMolecule {
    // The second N1 shares the origin with N2, which shows that the first match wins: N1 to N3 is
    // sqrt(2*2 + 1*1), but would be 1 from the duplicate.
    Labelled()
        : PlainMolecule(TestMolecule{"",
                                     {7, 7, 7, 7, 7, 7, 7},
                                     {{2, 0, 0}, {}, {0, 0, 1}, {0, 3, 1}, {}, {-1, 0, 1}, {0, -3, 1}},
                                     {}})
    {
        // "N4 ring" is found as N4, and "Nitrogen9" by its first eight characters, while the full
        // nine-character name must fail.
        labels = {"N1", "N2", "N3", "N4 ring", "N1", "Nitrogen9", "4'"};
    }
};

// Powers group from the left, (2^3)^2 = 64, and a sign binds tighter than a power, (-2)^2 = 4.
// Ordering binds tighter than equality: 0==(1<0) is 1. The & and | operators are logical, so
// 2&(3==3) is 1 where a bitwise result would be 0, and NaN counts as true.
TEST(Formula, OperatorsBindAndAssociate)
{
    // clang-format off
    expectOutcomes(nullptr, {
        {"=2^3^2", 64}, {"=-2^2", 4}, {"=2^-1", 0.5}, {"=2*-3", -6}, {"=2--3", 5}, {"=--3", 3},
        {"=1+2*3^2-8/4/2", 18}, {"=7-2-1", 4}, {"=-(1+2)*3", -9}, {"1+2", 3},
        {"=1<2<3", 1}, {"=3>2>1", 0}, {"=2<=2", 1}, {"=2>=3", 0}, {"=1+2==3", 1}, {"=0.1+0.2==0.3", 0},
        {"=0==1<0", 1}, {"=1!=2", 1}, {"=1|0&0", 1}, {"=2&3==3", 1}, {"=0&1/0", 0}, {"=0|0/0", 1},
        {"=+3", 3}, {"=1e3", 1000}, {"=.5", 0.5}, {"=5.", 5}, {"=0x10", 16}});
    // clang-format on
}

TEST(Formula, FaultsHaveTheirStatus)
{
    // Keyed by expected status. Text that ends too early gives 2, so "=1=" differs from the
    // malformed "=1=2", and an unknown name at the very end is 2 rather than 3. The right side of
    // | is evaluated even when the left decides, hence 8 for 1|@SQRT(-1). 1/@LN(1/0) would end at
    // a finite 0, yet the infinity inside must still give 9.
    const std::pair<int, std::vector<const char*>> faults[] = {
        {1,
         {"=1&&1", "=1||0", "=1 + 2", "= 1", "=1=2", "=(1+2]", "=()", "=--(3)", "=+(3)", "=1e", "==1", "=.",
          "=@PI()", "=@1", "=@COS 1", "=@FIT(1)", "=@MULLIKEN(3)", "=@HOMO(1,2)"}},
        {2,
         {"=1!", "=1=", "=1+", "=1<=", "=-", "=+", "=(", "=(1+2", "=@", "=\"open", "=@FOO", "=@REF", "=@COS",
          "=@COS(", "=@COS(1", "=@HOMO(1"}},
        {3, {"=@FOO(1)", "=@FOO+1"}},
        {4, {"=@SUM(1,2)", "=@DIPOLE", "=@CPKVOLUME", "=@LOGPH", "=@ENERGYAQ", "=@HOMO"}},
        {5, {"=abc", "=\"a name\"", "=@MULLIKEN(O1)", "=@DISTANCE(A,B)", "=@PROP(NO_SUCH_KEY)"}},
        {6, {"", "="}},
        {8, {"=1|@SQRT(-1)", "=@ACOS(2)", "=@ASIN(-1.5)", "=@LN(0)", "=@LOG(-1)", "=@ROW", "=@SVOLUME"}},
        {9, {"=@EXP(1000)", "=1/@LN(1/0)"}},
    };
    for (const auto& [status, formulas] : faults)
        for (const char* formula : formulas)
            expectOutcomes(nullptr, {fails(formula, status)});
}

// Values show nine significant digits, enough to expose the rounded degree factors: @ACOS(0.5)
// reads 60.0000005, so a more exact factor would change these texts. Failures show a short
// message, and an empty or null formula a single blank.
TEST(Formula, DisplayTexts)
{
    // clang-format off
    const std::pair<const char*, const char*> cases[] = {
        {"=@COS(60)", "0.499999975"}, {"=@SIN(30)", "0.500000012"}, {"=@TAN(45)", "1.00000004"},
        {"=@ACOS(0.5)", "60.0000005"}, {"=@ASIN(1)", "90.0000008"}, {"=@ATAN(2)", "63.4349494"},
        {"=@pi*2", "6.28318531"}, {"=@\"Pi\"", "3.14159265"}, {"=@ABS(-@SQRT(4))", "2.00000000"},
        {"=@LN(@EXP(2))+@LOG(1000)", "5.00000000"}, {"=@WEIGHT+@ENERGY+@FIT(abc)", "0.00000000"},
        {"=1e100", "1.00000000e+100"}, {"=-1.23456789e-300", "-1.23456789e-300"},
        {"=1+", "Bad formula"}, {"=@FOO(1)", "Function?"}, {"=@AVG", "Pending"}, {"=x", "Label?"},
        {"=", " "}, {nullptr, " "}, {"=@COL", "Domain!"}, {"=-1/0", "Huge!"}, {"=0/0", "Bad Number!"}};
    // clang-format on
    for (const auto& [formula, expected] : cases) {
        char text[MM_FORMULA_TEXT_SIZE];
        BDformulaParse2(formula, text, 0, nullptr, nullptr);
        EXPECT_STREQ(text, expected);
    }
}

// Unlike getMmProp, the parser itself passes on the infinity or NaN beside its status, and it
// accepts a null text buffer.
TEST(Formula, AResultThatIsNotFiniteIsStillHandedOver)
{
    double value = 0;
    EXPECT_EQ(BDformulaParse2("=1/0", nullptr, 0, &value, nullptr), 9);
    EXPECT_EQ(value, INFINITY);
    EXPECT_EQ(BDformulaParse2("=0/0", nullptr, 0, &value, nullptr), 10);
    EXPECT_TRUE(std::isnan(value));
}

TEST(Formula, UnitFactorsFollowFromThreeNumbers)
{
    // Each entry is the number of units in one hartree, so a factor is the target's count over the
    // source's: EV2KCAL is 627.5095602 / 27.2113961, about 23.06.
    const std::pair<std::string, double> perHartree[] = {
        {"HART", 1}, {"KCAL", 627.5095602}, {"KJ", 627.5095602 * 4.184}, {"EV", 27.2113961}};
    for (const auto& [from, fromCount] : perHartree)
        for (const auto& [to, toCount] : perHartree)
            if (from != to)
                expectOutcomes(nullptr, {{"=@" + from + "2" + to, toCount / fromCount}});
}

TEST(Formula, NoLengthOrDepthExhaustsTheStack)
{
    constexpr int deepest = BD_formula::deepestNesting;
    // The nested case passes through every binary precedence level at each depth and must still
    // succeed at exactly the limit. Parentheses that close again do not add up, so 100,000 terms
    // of +(1) are fine. The text without a leading = is cut: 2 characters for "10" plus 510 times
    // "+1" make 1022.
    expectOutcomes(nullptr, {fails("=" + repeated("(", 100'000), 1),
                             fails("=" + repeated("@ABS(", 100'000), 1),
                             fails("=" + repeated("@HOMO(", 100'000), 1),
                             {"=" + repeated("1|1&1==1<1+1*1^(", deepest) + "1" + repeated(")", deepest), 1},
                             {"=0" + repeated("+(1)", 100'000), 100'000},
                             {"10" + repeated("+1", 1000), 10 + 510}, // cut after 1022 characters
                             fails("=" + repeated("x", 100'000), 5),
                             fails("=@" + repeated("x", 100'000) + "(1)", 3)});
}

TEST(Formula, GeometryByLabel)
{
    Labelled m;
    // Labels are case-sensitive and must not be padded with blanks. DIH360 moves a negative
    // torsion up by a full turn, so -90 becomes 270.
    expectOutcomes(&m, {{"=@DISTANCE(N1,N3)", std::sqrt(5)},
                        {"=@DISTANCE(N1,N1)", 0},
                        {"=@DISTANCE(Nitrogen,N3)", 1},
                        {"=@angle(N1,N2,N3)", 90},
                        {"=@ANGLE(N1,N2,N1)", 0},
                        {"=@DIHEDRAL(N1,N2,N3,N4)", 90},
                        {"=@DIHEDRAL(N1,N2,N3,\"4'\")", -90},
                        {"=@DIHEDRAL(N1,N2,N3,Nitrogen)", 180},
                        {"=@DIH360(N1,N2,N3,N4)", 90},
                        {"=@DIH360(N1,N2,N3,\"4'\")", 270},
                        fails("=@DISTANCE(n1,N2)", 5),
                        fails("=@DISTANCE(N,N2)", 5),
                        fails("=@DISTANCE(Nitrogen9,N2)", 5),
                        fails("=@DISTANCE(Q;", 5),
                        fails("=@DISTANCE(N1;", 1),
                        fails("=@DISTANCE(N1, N2)", 1),
                        fails("=@DISTANCE(N1,N2,N3)", 1),
                        fails("=@DISTANCE(N1,N2", 2),
                        fails("=@DISTANCE(N1,\"N2)", 2)});
}

TEST(Formula, ShortcutsReadTheirKeys)
{
    Labelled m;
    // Only two values for seven atoms, so N3 has no charge and @MULLIKEN(N3) fails with 4.
    storePerAtom(m.propDict, "MULCHARGES", std::array{-0.5, 0.25});
    storePerAtom(m.propDict, "ESPCHARGES", std::array{-0.7, 0.35});
    storeScalar(m.propDict, "SOLV_SM54_P", -6);
    storeScalar(m.propDict, "S_TRAN", 1);
    storeScalar(m.propDict, "S_ROT", 2);
    storeText(m.propDict, "LOGP_DIXON", "no");
    storeText(m.propDict, "ZEROPOINT", "no");
    expectOutcomes(&m, {{"=@MULLIKEN(N1)", -0.5},
                        {"=@ELECTROSTATIC(N2)", 0.35},
                        {"=@SM54P", -6},
                        {"=@ENERGYAQ", -6 / 627.5095602},
                        fails("=@NATURAL(N1)", 4),
                        fails("=@MULLIKEN(N3)", 4),
                        fails("=@MULLIKEN(N1", 2),
                        fails("=@ENTROPY", 4),
                        fails("=@ZEROPOINT", 4),
                        fails("=@LOGPH", 11)});

    // Entropy needs all three parts: it failed with 4 above and is now 1 + 2 + 4 = 7. SOLV_SM54_A
    // takes precedence over SOLV_SM54_P once both exist.
    storeScalar(m.propDict, "S_VIB", 4);
    storeScalar(m.propDict, "SOLV_SM54_A", -3);
    expectOutcomes(&m, {{"=@ENTROPY", 7}, {"=@ENERGYAQ", -3 / 627.5095602}});

    // With no molecule, the shortcut reads the global dictionary.
    storeScalar(globalProperties(), "G_THERMO", 12);
    expectOutcomes(nullptr, {{"=@FREEENERGY", 12}});
    // Left in place, the key would stay visible to tests that run later in the same process.
    removeProperty(globalProperties(), "G_THERMO");
}

TEST(Formula, OrbitalsCountFromTheFrontier)
{
    Labelled m;
    storeScalar(m.propDict, "E_HOMO", -9);
    // Plain @HOMO reads the stored E_HOMO, while @HOMO(0) needs the orbital list and fails without
    // it.
    expectOutcomes(&m, {{"=@HOMO*2", -18}, fails("=@HOMO(0)", 4)});

    // The count is truncated to 5, so @HOMO(n) reads place 5 + n and @LUMO(n) place 6 + n, counted
    // from 1. Places 0 and -1 fail, but -2 to -4 answer with shape numbers as in @PROP: @HOMO(-7)
    // lands on -2 and gives the length, 10. The largest int as offset must fail instead of
    // wrapping around.
    storeScalar(m.propDict, "HOMO_N", 5.9);
    storeArray(m.propDict, "MO_ENERGY", std::array{1., 2., 3., 4., 5., 6., 7., 8., 9., 10.});
    // clang-format off
    expectOutcomes(&m, {
        {"=@HOMO(0)", 5}, {"=@LUMO(0)", 6}, {"=@HOMO(-4)", 1}, {"=@LUMO(2+2)", 10}, {"=@HOMO(-1.7)", 4},
        {"=@HOMO(-7)", 10}, {"=@HOMO(-8)", 1}, {"=@HOMO(-9)", 4},
        fails("=@HOMO(-5)", 4), fails("=@HOMO(-6)", 4), fails("=@LUMO(5)", 4), fails("=@HOMO(0/0)", 4),
        fails("=@HOMO(2147483647)", 4), fails("=@HOMOBETA", 4), fails("=@LUMOBETA(0)", 4)});
    // clang-format on

    storeScalar(m.propDict, "HOMO_N_BETA", 1);
    storeArray(m.propDict, "MO_ENERGY_BETA", std::array{-1., -2.});
    expectOutcomes(&m, {{"=@HOMOBETA(0)", -1}, {"=@LUMOBETA(0)", -2}});
}

TEST(Formula, PropReadsAnyPlaceAndTheShape)
{
    Labelled m;
    storeScalar(m.propDict, "S", 7);
    // Three atoms with two values each: N3,2 is the sixth value, place -2 gives the 3 atoms and -3
    // the 2 values per atom. Places are truncated, so 2.9 reads atom 2.
    storePerAtom(m.propDict, "A", std::array{1., 2., 3., 4., 5., 6.}, 2);
    // Stored pairs count atoms from 0 but formulas from 1, so the pair {0, 2} is read as 1,3.
    storePairs(m.propDict, "P", m.natoms(), std::array{PairValue{0, 2, 1.5}});
    storeText(m.propDict, "T", "text");
    // clang-format off
    expectOutcomes(&m, {
        {"=@PROP(a)", 1}, {"=@PROP(A,2.9)", 3}, {"=@PROP(A, 2)", 3}, {"=@PROP(\"A\",N3,2)", 6},
        {"=@PROP(A,-2)", 3}, {"=@PROP(A,-3)", 2}, {"=@PROP(A,-4)", 2}, {"=@PROP(S,-0.5)", 7},
        {"=@PROP(P,N3,1)", 1.5}, {"=@PROP(P,1,3,1)", 1.5},
        fails("=@PROP(P,1,3,2)", 5), fails("=@PROP(P,1,1e99)", 5), fails("=@PROP(A,-0.5)", 5),
        fails("=@PROP(A,4)", 5), fails("=@PROP(A,-1)", 5), fails("=@PROP(S,nan)", 5),
        fails("=@PROP(T)", 5), fails("=@PROP(NONE,-2)", 5),
        fails("=@PROP(A,Q99)", 1), fails("=@PROP(A,\"N1)", 1), fails("=@PROP( A)", 1), fails("=@PROP(A ,2)", 1),
        fails("=@PROP(A,1,2,3,4)", 1), fails("=@PROP(A,-x)", 1), fails("=@PROP(A,1,N1)", 1),
        fails("=@PROP(A,1,2", 2), fails("=@PROP(A,-", 2), fails("=@PROP(A,", 2)});
    // clang-format on
}

} // namespace
} // namespace zq::test
