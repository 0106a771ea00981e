// The grammar of formulas. Reading and evaluating are one pass over the text, and the first fault ends it
// by throwing its FormulaStatus, which evaluateFormula catches.
#pragma once

#include "property/formula/formula.hpp"

#include <zqmin/records/prop_dict.hpp>
#include <zqmin/records/vec3.hpp>

#include <optional>
#include <string_view>

namespace zq {

class BD_formula {
public:
    /// Parentheses and calls nest no deeper, so that no formula can exhaust the stack.
    static constexpr int deepestNesting = 200;

    /// `text` is what follows the "=". The molecule may be null.
    BD_formula(const char* text, const MmMolecule* m) : cursor_(text), mol_(m) {}

    double wholeText();

    // What functions read their arguments with.

    /// An expression in parentheses.
    double argument();
    /// A number as strtod reads it.
    double number();
    /// An identifier or a quoted text.
    std::string_view name();
    /// The atom that a name stands for.
    int atom();
    /// The same, if one does; otherwise nothing is consumed.
    std::optional<int> takeAtom();

    bool atEnd() const { return *cursor_ == '\0'; }
    bool isAt(char c) const { return *cursor_ == c; }
    bool take(char c);
    void expect(char c);

    const PropDict& properties() const;
    Vec3 position(int atom) const;
    /// The row, from 1, that a per-atom property has for one of our atoms.
    int hostRowOf(int atom) const;

private:
    double expression(int loosestLevel = 0);
    double primary();
    std::optional<std::string_view> takeName();
    std::optional<int> atomFromLabel(std::string_view label) const;
    [[noreturn]] void failSyntax() const;

    const char* cursor_;
    const MmMolecule* mol_;
    int nesting_ = 0;
};

/// The value, or the end of the evaluation.
template <class Value>
Value orFail(std::optional<Value> value, FormulaStatus status)
{
    return value ? *value : throw status;
}

} // namespace zq
