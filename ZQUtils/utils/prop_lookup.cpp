// Finding one place of a property.

#include "ZQUtils/utils/prop_archive.hpp"
#include "ZQUtils/utils/prop_entry.hpp"

#include <algorithm>

namespace zq {
namespace {

using enum PropClass;

// One slot for each atom column, so that a caller can hold both atoms of a pair at the same time.
thread_local double pairAtomAnswers[pairAtomColumns];
thread_local double atomCountAnswer;

// `cols` counts the two atom columns, but `values` leaves them out: with 5 columns a pair has 3
// values, and value 1 of pair 2 is values[6]. Callers ensure that k is at least 1.
PropItem pairValue(const PropEntry& entry, std::size_t pair, int k)
{
    const int perPair = entry.cols - pairAtomColumns;
    return k <= perPair ? PropItem{&entry.values[pair * perPair + k - 1]} : PropItem{};
}

PropItem itemOfAtoms(const PropEntry& entry, PropIndex at)
{
    // The braces make minmax return values; its two-argument form would return references to
    // temporaries. Pairs are looked up under their smaller atom, and since that one cannot exceed
    // the larger, a single bound check covers both.
    const auto [first, second] = std::minmax({at.row - 1, at.col - 1});
    if (second >= entry.pairAtomCount)
        return {};
    // rowStarts[first] to rowStarts[first + 1] encloses the pairs of this first atom, which is why
    // the array has one element more than there are atoms.
    for (int pair = entry.rowStarts[first]; pair < entry.rowStarts[first + 1]; ++pair)
        if (entry.pairColumns[pair] == second)
            return pairValue(entry, pair, at.k);
    return {};
}

// Reads the pairs as a plain table with one row per pair: columns 1 and 2 are the atoms, and
// column 3 is value 1.
PropItem itemOfPairTable(const PropEntry& entry, PropIndex at)
{
    const int pair = at.row - 1;
    if (pair >= entry.rows)
        return {};
    if (at.col > pairAtomColumns)
        return pairValue(entry, pair, at.col - pairAtomColumns);
    double& atom = pairAtomAnswers[at.col - 1];
    // Atoms are stored from 0 but answered from 1.
    atom = 1 + (at.col == 1 ? firstAtomOfPair(entry, pair) : entry.pairColumns[pair]);
    return {&atom};
}

/// A table whose rows begin with two atoms (from 1), as atom pairs are stored when added row by row and as
/// they read back from an archive: value k of the row of these two atoms, in either order.
PropItem itemOfPairRows(const PropEntry& entry, PropIndex at)
{
    const int perPair = entry.cols - pairAtomColumns;
    if (perPair < 1 || at.k > perPair)
        return {};
    const auto [first, second] = std::minmax({at.row, at.col});
    for (int row = 0; row < entry.rows; ++row) {
        const double* cells = &entry.values[static_cast<std::size_t>(row) * entry.cols];
        if (std::min(cells[0], cells[1]) == first && std::max(cells[0], cells[1]) == second)
            return {&entry.values[static_cast<std::size_t>(row) * entry.cols + pairAtomColumns + at.k - 1]};
    }
    return {};
}

/// A single row or column answers to either order of the indices.
std::optional<std::size_t> cellAt(const PropEntry& entry, int row, int col)
{
    // With 5 rows of 1 column, indices (0, 3) fail this test and then find cell 3 through the next
    // one.
    if (row < entry.rows && col < entry.cols)
        return static_cast<std::size_t>(row) * entry.cols + col;
    if (entry.cols == 1 && row == 0 && col < entry.rows)
        return col;
    if (entry.rows == 1 && col == 0 && row < entry.cols)
        return row;
    return std::nullopt;
}

PropItem itemOfTable(const PropEntry& entry, PropIndex at)
{
    const auto cell = cellAt(entry, at.row - 1, at.col - 1);
    if (!cell)
        return {};
    // Tagged values keep their numbers in `values` and one tag per row in `texts`, so k = 1 asks
    // for the tag: with 4 columns, cell 9 belongs to tag 2.
    if (entry.propClass == TaggedValues && at.k == 1)
        return {.text = &entry.texts[*cell / entry.cols]};
    if (kindOf(entry.propClass) == PropKind::Texts)
        return {.text = &entry.texts[*cell]};
    return {&entry.values[*cell]};
}

// Sorts out what the indices mean for the class. A scalar ignores them, and a single text accepts
// 0 or 1 in either place. The check for indices below 1 must come before the table lookups, which
// subtract 1 without looking.
PropItem itemOf(const PropEntry& entry, PropIndex at)
{
    if (entry.propClass == Scalar)
        return {entry.values.data()};
    if (entry.propClass == ValueText || entry.propClass == Text)
        return at.row <= 1 && at.col <= 1 ? PropItem{.text = entry.texts.data()} : PropItem{};
    if (at.row < 1 || at.col < 1 || entry.propClass == AtomPairTexts)
        return {};
    if (entry.propClass == AtomPairs)
        return at.k >= 1 ? itemOfAtoms(entry, at) : itemOfPairTable(entry, at);
    if (entry.propClass == Array && entry.flags.has(PropFlag::AtomPair) && at.k >= 1)
        return itemOfPairRows(entry, at);
    return itemOfTable(entry, at);
}

} // namespace

// With rowStarts {0, 2, 2, 5}, pair 2 has its upper bound at index 3 and so belongs to atom 2;
// atom 1, which has no pairs, is passed over.
int firstAtomOfPair(const PropEntry& entry, int pair)
{
    return static_cast<int>(std::ranges::upper_bound(entry.rowStarts, pair) - entry.rowStarts.begin()) - 1;
}

PropItem findItem(const PropDict& dict, std::string_view name, PropIndex at)
{
    if (const PropEntry* entry = findProperty(dict, name))
        return itemOf(*entry, at);
    // Asked only when no property has this name, so a stored one takes precedence over the count
    // from an archive.
    const auto atomCount = name == "ORIGINAL_ATOM_COUNT" ? archiveAtomCount() : std::nullopt;
    return atomCount ? PropItem{&(atomCountAnswer = *atomCount)} : PropItem{};
}

std::optional<PropItem> findTaggedItem(const PropDict& dict, std::string_view name, std::string_view tag,
                                       int column)
{
    const PropEntry* entry = findProperty(dict, name);
    if (!entry || (entry->propClass != TaggedValues && entry->propClass != TaggedTexts))
        return std::nullopt;
    const bool numbers = entry->propClass == TaggedValues;
    for (int row = 1; row <= entry->rows; ++row) {
        // k = 1 fetches the tag of tagged values; for tagged texts the tag is simply column 1.
        const PropItem rowTag = itemOfTable(*entry, {row, 1, 1});
        if (*rowTag.text != tag)
            continue;
        if (column == 0)
            return rowTag;
        // The row exists here, so a bad column gives an empty item and not nullopt. Tagged texts
        // count their tag among the columns: with 4 of them, column 3 is the last and reads cell 4
        // of the row.
        if (column < 0 || column > entry->cols - (numbers ? 0 : 1))
            return PropItem{};
        return itemOfTable(*entry, {row, numbers ? column : column + 1, 0});
    }
    return std::nullopt;
}

// The span looks into the entry's own storage and must not outlive a change to it. For atom pairs
// it holds the values without the atoms.
std::span<const double> propertyValues(const PropDict& dict, std::string_view name)
{
    const PropEntry* entry = findProperty(dict, name);
    return entry ? entry->values : std::span<const double>();
}

std::optional<double> propertyNumber(const PropDict& dict, std::string_view name, PropIndex at)
{
    const double* number = findItem(dict, name, at).number;
    return number ? std::optional(*number) : std::nullopt;
}

std::optional<std::string_view> propertyText(const PropDict& dict, std::string_view name, PropIndex at)
{
    const std::string* text = findItem(dict, name, at).text;
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

} // namespace zq
