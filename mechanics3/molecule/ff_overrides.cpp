/*
 * Parses a force-field override in three stages, term, types and values, each going on in the text
 * where the one before stopped. In "str,12,X~1.5,X" the term is str, the first type 12 and the
 * second any, the first value 1.5 and the second unset. A failed parse can leave the rule half
 * filled, so the status decides whether it may be used.
 */
#include "mechanics3/molecule/ff_overrides.hpp"

#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zq {
namespace {

constexpr std::size_t longestTerm = 7;

bool takeX(std::string_view& rest)
{
    return takePrefix(rest, "X") || takePrefix(rest, "x");
}

bool readTerm(std::string_view& rest, FFoverride& rule)
{
    // A longer term is cut at 7 characters and then fails for want of a comma there.
    rule.term = rest.substr(0, std::min(rest.find_first_of(",~"), longestTerm));
    rest.remove_prefix(rule.term.size());
    return takePrefix(rest, ",");
}

bool readTypes(std::string_view& rest, FFoverride& rule)
{
    constexpr double largestType = 1e9;
    rule.types.fill(FFoverride::anyType);
    for (int& type : rule.types) {
        if (rest.empty() || rest.starts_with('~'))
            break;
        if (!takeX(rest)) {
            const double number = takeReal(rest).value_or(0);
            // Written so that NaN fails too; the limit keeps the cast to int in range.
            if (!(std::abs(number) < largestType))
                return false;
            type = static_cast<int>(number);
        }
        takePrefix(rest, ",");
    }
    // More types than the rule has places for arrive here without a '~' and are refused.
    return takePrefix(rest, "~");
}

bool readValues(std::string_view rest, FFoverride& rule)
{
    for (auto& value : rule.values) {
        // Values that the text leaves out stay unset, as with X.
        if (trim(rest).empty())
            break;
        if (!takeX(rest)) {
            value = takeReal(rest);
            if (!value || !std::isfinite(*value))
                return false;
        }
        takePrefix(rest, ",");
    }
    return true;
}

} // namespace

Status parseFFoverride(std::string_view text, FFoverride& rule, std::string& errorText)
{
    rule = {};
    if (!readTerm(text, rule))
        errorText = "malformed override template";
    else if (!readTypes(text, rule) || !readValues(text, rule))
        errorText = "malformed override values";
    else
        return Status::Ok;
    return Status::Failed;
}

Status addFFoverride(std::vector<FFoverride>* list, const FFoverride& rule)
{
    if (!list)
        return Status::Failed;
    list->push_back(rule);
    return Status::Ok;
}

} // namespace zq
