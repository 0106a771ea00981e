/*
 * Reads the status list of a molecule's graphics as text. Two tests merely look for a status word
 * anywhere; the third splits the list at its separators and then each line into items, and stops
 * at the first item that is pending and asks for something outside withoutCalculation.
 */
#include "planner/graphics_status.hpp"

#include "ZQUtils/utils/tokenizer.hpp"
#include "planner/line_editing.hpp"
#include "planner/word_parts.hpp"

#include <algorithm>

namespace zq {
namespace {

constexpr std::string_view withoutCalculation[] = {"POTENTIAL_MECH",
                                                   "POTENTIAL(MECH)",
                                                   "POTENTIAL_APPROX",
                                                   "POTENTIAL(APPROX)",
                                                   "POTENTIAL(CHARGES)",
                                                   "POTENTIAL_Q2",
                                                   "POTENTIAL(Q2)",
                                                   "ELPOT_ELCHARGE",
                                                   "ELPOT_NBO",
                                                   "VDW",
                                                   "SASA",
                                                   "NONE"};

/// Consumes the front of `line` up to and including its first status word.
bool takeItemNeedingCalculation(std::string_view& line)
{
    // takeKeyToken shortens line, so this copy of the view is kept to recover the item's text as
    // typed.
    const std::string_view start = line;
    bool needsCalculation = false;
    while (const auto token = takeKeyToken(line)) {
        if (matches("PENDING|COMPLETED", token->text))
            break;
        if (matches("VOLUME=*|SURFACE=*|PROPERTY=*", token->text) &&
            !isListed(token->value, withoutCalculation))
            needsCalculation = true;
    }
    // The difference in length is what the loop consumed. For SURFACE=VDW Pending the result is
    // false, as VDW is listed; with an unlisted value it is true.
    return needsCalculation && hasPendingGraphics(start.substr(0, start.size() - line.size()));
}

} // namespace

bool hasPendingGraphics(std::string_view status)
{
    return containsAny(status, {"pending", "Pending"});
}

bool hasCompletedGraphics(std::string_view status)
{
    return containsAny(status, {"completed", "Completed"});
}

bool pendingGraphicsNeedCalculation(std::string_view status)
{
    while (!status.empty()) {
        std::string_view line = status.substr(0, status.find_first_of(graphicsSeparators));
        // The extra one drops the separator; min covers a last line that has none.
        status.remove_prefix(std::min(line.size() + 1, status.size()));
        while (!trimLeft(line).empty())
            if (takeItemNeedingCalculation(line))
                return true;
    }
    return false;
}

} // namespace zq
