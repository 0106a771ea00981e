// A first pass over a job input file, to learn how large a molecule it needs.
#pragma once

#include <cstdio>
#include <string>

namespace zq {

struct InputSurvey {
    int keywordLines = 0;
    int atomPlaces = 0; ///< with room for ligand points
    int constraints = 0;
    std::string defaultKeywords; ///< from the preferences, each followed by a blank
};

/// Reads to the end of the stream, or to "#ENDMOLE".
InputSurvey surveyInput(std::FILE* stream);

} // namespace zq
