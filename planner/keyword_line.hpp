// A package keyword line, sorted into its parts and put in the order that the planner and the post-jobs of a
// conformer search agree on.
#pragma once

#include <zqmin/records/flags.hpp>

#include <string>
#include <string_view>

namespace zq {

/// All in capitals, except inside quoted values. Each word of a list is followed by a blank.
struct KeywordParts {
    std::string line; ///< task, method, basis, prestep2, prestep1, then the other words
    std::string task; ///< SOPT when the line names none
    std::string method;
    std::string basis;
    std::string prestep2; ///< FINDBEST= or FINDTS=
    std::string prestep1; ///< PREOPT=
    std::string propWords;
    std::string graphWords;
};

/// Kinds of word that leave the line for a list of their own.
enum class SetAside { Properties, Graphics };

KeywordParts cleanupKeywords(std::string_view keywords,
                             Flags<SetAside> setAside = {SetAside::Properties, SetAside::Graphics});

/// The words in byte order and without the continuation mark "C": equal for lines that say the same.
std::string massagedCmdString(std::string_view text);

} // namespace zq
