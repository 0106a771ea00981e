// The host's side of the property dictionary: handles, raw arrays and fixed-width texts.

#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/prop_archive.hpp"
#include "ZQUtils/utils/prop_entry.hpp"
#include "ZQUtils/utils/text.hpp"

#include <zqmin/properties.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zq {
namespace {

// Marks texts that come null-terminated instead of in fields of fixed width.
constexpr int noLength = -1;
// Reported in place of a count when an archive could not be written.
constexpr int notWritten = -2;
// Kept apart from 1, which parsePropArc returns for an archive it did not understand.
constexpr int readOutOfMemory = 8;

template <class Number>
std::span<const Number> spanOf(const Number* data, std::size_t count)
{
    // A null pointer gives an empty span whatever the count, so callers may pass both on
    // unchecked.
    return {data, data ? count : 0};
}

// Readers treat a missing dictionary as the process-wide one; the archive writer below does not.
const PropDict& searched(const PropDict* dict)
{
    return dict ? *dict : globalProperties();
}

/// The dictionaries made for hosts. Any other that a host names, such as a molecule's, is only borrowed.
class HostDictionaries {
public:
    static HostDictionaries& instance()
    {
        static HostDictionaries& dictionaries = *new HostDictionaries; // outlives a host's exit handlers
        return dictionaries;
    }

    PropDict* create()
    {
        // Hosts may create dictionaries from several threads. The lock protects the table of
        // owners, not the contents of a dictionary.
        const std::lock_guard lock(mutex);
        auto dict = std::make_unique<PropDict>();
        // The address must be taken before the owner is moved into the table.
        PropDict* handle = dict.get();
        owned.emplace(handle, std::move(dict));
        return handle;
    }

    /// False, and nothing happens, if it is borrowed.
    bool release(const PropDict* handle)
    {
        const std::lock_guard lock(mutex);
        // Erasing the table entry destroys the dictionary with it, so the handle is dead once this
        // returns true.
        return owned.erase(handle) > 0;
    }

private:
    std::mutex mutex;
    // Keyed by address, so that a host's plain pointer is enough to tell an owned dictionary from
    // a borrowed one.
    std::unordered_map<const PropDict*, std::unique_ptr<PropDict>> owned;
};

/// Runs `change` on the dictionary behind a host's handle, which holds one only while it has entries.
template <class Change>
int changeDictionary(PropDict** handle, Change&& change)
{
    // A null `handle` selects the process-wide dictionary; a handle that holds null gets a new
    // one. Creation happens inside the guard, so that a failed allocation is reported as a status
    // too.
    const int status = guarded([&] {
        if (handle && !*handle)
            *handle = HostDictionaries::instance().create();
        return change(handle ? **handle : globalProperties());
    });
    // Runs whatever the status, so a dictionary created for a change that stored nothing is given
    // back at once. A borrowed one stays with its owner, and its handle is kept even when it is
    // empty.
    if (handle && *handle && (*handle)->empty() && HostDictionaries::instance().release(*handle))
        *handle = nullptr;
    return status;
}

/// The blanks that pad a field are dropped; one in second place belongs to the text, as in "C 12".
std::vector<std::string> fixedWidthTexts(const char* block, std::size_t count, int width)
{
    std::vector<std::string> texts;
    // Fields lie side by side without terminators, hence the step by width. A null block gives no
    // texts.
    for (std::size_t i = 0; block && i < count; ++i) {
        const std::string_view field = textOf(block + i * width, width);
        // The search for padding starts at the third character, so "C 12" followed by blanks
        // becomes "C 12". A field that begins with a blank skips this cut.
        texts.emplace_back(field.starts_with(' ') ? field : field.substr(0, field.find(' ', 2)));
    }
    return texts;
}

/// The arguments that all the general adders share.
struct HostProperty {
    int rows, cols, classCode;
    const void* strings;
    int textWidth = noLength;

    // The host's number is cast unchecked; storeProperty refuses classes that it does not know.
    PropClass propClass() const { return static_cast<PropClass>(classCode); }
    bool isSingleText() const
    {
        return propClass() == PropClass::ValueText || propClass() == PropClass::Text;
    }
    // Widened before multiplying, so that large tables do not overflow int. The limits match those
    // that storeProperty applies to rows and columns.
    std::size_t cells() const { return static_cast<std::size_t>(std::max(rows, 0)) * std::max(cols, 1); }

    /// Classes 77 and 78 are 7 and 8 with the column count giving the width of the texts.
    void resolveBlockClass()
    {
        constexpr int blockOffset = 70;
        // Applies when no width came with the call. Class 78 with 10 rows and 4 columns becomes
        // class 8 with 10 rows of one text, each four characters wide.
        if (textWidth < 1 && (classCode == 77 || classCode == 78)) {
            // The exchange hands over the old column count as the width and leaves one column in
            // its place.
            textWidth = std::max(std::exchange(cols, 1), 1);
            classCode -= blockOffset;
        }
    }

    // Tells how many numbers may be read from the host's pointer. For a text class that is none,
    // so the pointer is not read there.
    std::size_t valueCount() const
    {
        using enum PropClass;
        const PropClass c = propClass();
        return c == Scalar                                                        ? 1
               : c == PerAtom || c == AtomPairs || c == Array || c == LegacyBlock ? cells()
                                                                                  : 0;
    }

    // The untyped pointer has three layouts: a block of padded fields when a width is known, one
    // terminated string for a single text, or an array of string pointers for a table.
    std::vector<std::string> texts() const
    {
        using enum PropClass;
        const PropClass c = propClass();
        const bool isTable = c == PerAtomTexts || c == TextArray || c == TaggedTexts;
        // Number classes ignore the pointer, so a host may pass anything for it.
        if (!strings || !(isTable || isSingleText()))
            return {};
        if (textWidth >= 1)
            return fixedWidthTexts(static_cast<const char*>(strings), isTable ? cells() : 1, textWidth);
        if (!isTable)
            return {static_cast<const char*>(strings)};
        std::vector<std::string> copies;
        // A null pointer within the table becomes the filler text and does not shift the texts
        // behind it.
        for (const char* text : std::span(static_cast<const char* const*>(strings), cells()))
            copies.emplace_back(text ? text : missingPropertyText);
        return copies;
    }
};

template <class Number>
void addHostProperty(PropDict** handle, std::string_view name, HostProperty given, const Number* data)
{
    changeDictionary(handle, [&](PropDict& dict) {
        // Must come first: both the number count and the reading of texts depend on the class and
        // columns it settles.
        given.resolveBlockClass();
        const auto numbers = spanOf(data, given.valueCount());
        // The copy turns single precision into double, which lets one path serve both kinds of
        // host array.
        const std::vector<double> values(numbers.begin(), numbers.end());
        // The copies made here last until storeProperty returns, and it takes its own.
        storeProperty(dict, name, {given.propClass(), given.rows, given.cols, values, given.texts()});
    });
}

template <class Number>
int appendHostRow(const char* routine, PropDict** handle, const char* name, const Number* data, int length)
{
    if (!name)
        return refuseCall(routine, "no property name");
    // Checked before the dictionary is touched, so a refused call creates none. A length of zero
    // gets past this and is then turned down by appendRow.
    if (length < 0 || (length > 0 && !data))
        return refuseCall(routine, "a negative length, or no numbers for the row");
    return changeDictionary(handle, [&](PropDict& dict) {
        // The copy widens single-precision rows, as for the other adders.
        const auto row = spanOf(data, std::max(length, 0));
        return appendRow(dict, textOf(name), std::vector<double>(row.begin(), row.end())) ? Status::Ok
                                                                                          : Status::Failed;
    });
}

std::vector<PairValue> pairsAbove(double cutoff, const double* matrix, int n)
{
    std::vector<PairValue> pairs;
    // Reads just the triangle above the diagonal, row by row: for n = 3 the pairs are (0,1), (0,2)
    // and (1,2). A value equal to the cutoff is left out, so a cutoff of 0 still drops zeros. A
    // null matrix gives no pairs.
    for (int i = 0; matrix && i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (const double value = matrix[static_cast<std::size_t>(i) * n + j]; std::abs(value) > cutoff)
                pairs.push_back({i, j, value});
    return pairs;
}

PropItem findHostItem(std::string_view name, PropIndex at, const PropDict* dict)
{
    // A null name gives an empty item without a search, and so does a failure during the search.
    return name.data() ? guardedOr(PropItem{}, [&] { return findItem(searched(dict), name, at); })
                       : PropItem{};
}

std::string_view paddedName(const char* name, int length)
{
    // Names from callers of this kind are padded to a fixed length; the name ends at its first
    // blank.
    const std::string_view text = textOf(name, length);
    return text.substr(0, text.find(' '));
}

} // namespace
} // namespace zq

using namespace zq;

PropDict* globalPropDict()
{
    // An empty dictionary is shown to hosts as none at all, which finishprop_ and initproparc_
    // also rely on.
    return globalProperties().empty() ? nullptr : &globalProperties();
}

// ---- Adding

void addToPropArc(PropDict** dict, const char* name, int rows, int cols, int propClass, const double* data,
                  const void* strings)
{
    // No text width is given, so `strings` is read as terminated strings unless the class is 77 or
    // 78.
    addHostProperty(dict, textOf(name), {rows, cols, propClass, strings}, data);
}

void addToPropArc_sp(PropDict** dict, const char* name, int rows, int cols, int propClass, const float* data,
                     const void* strings)
{
    addHostProperty(dict, textOf(name), {rows, cols, propClass, strings}, data);
}

void add2propCg(const char* name, int rows, int cols, int propClass, const double* data, const void* strings,
                PropDict** dict)
{
    addToPropArc(dict, name, rows, cols, propClass, data, strings);
}

void add2propC(const char* name, int rows, int cols, int propClass, const double* data, const void* strings)
{
    // The null handle directs the property to the process-wide dictionary.
    addToPropArc(nullptr, name, rows, cols, propClass, data, strings);
}

void add2proparc_(PropDict** dict, const char* name, const int* rows, const int* cols, const int* propClass,
                  const double* data, const void* strings, int nameLength, int stringLength)
{
    // These three are read through pointers, so a call that lacks one is ignored. The text length
    // at the end serves as the field width.
    if (allGiven(rows, cols, propClass))
        addHostProperty(dict, textOf(name, nameLength), {*rows, *cols, *propClass, strings, stringLength},
                        data);
}

void add2prop_(const char* name, const int* rows, const int* cols, const int* propClass, const double* data,
               const void* strings, int nameLength, int stringLength)
{
    add2proparc_(nullptr, name, rows, cols, propClass, data, strings, nameLength, stringLength);
}

void appendPropArray(const char* name, double value, PropDict* dict)
{
    guarded([&] {
        // The given dictionary is used only if it already holds the property; otherwise the value
        // goes to the process-wide one.
        appendValue(dict && holdsProperty(*dict, textOf(name)) ? *dict : globalProperties(), textOf(name),
                    value);
    });
}

int appendVec2PropArray(const char* name, int length, const double* vector, PropDict** dict)
{
    return appendHostRow("appendVec2PropArray", dict, name, vector, length);
}

int appendVec2PropArray_sp(const char* name, int length, const float* vector, PropDict** dict)
{
    return appendHostRow("appendVec2PropArray_sp", dict, name, vector, length);
}

void addPairsToPropArc(PropDict** dict, const char* name, const double* matrix, int n, int format,
                       int nameLength, double cutoff)
{
    constexpr int fullMatrix = 1;
    // Stands before the format check, so a call that is turned down still counts as an adder call
    // when finishprop_ asks.
    noteAdderCall();
    if (format != fullMatrix) {
        ZQ_printf("ERROR: call to save pairs with unknown format\n");
        return;
    }
    changeDictionary(dict, [&](PropDict& target) {
        // Pairs at or below the cutoff are gone by now. If none remain, storePairs leaves an older
        // property of that name alone.
        storePairs(target, textOf(name, nameLength), n, pairsAbove(cutoff, matrix, n));
    });
}

void addpairs2prop_(const char* name, const double* matrix, const int* n, const double* cutoff,
                    const int* format, int nameLength)
{
    if (allGiven(n, cutoff, format))
        addPairsToPropArc(nullptr, name, matrix, *n, *format, nameLength, *cutoff);
}

void addvibs2prop_(const char* name, const int* modeCount, int* vectorLength, const double* modes,
                   const double* frequencies, const char* labels, int nameLength, int labelLength)
{
    if (!allGiven(modeCount, vectorLength))
        return;
    // A negative number of modes is treated as none.
    const std::size_t count = std::max(*modeCount, 0);
    const int length = std::max(*vectorLength, 1);
    if (labels && labelLength < 1) {
        labelLength = length;
        *vectorLength = 1;
    }
    // A null modes array becomes an empty span, for which storeVibrations keeps vectors of length
    // zero.
    guarded([&] {
        storeVibrations(globalProperties(), textOf(name, nameLength), spanOf(frequencies, count),
                        spanOf(modes, count * length), fixedWidthTexts(labels, count, labelLength));
    });
}

void addAttribute(PropEntry* entry, const char* suffixText, int kind)
{
    if (!suffixText)
        return;
    guarded(entry, [&] {
        // Kind 2 means texts and 0 takes the kind from the entry's own class; other numbers mean
        // numeric data.
        const PropKind given = kind == 2 ? PropKind::Texts : PropKind::Numbers;
        applySuffixes(*entry, suffixText, kind == 0 ? kindOf(entry->propClass) : given);
    });
}

// ---- Listing

int propDictEntryCount(const PropDict* dict)
{
    return static_cast<int>(searched(dict).entries.size());
}

PropEntry* propDictEntry(PropDict* dict, int index)
{
    // The cast gives back what searched() took away: neither the caller's dictionary nor the
    // process-wide one is const here.
    auto& entries = const_cast<PropDict&>(searched(dict)).entries;
    if (index < 0 || index >= std::ssize(entries))
        return nullptr;
    // Indices count from 0. The walk starts at the front, so the cost grows with the index. The
    // host receives the dictionary's own entry, not a copy.
    return &*std::next(entries.begin(), index);
}

int propEntryInfo(const PropEntry* entry, char* name, int nameSize, int* propClass, int* rows, int* cols)
{
    if (!entry)
        return code(Status::Failed);
    if (name && nameSize > 0)
        copyText(name, static_cast<std::size_t>(nameSize), entry->name);
    // The host may leave out any output it does not need.
    setIfGiven(propClass, static_cast<int>(entry->propClass));
    setIfGiven(rows, entry->rows);
    setIfGiven(cols, entry->cols);
    return code(Status::Ok);
}

// ---- Deleting

void deleteProp(PropEntry* entry, PropDict** dict)
{
    changeDictionary(dict, [&](PropDict& target) {
        // Compares addresses and does not read through `entry`, so a pointer that is not in this
        // dictionary removes nothing.
        target.entries.remove_if([&](const PropEntry& candidate) { return &candidate == entry; });
    });
}

void deleteDprop(const char* name, PropDict** dict)
{
    if (name)
        changeDictionary(dict, [&](PropDict& target) { removeProperty(target, name); });
}

void deletePropDict(PropDict** dict)
{
    // Clearing is enough to free a dictionary made for the host, since changeDictionary releases
    // one that is left empty.
    changeDictionary(dict, [](PropDict& target) { target.clear(); });
    // Resets the handle of a borrowed dictionary as well; that one is emptied but stays alive.
    setIfGiven<PropDict*>(dict, nullptr);
}

void deletePropDictSansSTATIC(PropDict** dict)
{
    // The handle survives as long as a static entry remains.
    changeDictionary(dict, removeAllButStatic);
}

// ---- Looking up

int propGetCount(const char* name, int* kind, int* cols, int* propClass, const PropDict* dict)
{
    // The name must come without suffixes. An unknown property and one without rows both give 0.
    const PropEntry* entry = name ? findProperty(searched(dict), name) : nullptr;
    if (!entry)
        return 0;
    // A number kept as text is reported as text, because that is how its data is stored.
    const bool isText =
        kindOf(entry->propClass) == PropKind::Texts || entry->propClass == PropClass::ValueText;
    // The host sees 0 for numbers, 1 for texts and 2 for atom pairs.
    setIfGiven(kind, entry->propClass == PropClass::AtomPairs ? 2 : isText ? 1 : 0);
    setIfGiven(cols, entry->cols);
    setIfGiven(propClass, static_cast<int>(entry->propClass));
    return entry->rows;
}

void* propDGetValue(const char* name, int* isText, int row, int col, int k, const PropDict* dict)
{
    const PropItem item = findHostItem(textOf(name), {row, col, k}, dict);
    // The returned pointer has no type, so the host needs this flag to know whether it leads to
    // characters or to a double.
    setIfGiven(isText, item.text ? 1 : 0);
    if (item.text)
        return const_cast<char*>(item.text->c_str());
    return const_cast<double*>(item.number);
}

double propDGetDouble(const char* name, int row, int col, int k, const PropDict* dict)
{
    const double* number = findHostItem(textOf(name), {row, col, k}, dict).number;
    // A result of 0 can also mean that the place is absent or holds a text.
    return number ? *number : 0;
}

int propDGetTaggedVal(const char* name, const char* tag, int column, double* value, char* text,
                      const PropDict* dict)
{
    // Both outputs are cleared first, so a failed search leaves 0 and an empty string rather than
    // old contents.
    setIfGiven(value, 0.0);
    setIfGiven(text, '\0');
    const auto item = name && tag ? findTaggedItem(searched(dict), name, tag, column) : std::nullopt;
    if (item && item->number) {
        setIfGiven(value, *item->number);
        // The caller's buffer must hold the longest property text and its terminator; its size is
        // not passed in.
        if (text)
            formatInto({text, longestPropertyText + 1}, "%.15g", *item->number);
    } else if (item && item->text) {
        // A text also supplies the number it starts with, so "12.5 x" gives 12.5, and 0 if it
        // starts with none.
        setIfGiven(value, guardedOr(0.0, [&] { return leadingReal(*item->text).value_or(0); }));
        if (text)
            copyText(text, longestPropertyText + 1, *item->text);
    }
    return item.has_value();
}

double propdgetreal8_(const char* name, const int* row, const int* col, const int* k, int nameLength)
{
    if (!allGiven(row, col, k))
        return 0;
    // Looks in the process-wide dictionary, as this form of the call has no argument for another.
    const double* number = findHostItem(paddedName(name, nameLength), {*row, *col, *k}, nullptr).number;
    return number ? *number : 0;
}

void propdgetname_(const char* name, const int* row, const int* col, const int* k, char* out, int* outLength,
                   int nameLength, int outSize)
{
    const PropItem item = allGiven(row, col, k)
                              ? findHostItem(paddedName(name, nameLength), {*row, *col, *k}, nullptr)
                              : PropItem{};
    // A null buffer or a negative size leaves no room, which turns the copies below into no-ops.
    const std::size_t room = out ? std::max(outSize, 0) : 0;
    if (item.text) {
        // Texts are returned padded and unterminated: "CA" in a field of five becomes "CA" and
        // three blanks. The fill has to precede the copy.
        std::fill_n(out, room, ' ');
        item.text->copy(out, room);
        setIfGiven(outLength, outSize);
    } else if (item.number) {
        // A number is written with a terminator instead of padding, so 1.5 takes nine characters,
        // "1.500000" and the null. Less room cuts it short.
        guarded([&] { (strprintf("%f", *item.number) + '\0').copy(out, room); });
    } else {
        setIfGiven(outLength, 0);
    }
}

// ---- The archive

void writePropArc(const PropDict* dict, FILE* stream, int* count)
{
    // Without a dictionary an archive with nothing but its header is written; the process-wide
    // dictionary does not step in here.
    const PropDict empty;
    const PropDict& written = dict ? *dict : empty;
    const auto write = [&] {
        return (stream ? writePropertyArchive(written, stream) : writePropertyArchive(written))
            .value_or(notWritten);
    };
    // A failed write and an exception give the host the same negative count.
    setIfGiven(count, guardedOr(notWritten, write));
}

void finishprop_(int* count)
{
    setIfGiven(count, 0);
    // With nothing stored, or no adder called, the count stays 0 and the existing archive file is
    // left untouched.
    if (globalPropDict() && wasAdderCalled())
        writePropArc(globalPropDict(), nullptr, count);
}

int parsePropArc(FILE* stream, PropDict** dict, int* count, const char* terminator)
{
    if (!stream)
        return 0;
    ArchiveRead read;
    // The callback returns nothing, so a nonzero status here stems from a failure during reading,
    // not from the archive's contents.
    if (changeDictionary(
            dict, [&](PropDict& target) { read = readPropertyArchive(stream, target, textOf(terminator)); }))
        return readOutOfMemory;
    // Adds to what the caller's counter already holds, so it needs a starting value.
    if (count)
        *count += read.entryCount;
    return read.understood ? 0 : 1;
}

int initPropArc(FILE* stream, PropDict** dict, int* count, const char* terminator)
{
    setIfGiven(count, -2);
    // Old entries go before reading begins. The process-wide dictionary, chosen by a null `dict`,
    // is not cleared.
    if (dict)
        changeDictionary(dict, [](PropDict& target) { target.clear(); });
    return parsePropArc(stream, dict, count, terminator);
}

void initproparc_(int* count)
{
    // A count of -1 tells the host that properties were already present and no archive was read.
    setIfGiven(count, globalPropDict() ? -1 : 0);
    // The temporary File lasts until the call is over, so the stream stays open while it is
    // parsed. Without a file parsePropArc returns at once and the count stays 0.
    if (!globalPropDict())
        parsePropArc(File(openCascadingFile("PROPARC")).get(), nullptr, count, nullptr);
}

char* getQuotedStr(char** position)
{
    if (!position || !*position)
        return nullptr;
    char* const start = *position;
    std::string_view rest = trimLeft(start);
    // Points past an opening quote of either kind. It must be worked out here, before
    // takeArchiveText moves `rest` forward.
    char* const value = start + (rest.data() - start) + (rest.starts_with('"') || rest.starts_with('\''));
    guarded([&] {
        const std::string text = takeArchiveText(rest);
        // The decoded text is written back over the caller's own buffer with a terminator, so the
        // buffer must be writable and its old contents are lost there.
        copyText(value, text.size() + 1, text);
    });
    *position = value;
    // The host gets two results: `position` now leads to the text, and the returned pointer to
    // where reading goes on.
    return start + (rest.data() - start);
}

int guessAtByAtomCnt(FILE* stream)
{
    // A null stream and a failed count both give 0.
    return stream ? guardedOr(0, [&] { return countComingNumbers(stream); }) : 0;
}
