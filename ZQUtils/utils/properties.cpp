/*
 * Stores named properties in a dictionary's entry list and finds them again without regard to
 * case. The general path splits the name into key and suffix words, copies the data into a new
 * entry, lets the suffixes alter its class and flags, and only then puts it in the dictionary, so
 * refused data changes nothing there. Pairs and vibrations build their entries directly, leave
 * suffixes unsplit and move to the end of the list. Appending rebuilds the entry around its old
 * numbers. The storing routines also set one process-wide flag, which is not cleared again.
 */
#include "ZQUtils/utils/properties.hpp"

#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/prop_entry.hpp"
#include "ZQUtils/utils/text.hpp"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <utility>

namespace zq {
namespace {

using enum PropClass;

// Counts the colons between the words as well.
constexpr std::size_t longestAttribute = 22;

// Atomic because threads that work on separate dictionaries still share this flag. Constant
// initialization makes it usable before other static objects are constructed.
constinit std::atomic<bool> adderCalled{false};

// Both parts view the caller's name and are valid no longer than it is.
struct PropName {
    std::string_view key, suffixes;
};

std::string_view upToBlank(std::string_view name)
{
    // Without a blank, find gives the largest possible number, and the length limit then decides.
    return name.substr(0, std::min(name.find(' '), longestPropertyName));
}

// Splits "CONF_ENERGY_LIST:STATIC" into the key "CONF_ENERGY_LIST" and the suffixes "STATIC". The
// suffixes count only if the colon directly follows the key: in "A B:STATIC" the key is "A" and
// the rest is ignored.
PropName splitName(std::string_view name)
{
    PropName parts{upToBlank(name.substr(0, name.find(':')))};
    name.remove_prefix(parts.key.size());
    if (takePrefix(name, ":"))
        parts.suffixes = trimRight(name.substr(0, longestPropertyName));
    // Trims white space other than the blank, such as a tab, but leaves at least one character.
    // This has to follow the removal above, which needs the untrimmed length to reach the colon.
    while (parts.key.size() > 1 && isSpace(parts.key.back()))
        parts.key.remove_suffix(1);
    return parts;
}

// The predicate keeps a view of the key, so the key's text must stay alive and unmoved while it is
// in use.
auto isNamed(std::string_view key)
{
    return [key](const PropEntry& entry) { return equalsIgnoreCase(entry.name, key); };
}

/// Searches `dict` alone, even if it is empty.
template <class Dict>
auto* ownEntry(Dict& dict, std::string_view key)
{
    const auto found = std::ranges::find_if(dict.entries, isNamed(key));
    return found == dict.entries.end() ? nullptr : &*found;
}

void addAttributeWord(std::string& attribute, std::string_view word)
{
    // A word is taken whole or dropped. With 20 characters present, a word of two would make 23
    // and is dropped, while a later word of one still fits at 22.
    const std::string joined = attribute.empty() ? std::string(word) : attribute + ':' + std::string(word);
    if (joined.size() <= longestAttribute)
        attribute = joined;
}

/// Changes the class to one of the arrays. A single value or text becomes an array of one.
void convertToArray(PropEntry& entry, PropClass target)
{
    // Single values need a shape before cellCount can size their data below.
    if (entry.propClass == Scalar || entry.propClass == ValueText || entry.propClass == Text)
        entry.rows = entry.cols = 1;
    // A number kept as text is read before the texts go; text that does not start with a number
    // counts as 0.
    if (entry.propClass == ValueText && kindOf(target) == PropKind::Numbers) {
        entry.values = {leadingReal(entry.texts.at(0)).value_or(0)};
        entry.texts.clear();
    }
    // Changing to texts discards the numbers, and cells without a text become empty strings.
    if (kindOf(target) == PropKind::Texts) {
        entry.values.clear();
        entry.texts.resize(cellCount(entry));
    } else {
        entry.values.resize(cellCount(entry));
        // Tagged values keep one text per row as the tag; the other number classes keep none.
        entry.texts.resize(target == TaggedValues ? entry.rows : 0);
    }
    // Set last, because the tests above ask for the class the entry had before.
    entry.propClass = target;
}

std::vector<double> copyValues(std::span<const double> given, std::size_t count)
{
    // Missing numbers stay zero, and surplus input is ignored.
    std::vector<double> values(count);
    std::ranges::copy(given.first(std::min(count, given.size())), values.begin());
    return values;
}

std::vector<std::string> copyTexts(std::span<const std::string> given, std::size_t count)
{
    // Unlike missing numbers, missing texts get a visible filler. Given texts are cut to the
    // longest permitted length.
    std::vector<std::string> texts(count, std::string(missingPropertyText));
    for (std::size_t i = 0; i < std::min(count, given.size()); ++i)
        texts[i] = given[i].substr(0, longestPropertyText);
    return texts;
}

bool checkBondRows(const PropEntry& entry)
{
    // A row needs at least one value beyond its two atom numbers. This test also guards the access
    // to the second column below.
    if (entry.cols <= pairAtomColumns) {
        ZQ_printf(" WARNING BYBOND property incorrectly formated %d\n", entry.cols);
        return false;
    }
    int faults = 0;
    for (std::size_t start = 0; start < entry.values.size(); start += entry.cols) {
        const double first = entry.values[start], second = entry.values[start + 1];
        // One row can add up to three faults: atoms 2 and 1 count one, atoms 0 and -1 count three.
        // Equal positive atoms pass.
        faults += (first <= 0) + (second <= 0) + (second < first);
    }
    if (faults > 0)
        ZQ_printf(" WARNING: BYBOND property incorrectly formated [%d]\n", faults);
    return faults == 0;
}

/// Copies the data that the class calls for. False, after a warning, if it is refused.
bool fillEntry(PropEntry& entry, const PropData& data)
{
    switch (entry.propClass) {
    case Scalar:
        entry.values = copyValues(data.values, 1);
        return true;
    case PerAtom:
    case Array:
    case LegacyBlock:
    case AtomPairs:
        entry.values = copyValues(data.values, cellCount(entry));
        // The rows are checked after copying, on data already filled up to full size, so that a
        // row cut short is seen with zeros in it.
        return entry.propClass != AtomPairs || checkBondRows(entry);
    case ValueText:
    case Text:
        entry.texts = copyTexts(data.texts, 1);
        return true;
    case PerAtomTexts:
    case TextArray:
    case TaggedTexts:
        entry.texts = copyTexts(data.texts, cellCount(entry));
        return true;
    // Tagged values and vibrations end up here too: the first arise from the TAGGED suffix, the
    // second from storeVibrations.
    default:
        ZQ_printf(" WARNING: unknown property class %d\n", static_cast<int>(entry.propClass));
        return false;
    }
}

template <class Item>
int rowCount(std::span<const Item> items, int cols)
{
    // Counts complete rows, so seven items in three columns make two rows and the last item is
    // dropped. A column count below one is treated as one.
    return static_cast<int>(items.size() / std::max(cols, 1));
}

/// Whether storing an array under this name would give the class that the entry has.
bool isArrayFor(const PropEntry& entry, const PropName& name)
{
    // Lets applySuffixes work on a blank entry to learn the class, instead of repeating its rules
    // here.
    PropEntry fresh{.propClass = Array};
    applySuffixes(fresh, name.suffixes, PropKind::Numbers);
    return entry.propClass == Array || entry.propClass == fresh.propClass;
}

/// Grows an array where it lies. As with any replacement, the flags are those of the new name alone.
void growArray(PropEntry& entry, const PropName& name, std::vector<double> row)
{
    PropEntry grown{std::string(name.key), Array, entry.rows + 1, static_cast<int>(row.size())};
    // Brings the old numbers to exactly the old row count, so that the new row lands right behind
    // them.
    entry.values.resize(row.size() * entry.rows);
    entry.values.insert(entry.values.end(), row.begin(), row.end());
    grown.values = std::move(entry.values);
    // Follows the filling, since a change of class resizes the values to the entry's shape.
    applySuffixes(grown, name.suffixes, PropKind::Numbers);
    // Assigning into the existing entry keeps its place in the list.
    entry = std::move(grown);
}

void storeLast(PropDict& dict, PropEntry entry)
{
    // The removal must precede the move, because the predicate views the name inside `entry`.
    dict.entries.remove_if(isNamed(entry.name));
    dict.entries.push_back(std::move(entry));
}

} // namespace

PropDict& globalProperties()
{
    // Never destroyed: a host's exit handlers may still write the archive.
    static PropDict& glbDict = *new PropDict;
    return glbDict;
}

void noteAdderCall()
{
    adderCalled = true;
}

// Stays true even after the stored properties have been removed.
bool wasAdderCalled()
{
    return adderCalled;
}

// Words are compared in upper case exactly, so "static" becomes part of the attribute. They act
// from left to right: after "BYATOM:TAGGED" the class is the tagged one, but byAtom remains set,
// and the writer then prints BYATOM.
void applySuffixes(PropEntry& entry, std::string_view suffixes, PropKind kind)
{
    const bool texts = kind == PropKind::Texts;
    for (const std::string_view word : split(suffixes, ':')) {
        if (word == "BYATOM") {
            entry.byAtom = true;
            convertToArray(entry, texts ? PerAtomTexts : PerAtom);
        } else if (word == "TAGGED") {
            convertToArray(entry, texts ? TaggedTexts : TaggedValues);
        } else if (word == "BYBOND" || word == "SPARSE_ATOMPAIR" || word == "ATOMPAIR") {
            // Sets the flag alone; the class and the layout of the data stay as they are.
            entry.flags.set(PropFlag::AtomPair);
        } else if (word == "STATIC") {
            entry.flags.set(PropFlag::Static);
        } else if (word == "VIB") {
            entry.flags.set(PropFlag::Vibs);
        } else {
            addAttributeWord(entry.attribute, word);
        }
    }
}

void storeEntry(PropDict& dict, PropEntry entry)
{
    noteAdderCall();
    if (PropEntry* old = ownEntry(dict, entry.name))
        *old = std::move(entry);
    else
        dict.entries.push_back(std::move(entry));
}

void storeProperty(PropDict& dict, std::string_view name, const PropData& data)
{
    noteAdderCall();
    const auto [key, suffixes] = splitName(name);
    // Negative row counts become 0 and column counts below one become 1, so the sizes derived from
    // them are sound.
    PropEntry entry{std::string(key), data.propClass, std::max(data.rows, 0), std::max(data.cols, 1)};
    if (!fillEntry(entry, data))
        return;
    // Comes after the copying, because a suffix converts data that must already be there.
    applySuffixes(entry, suffixes, kindOf(data.propClass));
    // Asks for the class as given, since the suffixes may have changed the entry's. Atom numbers
    // remain in the first two columns as ordinary values.
    if (data.propClass == AtomPairs) {
        convertToArray(entry, Array);
        entry.flags.set(PropFlag::AtomPair);
    }
    storeEntry(dict, std::move(entry));
}

void storeScalar(PropDict& dict, std::string_view name, double value)
{
    // The span covers the parameter itself, which is sufficient because storeProperty copies
    // before it returns.
    storeProperty(dict, name, {.propClass = Scalar, .values = {&value, 1}});
}

void storeText(PropDict& dict, std::string_view name, std::string_view text)
{
    const std::string texts[] = {std::string(text)};
    storeProperty(dict, name, {.propClass = Text, .texts = texts});
}

void storeArray(PropDict& dict, std::string_view name, std::span<const double> values, int cols)
{
    storeProperty(dict, name, {Array, rowCount(values, cols), cols, values});
}

void storePerAtom(PropDict& dict, std::string_view name, std::span<const double> values, int cols)
{
    storeProperty(dict, name, {PerAtom, rowCount(values, cols), cols, values});
}

void storeTexts(PropDict& dict, std::string_view name, std::span<const std::string> texts, int cols)
{
    storeProperty(dict, name, {TextArray, rowCount(texts, cols), cols, {}, texts});
}

void storePerAtomTexts(PropDict& dict, std::string_view name, std::span<const std::string> texts, int cols)
{
    storeProperty(dict, name, {PerAtomTexts, rowCount(texts, cols), cols, {}, texts});
}

void appendValue(PropDict& dict, std::string_view name, double value)
{
    noteAdderCall();
    const PropName parts = splitName(name);
    if (PropEntry* entry = ownEntry(dict, parts.key); entry && isArrayFor(*entry, parts))
        growArray(*entry, parts, {value});
    else
        storeArray(dict, name, {&value, 1});
}

bool appendRow(PropDict& dict, std::string_view name, std::span<const double> row)
{
    noteAdderCall();
    const PropName parts = splitName(name);
    // The entry is found by key alone, while the full name goes to storeArray below so that a new
    // array receives its suffixes.
    PropEntry* entry = ownEntry(dict, parts.key);
    const int width = static_cast<int>(row.size());
    if (row.empty() || (entry && (!isArrayFor(*entry, parts) || entry->cols != width)))
        return false;
    if (entry)
        growArray(*entry, parts, {row.begin(), row.end()});
    else
        storeArray(dict, name, row, width);
    return true;
}

void storePairs(PropDict& dict, std::string_view name, int atomCount, std::span<const PairValue> pairs)
{
    noteAdderCall();
    if (pairs.empty())
        return;
    // The input cannot be reordered, and the row starts below need pairs grouped by their first
    // atom.
    std::vector<PairValue> sorted(pairs.begin(), pairs.end());
    std::ranges::sort(sorted, {}, [](const PairValue& pair) { return std::pair(pair.first, pair.second); });

    // The column count includes the two atoms, although `values` holds just one number per pair.
    PropEntry entry{std::string(upToBlank(name)), AtomPairs, static_cast<int>(pairs.size()),
                    pairAtomColumns + 1};
    entry.flags.set(PropFlag::AtomPair);
    entry.pairAtomCount = atomCount;
    entry.rowStarts.resize(atomCount + 1);
    for (const PairValue& pair : sorted) {
        // Counts pairs one place to the right, so that the running sum gives starts. For three
        // atoms and pairs (0,1), (0,2), (1,2) the counts 0 2 1 0 become 0 2 3 3: atom 0 owns pairs
        // 0 and 1, atom 1 owns pair 2. A first atom beyond the table makes at() throw before the
        // dictionary is touched.
        ++entry.rowStarts.at(pair.first + 1);
        entry.pairColumns.push_back(pair.second);
        entry.values.push_back(pair.value);
    }
    std::partial_sum(entry.rowStarts.begin(), entry.rowStarts.end(), entry.rowStarts.begin());
    storeLast(dict, std::move(entry));
}

void storeVibrations(PropDict& dict, std::string_view name, std::span<const double> frequencies,
                     std::span<const double> modes, std::span<const std::string> labels)
{
    noteAdderCall();
    const int modeCount = static_cast<int>(frequencies.size());
    // The vectors share the numbers evenly: 18 numbers for two modes make vectors of nine. Without
    // vectors the length is 0 and the frequencies are stored alone.
    const int length = rowCount(modes, modeCount);
    PropEntry entry{std::string(upToBlank(name)), Vibrations, modeCount, length + 1};
    entry.texts = copyTexts(labels, modeCount);
    entry.values.reserve(cellCount(entry));
    for (const double frequency : frequencies) {
        entry.values.push_back(frequency);
        entry.values.insert(entry.values.end(), modes.begin(), modes.begin() + length);
        // Moves on to the next mode's vector.
        modes = modes.subspan(length);
    }
    storeLast(dict, std::move(entry));
}

void removeProperty(PropDict& dict, std::string_view name)
{
    // The name is compared as it stands, so a suffix in it would prevent a match.
    if (const auto found = std::ranges::find_if(dict.entries, isNamed(name)); found != dict.entries.end())
        dict.entries.erase(found);
}

void removeAllButStatic(PropDict& dict)
{
    dict.entries.remove_if([](const PropEntry& entry) { return !entry.flags.has(PropFlag::Static); });
}

bool holdsProperty(const PropDict& dict, std::string_view nameWithSuffixes)
{
    // Takes a name with suffixes, unlike findProperty, which compares the whole name.
    return ownEntry(dict, splitName(nameWithSuffixes).key) != nullptr;
}

const PropEntry* findProperty(const PropDict& dict, std::string_view name)
{
    return ownEntry(dict, name);
}

} // namespace zq
