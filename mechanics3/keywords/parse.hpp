// What a keyword's handler works with: the word and its value, the settings it writes, and the few
// things that one word of a text leaves for a later one.
#pragma once

#include <zqmin/records/molecule.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace zq {

/// How the parse goes on after a word.
enum class ParseVerdict {
    GoOn,
    Finished,     ///< the rest of the text is not meant for us
    Error,        ///< BadKeyword, once the echo line is closed
    InvalidValue, ///< BadKeyword at once
    Refused,      ///< Failed at once
};

/// What becomes of a word once it has been handled.
struct Routing {
    bool recorded = true; ///< echoed and counted; without it nothing below happens either
    bool logged = true;
    bool passedOn = false; ///< to sub-jobs
};

struct Parse {
    Parse(MmMolecule& molecule, std::string_view wholeText, int& cyclesOut, HintTable* hintTable)
        : m(molecule), opts(m.jobOpts), search(m.search), text(wholeText), cycles(cyclesOut), hints(hintTable)
    {
    }

    MmMolecule& m;
    MmJobOpts& opts;
    SearchSettings& search;
    std::string_view text;
    int& cycles;
    HintTable* hints; ///< null ignores FFHINT=

    // The word in hand. A handler may shorten `word`; it is then echoed, logged and passed on that way.
    std::string word, value;
    std::string_view textBefore;
    bool subJobMode = false; ///< a search whose candidates go to a quantum method
    Routing routing;
    ParseVerdict verdict = ParseVerdict::GoOn;

    // Kept to the end of the text.
    int wordCount = 0;
    bool conformerAnalysis = false;
    bool afterGeneratedText = false;
    bool spinFailed = false;
    double toleranceScale = 0;
    double simulationTime = -1; ///< ps

    bool has(RunFlag flag) const { return m.runFlags.has(flag); }
    bool has(RunFlag2 flag) const { return m.runFlags2.has(flag); }
    bool has(RunFlag3 flag) const { return m.runFlags3.has(flag); }
    void set(RunFlag flag, bool on) { m.runFlags.set(flag, on); }
    void set(RunFlag2 flag, bool on) { m.runFlags2.set(flag, on); }
    void set(RunFlag3 flag, bool on) { m.runFlags3.set(flag, on); }
    void turnOn(auto... flags) { (set(flags, true), ...); }
    void turnOff(auto... flags) { (set(flags, false), ...); }

    /// Stores the value, or refuses one that is no integer and answers false.
    bool readInt(int& setting);
    /// Stores the value, or refuses a written zero and answers false. Anything but a number stores 0.
    bool readReal(double& setting);

    /// The number that the value begins with, else 0.
    int uncheckedInt() const;
    double uncheckedReal() const;
    /// What follows the value's first comma.
    std::optional<std::string_view> afterComma() const;

    void fail() { verdict = ParseVerdict::Error; }
    /// Says that the word's value is bad, and ends the parse in the given way.
    void rejectValue(ParseVerdict how);
};

} // namespace zq
