/*
 * Prints a finished variable map as text, without changing it. printVariableMap writes the
 * operation matrices, then the entries in map order, then, with symmetry, coordinates of equal
 * size, and last the same entries looked up by atom. Both tables take their numbers for a kind
 * from codesOf, and operationLabel names the matrices both in the list and in the column headings.
 * The map must be complete, since entries, sites and atoms are found through each other's indices.
 */
#include "mechanics3/molecule/variable_map_report.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"

#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace zq {
namespace {

/// The numbers under which the two tables show a kind.
struct KindCodes {
    // `partner` counts from zero, and printAtomClasses adds 1. The negative constants therefore
    // show one higher: -4 for a free atom prints as -3.
    int entryKind, atomClass, partner;
};

KindCodes codesOf(const _MMFFprops& ff, const CoordEntry& entry)
{
    const auto& points = ff.terms.ligandPoints;
    switch (entry.kind) {
    case CoordKind::Terminal:
        // The partner goes into the kind itself, counted from 1 and negated: partner 4 gives -5,
        // so partner 0 cannot be mistaken for the 0 of a free atom.
        return {-(entry.partner + 1), 2, entry.partner};
    case CoordKind::Free:
        return {0, 1, -4};
    case CoordKind::SymmetryUnique:
        return {5, 5, -5};
    case CoordKind::SymmetryImage:
        return {6, 6, -6};
    case CoordKind::LigandPoint:
        return {8, 8,
                static_cast<int>(std::ranges::find(points, entry.atom, &LigandPoint::atom) - points.begin())};
    case CoordKind::Frozen:
        return {9, 0, -1};
    case CoordKind::RigidGroup:
        break;
    }
    // A rigid group shows its mark in `movable`: the 1 taken off here is added again in print.
    return {99, 3, ff.mol->movable[entry.atom] - 1};
}

const char* labelOf(const _MMFFprops& ff, int atom)
{
    return ff.mol->labels[atom].c_str();
}

/// E, i, s, Cn or Sn. A turn by t has the trace 2 cos t + 1, or 2 cos t - 1 with a reflection.
std::string operationLabel(const Mat3& matrix)
{
    const bool proper = determinant(matrix) > 0;
    const double trace = matrix[0].x + matrix[1].y + matrix[2].z;
    // Rounding can carry the cosine just past 1, where acos would give NaN, hence the clamp. A
    // proper matrix of trace 0 gives -0.5, a third of a turn, so C3. Since acos ends at half a
    // turn, C3 and its inverse get the same label.
    const double turn = std::acos(std::clamp((trace - (proper ? 1 : -1)) / 2, -1.0, 1.0));
    // Catches the turn of zero before the division below. Orders up to 62 still stay above this
    // limit.
    if (turn < 0.1)
        return proper ? "E" : "s";
    const long order = std::lround(twoPi / turn);
    // The inversion has the trace -3, which gives half a turn with a reflection, so S2 is written
    // as i.
    return !proper && order == 2 ? "i" : strprintf("%c%ld", proper ? 'C' : 'S', order);
}

void printOperations(const VariableMap& map)
{
    for (int k = 0; k < std::ssize(map.symOps); ++k) {
        const Mat3& s = map.symOps[k];
        ZQ_printf(" %3d ) %8.5f %8.5f %8.5f %s\n", k, s[0].x, s[0].y, s[0].z, operationLabel(s).c_str());
        for (int row : {1, 2})
            ZQ_printf("       %8.5f %8.5f %8.5f\n", s[row].x, s[row].y, s[row].z);
    }
}

void printSite(const _MMFFprops& ff, const SymmetrySite& site)
{
    constexpr const char* zeroMarks[] = {" x=0", " y=0", " z=0"};
    constexpr EnumArray<SiteType, const char*, 4> siteMarks{{"   ", " O ", " C ", " s "}};
    for (int axis = 0; axis < 3; ++axis)
        ZQ_printf("%s", site.onZero[axis] ? zeroMarks[axis] : "    ");
    ZQ_printf("%s --> ", siteMarks[site.type]);
    // One column for each operation, to match the headings. A dot also stands where an earlier
    // operation already gave the same image.
    for (int k = 0; k < std::ssize(ff.variables.symOps); ++k) {
        const auto image = std::ranges::find(site.images, k, &SymmetrySite::Image::operation);
        ZQ_printf(" %3s", image != site.images.end() ? labelOf(ff, image->atom) : ".");
    }
    ZQ_printf(" <%5.2f> ", site.orbitSize());
}

void printEntries(const _MMFFprops& ff)
{
    const VariableMap& map = ff.variables;
    ZQ_printf("      (    crdMap   )");
    // Fills the room above the site marks: 21 + 21 characters here equal the 22 of an entry's
    // start and the 20 of three zero marks, site mark and arrow.
    if (map.usesSymmetry())
        ZQ_printf("%21s", " ");
    for (const Mat3& operation : map.symOps)
        ZQ_printf(" %3s", operationLabel(operation).c_str());
    ZQ_printf("\n");

    // With ligand points the table ends after the variables; otherwise it goes on through the
    // atoms that are not variables.
    const int shown = ff.terms.ligandPoints.empty() ? ff.nAtoms : map.variableCount;
    for (int e = 0; e < shown; ++e) {
        const CoordEntry& entry = map.crdMap[e];
        const bool unique = entry.kind == CoordKind::SymmetryUnique;
        // A unique atom shows its own entry, a terminal one that of its partner. The -1 of the
        // others prints as 0.
        const int index = unique                              ? e
                          : entry.kind == CoordKind::Terminal ? map.entryOfAtom[entry.partner]
                                                              : -1;
        ZQ_printf(" %3d: (%3d %5s %3d) ", e + 1, codesOf(ff, entry).entryKind, labelOf(ff, entry.atom),
                  index + 1);
        // Sites run parallel to the variable entries, and a unique atom is always a variable, so
        // `e` serves for both.
        if (unique)
            printSite(ff, map.sites[e]);
        ZQ_printf("\n");
    }
}

/// Coordinates of like atoms that are equal but for their sign hint at symmetry that was missed.
void printEqualMagnitudes(const _MMFFprops& ff)
{
    const VariableMap& map = ff.variables;
    // A variable is three times its entry plus the axis: 7 is axis 1 of the third entry and prints
    // as (3,1).
    const auto atomOf = [&](int variable) { return map.crdMap[variable / 3].atom; };
    const auto size = [&](int variable) { return std::abs(map.cartWork[atomOf(variable)][variable % 3]); };
    const auto alike = [&](int a, int b) {
        return ff.mol->atomicNumbers[atomOf(a)] == ff.mol->atomicNumbers[atomOf(b)] &&
               (size(a) + size(b)) * 1e-5 > std::abs(size(a) - size(b));
    };

    std::vector<bool> listed(map.nVar());
    for (int first = 0; first < map.nVar(); ++first) {
        if (listed[first])
            continue;
        std::string others;
        for (int other = first + 1; other < map.nVar(); ++other) {
            if (alike(first, other)) {
                listed[other] = true;
                others += strprintf("(%2d,%d) ", other / 3 + 1, other % 3);
            }
        }
        if (!others.empty())
            ZQ_printf("Same +- (%2d,%d) : %s\n", first / 3 + 1, first % 3, others.c_str());
    }
}

void printAtomClasses(const _MMFFprops& ff)
{
    ZQ_printf("       %3s  %5s [ atmCrdType]\n", "", "");
    for (int atom = 0; atom < ff.nAtoms; ++atom) {
        const int entry = ff.variables.entryOfAtom[atom];
        const KindCodes codes = codesOf(ff, ff.variables.crdMap[entry]);
        ZQ_printf(" atom: %3d: %5s [%3d %3d %3d]\n", atom + 1, labelOf(ff, atom), codes.atomClass,
                  codes.partner + 1, entry + 1);
    }
}

} // namespace

void printVariableMap(const _MMFFprops& ff)
{
    printOperations(ff.variables);
    printEntries(ff);
    if (ff.variables.usesSymmetry())
        printEqualMagnitudes(ff);
    printAtomClasses(ff);
}

} // namespace zq
