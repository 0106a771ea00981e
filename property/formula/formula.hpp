// Spreadsheet-style formulas over a molecule's properties and geometry; docs/properties.md has the language.
#pragma once

#include <zqmin/types.h>

#include <string>

namespace zq {

/// The numbers are those that hosts receive.
enum class FormulaStatus {
    Ok = 0,
    UnexpectedCharacter = 1, ///< also nesting that is too deep
    UnexpectedEnd = 2,
    UnknownFunction = 3,
    Pending = 4, ///< the property has not been computed
    UnknownLabel = 5,
    Empty = 6,
    Recursive = 7, ///< needs labels that carry formulas, as only a host's spreadsheet has
    Domain = 8,
    Infinite = 9,
    NotANumber = 10,
    Failed = 11, ///< the property holds a text in place of its number
    NotDisplayed = 12,
    NotApplicable = 13,
};

struct FormulaResult {
    FormulaStatus status = FormulaStatus::Ok;
    double value = 0; ///< 0 unless the whole formula was evaluated

    /// The value to nine digits, or a word for the status; 16 characters at most.
    std::string displayText() const;
};

/// The leading "=" may be left out. Without a molecule there are no atoms, and properties are the global
/// ones.
FormulaResult evaluateFormula(const char* formula, const MmMolecule* m);

} // namespace zq
