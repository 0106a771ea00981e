#include "mechanics3/keywords/keyword_parser.hpp"

#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/thread_keeps.hpp"
#include "ZQUtils/utils/tokenizer.hpp"
#include "mechanics3/keywords/keyword_table.hpp"
#include "planner/basis_words.hpp"
#include "planner/method_words.hpp"
#include "planner/task_words.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace zq;

namespace zq {
namespace {

constexpr std::size_t longestWord = 127;

[[gnu::noinline]] bool dropWholePrefix(std::string& word, std::string_view prefix)
{
    const bool present = word.starts_with(prefix);
    if (present)
        word.erase(0, prefix.size());
    return present;
}

bool dropPrefix(std::string& word, std::string_view prefix)
{
    // Most words differ at once, so the first character is looked at here, and the rest only then.
    return !word.empty() && word.front() == prefix.front() && dropWholePrefix(word, prefix);
}

// ---- Comments and tags

/// "#@TAG" goes on behind "##TAG", which must be the next mention of the tag.
void jumpToTag(Parse& p, const std::string& tag, std::string_view& rest)
{
    const std::size_t at = rest.find(tag);
    const std::string_view before = rest.substr(0, at);
    if (at == std::string_view::npos || at < 3 || !before.ends_with("##") || !isSpace(before[at - 3])) {
        ZQ_printf("ERROR: tag '%s' not found.  Ignoring remaining keywords.\n", tag.c_str());
        p.verdict = ParseVerdict::Finished;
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
        p.verdict = ParseVerdict::Finished;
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
        p.verdict = ParseVerdict::Finished;
}

// ---- The words of the texts that the thread read last

/// One word as it was cut from a text, and the table's answer for it. Cutting a word and finding it in the
/// table depend on nothing but the text, so a text that the thread has read before is read from here: a host
/// gives each of its molecules the same words.
struct CutWord {
    std::size_t from = 0, to = 0; ///< where the word began in the text, and where the rest began after it
    bool found = false;           ///< false at the end of the text
    std::string word, value;
    bool lookedUp = false; ///< `keyword` is the table's answer for `lookedUpAs`
    std::string lookedUpAs;
    const Keyword* keyword = nullptr;
};

struct CutText {
    std::string text;
    std::size_t wordLimit = 0;
    std::vector<CutWord> words;
};

/// The last few texts read by the thread, each with its words in the order that the parse took them.
class CutTexts {
public:
    static constexpr std::size_t kept = 4;
    static constexpr std::size_t longestKept = 4096;

    /// The words of `text`, new and empty if the thread has none; null when it keeps nothing: as the
    /// thread ends, for a long text, or while an outer parse of the thread reads its own.
    static CutText* of(std::string_view text, std::size_t wordLimit)
    {
        if (threadKeepsGone || text.size() > longestKept)
            return nullptr;
        CutTexts& texts = mine();
        return texts.busy_ ? nullptr : texts.find(text, wordLimit);
    }

    /// Marks the thread's texts in use: a keyword may parse a text of its own within the parse.
    class InUse {
    public:
        explicit InUse(const CutText* cut) : texts_(cut ? &mine() : nullptr)
        {
            if (texts_)
                texts_->busy_ = true;
        }
        InUse(const InUse&) = delete;
        InUse& operator=(const InUse&) = delete;
        ~InUse()
        {
            if (texts_)
                texts_->busy_ = false;
        }

    private:
        CutTexts* texts_;
    };

private:
    static CutTexts& mine()
    {
        thread_local KeptByThread<CutTexts> texts;
        return texts;
    }

    CutText* find(std::string_view text, std::size_t wordLimit)
    {
        for (CutText& cut : texts_)
            if (cut.wordLimit == wordLimit && cut.text == text)
                return &cut;
        CutText& replaced = texts_[next_];
        next_ = (next_ + 1) % kept;
        replaced.text = text;
        replaced.wordLimit = wordLimit;
        replaced.words.clear();
        return &replaced;
    }

    std::array<CutText, kept> texts_;
    std::size_t next_ = 0;
    bool busy_ = false;
};

/// The next word of the rest of the text, which begins at `from`, as `takeKeyToken` cuts it; false at the
/// end. `cut` holds the words of the text cut so far, and the one that began at `from` if it was cut before.
bool takeWordAt(Parse& p, std::string_view& rest, std::size_t wordLimit, CutText* cut, std::size_t index,
                CutWord*& word)
{
    word = nullptr;
    const std::size_t from = p.text.size() - rest.size();
    if (cut && index < cut->words.size() && cut->words[index].from == from) {
        word = &cut->words[index];
        if (!word->found)
            return false;
        p.word = word->word;
        p.value = word->value;
        rest = p.text.substr(word->to);
        return true;
    }
    std::optional<KeyToken> token = takeKeyToken(rest, wordLimit);
    if (cut) {
        CutWord taken{.from = from, .to = p.text.size() - rest.size(), .found = token.has_value()};
        if (token) {
            taken.word = token->text;
            taken.value = token->value;
        }
        // The parse may have gone on from elsewhere than before: what was cut after this point then no
        // longer follows.
        cut->words.resize(std::min(index, cut->words.size()));
        word = &cut->words.emplace_back(std::move(taken));
    }
    if (!token)
        return false;
    p.word = std::move(token->text);
    p.value = std::move(token->value);
    return true;
}

const Keyword* lookUp(const std::string& word, CutWord* cut)
{
    if (!cut)
        return findKeyword(word);
    if (!cut->lookedUp || cut->lookedUpAs != word) {
        cut->lookedUp = false;
        cut->keyword = findKeyword(word);
        cut->lookedUpAs = word;
        cut->lookedUp = true;
    }
    return cut->keyword;
}

// ---- Reading a word

void readWord(Parse& p, std::string_view& rest, CutWord* cut)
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
    const Keyword* keyword = lookUp(p.word, cut);
    (keyword ? keyword->handle : readOtherWord)(p);
    if (p.verdict == ParseVerdict::GoOn && p.routing.recorded)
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
    if (p.verdict == ParseVerdict::InvalidValue)
        return Status::BadKeyword;
    if (p.verdict == ParseVerdict::Refused)
        return Status::Failed;
    if (p.has(RunFlag::EchoKeywords) && p.wordCount > 0)
        ZQ_printf("\n");
    if (p.verdict == ParseVerdict::Error || p.spinFailed)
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
    CutText* cut = CutTexts::of(p.text, wordLimit);
    const CutTexts::InUse inUse(cut);
    CutWord* word = nullptr;
    std::size_t index = 0;
    for (std::string_view rest = p.text; p.verdict == ParseVerdict::GoOn; ++index) {
        p.textBefore = p.text.substr(0, p.text.size() - rest.size());
        if (!takeWordAt(p, rest, wordLimit, cut, index, word))
            break;
        readWord(p, rest, word);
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
