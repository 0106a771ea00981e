/*
 * Evaluates a formula and reports a number or a status. The parser signals trouble by throwing a
 * FormulaStatus, which evaluateExpression turns into a result, so callers of evaluateFormula see a
 * plain value. The C entry adds the display text and has its own answer for standard exceptions.
 */
#include "property/formula/formula.hpp"

#include "ZQUtils/utils/text.hpp"
#include "property/formula/formula_parser.hpp"

#include <zqmin/formula.h>
#include <zqmin/records/flags.hpp>

#include <cmath>
#include <exception>

namespace zq {
namespace {

FormulaResult evaluateExpression(const char* expression, const MmMolecule* m)
try {
    const double value = BD_formula(expression, m).wholeText();
    if (std::isfinite(value))
        return {FormulaStatus::Ok, value};
    // The value is passed on even though it is not finite.
    return {std::isnan(value) ? FormulaStatus::NotANumber : FormulaStatus::Infinite, value};
} catch (FormulaStatus status) {
    return {status};
}

} // namespace

std::string FormulaResult::displayText() const
{
    // Indexed by status, so the order must follow the enum.
    static constexpr EnumArray<FormulaStatus, const char*, 14> words = {
        {"", "Bad formula", "Bad formula", "Function?", "Pending", "Label?", " ", "Recursive!", "Domain!",
         "Huge!", "Bad Number!", "Failed!", "Not Displayed", "N/A"}};
    // The # keeps trailing zeros: 1.5 becomes 1.50000000.
    return status == FormulaStatus::Ok ? strprintf("%#.9g", value) : words[status];
}

FormulaResult evaluateFormula(const char* formula, const MmMolecule* m)
{
    constexpr std::size_t longestWithoutSign = 1022;
    const std::string_view text = textOf(formula);
    // With the sign the text is parsed in place; without it, a copy cut at 1022 characters.
    if (text.starts_with('='))
        return evaluateExpression(formula + 1, m);
    return evaluateExpression(std::string(text.substr(0, longestWithoutSign)).c_str(), m);
}

} // namespace zq

int BDformulaParse2(const char* formula, char* text, int /*reserved*/, double* value, MmMolecule* m)
try {
    const zq::FormulaResult result = zq::evaluateFormula(formula, m);
    if (text)
        zq::copyText(text, MM_FORMULA_TEXT_SIZE, result.displayText());
    if (value)
        *value = result.value;
    return static_cast<int>(result.status);
} catch (const std::exception&) {
    // Not zq::guarded: a formula prints nothing, and its statuses are not those of the engine.
    if (text)
        zq::copyText(text, MM_FORMULA_TEXT_SIZE, "Init Error");
    return static_cast<int>(zq::FormulaStatus::UnexpectedCharacter);
}
