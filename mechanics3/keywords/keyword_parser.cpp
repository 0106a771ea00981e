#include "mechanics3/keywords/keyword_parser.hpp"

#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/tokenizer.hpp"
#include "mechanics3/keywords/keyword_table.hpp"
#include "planner/basis_words.hpp"
#include "planner/method_words.hpp"
#include "planner/task_words.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

using namespace zq;

namespace zq {
namespace {

constexpr std::size_t longestWord = 127;

bool dropPrefix(std::string& word, std::string_view prefix)
{
    // Most words differ at once, so the first character is looked at before the rest.
    const bool present = !word.empty() && word.front() == prefix.front() && word.starts_with(prefix);
    if (present)
        word.erase(0, prefix.size());
    return present;
}

// ---- Comments and tags

/// "#@TAG" goes on behind "##TAG", which must be the next mention of the tag.
void jumpToTag(Parse& p, const std::string& tag, std::string_view& rest)
{
    const std::size_t at = rest.find(tag);
    const std::string_view before = rest.substr(0, at);
    if (at == std::string_view::npos || at < 3 || !before.ends_with("##") || !isSpace(before[at - 3])) {
        ZQ_printf("ERROR: tag '%s' not found.  Ignoring remaining keywords.\n", tag.c_str());
        p.verdict = Verdict::Finished;
        return;
    }
    rest.remove_prefix(at + tag.size());
    if (p.has(RunFlag::EchoKeywords)) {
        ZQ_printf("[tag: %s] ", tag.c_str());
        ++p.wordCount;
    }
}

void followHashWord(Parse& p, std::string_view& rest)
{
    if (p.word == "#")
        takeLine(rest);
    else if (p.word.starts_with("##"))
        p.verdict = Verdict::Finished;
    else if (dropPrefix(p.word, "#@") && !p.word.empty())
        jumpToTag(p, p.word, rest);
}

// ---- Words outside the table

void appendBasis(Parse& p)
{
    constexpr std::size_t tooLong = 255;
    std::string& method = p.opts.qmMethod;
    if (method.size() + 1 + p.word.size() >= tooLong) {
        ZQ_printf("\nTo many characters in : '%s' (%s)\n", p.word.c_str(), method.c_str());
        return p.fail();
    }
    method.append(" ").append(p.word);
    p.routing.logged = false;
}

void readOtherWord(Parse& p)
{
    if (methodClassOf(p.word) == MethodClass::Mechanics) {
        refuseForceField(p); // a mechanics method that is no keyword here is one this library lacks
    } else if (isMethodWord(p.word)) {
        p.opts.qmMethod = p.word;
        p.routing.logged = false;
    } else if (!p.opts.qmMethod.empty() && isBasisWord(p.word)) {
        appendBasis(p);
    } else if (dropPrefix(p.word, "SUB:")) {
        p.routing.passedOn = true;
    } else if (p.word.starts_with("POSTJOB:")) {
        readPostJob(p);
    } else if (p.subJobMode) {
        p.routing.passedOn = !p.has(RunFlag::Replay) && !isPropertyWord(p.word);
    } else if (!p.has(RunFlag::IgnoreBadKeywords)) {
        ZQ_printf("\nInvalid KORVANE Mechanics option: %s\n", p.word.c_str());
        p.fail();
    }
}

// ---- What becomes of a word

void echoWord(const Parse& p)
{
    constexpr int wordsPerLine = 5;
    if (p.wordCount == 0)
        ZQ_printf("KEYWORDS: ");
    else if (p.wordCount % wordsPerLine == 0)
        ZQ_printf("\n      ... ");
    ZQ_printf("%s ", p.word.c_str());
}

/// The room is fixed on first use, since a search applies keywords for each of its candidates.
std::size_t roomFor(const Parse& p, int& capacity, std::size_t spare)
{
    if (capacity == 0)
        capacity =
            static_cast<int>(std::min<std::size_t>(p.text.size() + spare, std::numeric_limits<int>::max()));
    return static_cast<std::size_t>(capacity);
}

void logWord(Parse& p)
{
    constexpr std::string_view ellipsis = " ......";
    std::string& log = p.m.keywordLog;
    if (log.size() + p.word.size() + ellipsis.size() + 1 < roomFor(p, p.m.keywordLogCap, 2040))
        log.append(p.word).push_back(' ');
    else if (!log.ends_with(ellipsis))
        log += ellipsis;
}

void passWordOn(Parse& p)
{
    std::string& keys = p.m.subJobKeys;
    if (keys.size() + 1 + p.word.size() < roomFor(p, p.m.subJobKeysCap, 1040))
        keys.append(" ").append(p.word);
}

void recordWord(Parse& p)
{
    if (p.has(RunFlag::EchoKeywords))
        echoWord(p);
    ++p.wordCount;
    if (p.routing.logged && !p.has(RunFlag::Replay))
        logWord(p);
    if (p.routing.passedOn)
        passWordOn(p);
    if (p.word.empty())
        p.verdict = Verdict::Finished;
}

void readWord(Parse& p, std::string_view& rest)
{
    const bool searching = p.m.jobKind != JobKind::Minimize;
    if (!dropPrefix(p.word, "MM:"))
        dropPrefix(p.word, "BE:");
    if (searching)
        dropPrefix(p.word, "PROP:CONF:");
    if (p.word.empty() || p.word == "C") // "C" continues a line of a keyword file
        return;
    if (p.word.starts_with('#'))
        return followHashWord(p, rest);

    p.subJobMode = searching && !p.opts.qmMethod.empty();
    p.routing = {};
    const Keyword* keyword = findKeyword(p.word);
    (keyword ? keyword->handle : readOtherWord)(p);
    if (p.verdict == Verdict::GoOn && p.routing.recorded)
        recordWord(p);
}

// ---- What waits for the end of the text

void skipPropertiesByDefault(Parse& p)
{
    if (p.opts.qmMethod.empty() && !contains(p.text, " SKIPPROP") && !contains(p.text, " DOPROPS"))
        p.turnOn(RunFlag3::SkipProperties);
}

void scaleTolerances(MinimizerOptions& opts, double factor)
{
    opts.tolB *= factor;
    opts.tolE *= factor;
    opts.tolG *= factor;
}

Status countDynamicsSteps(Parse& p)
{
    constexpr int extraSteps = 2;
    constexpr double mostSteps = std::numeric_limits<int>::max() - extraSteps;
    const double steps = p.simulationTime / p.opts.dynStep;
    if (!(steps >= 0 && steps <= mostSteps)) {
        ZQ_printf("\nERROR: SIM_TIME=%g cannot be covered in steps of %g\n", p.simulationTime,
                  p.opts.dynStep);
        return Status::BadKeyword;
    }
    p.cycles = p.opts.optCycles = static_cast<int>(steps) + extraSteps;
    return Status::Ok;
}

Status finish(Parse& p)
{
    if (p.verdict == Verdict::InvalidValue)
        return Status::BadKeyword;
    if (p.verdict == Verdict::Refused)
        return Status::Failed;
    if (p.has(RunFlag::EchoKeywords) && p.wordCount > 0)
        ZQ_printf("\n");
    if (p.verdict == Verdict::Error || p.spinFailed)
        return Status::BadKeyword;

    if (p.conformerAnalysis)
        skipPropertiesByDefault(p);
    if (p.toleranceScale > 0)
        scaleTolerances(p.opts, p.toleranceScale);
    if (p.has(RunFlag2::Dynamics) && p.simulationTime > 0 && p.cycles < 0)
        return countDynamicsSteps(p);
    return Status::Ok;
}

Status run(Parse p, std::size_t wordLimit)
{
    for (std::string_view rest = p.text; p.verdict == Verdict::GoOn;) {
        p.textBefore = p.text.substr(0, p.text.size() - rest.size());
        std::optional<KeyToken> token = takeKeyToken(rest, wordLimit);
        if (!token)
            break;
        p.word = std::move(token->text);
        p.value = std::move(token->value);
        readWord(p, rest);
    }
    return finish(p);
}

} // namespace

Status parseKeywords(MmMolecule& m, std::string_view text, int& cycles)
{
    return run({m, text, cycles, &m}, longestWord);
}

Status parseGeneratedKeywords(MmMolecule& m, std::string_view text, int& cycles)
{
    return run({m, text, cycles, &m}, anyLength);
}

} // namespace zq

int readKeys(const char* text, MmJobOpts*, RunFlags*, RunFlags2*, RangeTable*, double*, int* cyclesOut,
             HintTable* hints, MmMolecule* m)
{
    int unwanted = 0;
    return guarded(m, [&] {
        return run({*m, textOf(text), cyclesOut ? *cyclesOut : unwanted, hints}, longestWord);
    });
}
