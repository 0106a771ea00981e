/*
 * Checks the keyword table and the effect of single keywords: flag bits, stored values, refusals,
 * force field names, print topics and process-wide settings. Most tests are tables of texts with
 * expected results; each row is read into a fresh Parsed, so rows do not influence each other,
 * while words within a row act in order and later ones may undo earlier ones. Force field names
 * are also turned back into keywords and parsed again. The last two tests touch state shared by
 * the whole process and leave it cleared.
 */
#include "mechanics3/keywords/keyword_table.hpp"

#include "ZQUtils/utils/text.hpp"
#include "mechanics3/keywords/forcefield_names.hpp"
#include "mechanics3/keywords/settings.hpp"
#include "mechanics3/molecule/dev_flags.hpp"
#include "tests/keywords/parsed.hpp"

#include <zqmin/zqmin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace zq::test {
namespace {

/// The shortest word that the pattern stands for, and one with every wildcard filled.
std::vector<std::string> samplesOf(std::string_view pattern)
{
    // For a pattern like AB* this gives AB7 and AB, since the final star may stand for nothing.
    // After an equals sign a value is required, so AB=* gives only AB=7.
    std::string filled(pattern);
    std::ranges::replace_if(
        filled, [](char c) { return c == '*' || c == '?'; }, '7');
    if (!pattern.ends_with('*') || pattern.ends_with("=*"))
        return {filled};
    return {filled, filled.substr(0, filled.size() - 1)};
}

TEST(KeywordTable, NoPatternShadowsAnother)
{
    for (KeywordSection section : keywordTable())
        for (const Keyword& keyword : section)
            for (std::string_view pattern : split(keyword.pattern, '|')) {
                // The first two characters of a pattern must be literal. A pattern without
                // wildcards passes as well, because find_first_of then returns the largest
                // possible value.
                ASSERT_GE(pattern.find_first_of("*?"), 2u) << pattern;
                for (const std::string& word : samplesOf(pattern))
                    EXPECT_EQ(findKeyword(word), &keyword) << word;
            }
    // Near misses: words too short or too long, and TOLE with its value left out. The last word
    // has bytes above 127, which are negative where char is signed and must not be used as an
    // index as they are.
    for (const char* word : {"", "O", "OP", "OPTX", "TOLE=", "TOLE", "FARMPM=6", "FFINT=A", "\xff\xfe"})
        EXPECT_EQ(findKeyword(word), nullptr) << word;
}

constexpr std::uint32_t bits(auto... positions)
{
    // bits(9, 11) is 0x200 | 0x800 = 0xA00; the leading 0u makes bits() with no positions 0.
    return (0u | ... | (1u << positions));
}

// Hosts and files see the flag words as numbers, so the bits are written out here.
TEST(Keywords, SetAndClearTheirBits)
{
    // Whole words are compared, so an extra bit fails as much as one that is not set. In the
    // second row the two NO words also take away the bit of PARTIAL. DEFUNITS fills a field of two
    // bits: HARTREE replaces KJ instead of adding to it, and CGS clears both. Some words depend on
    // those before them: CUBE=20 sets bit 16 after PBC and bit 17 without it, and CONFANAL sets
    // its third-word bit only if no B3LYP came first.
    const struct {
        const char* text;
        std::uint32_t first, second = 0, third = 0;
    } cases[] = {
        {"OPT CONSTRAIN PARTIAL NO_ARCHIVE UNROTATE", bits(9, 11, 13, 19, 28)},
        {"OPT CONSTRAIN PARTIAL NOCONSTRAINTS NOOPT", 0},
        {"DYNAMICS CONFANAL SOPT NOISOMERCHECK DOPROPS", 0},
        {"ONLYPROPIN TABULATEXNB", bits(7, 27), bits(5)},
        {"TSOPT", bits(9, 16)},
        {"THAW TSOPT=0.25", bits(9, 11, 16, 17)},
        {"THAW_NON_HS", bits(13, 17, 18)},
        {"SIMPLE_MIN NOHUGEHESS", bits(16, 18)},
        {"OPT OPTCYCLE=0", 0},
        {"NOSYMTRY FREQ_ANA AVOID_SYMTS", bits(3, 9, 24), bits(24)},
        {"AVOID_SYMTS UNDOSECOND FREQ_APPROX", bits(9, 25)},
        {"MIN2SYM KEEPSYM", bits(3), bits(6)},
        {"OPT CHECK_HESS", bits(4, 24)},
        {"MMFF94S MMFF", bits(23), bits(14)},
        {"MMFF94S MMFFAQ PURE", 0, 0, bits(22)},
        {"AMBER", 0, bits(14)},
        {"OPT MMFF94S MMFF94_LOGP", bits(23), bits(23, 26)},
        {"FORCEARO MMTHERMO MMTYPETABLE MMFF_CN_TORSION_FIX SMIRC", bits(30), bits(11, 12, 15, 19)},
        {"FARMPM=1 FARMPM ADD_H1 ADD_H2", 0, bits(8, 9, 20, 21)},
        {"DEFUNITS=KJ DEFUNITS=HARTREE", 0, bits(29)},
        {"DEFUNITS=MKX", 0, bits(28, 29)},
        {"DEFUNITS=KJ DEFUNITS=CGS", 0},
        {"OPT ADDSOLVENT=SM5OR", bits(9), bits(1)},
        {"OPT DYNAMIC NEW_VEL EXTERNAL_FIELD=ELECTRIC", bits(20), bits(3, 18)},
        {"EXTERNAL_FIELD=1 EXTERNAL_FIELD=0 CUBE=20", 0, bits(17)},
        {"PBC CUBE=20", 0, bits(16)},
        {"CONFANAL", bits(5, 9), 0, bits(11)},
        {"B3LYP CONFANAL", bits(5, 9)},
        {"SLCONFANAL METHOD=THOROUGH", bits(9), 0, bits(9, 14, 21)},
        {"TRACK_CHIRAL=NO TRACK_DOUBLE=N TRACK_3CHIRAL FINDBOA SKIPBOA", 0, 0, bits(4, 5, 6)},
        {"USESTRUCT ALIGNPH EXECUTE=SINGLEC", 0, bits(27), bits(17, 23, 24, 26)},
        {"PRINTLEV=VERBOSE KEEPVERB IGNORE_WARN NOBADKEYWORDS", bits(0, 1, 29), bits(4, 7)},
        {"PRINTLEV=2 BUILDER_PARENT", bits(14)},
    };
    // The members that a row leaves out are 0, so a row that names only the first word also
    // asserts that the other two stay clear.
    for (const auto& [text, first, second, third] : cases) {
        const Parsed m(text);
        EXPECT_EQ(m.status, 0) << text;
        EXPECT_EQ(m.runFlags.word, first) << text;
        EXPECT_EQ(m.runFlags2.word, second) << text;
        EXPECT_EQ(m.runFlags3.word, third) << text;
    }
}

// Fills two columns, a label and a function that reads the value. The argument is pasted behind
// "m.", so it may go on with further terms that name the parameter themselves: freezeFirst * 10 +
// m.jobOpts.freezeLast packs 3 and 7 into 37.
#define SETTING(member) #member, [](const Parsed& m) { return static_cast<double>(m.member); }

TEST(Keywords, StoreTheirValues)
{
    // Some values are derived. UPTOL=10 turns TOLE=0.001 into 0.01, and FREEZE=5 means 1 to 5,
    // packed as 15. One unit of SIM_TIME in steps of 0.001 gives 1000 + 2 cycles; TIME_STEP=2
    // counts in thousandths and gives 500 + 2. WINDOWKJ=41.84 is 10 kcal, which FINDBOA raises to
    // 15. MULTISTEP=3 after 4,2 replaces the first number only, hence 32. The sum for MAXITER=300
    // with SPARSE would be 600 if both counts held the value.
    const struct {
        const char* text;
        const char* name;
        double (*read)(const Parsed&);
        double expected;
    } cases[] = {
        {"UPTOL=10 TOLE=0.001", SETTING(jobOpts.tolE), 0.01},
        {"UPTOL=10 TOLE=0.001", SETTING(jobOpts.tolB), 0.005},
        {"TOLE=1 TOLE=X", SETTING(jobOpts.tolE), 0},
        {"TOLSYM=0.1 SYMSEARCH", SETTING(jobOpts.tolSym), -0.1},
        {"GEOMETRYCYCLES=70", SETTING(cycles), 70},
        {"FREEZE=5", SETTING(jobOpts.freezeFirst * 10 + m.jobOpts.freezeLast), 15},
        {"FREEZE=3-7", SETTING(jobOpts.freezeFirst * 10 + m.jobOpts.freezeLast), 37},
        {"USEONLY=3~7", SETTING(jobOpts.useOnlyFirst * 10 + m.jobOpts.useOnlyLast), 37},
        {"PINHEAVY", SETTING(jobOpts.pinRadius), 0.02},
        {"NUM_GRAD_STEP=0", SETTING(jobOpts.checkHess), 99},
        {"CUT_OFF=10", SETTING(jobOpts.rangeVdw), 8},
        {"CUTOFF=1.5", SETTING(jobOpts.rangeVdw2), 9.5},
        {"POSTSOLVENT=sm50r", SETTING(jobOpts.postSolvent), 2},
        {"POSTSOLVENT=SM50R SOLVENT=SASA_FG", SETTING(jobOpts.postSolvent), 0},
        {"DYNAMIC SIM_TIME=1 DYN_STEP=0.001", SETTING(cycles), 1002},
        {"DYNAMIC SIM_TIME=1 TIME_STEP=2", SETTING(jobOpts.optCycles), 502},
        {"SIM_TIME=1", SETTING(cycles), -1},
        {"NVT H_NVT", SETTING(jobOpts.noseHooverMode), 1},
        {"H_NPT NVT", SETTING(jobOpts.noseHooverMode), -1},
        {"MULTISTEP=4,2 MULTISTEP=3", SETTING(jobOpts.multiStep[0] * 10 + m.jobOpts.multiStep[1]), 32},
        {"PBC", SETTING(periodicAxis[2]), 1},
        {"PBC VAC", SETTING(periodicAxis[2]), 0},
        {"BOX_XYZ=10,12,14", SETTING(boxEdges.z), 14},
        {"ISEED=12 CONFSEED=X", SETTING(randomSeed), 12},
        {"DYNCONMETHOD=PBC_CUBE93", SETTING(search.dynconMethod), 93},
        {"DYNCONMETHOD=SEQ", SETTING(search.dynconMethod), 0},
        {"MAXITER=300 SEARCHMETHOD=SPARSE", SETTING(search.sparseCount + m.search.maxExamined), 300},
        {"SLCONFANAL CONFSEXAMINED=40", SETTING(search.sparseCount), 40},
        {"MCCONFS=30", SETTING(search.maxExamined), -30},
        {"WINDOWKJ=41.84 FINDBOA", SETTING(search.energyWindow), 15},
        {"CONFSPERCENTKEPT=50", SETTING(search.energyWindow), 1.39623627},
        {"CONFSPERCENTKEPT=100", SETTING(search.energyWindow), 9.999e31},
        {"PRUNEMETHOD=NONE", SETTING(search.pruneMethod), 99},
        {"GENSTEPS=1;2,3", SETTING(search.genSteps[2]), 3},
        {"STARTTEMPERATURE=900,200", SETTING(search.endTemperature), 200},
        {"CONF_SELECTION_RULE=TRIM CONF_SELECTION_RULE=FULL", SETTING(search.ruleSet), 3},
        {"CONF_SELECTION_RULE=NORMAL10", SETTING(search.ruleSet), 2},
        {"CONF_SELECTION_RULE=normal12", SETTING(search.ruleSet), 5},
        {"TESTALIGN=4,3", SETTING(jobOpts.alignOption * 10 + m.jobOpts.alignTest), 43},
        {"PHARMSCALESTEPS=1.5,1.2,0,3", SETTING(jobOpts.pharmScaleSteps[1] + m.jobOpts.pharmScaleSteps[3]),
         2.2},
        {"FFHINT=C1~~21", SETTING(hintStrings.size()), 1},
        {"FFOVERRIDE=BOND,1,1~4.5,X FFOVERRIDE2=BOND,1,5~4,1", SETTING(ffOverrides.size()), 2},
    };
    for (const auto& [text, name, read, expected] : cases) {
        const Parsed m(text);
        EXPECT_EQ(m.status, 0) << text;
        // The tolerance suits ordinary values. Near 9.999e31 neighbouring doubles lie much further
        // apart than 1e-7, so that row demands exact equality.
        EXPECT_NEAR(read(m), expected, 1e-7) << text << ": " << name;
    }
}

TEST(Keywords, BadValuesEndTheParse)
{
    // Most refusals give 4, while several search settings and FT1=7 give 1; callers can see the
    // difference, so it is fixed here. PRINT_HELP ends with 4 as well, although it only prints a
    // list. The PRINT_ rows show two limits: one topic with an argument, and three topics in all.
    const struct {
        const char* text;
        int status;
        const char* message;
    } cases[] = {
        {"foo", 4, "\nInvalid KORVANE Mechanics option: FOO\n"},
        {"PROP:CONF:OPT", 4, "option: PROP:CONF:OPT"},
        {"XXXSEG", 4, "option: XXXSEG"},
        {"OPTCYCLE=abc", 4, "\n Invalid option for 'OPTCYCLE=ABC'\n"},
        {"TOLE=0", 4, "\n Invalid option for 'TOLE=0' (0)\n"},
        {"TSOPT=1.5", 4, "Invlaid value for TSOPT keyword (1.500000)"},
        {"PINHEAVY=0.001", 4, "too small"},
        {"AMBER97", 4, " Bad AMBER keyword 'AMBER97'\n"},
        {"AMBER99=../X", 4, "Bad AMBER"},
        {"AMBER98=ABCDEFGHIJKL", 4, "Bad AMBER"},
        {"MMFFUB=10", 4, "Bad value"},
        {"MAXRINGSZ=2", 4, "Invalid MAXRINGSZ=2"},
        {"FFHINT=C1", 4, "Expected a double ~~"},
        {"POSTSOLVENT=WINE", 4, "Invalid Solvation Method 'WINE'"},
        {"BOX_XYZ=10,12", 4, " Bad value for BOX_XYZ=10,12\n"},
        {"EXTERNAL_FIELD=WIND", 4, "Invalid option"},
        {"SPARSE=0", 4, "Bad value"},
        {"DISTANCEMEASURE=X", 4, "Bad value"},
        {"DYNCONMETHOD=X", 1, "Bad value for DYNCON method"},
        {"PRUNEMETHOD=X", 1, "Bad value"},
        {"MAXMATCHES=-2", 1, "Bad value"},
        {"CONF_SELECTION_RULE=X", 1, "Bad value"},
        {"FT1=7", 1, "FLEXT1_STEP3 keyword (a)\n"},
        {"SUB:X FT1=7", 1, "FLEXT1_STEP3 keyword\n"},
        {"PRINTLEV=8", 4, "Invalid print level '8' (8)"},
        {"PRINT_HELP", 4, "     PRINT_SIM*                   3\n"},
        {"PRINT_FF=2 PRINT_RINGS=2", 4, "Only one 'PRINT_' keyword may have an argument (RINGS=2)"},
        {"PRINT_FF PRINT_SIMX PRINT_PCG PRINT_GEOM", 4, "allowed (GEOM) [  FF  SIM  PCG  ]\n"},
        {"PRINT_FF=128", 4, " Bad argument for PRINT_FF=128 \n"},
        {"DEVFLAG=OLD", 4, "'OLD'"},
        {"MMFF94_LOGP=BUILDMODEL", 4, "Problem setting up LOGP calculation (1) 'BUILDMODEL'"},
        {"MMFF94_LOGD=SETMODEL:*", 4, "LOGP calculation (4)"},
    };
    for (const auto& [text, status, message] : cases) {
        // The bad word stands between two flags. Unrotate must be set and NoArchive must not,
        // which shows that the parse stops at the bad word and keeps what was read before it.
        const Parsed m(std::string("UNROTATE ") + text + " NO_ARCHIVE");
        EXPECT_EQ(m.status, status) << text;
        // Only a part of the output is compared, so a row may give just the words that matter.
        EXPECT_TRUE(contains(m.output, message)) << text << " printed " << m.output;
        EXPECT_TRUE(m.runFlags.has(RunFlag::Unrotate)) << text;
        EXPECT_FALSE(m.runFlags.has(RunFlag::NoArchive)) << text;
    }
    EXPECT_EQ(Parsed("DYNAMIC SIM_TIME=1 DYN_STEP=X").status, 4);
}

TEST(Keywords, SomeComplaintsLetTheParseGoOn)
{
    // These words are reported, but the status stays 0 and the NO_ARCHIVE after them still counts.
    // The refused SOLVENT must leave no solvent chosen, unlike the accepted POSTSOLVENT=SM50R
    // above.
    for (const char* text :
         {"METHOD=GUESS", "FFOVERRIDE=BOND,1,1~Q", "DEBUGEG=1", "OPT SOLVENT=SM50R", "XXXTESTDERF"}) {
        const Parsed m(text + std::string(" NO_ARCHIVE"));
        EXPECT_EQ(m.status, 0) << text;
        EXPECT_NE(m.output, "") << text;
        EXPECT_TRUE(m.runFlags.has(RunFlag::NoArchive)) << text;
        EXPECT_EQ(m.runFlags2.solvent(), Solvent::None);
    }
}

TEST(Keywords, NameTheForceField)
{
    // The long name and the short one differ for MM4, where the long one has padding and a number,
    // and for the plain case. In the fourth row POSTSOLVENT=NONE takes the aq out of the name, and
    // MMFF94S turns it into the s variant.
    const struct {
        const char* text;
        int code;
        const char *name, *shortName;
    } cases[] = {
        {"", 0, "X ForceField", "X"},
        {"MMFFLIN", 10, "MMFF94/linear", "MMFF94/linear"},
        {"MMFFAQ", 10, "MMFF94aq", "MMFF94aq"},
        {"MMFFAQ MMFF94S POSTSOLVENT=NONE", 10, "MMFF94s", "MMFF94s"},
        {"MMFFUB=2", 12, "MMFFUB+", "MMFFUB+"},
        {"AMBER", 52, "Amber", "Amber"},
        {"AMBER98=X", 50, "Amber98=X", "Amber98=X"},
        {"MM4", 130, "            MM4 [2]", "MM4"},
        {"2DFF", 496, "2Dff", "2Dff"},
    };
    char name[MM_METHOD_NAME_SIZE];
    for (const auto& expected : cases) {
        Parsed m(expected.text);
        EXPECT_EQ(code(m.jobOpts.ffCode), expected.code);
        // A force field must not also be stored as the method for sub-jobs.
        EXPECT_EQ(m.jobOpts.qmMethod, "");
        EXPECT_EQ(prettyMechMethodName(&m, name), 0);
        EXPECT_STREQ(name, expected.name);
        EXPECT_EQ(m.ffDisplayName, expected.shortName);
    }
    MmMolecule unnamed;
    // 54 is a code that has no name, so the function answers 1 instead of 0.
    unnamed.jobOpts.ffCode = ForceField{54};
    EXPECT_EQ(prettyMechMethodName(&unnamed, name), 1);
}

/// What selects a force field, as a name must carry it.
auto choiceOf(const MmMolecule& m)
{
    const ForceField field = m.jobOpts.ffCode;
    // The Variant bit is compared only for the Amber fields and the range from Mmff to
    // MmffUnbufferedPlus; for others it may differ without failing the test. The range test relies
    // on the numeric order of the enumerators, so a field inserted between these two would be
    // included.
    const bool variantCounts =
        isAmber(field) || (field >= ForceField::Mmff && field <= ForceField::MmffUnbufferedPlus);
    // The Aqueous flag alone is not enough: POSTSOLVENT=NONE leaves the solvent empty, and the
    // choice then counts as not aqueous.
    const bool aqueous = m.runFlags3.has(RunFlag3::Aqueous) && m.jobOpts.postSolvent != Solvent::None;
    return std::tuple(code(field), variantCounts && m.runFlags2.has(RunFlag2::Variant), m.jobOpts.ffVariant,
                      aqueous);
}

TEST(Keywords, EveryForceFieldNameReadsBackAsTheSameForceField)
{
    for (const char* text : {"",
                             "MMFF94",
                             "MMFF94S",
                             "MMFF",
                             "MMFFAQ",
                             "MMFFAQ MMFF94S",
                             "MMFFLIN",
                             "MMFF94S MMFFLIN",
                             "MMFFAQ MMFFLIN",
                             "MMFFAQ MMFF94S MMFFLIN",
                             "MMFFUB",
                             "MMFFUB=0",
                             "MMFFUB=1",
                             "MMFFUB=2",
                             "SYBYL",
                             "XONLY",
                             "CHARMM",
                             "2DFF",
                             "AMBER",
                             "AMBER98",
                             "AMBER98=X",
                             "AMBER99=X",
                             "AMBER99=98B",
                             "AMBER99=99"}) {
        const Parsed original(text);
        ASSERT_EQ(original.status, 0) << text;
        const std::string name = forceFieldName(original);
        // The name is put in upper case and through nameForFiles, then parsed as a keyword in a
        // fresh record. It has to be accepted, select the same field and produce the same name
        // again.
        const Parsed copy(std::string(nameForFiles(toUpper(name))));
        EXPECT_EQ(copy.status, 0) << text << " as " << name << copy.output;
        EXPECT_EQ(choiceOf(copy), choiceOf(original)) << text << " as " << name;
        EXPECT_EQ(forceFieldName(copy), name) << text;
    }
}

TEST(Keywords, ForceFieldsThatTheLibraryLacksAreRefused)
{
    // These names must fail even after NOBADKEYWORDS, which lets other unknown words pass, and
    // after a search keyword. They must not be stored as a method for sub-jobs either, which is
    // what happens to B3LYP.
    const struct {
        const char *text, *word;
    } cases[] = {
        {"MM2", "MM2"},
        {"MM3", "MM3"},
        {"MMFF94X", "MMFF94X"},
        {"MMFF94UB", "MMFF94UB"},
        {"MMFF94/QUADRATIC", "MMFF94/QUADRATIC"},
        {"NOBADKEYWORDS MM3", "MM3"},
        {"CONFANAL MM2 OPT", "MM2"},
    };
    for (const auto& [text, word] : cases) {
        const Parsed m(text);
        EXPECT_EQ(m.status, 4) << text;
        EXPECT_TRUE(contains(m.output, std::string("force field: ") + word)) << m.output;
        EXPECT_EQ(m.jobOpts.qmMethod, "") << text;
    }
    EXPECT_EQ(Parsed("B3LYP").jobOpts.qmMethod, "B3LYP") << "other methods are for sub-jobs";
}

TEST(Keywords, PrintTopicsShareThreeSlots)
{
    using enum PrintTopic;
    // A topic's argument is stored less one: 3 gives 2, and X10, which is 16 in hexadecimal, gives
    // 15. PRINT_FF=0 takes its topic out again and the other two remain, while PRINT_CLEAR empties
    // all the slots.
    const std::pair<const char*, PrintSlots> cases[] = {
        {"PRINT_FF=3 PRINT_GEOM", {{ForceField, Geometry}, 2}},
        {"PRINTLEV=0 PRINT_PCG DEBUGPRINT_1RINGS=X10", {{Rings, Geometry, Pcg}, 15}},
        {"PRINT_FF=3 TYPE_ATOMS PRINT_CHARGES PRINT_FF=0", {{Geometry, Charges}}},
        {"PRINTCOORDS NOPRINTCOORDS PRINTLEV=3", {}},
        {"PRINT_FF=3 PRINT_CLEAR", {}},
    };
    for (const auto& [text, slots] : cases)
        EXPECT_EQ(Parsed(text).printSlots, slots) << text;
}

TEST(Keywords, DeveloperFlagsAreProcessWide)
{
    // NEW_ORDER is set and then taken back with the exclamation mark, so the 5 comes from the
    // other two flags. Case does not matter.
    Parsed m("DEVFLAG=NEW_ORDER DEVFLAG=new_far DEVFLAG=NEW_ZMAT DEVFLAG=!NEW_ORDER");
    EXPECT_EQ(ZQ_MM_dev_flags, 5);
    // Clears all flags. They outlive the record that set them, so without this later tests in the
    // process would run with them.
    m.read("DEVFLAG=~");
    EXPECT_EQ(ZQ_MM_dev_flags, 0);
}

TEST(Keywords, TheFirstMoleculeIsForgottenWhenFreed)
{
    // The first molecule created becomes the one that MM_glbl_FF points to, and its energy unit is
    // the one reported. This needs a process in which no earlier molecule is still registered, or
    // the new one would not be the first.
    MmMolecule* first = createMmMolecule(3, 0, "DEFUNITS=AU", nullptr);
    MmMolecule* second = createMmMolecule(3, 0, "", nullptr);
    EXPECT_EQ(firstMoleculeEnergyUnit(), EnergyUnit::Atomic);
    // Freeing another molecule must leave the pointer alone. Freeing the first clears it, and the
    // unit goes back to kcal instead of being read from released memory.
    freeMmMolecule(second);
    EXPECT_EQ(MM_glbl_FF, first);
    freeMmMolecule(first);
    EXPECT_EQ(MM_glbl_FF, nullptr);
    EXPECT_EQ(firstMoleculeEnergyUnit(), EnergyUnit::Kcal);
}

} // namespace
} // namespace zq::test
