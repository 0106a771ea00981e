/*
 * Lays out matrices, rigid motions and normal modes as fixed-width text and returns the strings
 * without printing them. The numbers come in by columns and go out by rows. modeTable cuts the
 * modes into blocks and leaves each to appendModeBlock, which makes every line from a margin and
 * one cell for each mode; frequencyList shares the title but gives each mode a line of its own.
 */
#include "property/auxil/mode_report.hpp"

#include "ZQUtils/utils/text.hpp"
#include "property/auxil/rigid_motions.hpp"

#include <algorithm>

namespace zq {
namespace {

constexpr const char* modesTitle = "\n  Normal Modes and Vibrational Frequencies (cm-1)\n";

void appendModeBlock(std::string& text, const NormalModes& modes, std::size_t first, std::size_t end,
                     std::span<const std::string> atomLabels, std::string_view letters)
{
    // The columns line up because every kind of cell is 23 characters wide: 5 + 8 + 10 for a
    // frequency, 10 + 3 + 10 for a label, 3 * 7 + 2 for a displacement. A change to one format has
    // to be matched in the others.
    const auto appendLine = [&](const std::string& margin, auto appendMode) {
        text += margin;
        for (std::size_t mode = first; mode < end; ++mode)
            appendMode(mode);
        text += '\n';
    };
    text += "\n\n";
    appendLine(std::string(12, ' '),
               [&](std::size_t mode) { appendf(text, "%5s%8.2f%10s", "", modes.frequencies[mode], ""); });
    appendLine(std::string(11, ' '),
               [&](std::size_t mode) { appendf(text, "%10s%-3s%10s", "", modes.labels[mode].c_str(), ""); });
    appendLine(std::string(10, ' '), [&](std::size_t) {
        // `letters` must hold at least three characters, since indexing a string_view checks
        // nothing.
        appendf(text, "    %c      %c      %c    ", letters[0], letters[1], letters[2]);
    });
    for (std::size_t atom = 0; atom < atomLabels.size(); ++atom)
        appendLine(strprintf(" %-8s ", atomLabels[atom].c_str()), [&](std::size_t mode) {
            // With a stride of 9, the displacement of atom 2 in mode 1 starts at 9 + 6 = 15.
            const double* d = modes.displacements + mode * modes.stride + 3 * atom;
            appendf(text, "%7.3f%7.3f%7.3f  ", d[0], d[1], d[2]);
        });
}

} // namespace

std::string matrixListing(const double* matrix, std::size_t n)
{
    constexpr std::size_t perLine = 6;
    std::string text;
    for (std::size_t row = 0; row < n; ++row)
        for (std::size_t column = 0; column < n; ++column) {
            appendf(text, column % perLine == 0 ? " %9.6f" : "%10.6f", matrix[row + n * column]);
            // A row also ends its last line: n = 8 gives lines of six and two numbers. For n = 6
            // both conditions hold at once, so only one line break is written.
            if ((column + 1) % perLine == 0 || column + 1 == n)
                text += '\n';
        }
    return text;
}

std::string rigidMotionListing(std::span<const double> motions)
{
    const std::size_t n = motions.size() / rigidMotionCount;
    std::string text = " Vectors for Translations and Rotations\n";
    for (std::size_t row = 0; row < n; ++row) {
        text += ' ';
        for (int k = 0; k < rigidMotionCount; ++k)
            appendf(text, "%12.6f", motions[row + n * k]);
        text += '\n';
    }
    return text;
}

std::string modeTable(const NormalModes& modes, std::span<const std::string> atomLabels,
                      std::string_view axisLetters)
{
    constexpr std::size_t perBlock = 3;
    const std::size_t count = modes.frequencies.size();
    std::string text = modesTitle;
    // Seven modes give the blocks 0 to 2, 3 to 5, and 6 alone; no modes leave just the title.
    for (std::size_t first = 0; first < count; first += perBlock)
        appendModeBlock(text, modes, first, std::min(first + perBlock, count), atomLabels, axisLetters);
    return text + "\n\n";
}

std::string frequencyList(const NormalModes& modes, double scale)
{
    std::string text = modesTitle;
    appendf(text, "  Frequencies scaled by %5.3f\n\n", scale);
    for (std::size_t mode = 0; mode < modes.frequencies.size(); ++mode)
        appendf(text, "  %8.2f  %-3s\n", scale * modes.frequencies[mode], modes.labels[mode].c_str());
    return text + "\n\n";
}

} // namespace zq
