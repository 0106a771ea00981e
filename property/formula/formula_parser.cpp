/*
 * Evaluates a formula while reading it, by recursive descent over a single cursor. wholeText
 * starts expression, which folds operators over the operands that primary reads, and parentheses
 * lead back into expression through argument. A fault throws a FormulaStatus and leaves the cursor
 * and the nesting count where they stood, so one object serves one evaluation. Names are views
 * into the formula's text, which must outlive them.
 */
#include "property/formula/formula_parser.hpp"

#include "ZQUtils/utils/c_locale.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/text.hpp"
#include "property/formula/formula_functions.hpp"
#include "property/per_atom_keys.hpp"

#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace zq {
namespace {

struct Operator {
    std::string_view symbol;
    int level; ///< the higher, the tighter it binds
    double (*apply)(double, double);
};

// Comparisons and logic come back as 1.0 or 0.0, and to logic any operand other than 0 is true.
// Both operands are evaluated beforehand, so nothing is short-circuited.
template <class Operation>
double applied(double left, double right)
{
    return Operation{}(left, right);
}

/// A symbol stands before those that begin it.
constexpr Operator operators[] = {
    {"|", 0, applied<std::logical_or<bool>>},
    {"&", 1, applied<std::logical_and<bool>>},
    {"==", 2, applied<std::equal_to<>>},
    {"!=", 2, applied<std::not_equal_to<>>},
    {"<=", 3, applied<std::less_equal<>>},
    {">=", 3, applied<std::greater_equal<>>},
    {"<", 3, applied<std::less<>>},
    {">", 3, applied<std::greater<>>},
    {"+", 4, applied<std::plus<>>},
    {"-", 4, applied<std::minus<>>},
    {"*", 5, applied<std::multiplies<>>},
    {"/", 5, applied<std::divides<>>},
    {"^", 6, [](double base, double exponent) { return std::pow(base, exponent); }},
};

const Operator* operatorAt(const char* text)
{
    // strncmp stops at the terminating zero, so a two-character symbol is never compared past the
    // end of the text.
    for (const Operator& op : operators)
        if (std::strncmp(text, op.symbol.data(), op.symbol.size()) == 0)
            return &op;
    return nullptr;
}

/// Only eight characters of a label count, and a longer one matches nothing.
bool labelMatches(std::string_view stored, std::string_view sought)
{
    constexpr std::size_t significant = 8;
    if (sought.size() > significant || !stored.starts_with(sought))
        return false;
    // "CA" finds "CA" and "CA  " but not "CAB". A sought label of the full eight characters also
    // finds a longer stored one that begins with it.
    return sought.size() == significant || stored.size() == sought.size() || isSpace(stored[sought.size()]);
}

} // namespace

double BD_formula::wholeText()
{
    if (atEnd())
        throw FormulaStatus::Empty;
    const double value = expression();
    // expression returns at the first character that is no operator, so the ")" of "1)" is caught
    // here.
    if (!atEnd())
        failSyntax();
    return value;
}

/// Precedence climbing: a chain of operators is a loop, and only a tighter one costs a call.
double BD_formula::expression(int loosestLevel)
{
    // The sign belongs to the first operand alone, so -2^2 is 4. Right operands come through here
    // too, which is what lets 2*-3 be read.
    double value = take('-') ? -primary() : primary();
    while (const Operator* op = operatorAt(cursor_)) {
        if (op->level < loosestLevel)
            return value;
        cursor_ += op->symbol.size();
        // One level up makes equal operators group from the left: in 8-3-2 the right operand stops
        // before the second minus, giving 5-2 = 3, and 2^3^2 is 64.
        value = op->apply(value, expression(op->level + 1));
    }
    // The character is consumed first, so that failSyntax judges what follows it: "1=" ends
    // unexpectedly, while "1=2" has an unexpected character.
    if (take('=') || take('!')) // half of an operator
        failSyntax();
    return value;
}

double BD_formula::primary()
{
    if (take('@'))
        return functionCall(*this);
    if (isAt('('))
        return argument();
    // Caught before number, since strtod would accept words such as "inf" and "nan".
    if (isLetter(*cursor_) || isAt('"')) {
        name(); // of a spreadsheet's column, and a molecule has none
        throw FormulaStatus::UnknownLabel;
    }
    if (isSpace(*cursor_)) // which strtod would skip
        failSyntax();
    return number();
}

double BD_formula::argument()
{
    expect('(');
    if (++nesting_ > deepestNesting)
        throw FormulaStatus::UnexpectedCharacter;
    const double value = expression();
    --nesting_;
    expect(')');
    return value;
}

double BD_formula::number()
{
    // strtod takes its decimal separator from the current locale, so this must live until the call
    // is done.
    const CLocale locale;
    char* end = nullptr;
    const double value = std::strtod(cursor_, &end);
    if (end == cursor_) {
        // A lone sign is stepped over so that the fault is judged by what follows it: "+" alone is
        // an unexpected end.
        if (isAt('+') || isAt('-'))
            ++cursor_;
        failSyntax();
    }
    cursor_ = end;
    return value;
}

// Quotes are stripped and have no escape, and "" gives an empty name. Without a name the cursor
// stays where it was.
std::optional<std::string_view> BD_formula::takeName()
{
    const char* const start = cursor_;
    if (isLetter(*start)) {
        while (isLetter(*cursor_) || isDigit(*cursor_) || isAt('_'))
            ++cursor_;
        return std::string_view(start, cursor_);
    }
    const char* const closingQuote = isAt('"') ? std::strchr(start + 1, '"') : nullptr;
    if (!closingQuote)
        return std::nullopt;
    cursor_ = closingQuote + 1;
    return std::string_view(start + 1, closingQuote);
}

std::string_view BD_formula::name()
{
    if (const auto text = takeName())
        return *text;
    // takeName refused a quote, so its closing partner is missing.
    if (isAt('"'))
        throw FormulaStatus::UnexpectedEnd;
    failSyntax();
}

std::optional<int> BD_formula::atomFromLabel(std::string_view label) const
{
    // With duplicate labels the lowest index wins; without a molecule no label is known.
    for (int atom = 0; mol_ && atom < mol_->natoms(); ++atom)
        if (labelMatches(mol_->labels[atom], label))
            return atom;
    return std::nullopt;
}

int BD_formula::hostRowOf(int atom) const
{
    if (!mol_)
        return atom + 1;
    const std::vector<int> rows = realAtomsOf(*mol_);
    // With real atoms in host order 2, 0, 1, atom 0 has row 2. An atom not in the list, such as a
    // dummy, gets one more than the number of rows.
    return static_cast<int>(std::ranges::find(rows, atom) - rows.begin()) + 1;
}

int BD_formula::atom()
{
    return orFail(atomFromLabel(name()), FormulaStatus::UnknownLabel);
}

std::optional<int> BD_formula::takeAtom()
{
    const char* const start = cursor_;
    const auto label = takeName();
    const auto atom = label ? atomFromLabel(*label) : std::nullopt;
    if (!atom)
        cursor_ = start;
    return atom;
}

bool BD_formula::take(char c)
{
    if (!isAt(c))
        return false;
    ++cursor_;
    return true;
}

void BD_formula::expect(char c)
{
    if (!take(c))
        failSyntax();
}

void BD_formula::failSyntax() const
{
    throw atEnd() ? FormulaStatus::UnexpectedEnd : FormulaStatus::UnexpectedCharacter;
}

const PropDict& BD_formula::properties() const
{
    return mol_ ? mol_->propDict : globalProperties();
}

// Needs a molecule. An index from atom() or takeAtom() implies one, since no label matches without
// it.
Vec3 BD_formula::position(int atom) const
{
    return mol_->xyz[atom];
}

} // namespace zq
