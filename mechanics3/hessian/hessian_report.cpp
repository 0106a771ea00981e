/*
 * Prints the block Hessian, its map and its pair lists as text for debugging, reading the records
 * without changing them. printHessMap shows the map as index arrays, while printSparse shows the
 * values atom by atom in bands of a few blocks. printSparseHessian starts with those same bands
 * and, at a higher print level, goes on to the side blocks and a scalar matrix.
 */
#include "mechanics3/hessian/hessian_report.hpp"

#include "ZQUtils/utils/format.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/hessian/block_hessian.hpp"

#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <span>

namespace zq {
namespace {

constexpr int blocksPerBand = 3;

const char* labelOf(const _MMFFprops& ff, int atom)
{
    return ff.mol->labels[atom].c_str();
}

std::span<const int> partnersOf(const HessMap& map, int atom)
{
    // A view into hessNbrs, valid until the map is built again. With row starts {0, 2, 3, 3} atom
    // 0 has entries 0 and 1, and atom 2 has none.
    return {map.hessNbrs.data() + map.hessRowStart[atom], map.hessNbrs.data() + map.hessRowStart[atom + 1]};
}

template <class Value>
void printByAtom(const char* name, int count, Value value)
{
    ZQ_printf("%s", name);
    for (int atom = 0; atom < count; ++atom)
        ZQ_printf("%3d ", value(atom));
    ZQ_printf("\n");
}

void printRow(const HessMap& map, int atom, int base)
{
    ZQ_printf("%3d ", atom + base);
    for (int partner : partnersOf(map, atom))
        ZQ_printf("%3d ", partner + base);
}

/// Places count from the atom's own block, which is place 0.
void printBand(const BlockHessian& hessian, int atom, int firstPlace, int endPlace)
{
    // One less than the row start, so that place 1 falls on the first partner: a row starting at
    // block 5 gives 4, and 4 + 1 = 5. It is -1 for a row starting at 0, but place 0 reads the
    // diagonal instead.
    const int beforeRow = hessian.map.hessRowStart[atom] - 1;
    ZQ_printf("%-*s", 8, firstPlace == 0 ? "====" : " ");
    for (int place = firstPlace; place < endPlace; ++place) {
        ZQ_printf("     %-*d ", 7, (place == 0 ? atom : hessian.map.hessNbrs[beforeRow + place]) + 1);
        ZQ_printf("%*s %*s ", 12, "   ", 12, "   ");
    }
    ZQ_printf("\n");

    for (int row = 0; row < 3; ++row) {
        ZQ_printf("%4d %c: ", atom + 1, "xyz"[row]);
        for (int place = firstPlace; place < endPlace; ++place) {
            const Mat3& block = place == 0 ? hessian.diagonal[atom] : hessian.offDiagonal[beforeRow + place];
            for (int column = 0; column < 3; ++column) {
                // The diagonal block is symmetric, so dots stand for its lower triangle.
                if (place == 0 && column < row)
                    ZQ_printf("%-*s ", 12, "   .....");
                else
                    ZQ_printf(" %s", engineering(block[row][column], 4).c_str());
            }
        }
        ZQ_printf("\n");
    }
}

/// One row of a symmetric block, with dots for its lower triangle.
void printUpperRow(const Mat3& block, int row, const char* gap, int width)
{
    for (int column = 0; column < 3; ++column) {
        if (column < row)
            ZQ_printf("%s%*s", gap, width, "...");
        else
            ZQ_printf("%s%*.6f", gap, width, block[row][column]);
    }
}

void printOuterDiagonals(const _MMFFprops& ff)
{
    const BlockHessian& hessian = ff.hessian;
    ZQ_printf("Mid/Far Block Diagonals of Hessian\n");
    for (int atom = 0; atom < ff.nAtoms; ++atom) {
        for (int row = 0; row < 3; ++row) {
            if (row == 0)
                ZQ_printf(" %3d :", atom + 1);
            else
                ZQ_printf(" %3s :", "");
            printUpperRow(hessian.midDiagBlocks[atom], row, " ", 10);
            ZQ_printf("  ");
            printUpperRow(hessian.farDiagBlocks[atom], row, " ", 10);
            // Further regions follow in steps of nAtoms: with 5 atoms, the one at index 2 has its
            // blocks at 2, 7, 12 and so on.
            for (int block = atom + ff.nAtoms; block < std::ssize(hessian.farDiagBlocks); block += ff.nAtoms)
                printUpperRow(hessian.farDiagBlocks[block], row, "  ", 9);
            ZQ_printf("\n");
        }
    }
}

void printGroupRegion(const _MMFFprops& ff, std::span<const Mat3> blocks)
{
    for (const ChargeGroup& group : ff.mol->chargeGroups.groups) {
        for (int atom = group.first; atom < group.last; ++atom) {
            // group.last is itself an atom of the group: with atoms 4 to 6, atom 4 takes two
            // blocks and atom 5 one. The total has to match the 3 * 2 / 2 = 3 pairs counted by
            // sizeSideBlocks, or later groups would show the wrong blocks.
            const int laterAtoms = group.last - atom;
            for (int row = 0; row < 3; ++row) {
                ZQ_printf(" %4s (%d) ", labelOf(ff, atom), row);
                for (const Mat3& block : blocks.first(laterAtoms))
                    ZQ_printf(" %9.6f %9.6f %9.6f    ", block[row].x, block[row].y, block[row].z);
                ZQ_printf("\n");
            }
            blocks = blocks.subspan(laterAtoms);
        }
    }
}

void printGroupBlocks(const _MMFFprops& ff)
{
    ZQ_printf("Group Block Diagonals of Hessian\n");
    std::span<const Mat3> rest = ff.hessian.groupBlocks;
    for (int region = 0; !rest.empty(); ++region) {
        // groupBlocks holds whole regions of groupPairCount blocks, so the last step leaves
        // nothing over. Without any pairs it is empty and the loop does not start.
        const auto blocks = rest.first(ff.hessian.groupPairCount);
        if (std::ranges::any_of(blocks, [](const Mat3& block) { return block != Mat3{}; })) {
            ZQ_printf("Region # %d\n", region);
            printGroupRegion(ff, blocks);
        }
        rest = rest.subspan(blocks.size());
    }
}

void printScalarMatrix(const int* IA, const int* JA, const double* A, int atomCount)
{
    ZQ_printf("PCG hessian map (%d)\n", atomCount);
    for (int row = 0; row < 3 * atomCount; ++row) {
        // IA and JA count from 1, entry and column from 0: IA values 4 and 7 give entries 3 to 5,
        // and a JA of 8 is column 7, shown as atom 3, component 1. A column below 1 ends the row
        // early.
        for (int entry = IA[row] - 1; entry >= 0 && entry < IA[row + 1] - 1 && JA[entry] >= 1; ++entry) {
            const int column = JA[entry] - 1;
            ZQ_printf("%5d > %3d(%d) : [%3d(%d)] %10g \n", entry, row / 3 + 1, row % 3, column / 3 + 1,
                      column % 3, A[entry]);
        }
    }
}

} // namespace

void DumpPCGatomPairs(const _MMFFprops& ff)
{
    ZQ_printf("Dumping list of atom pairs in sparse hessian (%d)\n", ff.hessian.hessPairs.size());
    int printed = 0;
    for (auto [a, b] : ff.hessian.hessPairs)
        ZQ_printf("<%5s,%5s> %s", labelOf(ff, a), labelOf(ff, b), ++printed % 7 == 0 ? "\n" : "");
    ZQ_printf("\n");
}

void dumpPairList(const char* name, const PairList& list)
{
    ZQ_printf(" %s: (%d)", name, list.size());
    for (int k = 0; k < list.size(); ++k) {
        if (k % 10 == 0)
            ZQ_printf(" \n ...%3d ) ", k + 1);
        ZQ_printf(" [ %3d %3d ]", list[k].i, list[k].j);
    }
    ZQ_printf("\n");
}

void printHessMap(const _MMFFprops& ff)
{
    const HessMap& map = ff.hessian.map;
    ZQ_printf("\n");
    DumpPCGatomPairs(ff);
    ZQ_printf("Dumping sparsity pattern for the sparse hessian (%d)\n", preconditionerBlockCount(ff.hessian));
    // A packed row also holds the atom's own block, so one is added for each earlier atom: a row
    // start of 5 for atom 2 becomes 7. The extra value closes the last row.
    printByAtom("ia:", ff.nAtoms + 1, [&](int atom) { return map.hessRowStart[atom] + atom; });
    printByAtom(" w:", ff.nAtoms, [&](int atom) { return static_cast<int>(partnersOf(map, atom).size()); });
    ZQ_printf("ja:");
    for (int atom = 0; atom < ff.nAtoms; ++atom)
        printRow(map, atom, 0);
    ZQ_printf("\n");
    // Offsets in numbers, not blocks: 6 for the upper triangle of a diagonal block and 9 for a
    // full one, so atom 2 with row start 5 begins at 12 + 45 = 57.
    printByAtom("aA:", ff.nAtoms, [&](int atom) { return 6 * atom + 9 * map.hessRowStart[atom]; });
    for (int atom = 0; atom < ff.nAtoms; ++atom) {
        ZQ_printf("ja(%3d): ", atom + 1);
        printRow(map, atom, 1);
        ZQ_printf("\n");
    }
}

int printSparse(const BlockHessian& hessian)
{
    // The count comes from the values, so a Hessian whose blocks were released prints nothing and
    // its row starts are not read.
    const int atomCount = static_cast<int>(hessian.diagonal.size());
    for (int atom = 0; atom < atomCount; ++atom) {
        const int places = 1 + static_cast<int>(partnersOf(hessian.map, atom).size());
        if (places == 1)
            continue; // an atom without partners has nothing but its diagonal block
        // An atom with 7 partners has 8 places, printed as 0 to 2, 3 to 5 and 6 to 7.
        for (int first = 0; first < places; first += blocksPerBand)
            printBand(hessian, atom, first, std::min(first + blocksPerBand, places));
    }
    return atomCount;
}

void printSparseHessian(const int* IA, const int* JA, const double* A, const _MMFFprops& ff)
{
    printSparse(ff.hessian);
    if (ff.printLevel < 4 || !ff.hessian.map.exists())
        return;
    printOuterDiagonals(ff);
    printGroupBlocks(ff);
    // Whichever count is passed is multiplied by 3 to get the rows, so IA needs three times that
    // count plus one entries.
    if (IA)
        printScalarMatrix(IA, JA, A, ff.variables.exists() ? ff.variables.variableCount : ff.nAtoms);
}

} // namespace zq
