// Storing and finding named properties.
//
// A name given to a `store` function may carry suffix words after colons: "CONF_ENERGY_LIST:STATIC".
// BYATOM and TAGGED change the class, STATIC, VIB and ATOMPAIR (or BYBOND) set flags, and other words
// become the entry's attribute. Storing copies its arguments and replaces an entry of that name in place.
// A dictionary is not locked: one thread uses it at a time.
#pragma once

#include <zqmin/records/prop_dict.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zq {

/// The process-wide dictionary, which serves the host's calls that name none.
PropDict& globalProperties();

// ---- Storing

void storeScalar(PropDict& dict, std::string_view name, double value);
void storeText(PropDict& dict, std::string_view name, std::string_view text);

/// Rows of `cols` numbers each, as PropClass::Array and PropClass::PerAtom.
void storeArray(PropDict& dict, std::string_view name, std::span<const double> values, int cols = 1);
void storePerAtom(PropDict& dict, std::string_view name, std::span<const double> values, int cols = 1);

/// Rows of `cols` texts each, as PropClass::TextArray and PropClass::PerAtomTexts.
void storeTexts(PropDict& dict, std::string_view name, std::span<const std::string> texts, int cols = 1);
void storePerAtomTexts(PropDict& dict, std::string_view name, std::span<const std::string> texts,
                       int cols = 1);

/// A property of any class, not yet copied.
struct PropData {
    PropClass propClass;
    int rows = 1;
    int cols = 1;
    std::span<const double> values = {};
    std::span<const std::string> texts = {};
};

/// The general form. PropClass::AtomPairs here means rows of (first atom, second atom, values...), atoms
/// from 1, and is kept as a flagged array. A refusal prints a warning and leaves the dictionary as it was.
void storeProperty(PropDict& dict, std::string_view name, const PropData& data);

/// Stores a finished entry as it is, such as a copy from another dictionary.
void storeEntry(PropDict& dict, PropEntry entry);

/// Appends a number to a one-column array. Anything else under that name is replaced.
void appendValue(PropDict& dict, std::string_view name, double value);

/// Appends a row to an array, making it if need be. False if the name holds another class or width.
bool appendRow(PropDict& dict, std::string_view name, std::span<const double> row);

struct PairValue {
    int first, second; ///< atoms from 0, first < second, each pair once
    double value;
};

/// Stores sparse atom-pair values, given in any order, as the last entry. No pairs, no change.
void storePairs(PropDict& dict, std::string_view name, int atomCount, std::span<const PairValue> pairs);

/// Stores one frequency, label and vector for each mode as the last entry; `modes` holds the vectors in turn.
void storeVibrations(PropDict& dict, std::string_view name, std::span<const double> frequencies,
                     std::span<const double> modes, std::span<const std::string> labels);

void removeProperty(PropDict& dict, std::string_view name);
void removeAllButStatic(PropDict& dict);

// ---- Finding. Case is ignored. A dictionary answers only for itself, even while it is empty, so that one
// molecule never reads what another stored in the process-wide dictionary.

const PropEntry* findProperty(const PropDict& dict, std::string_view name);

/// All the numbers of a property, row by row; empty if it is absent.
std::span<const double> propertyValues(const PropDict& dict, std::string_view name);

/// A place in a property, counted from 1 as formulas and hosts write it.
struct PropIndex {
    int row = 1;
    int col = 1;
    /// Atom pairs: value k of the atoms `row` and `col`, or with k = 0 a plain table of the pairs.
    /// Tagged values: 1 selects the row's tag, anything else its numbers.
    int k = 1;
};

/// Nothing if the place is absent or holds the other kind. A scalar answers for every place.
std::optional<double> propertyNumber(const PropDict& dict, std::string_view name, PropIndex at = {});
std::optional<std::string_view> propertyText(const PropDict& dict, std::string_view name, PropIndex at = {});

} // namespace zq
