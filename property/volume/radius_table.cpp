// Prints a table of radii as C source, laid out like the periodic table.

#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"

#include <zqmin/volume.h>

namespace {

struct TableRow {
    // Atomic number of the row's last radius. A row starts where the one before it stopped, so
    // these numbers must rise down the table.
    int lastElement;
    // Also ends the output line, so each text needs its own newline.
    const char* comment;
    int gaps = 0;       ///< empty places
    int beforeGaps = 0; ///< how many of the row's elements stand to their left
    const char* indent = "   ";
};

// The empty C comment marks these rows and leaves the printed initialiser valid.
constexpr const char* innerTransitionIndent = "      /**/ ";

constexpr TableRow tableRows[] = {
    {2, " //  H .. He\n", 6, 1},
    {10, " // Li .. Ne\n"},
    {18, " // Na .. Ar\n"},
    {20, " //  K .. Ca\n", 6, 2},
    {25, "\n"},
    {30, " // Sc .. Zn\n"},
    {36, " // Ga .. Kr\n", 2},
    {38, " // Rb .. Sr\n", 6, 2},
    {43, "\n"},
    {48, " //  Y .. Cd\n"},
    {54, " // In .. Xe\n", 2},
    {56, " // Cs .. Ba\n", 6, 2},
    {57, " // La\n"},
    {64, "\n", 0, 0, innerTransitionIndent},
    {71, " // Ce .. Lu\n", 0, 0, innerTransitionIndent},
    {75, "\n", 1},
    {80, "\n"},
    {86, " // Tl .. Rn \n", 2},
    {88, " // Fr .. Ra\n", 6, 2},
    {89, " // Ac\n"},
    {96, "\n", 0, 0, innerTransitionIndent},
    {103, " // Th .. Lr\n", 0, 0, innerTransitionIndent},
};

} // namespace

// Returns 0 without printing if an argument is missing, otherwise the result of the last print.
int makeradcheader_(const int* count, const double* radii)
{
    constexpr double dummyRadius = 0.5;
    if (!zq::allGiven(count, radii))
        return 0;
    ZQ_printf("/* Generated from the sources in property/volume and property/auxil.\n"
              " * The radii are scaled values of a published universal force field,\n"
              " * adjusted to published CPK radii.\n"
              " */\n");
    // The two extra places are the dummy in front, which puts radii[0] at vdwrad[1] so that the
    // atomic number is the index, and the closing 0.0.
    ZQ_printf("float vdwrad[%d] = { %7.4f, \n", *count + 2, dummyRadius);

    int printed = 0;
    // Shares its counter across rows. Once count is reached it prints nothing, though the
    // remaining rows still print their indents, gaps and comments.
    const auto printUpTo = [&](int element) {
        for (; printed < element && printed < *count; ++printed)
            ZQ_printf("%7.4f,", radii[printed]);
    };
    for (const TableRow& row : tableRows) {
        zq::printText(row.indent);
        // For the first row this prints element 1, then six gaps follow, then element 2; for the
        // row ending at 20 it prints 19 and 20, and the later call adds nothing.
        printUpTo(printed + row.beforeGaps);
        // A gap is eight characters wide, like a radius with its comma, which keeps the columns
        // aligned.
        for (int gap = 0; gap < row.gaps; ++gap)
            ZQ_printf("%7s ", "");
        printUpTo(row.lastElement);
        zq::printText(row.comment);
    }
    return ZQ_printf("  0.0};\n");
}
