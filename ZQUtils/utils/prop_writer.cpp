// Writes a dictionary as a property archive. Other programs of the package read this layout to the column.

#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/prop_archive.hpp"
#include "ZQUtils/utils/prop_entry.hpp"
#include "ZQUtils/utils/replace_file.hpp"
#include "ZQUtils/utils/signals.hpp"
#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/tokenizer.hpp"

#include <algorithm>
#include <cmath>
#include <csignal>

namespace zq {
namespace {

using enum PropClass;

// Number rows, pair rows and legacy blocks break their lines after this many values.
constexpr int valuesPerLine = 6;
constexpr int modeValuesPerLine = 9;

/// A line end inside a text would begin a new record.
std::string onOneLine(std::string text)
{
    std::ranges::replace_if(
        text, [](char c) { return c == '\n' || c == '\r' || c == '\f'; }, ' ');
    return text;
}

std::string quotedText(const std::string& text)
{
    // The extra char leaves room for the null that ends the longest permitted text.
    char buffer[longestPropertyText + 1];
    zqQuoteStr(onOneLine(text).c_str(), buffer, '"', sizeof buffer);
    return buffer;
}

/// Fifteen columns and a blank, with as many digits as the magnitude leaves room for.
void appendBlockValue(std::string& out, double x)
{
    const double size = std::abs(x);
    // A negative number gives up one digit to its sign: -1.2345678E+10 and 1.23456789E+10 are both
    // 14 characters long and fit the column.
    const int exponentialDigits = x < 0 ? 7 : 8;
    // The limits below keep a fixed-point number within 15 columns, counting one for the sign.
    // 999999.999 gets 7 decimals: 6 digits, the point and 7 decimals make 14. A larger number
    // drops to 4 decimals, so that 999999999.9 also needs 14.
    if (size > 999999999.9)
        appendf(out, "%#15.*E ", exponentialDigits, x);
    else if (size >= 0.001)
        appendf(out, "% 15.*f ", size > 999999.999 ? 4 : size > 999.999999 ? 7 : size >= 0.1 ? 10 : 12, x);
    else
        appendf(out, "%#15.*G ", exponentialDigits, x);
}

// The width is passed in because pair entries store fewer numbers per row than their column count
// says. The span views the entry's own values and must not outlive them.
std::span<const double> rowOf(const PropEntry& entry, std::size_t row, std::size_t width)
{
    return std::span(entry.values).subspan(row * width, width);
}

/// Short rows share their lines; a row of more than three values has lines of its own.
void appendNumberRows(std::string& out, const PropEntry& entry)
{
    const bool tagged = entry.propClass == TaggedValues;
    // Counts across rows, which is how short rows come to share a line: four rows of 2 values give
    // one line of 6 and one of 2.
    int onLine = 0;
    // Adds nothing when no value is pending, so a row of exactly six values does not leave a blank
    // line behind it.
    const auto endLine = [&] {
        out += onLine > 0 ? "\n" : "";
        onLine = 0;
    };
    for (int row = 0; row < entry.rows; ++row) {
        // Tagged rows end their line below, so a tag starts a fresh line.
        if (tagged)
            appendf(out, " %15s", quotedText(entry.texts[row]).c_str());
        for (const double value : rowOf(entry, row, entry.cols)) {
            out += onLine == 0 ? "  " : "";
            appendBlockValue(out, value);
            if (++onLine == valuesPerLine)
                endLine();
        }
        if (tagged || entry.cols > 3)
            endLine();
    }
    // Closes a line left partly filled, so that END stands on its own line.
    endLine();
}

void appendPairRows(std::string& out, const PropEntry& entry)
{
    for (int pair = 0; pair < entry.rows; ++pair) {
        // Atoms are stored from 0 and written from 1. The second atom comes from the pair's own
        // column; the first has to be worked out from the row starts.
        appendf(out, "  %3d %3d ", firstAtomOfPair(entry, pair) + 1, entry.pairColumns[pair] + 1);
        int written = 0;
        // The column count includes the two atom numbers, which are not among the stored values.
        for (const double value : rowOf(entry, pair, entry.cols - pairAtomColumns)) {
            // The continuation indent of ten blanks equals the width of the two atom numbers
            // above, so wrapped values stay aligned.
            if (written > 0 && written % valuesPerLine == 0)
                out += "\n          ";
            appendBlockValue(out, value);
            ++written;
        }
        out += '\n';
    }
}

/// One text to a line, but for a tag, which shares the line of the text after it.
void appendTextRows(std::string& out, const PropEntry& entry)
{
    for (std::size_t cell = 0; cell < cellCount(entry); ++cell) {
        const int col = static_cast<int>(cell % entry.cols);
        const bool isTag = entry.propClass == TaggedTexts && col == 0;
        out += (isTag ? " " : "   ") + quotedText(entry.texts[cell]);
        // In a one-column table no text follows the tag, so the tag must end the line itself.
        if (!isTag || entry.cols == 1)
            out += '\n';
        // A row of more than three texts is closed with an additional blank line.
        if (col == entry.cols - 1 && entry.cols > 3)
            out += '\n';
    }
}

void appendBlock(std::string& out, const PropEntry& entry)
{
    // The column count is left out when it is one: three rows of two columns begin "3  2 BEGIN",
    // three rows of one "3 BEGIN".
    appendf(out, "%d ", entry.rows);
    if (entry.cols > 1)
        appendf(out, " %d ", entry.cols);
    out += "BEGIN\n";
    if (kindOf(entry.propClass) == PropKind::Texts)
        appendTextRows(out, entry);
    else if (entry.propClass == AtomPairs)
        appendPairRows(out, entry);
    else
        appendNumberRows(out, entry);
    out += "END\n";
}

std::string kindWord(const PropEntry& entry)
{
    const PropClass propClass = entry.propClass;
    // This comparison depends on the order of the PropClass enumerators; so does the range test in
    // propRecord. Reordering them would change the written words.
    std::string word = propClass < Text || propClass == TaggedValues ? "VALUE" : "STRING";
    // One of these words at most is written: by-atom wins over atom pair, and atom pair over
    // tagged. The flags are tested beside the class because a plain array may carry them.
    if (entry.byAtom || propClass == PerAtom || propClass == PerAtomTexts)
        word += ":BYATOM";
    else if (entry.flags.has(PropFlag::AtomPair) || propClass == AtomPairs || propClass == AtomPairTexts)
        word += ":ATOMPAIR";
    else if (entry.flags.has(PropFlag::Tagged) || propClass == TaggedValues || propClass == TaggedTexts)
        word += ":TAGGED";
    if (entry.flags.has(PropFlag::Static))
        word += ":STATIC";
    if (entry.flags.has(PropFlag::Vibs))
        word += ":VIBS";
    if (!entry.attribute.empty())
        word += ':' + entry.attribute;
    return word;
}

std::string propRecord(const PropEntry& entry)
{
    std::string out = strprintf("PROP %s %s ", kindWord(entry).c_str(), entry.name.c_str());
    if (entry.propClass == Scalar) {
        appendf(out, "= %#17.10G \n", entry.values.at(0));
    } else if (entry.propClass == ValueText || entry.propClass == Text) {
        appendf(out, "= %s\n", quotedText(entry.texts.at(0)).c_str());
    } else if (entry.propClass >= PerAtom && entry.propClass <= TaggedTexts) {
        appendBlock(out, entry);
    } else {
        // The record is still completed with a placeholder, and the archive's count includes it.
        ZQ_printf(" Warning: class %d not implemented in writeprop2file\n",
                  static_cast<int>(entry.propClass));
        out += " ??? \n";
    }
    return out;
}

std::string legacyBlock(const PropEntry& entry)
{
    std::string out = entry.name + "\n   ";
    for (std::size_t i = 0; i < entry.values.size(); ++i) {
        // Skipping index 0 avoids an empty first line; seven values give a line of six and a line
        // of one.
        if (i > 0 && i % valuesPerLine == 0)
            out += "\n   ";
        appendf(out, " %#15.8G", entry.values[i]);
    }
    return out + '\n';
}

std::string vibrationBlock(const PropEntry& entry)
{
    std::string out = strprintf("%s\n%4d\n", entry.name.c_str(), entry.rows);
    // The first pass lists the frequency, column 0 of each row, with its label. The vectors follow
    // in a second pass over the same rows.
    for (int mode = 0; mode < entry.rows; ++mode)
        appendf(out, "%10.2f     %-3s\n", rowOf(entry, mode, entry.cols)[0],
                onOneLine(entry.texts[mode]).c_str());
    for (int mode = 0; mode < entry.rows; ++mode)
        for (int col = 1; col < entry.cols; ++col) {
            appendf(out, "%8.4f", rowOf(entry, mode, entry.cols)[col]);
            // One test covers both line ends, so a vector of exactly nine numbers gets a single
            // line break.
            if (col % modeValuesPerLine == 0 || col == entry.cols - 1)
                out += '\n';
        }
    return out;
}

std::string recordOf(const PropEntry& entry)
{
    if (entry.propClass == LegacyBlock)
        return legacyBlock(entry);
    return entry.propClass == Vibrations ? vibrationBlock(entry) : propRecord(entry);
}

} // namespace

std::optional<int> writePropertyArchive(const PropDict& dict, std::FILE* stream)
{
    const std::string header = archiveHeader();
    printTo(stream, "%s%s\n    \n", header.starts_with(' ') ? "" : " ", header.c_str());
    int count = 0;
    for (const PropEntry& entry : dict.entries) {
        // A nameless entry ends the archive: those after it are neither written nor counted.
        if (entry.name.empty())
            break;
        std::fputs(recordOf(entry).c_str(), stream);
        ++count;
    }
    // Flushing comes first, so that an error in the buffered output shows up before the stream is
    // judged. The stream stays open for its owner.
    return std::fflush(stream) == 0 && !std::ferror(stream) ? std::optional(count) : std::nullopt;
}

std::optional<int> writePropertyArchive(const PropDict& dict)
{
    const std::string path = pathOf("PROPARC");
    // Declared ahead of the replacement so that it lasts until the whole file has been dealt with.
    const DeferredSignal termination(SIGTERM);
    std::optional<int> count;
    // The count leaves through the capture. It stays empty after a stream error, so the result can
    // be empty even where replaceFile succeeds.
    const auto write = [&](std::FILE* stream) { count = writePropertyArchive(dict, stream); };
    if (!replaceFile(path, write)) {
        ZQ_printf("Error opening property-archive '%s' file,\n", path.c_str());
        ZQ_printf("   property not saved. (b)\n");
        return std::nullopt;
    }
    return count;
}

} // namespace zq
