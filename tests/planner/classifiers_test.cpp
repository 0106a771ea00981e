/*
 * Pins down how method, basis, task and property words are classified, and how a level of theory
 * is split and displayed. Most tests are tables that run blank-separated words through a
 * classifier and compare the integer it answers. Words that hold blanks, null pointers and calls
 * that fill text buffers are checked one by one instead. Many rows are near misses, differing from
 * an accepted word by a letter, its case or a prefix, so the tables record where the matching
 * stops.
 */
#include <zqmin/planner.h>

#include "ZQUtils/utils/text.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace zq {
namespace {

/// Each row is an answer and the blank-separated words that get it.
void expectAnswers(int (*classifier)(const char*), std::initializer_list<std::pair<int, std::string>> rows)
{
    // The words are views into a longer string without a terminator of their own, so each is
    // copied before it goes to a C function. A failure prints the word, since a row shares one
    // source line.
    for (const auto& [answer, words] : rows)
        for (std::string_view word : splitWords(words))
            EXPECT_EQ(classifier(std::string(word).c_str()), answer) << word;
}

std::string inBothCases(const std::string& words)
{
    // The blank keeps the last word of the first half apart from the first word of the second.
    return words + ' ' + toLower(words);
}

TEST(MethodWords, ListedWordsHaveTheirClassInEitherCase)
{
    // The class belongs to the whole word, parentheses included: CCSD is in class 6 and CCSD(T) in
    // class 7.
    expectAnswers(
        IsWordMethod,
        {{1,
          inBothCases("MMFF MMFF94 MMFF94S MMFF94AQ MERCK SYBYL MM2 MM3 CHARMM MMFFUB MMFF94UB MMFF94SUB MM4 "
                      "2DFF AMBER AMBER98 AMBER99")},
         {2, inBothCases("AM1 AM1D PM3 PM3D MNDO MNDOD RM1 PM6")},
         {3, inBothCases("HF")},
         {4,
          inBothCases("LOCAL SVWN BP BLYP B3LYP B3LYP2 B3LYP5 B3PW91 B3P BMK M05 M052X M06L M06HF M06 M062X "
                      "PW92 MO52X MO6L MO6HF MO6 MO62X DFT WB97 WB97X WB97X-D ωB97-D ΩB97X-D EDF1 EDF2 PW91 "
                      "PW B97 B97-1 B97-2")},
         {5, inBothCases("MP2 LMP2 LOCALMP2 RIMP2 RI-MP2")},
         {6, inBothCases("MP3 MP4 MP4SDQ CCD VOD VQCCD QCISD CCSD OD QCCD")},
         {7, inBothCases("CCD(2) CCSD(T) CCSD(2) QCISD(T) OD(T) OD(2) VOD(2) VQCCD(2) QCCD(2)")},
         {8, inBothCases("G1 G2 G3 G3(MP2) G3X G3SX G3X(MP2) G3SX(MP2) G3X(MP3) G3SX(MP3) T0 T1 T2 FLEXT1")},
         {51, inBothCases("CIS CIS(D) RCIS XCIS RXCIS RPA RRPA RI-CIS(D) RICIS(D) PBP P-BP86")}});
}

TEST(MethodWords, PatternsPrefixesAndTags)
{
    // Case and length matter here: UHF is class 3 but uhf is 0, and AMBER followed by 40 letters,
    // 45 characters in all, is still class 1 while one more letter gives 0.
    expectAnswers(IsWordMethod,
                  {{0, "uhf UHF/6-31G* MPW MMFF_CN_TORSION Q:MPW1K LSDA LSDA/VWN Q: =HF U B3LYP()"},
                   {0, "AMBER" + std::string(41, 'X')},
                   {1, "AMBER94 MECH mmff_cn_torsion AMBER" + std::string(40, 'X')},
                   {3, "UHF ROHF HF/6-31G*"},
                   {4, "MPW1PW91 HTCH htch-abc RLSDA/VWN COMPOUND"},
                   {5, "RMP2 MP2=FROZEN"}});
    // Called directly because splitting at blanks would drop the leading blank, which is the point
    // of the check.
    EXPECT_EQ(IsWordMethod(" Q:MP2"), 5);
    EXPECT_EQ(IsWordMethod(" \t"), 0);
    EXPECT_EQ(IsWordMethod(nullptr), 0);
}

TEST(MethodWords, AreTakenApart)
{
    // Each expected text reads class, class name, spin prefix, base and suffix. CCSD(T) is found
    // whole and keeps its parentheses, while UCCSD(T) is split into U, CCSD and T and so falls
    // from class 7 to 6.
    const std::pair<std::string, std::string> cases[] = {
        {"UB3LYP", "4|Density-Functional|U|B3LYP|"},
        {"b3lyp(d3)", "4|Density-Functional||B3LYP|d3"},
        {"B3LYP;D", "4|Density-Functional||B3LYP|;D"},
        {"CCSD(T)", "7|Advanced Correlated||CCSD(T)|"},
        {"UCCSD(T)", "6|Advanced Correlated|U|CCSD|T"},
        {"PBP", "51|Perturbative DFT||PBP|"},
        {"G3", "8|Thermochemical Recipes||G3|"},
        {"XYZ", "0|||XYZ|"},
        {"UXYZ", "0||U|XYZ|"},
        {"ROHF(" + std::string(300, 'x'), "0||||"},
        {"ROHF( " + std::string(300, 'x'), "3|Hartree-Fock|RO|HF| " + std::string(127, 'x')},
        {"U/" + std::string(300, 'X'), "0||U|/" + std::string(46, 'X') + '|'}};
    for (const auto& [word, expected] : cases) {
        // The sizes are exact: "Thermochemical Recipes" has 22 characters plus the terminator, and
        // the long words are cut to 47 and 128. The question marks show that a field is written
        // even when it ends up empty.
        char name[23] = "?", spin[3] = "?", base[48] = "?", suffix[129] = "?";
        const int methodClass = IsMethod4(word.c_str(), name, spin, base, suffix);
        EXPECT_EQ(strprintf("%d|%s|%s|%s|%s", methodClass, name, spin, base, suffix), expected);
    }
}

TEST(MethodWords, WhatTheyOffer)
{
    expectAnswers(
        [](const char* word) { return IsDensityBad(0, word); },
        {{0, "B3LYP HF XYZ"}, {1, "MP2 ri-mp2 OD CIS"}, {2, "LMP2 CCSD(T) G3 CIS(D) UMP2 MP2/6-31G*"}});
    // With 1 as first argument MP2 and CIS change from 1 to 0, while LMP2 stays at 2.
    expectAnswers([](const char* word) { return IsDensityBad(1, word); }, {{0, "MP2 CIS"}, {2, "LMP2"}});
    expectAnswers([](const char* word) { return IsMethodLocalizable(0, word); },
                  {{1, "mp2 Q:MP2"}, {0, "RIMP2 MP2/6-31G*"}});
    EXPECT_EQ(IsMethodLocalizable(1, "MP2"), 0);
    // Letter case decides for one of these words: M062X gets 0 and m062x gets 1.
    expectAnswers(IsUVAvailable, {{1, "B3LYP HF MO62X m062x"}, {0, "M062X M06L MP2"}});
    // The unknown word XYZ gets 1, so a yes does not mean that the method was recognised.
    expectAnswers(IsQSAR2Available, {{1, "HF XYZ"}, {0, "MMFF"}});
    for (const auto offers : {IsNMRAvailable, IsRamanAvailable})
        expectAnswers(offers, {{1, "UHF BP"}, {0, "AM1 MP2"}});
}

TEST(BasisWords, Families)
{
    // The endings matter: <kr leaves 6-31G* in family 1 but <Kr moves it to 6, and SEC is family 4
    // while SECOND is none.
    expectAnswers(IsBasis, {{0, "SVP HWVDZX Q:6-31G* SECOND"},
                            {1, "6-31G* 6-31g* 6-31G*<kr SV sv SV(P) STO-3G cc-pVDZ aug-cc-pVTZ G3LARGE"},
                            {2, "HWMB HWMB-X CRENBS"},
                            {3, "SBKJC"},
                            {4, "STUTT-RSC STUTTGART HWVDZ LACVP LAV3P SEC"},
                            {5, "STUTT CRENBL SRSC"},
                            {6, "6-31G*<Kr 631LAN"}});
    // Stricter about case than the family check, which accepts 6-31g*.
    expectAnswers(IsPseudoAvailable, {{1, "6-31G* 6-31+G** 6-31++G"}, {0, "6-311G* 6-31g*"}});
}

TEST(TaskWords, TasksAndPresteps)
{
    // An equals sign ends the word, so OPT=2 counts as OPT, but OPTX is a different word.
    expectAnswers(IsWordTask, {{0, "OPTX"},
                               {1, "SOPT"},
                               {2, "opt Opt OPT=2"},
                               {3, "TSOPT"},
                               {4, "SCONFANAL SLCONFANAL"},
                               {5, "CONFANAL"},
                               {6, "DYNCON"},
                               {7, "SDYNCON"},
                               {8, "ALIGN"},
                               {9, "DYNAMICS"}});
    expectAnswers(IsOpt, {{1, "OPT tsopt"}, {0, "SOPT CONFANAL"}});
    // PREOPT needs a value after the equals sign; bare or with nothing behind it, the answer is 0.
    expectAnswers(IsWordPrestep,
                  {{0, "PREOPT PREOPT= X=1"}, {1, "PREOPT=AM1"}, {2, "FINDBEST=X"}, {3, "findts=x"}});

    // Just large enough for "Transition State Geometry", 25 characters and the terminator.
    char text[26];
    for (const auto& [word, name] : {std::pair{"SLCONFANAL", "Conformer Library"},
                                     {"TSOPT", "Transition State Geometry"},
                                     {"ALIGN", "Similarity Analysi"},
                                     {"OPTX", ""}}) {
        IsTask(word, text);
        EXPECT_STREQ(text, name);
    }
    // The keyword may be in either case but its value may not: findbest=MMFFaq gains the word
    // Conformer, and FINDBEST=mmff comes back as it is.
    for (const auto& [word, value] : {std::pair{"FINDBEST=MMFF", "MMFF Conformer"},
                                      {"FINDBEST=mmff", "mmff"},
                                      {"findbest=MMFFaq", "MMFFaq Conformer"},
                                      {"PREOPT=MMFF", "MMFF"},
                                      {"X=1", ""}}) {
        IsPrestep(word, text);
        EXPECT_STREQ(text, value);
    }
}

TEST(TaskWords, PropertiesAndGraphics)
{
    expectAnswers(IsProp,
                  {{1, "##printmo Prop:HOMO prune:x PRINTVIBX NBO=5"}, {0, "PRINTVIB GRAPHPRINT # =1"}});
    expectAnswers(IsWordGraph,
                  {{1, "graphprint GRAPH:SURF GRAPHS:X ISA_SCALE=2"}, {0, "GRAPH GRAPHXY:Z PRINTMO"}});
    // Each listed name has to be accepted by the classifier, which ties the list and the lookup
    // together.
    for (int index = 0; index < 98; ++index)
        EXPECT_EQ(IsProp(ListProp(index)), 1) << index;
    EXPECT_STREQ(ListProp(0), "PRINTMO");
    EXPECT_STREQ(ListProp(75), "MAXPROPWEIGHT");
    EXPECT_STREQ(ListProp(97), "PRINTDENSITY");
    // The list closes with an empty string at 98; indices beyond it or below zero give null, so a
    // caller can stop at either.
    EXPECT_STREQ(ListProp(98), "");
    EXPECT_EQ(ListProp(99), nullptr);
    EXPECT_EQ(ListProp(-1), nullptr);
}

TEST(LevelStrings, PartsKindAndDisplayText)
{
    // The parts column reads spin, method and suffix. The kind depends on the basis as well as the
    // method: BP gives 0x11 with LAV3P, 0x101 with DN* and 1 with DNP. The display drops the spin
    // prefix, and for MECH and for ROHF with LACVP* it shows the basis alone.
    const struct {
        const char *level, *basis, *parts;
        int kind;
        const char* display;
    } cases[] = {{"ub3lyp", "6-31G*", "U|B3LYP|", 1, "B3LYP/6-31G*"},
                 {"MMFF94", "", "|MMFF94|", 8, "MMFF94"},
                 {"MM2", "", "|MM2|", 8, "MM2"},
                 {"MM2X", "", "|MM2X|", 1, "MM2X"},
                 {"X:MMFF", "", "|MMFF|", 1, "MMFF"},
                 {"MECH", "MMFF94", "|MECH|", 8, "MMFF94"},
                 {"SEMI", "PM6", "|SEMI|", 0x1d, "SEMI/PM6"},
                 {"PM6", "", "|PM6|", 1, "PM6"},
                 {"RM1", "", "|RM1|", 0x1d, "RM1"},
                 {"URM1", "", "U|RM1|", 0x1d, "RM1"},
                 {"RIMP2", "TZ", "|RIMP2|", 3, "RIMP2/TZ"},
                 {"RI-MP2", "", "|RI-MP2|", 3, "RI-MP2"},
                 {"RPA;2", "", "|RPA|", 3, "RPA"},
                 {"G3(MP2)", "TZ", "|G3|MP2", 3, "G3"},
                 {"CIS", "", "|CIS|", 1, "CIS"},
                 {"CIS(D", "", "|CIS|D", 3, "CIS"},
                 {"CIS;3", "", "|CIS|", 3, "CIS"},
                 {"ROHF", "LACVP*", "RO|HF|", 0x21, "LACVP*"},
                 {"BP", "LAV3P", "|BP|", 0x11, "BP/LAV3P"},
                 {"BP", "DN*", "|BP|", 0x101, "BP/DN*"},
                 {"BP", "DNP", "|BP|", 1, "BP/DNP"},
                 {"u", "", "U||", 1, "u"},
                 {"", "", "||", 1, "QM?"}};
    for (const auto& row : cases) {
        char spin[3], method[32], suffix[32], display[64];
        int kind = 0;
        // The trailing numbers are text lengths. Zero makes the routine treat the arguments as
        // terminated strings, which the comparisons below rely on.
        parselevel_(row.level, row.basis, spin, method, suffix, &kind, 0, 0, 0, 0, 0);
        prettyprintmethod_(row.level, row.basis, display, 0, 0, 0);
        EXPECT_EQ(strprintf("%s|%s|%s", spin, method, suffix), row.parts);
        EXPECT_EQ(kind, row.kind) << row.level;
        EXPECT_STREQ(display, row.display);
    }
}

TEST(LevelStrings, FixedFieldsArePaddedAndLongTextsCut)
{
    std::string spin(2, '?'), method(6, '?'), suffix(3, '?'), display(80, '?');
    int kind = 0;
    // Positive lengths select fixed fields: 7 cuts the level to CCSD(T), and the outputs of 2, 6
    // and 3 characters are filled with blanks and carry no terminator. The spin field reads R
    // although the level has no prefix.
    parselevel_("CCSD(T)junk", "LACX", spin.data(), method.data(), suffix.data(), &kind, 7, 4, 2, 6, 3);
    EXPECT_EQ(spin + method + suffix, "R CCSD  T  ");
    EXPECT_EQ(kind, 3);

    const std::string word(100, 'A');
    prettyprintmethod_(word.c_str(), word.c_str(), display.data(), 0, 0, 80);
    // 31 characters of the method, a slash and 30 of the basis make 62, and 18 blanks fill the
    // field of 80.
    EXPECT_EQ(display, word.substr(0, 31) + '/' + word.substr(0, 30) + std::string(18, ' '));
}

} // namespace
} // namespace zq
