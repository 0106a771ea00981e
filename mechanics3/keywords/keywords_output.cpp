// Keywords of messages, files and checkpoints, and the developers' switches.
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/keywords/debug_topics.hpp"
#include "mechanics3/keywords/keyword_table.hpp"
#include "mechanics3/molecule/dev_flags.hpp"

#include <zqmin/keywords.h>
#include <zqmin/run.h>
#include <zqmin/runtime/files.h>
#include <zqmin/runtime/signals.h>

#include <cmath>
#include <string>
#include <utility>

namespace zq {
namespace {

// Changes the message level only. Unlike a number read by readPrintLevel, these words leave
// p.m.printLevel and the geometry printing as they were.
template <int level>
void useMessageLevel(Parse& p)
{
    p.m.runFlags.setMessageLevel(level);
}

void readPrintLevel(Parse& p)
{
    constexpr int highestLevel = 7, firstDumpLevel = 4;
    int level = 0;
    if (!p.readInt(level))
        return;
    // Levels 0 to 7 are valid; anything else fails the parse with both levels unchanged.
    if (level < 0 || level > highestLevel) {
        ZQ_printf("\nInvalid print level '%s' (%d)\n", p.value.c_str(), level);
        return p.fail();
    }
    // Once searchInSteps has generated its words, a number can only raise the level. With
    // printLevel at 2, PRINTLEV=1 is passed over in silence and PRINTLEV=3 takes effect.
    if (p.afterGeneratedText && level <= p.m.printLevel)
        return;
    p.m.runFlags.setMessageLevel(level);
    p.m.printLevel = level;
    // Level 0 and levels 4 to 7 turn geometry printing on. Levels 1 to 3 do not turn it off, so it
    // stays on when the level drops from 5 to 1.
    if (level == 0 || level >= firstDumpLevel)
        printGeometry(p.m.printSlots, true);
}

void readPrintTopic(Parse& p)
{
    // The topic is handed over with its underscore, so PRINT_ and DEBUGPRINT_ words with the same
    // ending look alike to readDebugTopic. Both table patterns contain an underscore; without one,
    // find would return npos and substr would throw.
    if (failed(readDebugTopic(p.m.printSlots, std::string_view(p.word).substr(p.word.find('_')))))
        p.fail();
}

/// The words that went by in silence are shown first, if they fit on a line.
void startEcho(Parse& p)
{
    constexpr std::size_t lineWidth = 132;
    const std::size_t missed = p.textBefore.size();
    // Nothing is shown when the echo was on already, when this is the first word, or when the
    // earlier text has two characters or fewer or 132 or more.
    if (!p.has(RunFlag::EchoKeywords) && p.wordCount > 0 && missed > 2 && missed < lineWidth) {
        // The text is copied into a string because %s needs a terminator.
        ZQ_printf("KEYWORDS: %s ", std::string(p.textBefore).c_str());
        if (p.m.keyTextCount > 1)
            ZQ_printf(" [Missing at least %d keywords] ", p.m.keyTextCount - 1);
    }
    // This must come last, since the test above relies on the flag still showing the state before
    // this keyword.
    p.turnOn(RunFlag::EchoKeywords);
}

// The stored number is one above the given one, so SAVEFILES=2 stores 3 and an explicit 0 still
// differs from a stored zero.
void keepScratchFiles(Parse& p)
{
    setsavefileflag_();
    p.opts.saveFiles = p.uncheckedInt() + 1;
}

void readDevFlag(Parse& p)
{
    constexpr std::pair<std::string_view, DevFlag> names[] = {
        {"NEW_ZMAT", DevFlag::NewZmat},
        {"NEW_ORDER", DevFlag::NewOrder},
        {"NEW_FAR", DevFlag::NewFar},
        {"LOG_SUBJOB_ERRS", DevFlag::LogSubJobErrors},
    };
    std::string_view name = p.value;
    // One leading ! or ~ turns setting into clearing, and it is removed from the name: ~NEW_FAR
    // clears that flag, while ! alone clears them all. Only a single mark is taken off, so a
    // second one makes the name unknown.
    const bool clears = takePrefix(name, "!") || takePrefix(name, "~");
    if (clears && name.empty())
        return clearDevFlags();
    // Case does not matter, but the whole name must match. An empty value without a mark matches
    // nothing and ends as an error.
    for (const auto& [known, flag] : names)
        if (equalsIgnoreCase(name, known))
            return setDevFlag(flag, !clears);
    ZQ_printf("\nERROR: unknown DEVFLAG '%s'\n", std::string(name).c_str());
    p.fail();
}

void testErrorFunction(Parse& p)
{
    constexpr double argument = 1.5, expected = 0.966105146474, tolerance = 1e-10;
    const int level = 1;
    // The status starts at a failing value, so a test routine that returns without writing it
    // counts as failed.
    int status = 3;
    testderf_(&level, &status);
    // The library's erf is checked apart from testderf_, and a deviation above 1e-10 adds 2 to the
    // status, so the number printed below may combine both results.
    if (const double result = std::erf(argument); std::abs(result - expected) > tolerance) {
        ZQ_printf("c--erf fail %f -> %f != %f\n", argument, result, expected);
        status += 2;
    }
    if (status == 0) {
        ZQ_printf("\nDERF passed test\n");
        return;
    }
    ZQ_printf("\n\n***********\n");
    ZQ_printf("ERROR: Problem detected with DERF (%d)\n", status);
    ZQ_printf("***********\n\n");
    p.fail();
}

/// The value is a time in seconds; a minus sign makes the spin outlast any number of SIGTERMs.
void spinAndWatch(Parse& p)
{
    // The sign is only a switch and is removed again by abs below: -30 spins for 30 seconds with a
    // limit of 0, and 30 does so with a limit of 2.
    const int termLimit = p.value.starts_with('-') ? 0 : 2;
    // A failed spin is noted in p.spinFailed instead of failing the parse, so it is for the caller
    // to act on it.
    p.spinFailed = spin_and_watch(termLimit, std::abs(p.uncheckedReal())) != 0;
}

// clang-format off
constexpr Keyword section[] = {
    // Messages
    {"PRINTLEV=NORMAL",                          useMessageLevel<1>},
    {"PRINTLEV=VERBOSE",                         useMessageLevel<3>},
    {"PRINTLEV=TERSE|PRINTLEV=OFF",              useMessageLevel<0>},
    {"PRINTLEV=*",                               readPrintLevel},
    {"PRINT_*|DEBUGPRINT_*",                     readPrintTopic},
    {"PRINTCOORDS",                              [](Parse& p) { printGeometry(p.m.printSlots, true); }},
    {"NOPRINTCOORDS|NOCOORDS",                   [](Parse& p) { printGeometry(p.m.printSlots, false); }},
    {"PRINT=*",                                  readInt<&MmJobOpts::printEvery>},
    {"DUMPKE*|PRIVATEIO|PRIVATEIO=*|PRIVATE_IO", startEcho},
    {"STOPDUMPINGKE*",                           turnOff<RunFlag::EchoKeywords>},
    {"KEEPVERB*",                                turnOn<RunFlag2::KeepVerbose>},
    {"DELETEVER*",                               turnOff<RunFlag2::KeepVerbose>},
    {"DUMP_XTRA",                                turnOn<RunFlag2::DumpExtra>},
    {"NOBADKEYWORDS",                            turnOn<RunFlag::IgnoreBadKeywords>},
    {"FLAGBADKEYWORDS",                          turnOff<RunFlag::IgnoreBadKeywords>},
    {"IGNORE_WAR*",                              turnOn<RunFlag2::IgnoreWarnings>},

    // Files and checkpoints
    {"CHECKPOINT=*|CHECKPOINTS=*",         [](Parse& p) { p.readInt(p.m.sharedMem.checkpointEvery); }},
    {"MAX_CHECKPOINT=*|MAX_CHECKPOINTS=*", [](Parse& p) { p.readInt(p.m.sharedMem.maxCheckpoints); }},
    {"SAVEFILES|SAVEFILES=*",              keepScratchFiles},
    {"READKEYS=*|READX|DUMPINPUT",         acceptUnlogged},

    // For developers
    {"XXXDEBUG",                        turnOn<RunFlag::Debug>},
    {"DEBUGEG=*",                       [](Parse&) { ZQ_printf("DEBUGEG not implemented in optimized version\n"); }},
    {"DEVFLAG=*",                       readDevFlag},
    {"ABORTONS*",                       [](Parse&) { abortonsig_(); }},
    {"XXXTESTDERF",                     testErrorFunction},
    {"SPIN_AND_WATCH|SPIN_AND_WATCH=*", spinAndWatch},
};
// clang-format on

} // namespace

constinit const KeywordSection outputKeywords = section;

} // namespace zq
