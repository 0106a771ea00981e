// Reads a property archive: the PROP records that the writer makes, and the older forms of other programs.
// The stream is read once, forwards, and never past the terminator, since a job file goes on after it.

#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/prop_archive.hpp"
#include "ZQUtils/utils/prop_entry.hpp"
#include "ZQUtils/utils/text.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <mutex>
#include <utility>

namespace zq {
namespace {

using enum PropClass;

// How many numbers of one line count.
constexpr std::size_t blockLineNumbers = 13;
constexpr std::size_t legacyLineNumbers = 9;
constexpr std::size_t modeLineNumbers = 12;
constexpr std::size_t countedLineNumbers = 14;

/// Short blocks are padded to the size they announce, by this many cells in a whole archive at most.
constexpr std::size_t mostPaddedCells = 1 << 20;

constexpr std::size_t longestHeader = 119;
constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

// What the process remembers of the archives it has read.
constinit std::mutex headerLock;
// Guarded by headerLock. An empty string here means that no header has been kept yet.
constinit std::array<char, longestHeader + 1> line1{};
constinit std::atomic<int> byAtomCnt{0};

void rememberHeader(std::string_view line)
{
    // For a blank line find_first_not_of answers npos, which remove_prefix must not get, so the
    // line's length limits it.
    line.remove_prefix(std::min({line.find_first_not_of(' '), line.size(), line1.size()}));
    const std::lock_guard lock(headerLock);
    // Only the first header is kept. A blank one is stored as empty, which leaves the place open
    // for the next archive.
    if (line1[0] == '\0')
        copyText(line1.data(), line1.size(), trim(line).empty() ? "" : line);
}

/// Appends up to `most` numbers from the start of the text.
void appendNumbers(std::vector<double>& values, std::string_view text, std::size_t most)
{
    // The limit is tested first, so no number is taken beyond it. Reading stops at the first thing
    // that is no number: "1 2 x 3" adds two values.
    for (std::optional<double> number; most > 0 && (number = takeReal(text)); --most)
        values.push_back(*number);
}

/// Such a line ends a block that has no END of its own. "NAN" and "INF" are numbers.
bool beginsWithWord(std::string_view line)
{
    const std::string_view word = takeWord(line);
    return !word.empty() && isLetter(word[0]) && !parseReal(word);
}

bool continuesCountedBlock(std::string_view line)
{
    // A blank line ends a counted block, because the numbers found up to there decide its size.
    return !trim(line).empty() && !beginsWithWord(line);
}

bool continuesLegacyBlock(std::string_view line)
{
    // Blank lines do not end a legacy block; they merely add no numbers.
    return !beginsWithWord(line);
}

bool isNoPropLine(std::string_view line)
{
    return !line.starts_with("PROP ");
}

bool continuesPropBlock(std::string_view line)
{
    // A PROP line ends the block as END does, so a block without its END does not swallow the next
    // record.
    return !line.starts_with("END") && isNoPropLine(line);
}

/// A damaged count must not claim all the host's memory.
bool isPlausibleSize(long long rows, long long cols, PropClass propClass)
{
    const bool hasTexts =
        kindOf(propClass) == PropKind::Texts || propClass == TaggedValues || propClass == Vibrations;
    const long long most =
        std::numeric_limits<int>::max() / (hasTexts ? sizeof(std::string) : sizeof(double));
    // The columns are tested alone first, which keeps the product within a long long: a vibration
    // row can ask for over six billion cells, and that times a large row count would overflow.
    return cols <= most && rows * cols <= most;
}

/// The lines up to the terminator. One that a block declines is offered again.
class Lines {
public:
    Lines(std::FILE* stream, std::string_view terminator) : stream_(stream), terminator_(terminator) {}

    bool next()
    {
        // A declined line is handed out again without reading. Once the end or the terminator is
        // reached, nothing more is read, so the stream stays just behind the terminator's line.
        if (!std::exchange(declined_, false) && !ended_)
            ended_ = !readLine(stream_, text_) || (!terminator_.empty() && text_.starts_with(terminator_));
        if (ended_)
            text_.clear();
        return !ended_;
    }

    bool nextIf(bool (*wanted)(std::string_view))
    {
        // next() clears the old mark before the new one is set. False means either the end or a
        // declined line, so a loop on nextIf stops at both, and text() still shows the line that
        // was declined.
        declined_ = next() && !wanted(text_);
        return !ended_ && !declined_;
    }

    // The view lasts only until the next line is read.
    std::string_view text() const { return text_; }
    /// As messages quote it.
    std::string withLineFeed() const { return text_ + '\n'; }

private:
    std::FILE* stream_;
    std::string_view terminator_;
    std::string text_;
    bool declined_ = false, ended_ = false;
};

/// What a PROP line says of the block that follows it.
struct BlockForm {
    // None marks a combination that has no class, such as tagged values by atom; readBlock reports
    // it.
    PropClass propClass = None;
    std::optional<int> rows; ///< unknown in the block that reveals the atom count
    // Looks into the record's own line. Empty if the PROP line stops before it, and then BEGIN
    // must follow on a line of its own.
    std::string_view columnWord;
};

// One pass over one archive. run() deals with the heading and gives each further line to
// readRecord, whose helpers take the lines of their block and add the finished entry. The atom
// count learnt from one block sizes later ones, so records have to be handled in stream order.
class ArchiveReader {
public:
    ArchiveReader(std::FILE* stream, PropDict& dict, std::string_view terminator)
        : lines(stream, terminator), entries(dict.entries), firstOlder(entries.begin())
    {
    }

    ArchiveRead run()
    {
        skipHeader();
        // The line is copied because the words of a record are views into it, and they are still
        // in use while its block overwrites the reader's text.
        while (lines.next())
            readRecord(std::string(lines.text()));
        return result;
    }

private:
    /// A section of a job file, or an archive that holds only an error, may come without the two lines.
    void skipHeader()
    {
        // A PROP line here is declined, not lost: run() gets it as its first record. The second
        // heading line is read and dropped.
        if (lines.nextIf(isNoPropLine)) {
            rememberHeader(lines.text());
            lines.nextIf(isNoPropLine);
        }
    }

    void readRecord(const std::string& line)
    {
        // Lines that begin with no known word are passed over. That is how END lines go by, and
        // also what is left of a block that was refused or cut short.
        const std::vector<std::string_view> words = splitWords(line);
        const std::string_view first = words.empty() ? "" : words[0];
        if (first == "PROP" && words.size() >= 4)
            readPropRecord(line, words);
        else if (first == "DIPOLE")
            readLegacyBlock({std::string(first), LegacyBlock, 1, 3});
        else if (first == "CHELP" || first == "NPA" || first == "MULLIKEN")
            readCharges(first);
        else if (first == "VIBFREQ" || first == "AVIBFREQ")
            readVibrations(first);
    }

    void add(PropEntry entry)
    {
        // Inserting before the first older entry keeps the archive's order: reading X and Y into
        // A, B gives X, Y, A, B. List iterators survive insertion, so the place stays valid.
        entries.insert(firstOlder, std::move(entry));
        ++result.entryCount;
    }

    void learnAtomCount(int count)
    {
        // Sets the count for this archive and for the process. Zero is ignored, so an empty block
        // does not wipe out a count that is known.
        if (count > 0)
            byAtomCnt = *(atomCount = count);
    }

    /// Follows a warning with the line that caused it.
    std::nullopt_t refuseLine()
    {
        // Quotes the line read last. Returning nullopt lets callers with different optional
        // results end with `return refuseLine()`.
        ZQ_printf("  > %s\n", lines.withLineFeed().c_str());
        result.understood = false;
        return std::nullopt;
    }

    bool admitPadding(std::size_t present, std::size_t announced);
    void readPropRecord(std::string_view line, std::span<const std::string_view> words);
    std::optional<BlockForm> blockForm(std::span<const std::string_view> words, PropClass array);
    std::optional<BlockForm> pairForm(std::span<const std::string_view> words, PropClass array);
    std::optional<int> columnCount(std::string_view word);
    void readBlock(PropEntry entry, const BlockForm& form);
    void readTexts(PropEntry& entry, std::size_t capacity);
    void readNumbers(PropEntry& entry, std::size_t capacity);
    void readPairs(PropEntry entry);
    bool beginPair(PropEntry& entry, std::string_view& rest);
    void readLegacyBlock(PropEntry entry);
    void readCharges(std::string_view name);
    void readVibrations(std::string_view name);
    void readModeVectors(PropEntry& entry, std::span<const double> frequencies);

    Lines lines;
    std::list<PropEntry>& entries;
    std::list<PropEntry>::iterator firstOlder;
    std::optional<int> atomCount; ///< from this archive's own first per-atom block
    std::size_t paddingLeft = mostPaddedCells;
    ArchiveRead result;
};

/// False, after a warning, if a block lacks so much that its count must be damaged.
bool ArchiveReader::admitPadding(std::size_t present, std::size_t announced)
{
    // The minimum keeps the unsigned difference from wrapping when a block holds more than it
    // announced. A block with 3 of 10 cells takes 7 from what is left for the whole archive.
    const std::size_t missing = announced - std::min(present, announced);
    if (missing > paddingLeft) {
        ZQ_printf("WARNING: bad value count in proparc\n");
        result.understood = false;
        return false;
    }
    paddingLeft -= missing;
    return true;
}

// Handles "PROP VALUE name = 1.5" at once, and for forms like "PROP VALUE name 3 2 BEGIN" works
// out the class, rows and columns before readBlock takes the lines that follow. The kind may carry
// suffixes after a colon. `words` must be views into `line`, since their positions are compared.
void ArchiveReader::readPropRecord(std::string_view line, std::span<const std::string_view> words)
{
    std::string_view suffixes = words[1];
    const std::string_view kindWord = takeUntil(suffixes, ':');
    if (kindWord != "VALUE" && kindWord != "STRING") {
        ZQ_printf("Unsupported entry in proparc file %s\n", std::string(words[1]).c_str());
        ZQ_printf("  >  %s\n", lines.withLineFeed().c_str());
        result.understood = false;
        return;
    }
    const bool texts = kindWord == "STRING";
    PropEntry entry{std::string(words[2].substr(0, longestPropertyName))};
    applySuffixes(entry, suffixes, texts ? PropKind::Texts : PropKind::Numbers);

    if (words[3] == "=") {
        // Goes back to the line itself, because splitting it into words would break a quoted text
        // at its spaces.
        std::string_view rest = line.substr(words[3].end() - line.begin());
        const std::string value = takeArchiveText(rest);
        entry.rows = 1;
        entry.propClass = texts ? Text : Scalar;
        if (texts)
            entry.texts = {value};
        else
            entry.values = {leadingReal(value).value_or(0)};
        return add(std::move(entry));
    }

    PropClass array = texts ? TextArray : Array;
    words = words.subspan(3);
    if (words[0] == "TAGGED") {
        array = TaggedValues;
        words = words.subspan(1);
    }
    auto form = blockForm(words, array);
    const bool taggedBySuffix = entry.propClass == TaggedValues || entry.propClass == TaggedTexts;
    // A tag given by suffix applies only to a plain row count. readBlock overwrites the entry's
    // class with the form's, so it has to be carried over here; a block by atom or by pair keeps
    // its own class.
    if (form && taggedBySuffix && (form->propClass == Array || form->propClass == TextArray))
        form->propClass = entry.propClass;
    if (form)
        readBlock(std::move(entry), *form);
}

/// `words` follow the name; `array` is the class that a plain row count would give.
std::optional<BlockForm> ArchiveReader::blockForm(std::span<const std::string_view> words, PropClass array)
{
    const std::string_view form = words.empty() ? "" : words[0];
    const std::string_view columnWord = words.size() > 1 ? words[1] : "";
    // The rows come from this archive's own count alone, not from an earlier archive. Without one
    // they stay unknown, and readBlock counts what it finds.
    if (form == "BYATOM")
        return BlockForm{array == Array       ? PerAtom
                         : array == TextArray ? PerAtomTexts
                                              : None,
                         atomCount, columnWord};
    if (form == "BYBOND" || form == "SPARSE_ATOMPAIR" || form == "ATOMPAIR")
        return pairForm(words, array);
    const int rows = leadingInt(form).value_or(0);
    // leadingInt gives 0 both for "0" and for text that is no number, so the first character tells
    // an empty block from a damaged count.
    if (rows > 0 || form.starts_with('0'))
        return BlockForm{array, rows, columnWord};
    ZQ_printf("WARNING: bad value count in proparc\n");
    return refuseLine();
}

std::optional<BlockForm> ArchiveReader::pairForm(std::span<const std::string_view> words, PropClass array)
{
    // Three words are needed: the form, the number of pairs and the number of values per pair.
    const int pairCount = words.size() >= 3 ? leadingInt(words[1]).value_or(0) : 0;
    if (pairCount <= 0) {
        ZQ_printf("WARNING: bad count in BYBOND line of proparc\n");
        return refuseLine();
    }
    // The index of pairs by first atom is sized by the atom count, so pairs cannot be stored
    // without one. A count from an earlier archive will do.
    if (!atomCount && !archiveAtomCount()) {
        ZQ_printf("WARNING: BYBOND used withouth knowing # of atoms\n");
        return refuseLine();
    }
    return BlockForm{array == Array       ? AtomPairs
                     : array == TextArray ? AtomPairTexts
                                          : None,
                     pairCount, words[2]};
}

std::optional<int> ArchiveReader::columnCount(std::string_view word)
{
    // With no column word, the next line has to be BEGIN. A PROP line found there instead is
    // declined and remains to be read as a record. Both ways of writing BEGIN mean one column.
    if (word.empty() && !(lines.nextIf(isNoPropLine) && lines.text().starts_with("BEGIN"))) {
        ZQ_printf("WARNING: Expected BEGIN in proparc \n > %s \n", lines.withLineFeed().c_str());
        return std::nullopt;
    }
    const int cols = word.empty() || word == "BEGIN" ? 1 : leadingInt(word).value_or(0);
    if (cols > 0)
        return cols;
    ZQ_printf("WARNING: bad vector length in proparc (%d)\n", cols);
    return refuseLine();
}

void ArchiveReader::readBlock(PropEntry entry, const BlockForm& form)
{
    // Must come first even if the form turns out unusable, as it may take the BEGIN line from the
    // stream.
    const auto cols = columnCount(form.columnWord);
    if (!cols)
        return;
    if (form.propClass == None) {
        ZQ_printf("WARNING: unable to parse proparc line \n  > %s \n", lines.withLineFeed().c_str());
        result.understood = false;
        return;
    }
    if (!isPlausibleSize(form.rows.value_or(1), *cols, form.propClass)) {
        ZQ_printf("WARNING: bad value count in proparc\n");
        refuseLine();
        return;
    }

    const bool pairs = form.propClass == AtomPairs || form.propClass == AtomPairTexts;
    entry.propClass = form.propClass;
    entry.rows = form.rows.value_or(0);
    // Three values per pair give 5 columns, the two atoms included.
    entry.cols = *cols + (pairs ? pairAtomColumns : 0);
    entry.pairAtomCount = pairs ? atomCount.value_or(byAtomCnt) : 0;
    if (entry.propClass == AtomPairs)
        return readPairs(std::move(entry));

    const bool texts = kindOf(entry.propClass) == PropKind::Texts;
    const std::size_t capacity = form.rows ? cellCount(entry) : unlimited;
    texts ? readTexts(entry, capacity) : readNumbers(entry, capacity);
    if (!form.rows) {
        // Twelve numbers in 3 columns reveal 4 atoms. The division drops an incomplete last row,
        // and the resizing below cuts its cells off.
        entry.rows = static_cast<int>((texts ? entry.texts.size() : entry.values.size()) / entry.cols);
        learnAtomCount(entry.rows);
    }
    // Comes before the resizing, so that a damaged count is refused before memory is taken for it.
    if (!admitPadding(texts ? entry.texts.size() : entry.values.size(), cellCount(entry)))
        return;
    // Pads a short block with zeros or empty texts, and cuts what its last line brought beyond the
    // announced size. Tagged values need one text per row beside their numbers.
    entry.values.resize(texts ? 0 : cellCount(entry));
    entry.texts.resize(texts ? cellCount(entry) : entry.propClass == TaggedValues ? entry.rows : 0);
    add(std::move(entry));
}

void ArchiveReader::readTexts(PropEntry& entry, std::size_t capacity)
{
    // Lines are taken up to the block's end even when it is full, and texts beyond the capacity
    // are dropped. Stopping at blank remains also keeps a trailing space from adding an empty
    // text.
    while (lines.nextIf(continuesPropBlock))
        for (std::string_view rest = lines.text(); entry.texts.size() < capacity && !trimLeft(rest).empty();)
            entry.texts.push_back(takeArchiveText(rest));
}

void ArchiveReader::readNumbers(PropEntry& entry, std::size_t capacity)
{
    // The capacity is tested before a line is asked for, so a full block leaves the line after it
    // alone.
    while (entry.values.size() < capacity && lines.nextIf(continuesPropBlock)) {
        std::string_view rest = trimLeft(lines.text());
        // Tagged values that are also per atom or per pair carry only that other suffix.
        if (entry.propClass == Array && entry.values.empty() && rest.starts_with('"'))
            entry.propClass = TaggedValues;
        // The further lines of a long row need not repeat its tag.
        const bool startsRow = entry.values.size() % entry.cols == 0;
        // A row of 20 numbers takes two lines, of 13 and 7. The second starts in mid-row, and is
        // searched for a tag only if it does not begin with a number.
        if (entry.propClass == TaggedValues && !rest.empty() && (startsRow || !leadingReal(rest))) {
            // Makes room up to the current row, so a tag repeated within the row overwrites itself
            // instead of moving to the next.
            entry.texts.resize(entry.values.size() / entry.cols + 1);
            entry.texts.back() = takeArchiveText(rest);
        }
        appendNumbers(entry.values, rest, blockLineNumbers);
    }
}

/// Takes the two atoms of a pair. A first atom out of order is counted to the one before.
bool ArchiveReader::beginPair(PropEntry& entry, std::string_view& rest)
{
    // The two are read left to right, the first atom before the second, since each call moves
    // `rest`. At least one value must follow them.
    const auto first = takeInt(rest), second = takeInt(rest);
    if (!first || !second || !leadingReal(rest) || *first > entry.pairAtomCount || *second < 1) {
        ZQ_printf("error reading start of byPair row\n");
        ZQ_printf("  >  %s\n", lines.withLineFeed().c_str());
        return false;
    }
    // Atoms without pairs get the current pair count as their start. If atom 1 has one pair and
    // atom 3 comes next, {0} grows to {0, 1, 1}, which leaves atom 2 an empty range.
    if (std::ssize(entry.rowStarts) < *first)
        entry.rowStarts.resize(*first, static_cast<int>(entry.pairColumns.size()));
    entry.pairColumns.push_back(*second - 1);
    return true;
}

// Builds the index that itemOfAtoms searches: rowStarts by first atom, pairColumns with the second
// atoms, and values without either atom.
void ArchiveReader::readPairs(PropEntry entry)
{
    const std::size_t perPair = entry.cols - pairAtomColumns;
    entry.rowStarts = {0};
    while (entry.values.size() < perPair * entry.rows && lines.nextIf(continuesPropBlock)) {
        std::string_view rest = lines.text();
        const std::size_t filled = entry.values.size() % perPair;
        // Only a pair's first line names its atoms, and they use up two of the 13 numbers: 20
        // values per pair arrive as 11 and 9. A line whose atoms are refused is skipped, and the
        // next is tried as a new pair.
        if (filled > 0 || beginPair(entry, rest))
            appendNumbers(entry.values, rest,
                          std::min(perPair - filled, blockLineNumbers - (filled > 0 ? 0 : pairAtomColumns)));
    }
    // Only the pairs really found count, so a short block shrinks. Padding is left for missing
    // values within a pair.
    entry.rows = static_cast<int>(entry.pairColumns.size());
    if (!admitPadding(entry.values.size(), perPair * entry.rows))
        return;
    entry.values.resize(perPair * entry.rows);
    // Closes the index: atoms after the last one with pairs get empty ranges, and the extra
    // element marks the end of the last range.
    entry.rowStarts.resize(entry.pairAtomCount + 1, entry.rows);
    add(std::move(entry));
}

void ArchiveReader::readLegacyBlock(PropEntry entry)
{
    // Goes on from what the entry already holds, so rows and columns must be set before the call.
    while (entry.values.size() < cellCount(entry) && lines.nextIf(continuesLegacyBlock))
        appendNumbers(entry.values, lines.text(), legacyLineNumbers);
    entry.values.resize(cellCount(entry));
    add(std::move(entry));
}

void ArchiveReader::readCharges(std::string_view name)
{
    PropEntry entry{std::string(name), LegacyBlock};
    // Without a count of this archive's own, the block is read to its end and its numbers are
    // taken as one per atom. readLegacyBlock then finds the entry full and reads no more.
    if (!atomCount) {
        while (lines.nextIf(continuesCountedBlock))
            appendNumbers(entry.values, lines.text(), countedLineNumbers);
        learnAtomCount(static_cast<int>(entry.values.size()));
    }
    entry.rows = atomCount.value_or(0);
    readLegacyBlock(std::move(entry));
}

void ArchiveReader::readVibrations(std::string_view name)
{
    PropEntry entry{std::string(name), Vibrations};
    const int modeCount = lines.nextIf(continuesLegacyBlock) ? leadingInt(lines.text()).value_or(0) : 0;
    // Each row holds a frequency and three coordinates per atom, so 3 atoms make 10 cells. The
    // long long factor keeps a huge atom count from overflowing.
    const long long cellsPerMode = 3LL * atomCount.value_or(byAtomCnt) + 1;
    if (modeCount >= 1 && isPlausibleSize(modeCount, cellsPerMode, Vibrations))
        entry.rows = modeCount;
    else
        ZQ_printf("proparc error: Error reading modes in '%s'\n --> '%s'\n", entry.name.c_str(),
                  lines.withLineFeed().c_str());

    std::vector<double> frequencies;
    // One line per mode: the frequency, then a word that is kept as the row's text. A line without
    // a readable number still counts as a mode, with 0 and an empty text.
    while (std::ssize(frequencies) < entry.rows && lines.nextIf(continuesLegacyBlock)) {
        std::string_view rest = lines.text();
        const auto frequency = takeReal(rest);
        frequencies.push_back(frequency.value_or(0));
        entry.texts.emplace_back(frequency ? takeWord(rest) : "");
    }
    // Checked before the vectors are laid out, because they fill rows for all announced modes.
    // With 2 of 5 modes present and 10 cells each, 30 cells are charged.
    if (!admitPadding(frequencies.size() * cellsPerMode, entry.rows * cellsPerMode))
        return;
    frequencies.resize(entry.rows);
    entry.texts.resize(entry.rows);
    readModeVectors(entry, frequencies);
    add(std::move(entry));
}

/// Each mode begins a new line. Without an atom count of this archive's own, the numbers present give one.
void ArchiveReader::readModeVectors(PropEntry& entry, std::span<const double> frequencies)
{
    // The lines are kept apart because the length of a row may be known only after all numbers are
    // counted.
    std::vector<std::vector<double>> numberLines;
    std::size_t total = 0;
    while (entry.rows > 0 && lines.nextIf(continuesLegacyBlock)) {
        appendNumbers(numberLines.emplace_back(), lines.text(), modeLineNumbers);
        total += numberLines.back().size();
    }
    const bool derived = !atomCount && total > 0;
    // 27 numbers for 3 modes give a length of 9 and so 3 atoms. A length that is no multiple of 3
    // still shapes the rows, but teaches no atom count.
    const int length = derived ? static_cast<int>(total / entry.rows) : 3 * atomCount.value_or(byAtomCnt);
    if (derived && length % 3 == 0)
        learnAtomCount(length / 3);

    entry.cols = length + 1;
    auto line = numberLines.begin();
    for (const double frequency : frequencies) {
        const std::size_t rowEnd = entry.values.size() + entry.cols;
        entry.values.push_back(frequency);
        // Whole lines are added until the row is full, so 15 coordinates use a line of 12 and one
        // of 3. A blank line adds nothing.
        for (; entry.values.size() < rowEnd && line != numberLines.end(); ++line)
            entry.values.insert(entry.values.end(), line->begin(), line->end());
        // Cuts the surplus of the last line or pads with zeros, so that the next mode starts in
        // its own row and with a fresh line.
        entry.values.resize(rowEnd);
    }
}

} // namespace

ArchiveRead readPropertyArchive(std::FILE* stream, PropDict& dict, std::string_view terminator)
{
    return ArchiveReader(stream, dict, terminator).run();
}

std::string archiveHeader()
{
    const std::lock_guard lock(headerLock);
    return line1[0] != '\0' ? line1.data() : defaultArchiveHeader;
}

std::optional<int> archiveAtomCount()
{
    // Loaded once, so that the value tested is also the value returned, even if another thread
    // reads an archive meanwhile.
    const int count = byAtomCnt;
    return count > 0 ? std::optional(count) : std::nullopt;
}

std::string takeArchiveText(std::string_view& rest)
{
    rest = trimLeft(rest);
    if (!rest.starts_with('"') && !rest.starts_with('\'')) {
        const auto length = static_cast<std::size_t>(std::ranges::find_if(rest, isSpace) - rest.begin());
        // exchange moves `rest` past the word and one separator but returns the old view, which
        // the word is cut from: "abc def" gives "abc" and leaves "def".
        return std::string(
            std::exchange(rest, rest.substr(std::min(length + 1, rest.size()))).substr(0, length));
    }
    const char quote = rest[0];
    std::string text;
    std::size_t i = 1;
    for (; i < rest.size() && rest[i] != quote; ++i) {
        // A backslash is dropped only before the quote in use or another backslash; before any
        // other character it stays in the text.
        if (rest[i] == '\\' && i + 1 < rest.size() && (rest[i + 1] == quote || rest[i + 1] == '\\'))
            ++i;
        text += rest[i];
    }
    // If the closing quote is missing, the text runs to the end of the line and `rest` becomes
    // empty.
    rest = trimLeft(rest.substr(std::min(i + 1, rest.size())));
    return text;
}

int countComingNumbers(std::FILE* stream)
{
    std::fpos_t start;
    // A stream that cannot tell its position, such as a pipe, gives 0 with nothing read.
    if (std::fgetpos(stream, &start) != 0)
        return 0;
    std::vector<double> numbers;
    for (Lines lines(stream, {}); lines.nextIf(continuesCountedBlock);)
        appendNumbers(numbers, lines.text(), countedLineNumbers);
    // Undoes the reading, and also clears the end-of-file mark if the numbers ran to the end.
    std::fsetpos(stream, &start);
    return static_cast<int>(numbers.size());
}

} // namespace zq
