// What the front end asks the planner, and what the planner has decided by the time it writes the script.
#pragma once

#include "planner/composition.hpp"
#include "planner/keyword_line.hpp"
#include "planner/task_list.hpp"

#include <zqmin/records/flags.hpp>

#include <optional>
#include <string>

namespace zq {

/// The previous run status of a molecule whose results count as computed unless its keywords change.
inline constexpr int storedResults = -88;

enum class GraphicsMode { Plain = 0, UpdateOnly = 1, Packed = 2 };

/// A job as it was or is to be. Its texts hold no line breaks.
struct JobDescription {
    std::string keywords;
    std::optional<std::string> properties;
    int charge = 0;
    int multiplicity = 0; ///< 0 or less when unknown
};

struct GraphicsRequest {
    int requested = 0;
    std::optional<std::string> status; ///< items that end in "pending" or "completed", one to a line
    std::optional<std::string> options;
    GraphicsMode mode = GraphicsMode::Plain;
};

struct RestartRequest {
    int code = 0;
    int count = 0;
    int resumeStep = 0; ///< counted from 1
};

struct PlanRequest {
    JobDescription job;
    JobDescription previous;
    int previousStatus = 0;   ///< 0 when the previous run ended well or there was none
    std::string hessian;      ///< not empty when the previous job left one
    std::string waveFunction; ///< likewise
    RestartRequest restart;
    GraphicsRequest graphics;
    Composition molecule;
};

struct PlanState {
    // The keyword line.
    KeywordParts words;
    std::string workLine;                ///< the canonical line, less the words that the planner has consumed
    std::optional<std::string> initLine; ///< what the job is initialised with, if not `workLine`
    std::string binaryDir;
    std::string qmmmWords; ///< each behind a blank

    // What its control words ask for.
    bool propRerun = false;
    bool graphRerun = false;
    bool hessCurrent = false;
    bool useCurrentArchive = false;

    // The previous job.
    int prevStatus = 0;
    bool sameBaseKeys = false;
    Flags<Spectrum> propOnlyDiff;
    bool propChanged = false;
    bool hessAvail = false;
    bool wfnUsable = false;

    // What is to be done.
    bool rerun = false;
    bool skipCalc = false;
    bool keepArchive = false;
    bool propStep = true;
    bool pruneArchive = true;
    int skipCount = 0; ///< leading steps that a restarted job has behind it

    // What the script turned out to hold.
    int entryCount = 0;
    bool forcedRerun = false;
    bool propStepWritten = false;
    bool graphicsWritten = false;
};

} // namespace zq
