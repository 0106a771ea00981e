/*
 * Reads keyword texts and checks what the parser makes of them as a whole: which words count, what
 * is logged and echoed, and what is passed on to sub-jobs. A Parsed reads its text when
 * constructed and can read more into the same record. Two tests run over the entire keyword table,
 * one with awkward values and one that compares readings in fresh threads with readings after
 * other texts. The latter relies on readingOf to gather every result worth comparing and on
 * textsReadEachWay to supply the inputs.
 */
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/keywords/keyword_table.hpp"
#include "tests/keywords/parsed.hpp"

#include <zqmin/keywords.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace zq::test {
namespace {

TEST(Grammar, TheLogHoldsTheWordsThatCount)
{
    // A single # hides the rest of its line only, so FREQ on the next line counts. #@SKIP jumps
    // ahead to the tag SKIP, passing over the words between; a plain SKIP that comes before ##SKIP
    // is taken for the tag, and NOOPT is then not read. In the last row only OPT reaches the log,
    // though every word is accepted.
    const std::pair<const char*, const char*> cases[] = {
        {"mm:opt C MM: BE:freq #note", "OPT FREQ "},
        {"OPT # NOOPT FOO\nFREQ #", "OPT FREQ "},
        {"OPT ## NOOPT", "OPT "},
        {"#@SKIP OPT CONSTRAIN ##SKIP NOOPT", "NOOPT "},
        {"OPT #@SKIP FREQ SKIP ##SKIP NOOPT", "OPT "},
        {"OPT #@SKIP FREQ", "OPT "},
        {"NOBADKEYWORDS FOO", "NOBADKEYWORDS FOO "},
        {"SCONFANAL PROP:CONF:KEEPALL", "SCONFANAL KEEPALL "},
        {"B3LYP 6-31G* GUESS= RERUN KORVANE READX ADD2SOLVBOX=W OPT SOLVENT=SM50R", "OPT "},
    };
    for (const auto& [text, log] : cases) {
        const Parsed m(text);
        EXPECT_EQ(m.status, 0) << text;
        EXPECT_EQ(m.keywordLog, log) << text;
    }
    EXPECT_EQ(Parsed("#@A OPT").output, "ERROR: tag 'A' not found.  Ignoring remaining keywords.\n");
}

TEST(Grammar, TheLogStopsGrowing)
{
    Parsed m("OPT");
    // 2000 words of five characters would make 10000; the log stops short of 2043 and ends in dots
    // to show that words are left out.
    for (int i = 0; i < 2000; ++i)
        m.read("FREQ");
    EXPECT_LT(m.keywordLog.size(), 2043u);
    EXPECT_TRUE(m.keywordLog.ends_with("FREQ  ......"));
}

TEST(Grammar, EchoShowsFiveWordsALine)
{
    // DUMPKEYS counts among the five words of a line. It echoes the whole text, including words
    // before it, in the case they were typed.
    EXPECT_EQ(Parsed("DUMPKEYS OPT FREQ NVE NVT NPT PBC").output,
              "KEYWORDS: DUMPKEYS OPT FREQ NVE NVT \n      ... NPT PBC \n");
    EXPECT_EQ(Parsed("opt FREQ DUMPKEYS").output, "KEYWORDS: opt FREQ DUMPKEYS \n");
}

TEST(Grammar, WordsArePassedOnToSubJobs)
{
    // In the first row OPTCYCLE=9 stays with the parent, and SUB:LOST after the bare SUB: is
    // dropped. A search passes on unknown words and OPTCYCLE but not the method. POSTJOB text is
    // rewritten, / and , to blanks and ~ to =, except for a nested POSTJOB, which waits for its
    // own turn. FLEXT1=9,3,2 alone would keep 3 conformers; FLEXT1_STEP3=7 makes it 00007.
    const std::pair<const char*, const char*> cases[] = {
        {"SUB:SCF=TIGHT OPTCYCLE=9 SUB: SUB:LOST", " SCF=TIGHT "},
        {"SCONFANAL B3LYP 6-31G* FOO DIPOLE OPTCYCLE=9 TOLG=1", " FOO OPTCYCLE=9"},
        {"DOPROP_NMR", " NMR"},
        {"POSTJOB:HF/3-21G;A~1,POSTJOB:MP2/X,B~2", " HF 3-21G A=1 POSTJOB:MP2/X,B~2"},
        {"FLEXT1", " HF 6-31G* TOLG=0.0006 TOLB=.0050 TOLE=1.0E-4 CONFSKEPT=00002 POSTJOB:T1,TOLG~0.0003"},
        {"FLEXT1=9,3,2 FLEXT1_STEP3=7", " HF 6-31G* CONFSKEPT=00007 POSTJOB:T1,TOLG~0.0003"},
        {"MP2 6-31G* MULTISTEPSEARCH=9,3,2", " HF 6-31G* CONFSKEPT=00003 POSTJOB:MP2,6-31G*,TOLG~0.0003"},
    };
    for (const auto& [text, keys] : cases) {
        const Parsed m(text);
        EXPECT_EQ(m.status, 0) << text;
        EXPECT_EQ(m.subJobKeys, keys) << text;
    }

    Parsed replayed("SCONFANAL B3LYP 6-31G*");
    EXPECT_EQ(replayed.jobOpts.qmMethod, "B3LYP 6-31G*");
    // With Replay set, reading on must not add words to the keys or the log a second time, so the
    // two together are still just the first log.
    replayed.runFlags.set(RunFlag::Replay);
    EXPECT_EQ(replayed.read("FOO FREQ"), 0);
    EXPECT_EQ(replayed.subJobKeys + replayed.keywordLog, "SCONFANAL ");
}

TEST(Grammar, AMultiStepSearchSetsUpItsFirstStep)
{
    // FLEXT1 is not only passed on: it also turns this job into a conformer search with limits of
    // its own. The print level ends as 2 although the text asks for 1.
    const Parsed m("FLEXT1 PRINTLEV=1");
    EXPECT_EQ(m.jobKind, JobKind::ConformerAnalysis);
    EXPECT_TRUE(m.search.searchRequested);
    EXPECT_EQ(m.search.maxExamined, 1000);
    EXPECT_EQ(m.search.maxKept, 6);
    EXPECT_EQ(m.printLevel, 2);
}

TEST(Grammar, SingleWordsCanBeTried)
{
    // Trying a word prints the parser's complaints, which are caught here. A known keyword with a
    // bad value answers 0, just like an unknown word.
    const CapturedOutput quiet;
    EXPECT_EQ(isMMkeyword("longvdw"), 1);
    EXPECT_EQ(isMMkeyword("FFHINT=C1~~21"), 1);
    EXPECT_EQ(isMMkeyword("TOLE=0"), 0);
    EXPECT_EQ(isMMkeyword("FOO"), 0);
}

TEST(Grammar, EveryKeywordSurvivesHostileValues)
{
    // The values include the limits of int and numbers beyond them, a double that overflows, an
    // open quote, printf conversions that must not be used as a format, and a word longer than
    // fixed buffers may hold.
    const std::vector<std::string> values = {"",
                                             "=",
                                             "=-",
                                             "=NAN",
                                             "=1e999",
                                             "=,,,",
                                             "=\"a b",
                                             "=-2147483648",
                                             "=2147483647",
                                             "=99999999999,-1,0",
                                             "=%n%s",
                                             "=~~",
                                             std::string(400, '9')};
    for (KeywordSection section : keywordTable())
        for (const Keyword& keyword : section)
            for (std::string_view pattern : split(keyword.pattern, '|')) {
                // The stem is the part before the first =, * or ?; a pattern with none of them is
                // used whole.
                const std::string stem(pattern.substr(0, pattern.find_first_of("=*?")));
                if (stem == "SPIN_AND_WATCH" || stem == "ABORTONS" || stem == "SAVEFILES")
                    continue; // they act on the process
                for (const std::string& value : values) {
                    // The leading words set up a simulation of known length, so keywords that
                    // depend on one are tried too. A bad value may be refused with 1 or 4, but no
                    // other status may come back.
                    const int status = Parsed("DYNAMIC SIM_TIME=1 " + stem + value).status;
                    EXPECT_TRUE(status == 0 || status == 1 || status == 4) << stem << value;
                }
            }
}

/// What texts read in turn leave in a fresh record: the parser's answers, what it printed, and the settings
/// that words set.
auto readingOf(const std::vector<std::string>& texts)
{
    Parsed m("");
    std::vector<int> statuses;
    std::string output;
    for (const std::string& text : texts) {
        statuses.push_back(m.read(text));
        // The output is gathered after each read, so complaints about an earlier text are compared
        // too.
        output += m.output;
    }
    const MmJobOpts& opts = m.jobOpts;
    // The cast limits the comparison to the force field part of the options, and the others are
    // listed singly. A new setting that words can change must be added here, or a wrong second
    // reading of it goes unnoticed.
    return std::tuple(statuses, m.cycles, output, m.keywordLog, m.subJobKeys, m.runFlags.word,
                      m.runFlags2.word, m.runFlags3.word, static_cast<const ForceFieldOptions&>(opts),
                      m.rangeTable, m.printSlots, m.jobKind, m.maxCycles, opts.qmMethod,
                      std::tuple(opts.tolG, opts.tolE, opts.tolB, opts.optCycles, opts.printEvery,
                                 opts.refreshTime, opts.freezeFirst, opts.freezeLast, opts.useOnlyFirst,
                                 opts.useOnlyLast));
}

/// Texts that the parser reads in other ways than word after word: tags that jump ahead, comments, quotes,
/// words longer than a word may be, prefixes that only a search drops, words that expand into texts of their
/// own, and every keyword of the table with a value. Each is also read after a word that makes the job a
/// search, which reads some words otherwise.
std::vector<std::vector<std::string>> textsReadEachWay()
{
    std::vector<std::string> texts = {
        "mm:opt C MM: BE:freq #note",
        "OPT # NOOPT FOO\nFREQ #",
        "OPT ## NOOPT",
        "#@SKIP OPT CONSTRAIN ##SKIP NOOPT",
        "OPT #@SKIP FREQ SKIP ##SKIP NOOPT",
        "#@A OPT",
        "NOBADKEYWORDS PROP:CONF:#@Q OPT ##Q FREQ",
        "PROP:CONF:KEEPALL NOBADKEYWORDS PROP:CONF:KEEPALL MM:PROP:CONF:KEEPALL",
        "SOLVENT=\"SM50R\" TITLE=\"a b  c\" OPT",
        "OPT " + std::string(300, 'X') + " FREQ",
        "FLEXT1=9,3,2 FLEXT1_STEP3=7",
        "SCONFANAL B3LYP 6-31G* FOO DIPOLE OPTCYCLE=9 TOLG=1",
        "NOBADKEYWORDS FOO OPT",
        "DUMPKEYS OPT FREQ NVE NVT NPT PBC",
        "",
    };
    std::string all;
    for (KeywordSection section : keywordTable())
        for (const Keyword& keyword : section)
            for (std::string_view pattern : split(keyword.pattern, '|')) {
                const std::string stem(pattern.substr(0, pattern.find_first_of("=*?")));
                if (stem == "SPIN_AND_WATCH" || stem == "ABORTONS" || stem == "SAVEFILES" || stem.empty())
                    continue; // they act on the process
                // NOBADKEYWORDS lets unknown words pass, and the OPT at the end shows whether the
                // parser went on after the value.
                texts.push_back("NOBADKEYWORDS " + stem + "=2 OPT");
                // One long text collects all stems, with a value just where the pattern has an
                // equals sign.
                all += stem + (pattern.find('=') != std::string_view::npos ? "=3 " : " ");
            }
    texts.push_back("NOBADKEYWORDS " + all);
    std::vector<std::vector<std::string>> cases;
    for (const std::string& text : texts) {
        cases.push_back({text});
        cases.push_back({"SCONFANAL", text});
    }
    return cases;
}

TEST(Grammar, ATextReadAgainReadsAsAtFirst)
{
    const std::vector<std::vector<std::string>> cases = textsReadEachWay();
    // Each case first in a thread of its own, which has read nothing before.
    std::vector<decltype(readingOf({}))> first;
    // Each thread is joined before the next starts, so push_back needs no lock and first[i]
    // belongs to cases[i].
    for (const std::vector<std::string>& texts : cases)
        std::thread([&] { first.push_back(readingOf(texts)); }).join();

    // Then all in one thread: each twice in a row, then in an order in which a text follows others, and in
    // reverse.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < cases.size(); ++i)
        order.insert(order.end(), {i, i});
    // Case 3, for example, is read, then case 21, then case 3 again, so a result left over from
    // another text would show.
    for (std::size_t i = 0; i < cases.size(); ++i)
        order.insert(order.end(), {i, (i * 7) % cases.size(), i});
    // The index is unsigned, so it is tested before it is lowered; the loop still reaches 0 and
    // then stops.
    for (std::size_t i = cases.size(); i-- > 0;)
        order.push_back(i);
    int wrong = 0;
    // A single thread does all the readings, so anything kept per thread carries over from text to
    // text. Every difference is counted, but only the first five are printed.
    std::thread([&] {
        for (const std::size_t i : order)
            if (readingOf(cases[i]) != first[i] && ++wrong <= 5)
                ADD_FAILURE() << "read otherwise after other texts: " << cases[i].back().substr(0, 200);
    }).join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace zq::test
