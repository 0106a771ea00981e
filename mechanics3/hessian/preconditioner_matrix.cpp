/*
 * Builds the preconditioner's block matrix in two stages. generateSparseReverseMap lays out the
 * rows, the pattern and a copy plan from the Hessian map and the variables; fillPreconditioner
 * then copies the Hessian's numbers along that plan and, when asked, folds symmetry images in.
 * Both stages share the Preconditioner record kept in the force field, so a change of map,
 * variables or class level calls for a new layout before the next fill. The sums for whole
 * diagonal blocks and for charge-group couplings serve the fill and can also be called by
 * themselves.
 */
#include "mechanics3/hessian/preconditioner_matrix.hpp"

#include "ZQUtils/utils/wide_vectors.hpp"
#include "mechanics3/hessian/block_hessian.hpp"

#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <cstring>

namespace zq {
namespace {

/// The row of an atom, or -1 when it is not a variable.
int rowOf(const VariableMap& variables, int atom)
{
    if (!variables.exists())
        return atom;
    // Entries from variableCount on have no row in the matrix, so their blocks are dropped by the
    // caller's test for a negative column.
    const int entry = variables.entryOfAtom[atom];
    return entry < variables.variableCount ? entry : -1;
}

void layOutBlocks(Preconditioner& pcg, const _MMFFprops& ff)
{
    const VariableMap& variables = ff.variables;
    const HessMap& map = ff.hessian.map;
    SparsePattern& pattern = pcg.matrix.pattern;
    pattern.clear();
    pcg.sources.clear();
    // Without a Hessian map there are no rows, and the loops below leave an empty matrix.
    pcg.atoms.resize(!map.exists() ? 0 : variables.exists() ? variables.variableCount : ff.nAtoms);
    for (int row = 0; row < std::ssize(pcg.atoms); ++row) {
        const int atom = pcg.atoms[row] = variables.exists() ? variables.crdMap[row].atom : row;
        for (int block = map.hessRowStart[atom]; block < map.hessRowStart[atom + 1]; ++block) {
            const int column = rowOf(variables, map.hessNbrs[block]);
            // A pair is kept when its partner has a row and its class does not exceed
            // pcgClassLevel: at level 1, a block of class 2 is left out.
            if (column >= 0 && static_cast<int>(map.hessPairClass[block]) <= ff.hessian.pcgClassLevel) {
                pattern.columns.push_back(column);
                // Grows in step with pattern.columns, so one index b names the same block in
                // sources, columns and matrix.offDiagonal.
                pcg.sources.push_back(block);
            }
        }
        // Needed for a row without partners too, or the rows after it would be read one place off.
        pattern.closeRow();
    }
    // This fixes the sizes alone; the numbers are not valid for the new layout until the next
    // fill.
    pcg.matrix.diagonal.resize(pcg.atoms.size());
    pcg.matrix.offDiagonal.resize(pcg.sources.size());

    pcg.sourceRuns.clear();
    // Joins neighbours in the Hessian into one copy. Sources 4, 5, 6, 9 give the runs {0, 4, 3}
    // and {3, 9, 1}: three blocks from 4 on go to block 0, and one from 9 goes to block 3.
    for (int b = 0; b < std::ssize(pcg.sources); ++b) {
        Preconditioner::Run* last = pcg.sourceRuns.empty() ? nullptr : &pcg.sourceRuns.back();
        if (last && last->source + last->count == pcg.sources[b])
            ++last->count;
        else
            pcg.sourceRuns.push_back({b, pcg.sources[b], 1});
    }
}

/// Moving a unique atom moves its images, so their couplings with a row's atom count as its own.
void layOutFolds(Preconditioner& pcg, const _MMFFprops& ff)
{
    const HessMap& map = ff.hessian.map;
    const SparsePattern& pattern = pcg.matrix.pattern;
    for (int row = 0; row < pattern.order(); ++row) {
        const int atom = pcg.atoms[row];
        // Images add to the row's diagonal or to blocks the pattern already has, so folding
        // creates no new entries. A pair without a block in the Hessian map is answered with
        // scratchBlock and skipped.
        const auto foldImagesOf = [&](int column, int block) {
            for (const auto& [image, operation] : ff.variables.sites[column].images)
                if (const int source = findBlock(map, atom, image); source != map.scratchBlock())
                    pcg.folds.push_back({row, block, source, atom > image, operation});
        };
        foldImagesOf(row, Preconditioner::Fold::onDiagonal);
        for (std::size_t b = pattern.rowStart[row]; b < pattern.rowStart[row + 1]; ++b)
            foldImagesOf(pattern.columns[b], static_cast<int>(b));
    }
}

/// The mean of the operations that leave an atom in place projects on its axis or plane, however that lies.
Mat3 freedomOfSite(const VariableMap& variables, int row)
{
    const SymmetrySite& site = variables.sites[row];
    if (site.type == SiteType::General)
        return Mat3::identity();

    constexpr double samePlace = 0.02; // A
    // Reads the working coordinates at layout time, so these must already hold the atoms'
    // positions.
    const Vec3 position = variables.cartWork[variables.crdMap[row].atom];
    Mat3 sum, unpinned;
    double count = 0;
    // With the identity and a mirror z to -z, both leaving the atom in place, the sum is diag(2,
    // 2, 0) and the mean diag(1, 1, 0): moves within the plane stay free and the one along z is
    // removed.
    for (const Mat3& operation : variables.symOps) {
        if (distance(operation * position, position) < samePlace) {
            sum += operation;
            ++count;
        }
    }
    // Axes on which the site is pinned to zero are struck from both rows and columns, whatever the
    // operations allow.
    for (int axis = 0; axis < 3; ++axis)
        unpinned[axis][axis] = site.onZero[axis] ? 0 : 1;
    // The floor of 1 avoids a division by zero when no operation passes the distance test; the
    // result is then a zero projection.
    return (1 / std::max(count, 1.0)) * (unpinned * sum * unpinned);
}

/// Copies `count` blocks by whole registers.
ZQ_WIDE_VECTORS void copyRun(const Mat3* from, Mat3* to, int count)
{
    using Lanes = double __attribute__((vector_size(32)));
    const auto* const source = reinterpret_cast<const double*>(from);
    auto* const target = reinterpret_cast<double*>(to);
    const std::size_t numbers = 9 * static_cast<std::size_t>(count);
    std::size_t k = 0;
    // Three blocks are 27 numbers: one pass here takes 16, the next loop takes 8 and the last one
    // the remaining 3. Going through memcpy lets either address be unaligned for a 32-byte
    // register.
    for (; k + 16 <= numbers; k += 16) {
        Lanes first, second, third, fourth;
        std::memcpy(&first, source + k, sizeof first);
        std::memcpy(&second, source + k + 4, sizeof second);
        std::memcpy(&third, source + k + 8, sizeof third);
        std::memcpy(&fourth, source + k + 12, sizeof fourth);
        std::memcpy(target + k, &first, sizeof first);
        std::memcpy(target + k + 4, &second, sizeof second);
        std::memcpy(target + k + 8, &third, sizeof third);
        std::memcpy(target + k + 12, &fourth, sizeof fourth);
    }
    for (; k + 8 <= numbers; k += 8) {
        Lanes first, second;
        std::memcpy(&first, source + k, sizeof first);
        std::memcpy(&second, source + k + 4, sizeof second);
        std::memcpy(target + k, &first, sizeof first);
        std::memcpy(target + k + 4, &second, sizeof second);
    }
    for (; k < numbers; ++k)
        target[k] = source[k];
}

/// to += from, number by number.
ZQ_WIDE_VECTORS void addRun(const Mat3* from, Mat3* to, std::size_t count)
{
    const auto* const added = reinterpret_cast<const double*>(from);
    auto* const sums = reinterpret_cast<double*>(to);
    for (std::size_t k = 0; k < 9 * count; ++k)
        sums[k] += added[k];
}

/// to = first + second + third, number by number and in that order; `to` may be `first`.
ZQ_WIDE_VECTORS void sumRuns(const Mat3* first, const Mat3* second, const Mat3* third, Mat3* to,
                             std::size_t count)
{
    using Lanes = double __attribute__((vector_size(32)));
    const auto* const a = reinterpret_cast<const double*>(first);
    const auto* const b = reinterpret_cast<const double*>(second);
    const auto* const c = reinterpret_cast<const double*>(third);
    auto* const sums = reinterpret_cast<double*>(to);
    const std::size_t numbers = 9 * count;
    std::size_t k = 0;
    // Each group of four is read completely before it is written, which is what allows `to` to be
    // `first`. The order of the additions matches wholeDiagonalBlock, so the rounding agrees too.
    for (; k + 4 <= numbers; k += 4) {
        Lanes x, y, z;
        std::memcpy(&x, a + k, sizeof x);
        std::memcpy(&y, b + k, sizeof y);
        std::memcpy(&z, c + k, sizeof z);
        x = x + y + z;
        std::memcpy(sums + k, &x, sizeof x);
    }
    for (; k < numbers; ++k)
        sums[k] = a[k] + b[k] + c[k];
}

// Sets every number of the matrix afresh, so that later steps may add to it. largestDiag is taken
// from the diagonals before folding and starts from 0, so negative entries cannot pull it below
// that.
void copyBlocks(Preconditioner& pcg, const _MMFFprops& ff, std::span<const Mat3> wholeDiagonal)
{
    BlockMatrix& matrix = pcg.matrix;
    pcg.largestDiag = 0;
    for (std::size_t row = 0; row < pcg.atoms.size(); ++row) {
        const Mat3& own = matrix.diagonal[row] = wholeDiagonal[pcg.atoms[row]];
        pcg.largestDiag = std::max({pcg.largestDiag, own[0].x, own[1].y, own[2].z});
    }
    for (const auto& [block, source, count] : pcg.sourceRuns)
        copyRun(ff.hessian.offDiagonal.data() + source, matrix.offDiagonal.data() + block, count);

    if (ff.hessian.groupPairCount == 0)
        return;
    const SparsePattern& pattern = matrix.pattern;
    // Group couplings are kept apart from offDiagonal and must be added after the runs, which
    // overwrite their targets.
    for (int row = 0; row < pattern.order(); ++row)
        for (std::size_t b = pattern.rowStart[row]; b < pattern.rowStart[row + 1]; ++b)
            matrix.offDiagonal[b] += groupCoupling(ff, pcg.atoms[row], pcg.atoms[pattern.columns[b]]);
}

/// Moves that would leave a symmetry element are cut loose from the others, and made `stiffness` stiffer.
void foldSymmetry(Preconditioner& pcg, const _MMFFprops& ff, std::span<const Mat3> wholeDiagonal,
                  double stiffness)
{
    BlockMatrix& matrix = pcg.matrix;
    // All folds come first, since the loop after them projects and scales the finished sums. They
    // read from the Hessian, not from the matrix, so a block already changed is not folded twice.
    for (const Preconditioner::Fold& fold : pcg.folds) {
        const Mat3& source = ff.hessian.offDiagonal[fold.source];
        Mat3& target =
            fold.block == fold.onDiagonal ? matrix.diagonal[fold.row] : matrix.offDiagonal[fold.block];
        target += (fold.transposed ? transposed(source) : source) * ff.variables.symOps[fold.operation];
    }

    const SparsePattern& pattern = matrix.pattern;
    for (int row = 0; row < pattern.order(); ++row) {
        const double weight = ff.variables.sites[row].orbitSize();
        const Mat3 &free = pcg.freedom[row], held = Mat3::identity() - free;
        // With an orbit of 4 and a stiffness of 25, 75 is added on the diagonal for the held
        // directions. At a general site `held` is zero and this part drops out.
        const Mat3 heldPart = wholeDiagonal[pcg.atoms[row]] + Mat3::diagonal((weight - 1) * stiffness);
        Mat3& own = matrix.diagonal[row];
        // Averaging with the transpose keeps the block symmetric after the one-sided products
        // above. Free and held parts are added without cross terms, so they do not couple.
        own = (weight / 2) * (free * (own + transposed(own)) * free) + held * heldPart * held;
        for (std::size_t b = pattern.rowStart[row]; b < pattern.rowStart[row + 1]; ++b)
            matrix.offDiagonal[b] = weight * (free * matrix.offDiagonal[b] * pcg.freedom[pattern.columns[b]]);
    }
}

} // namespace

// Regions lie one after another, a block per atom in each: with 100 atoms, atom 7 is found at 7,
// 107, 207 and so on.
Mat3 wholeDiagonalBlock(const BlockHessian& hessian, int atom)
{
    Mat3 sum = hessian.diagonal[atom];
    for (const std::vector<Mat3>* regions : {&hessian.midDiagBlocks, &hessian.farDiagBlocks})
        for (std::size_t at = atom; at < regions->size(); at += hessian.diagonal.size())
            sum += (*regions)[at];
    return sum;
}

void wholeDiagonalBlocks(const BlockHessian& hessian, std::vector<Mat3>& blocks)
{
    const std::size_t atoms = hessian.diagonal.size();
    // Mostly each region is a block for every atom: the three are then summed in one pass.
    if (atoms > 0 && hessian.midDiagBlocks.size() == atoms && hessian.farDiagBlocks.size() == atoms) {
        // A resize would first fill new blocks with zeros: a copy takes its place.
        const bool copied = blocks.size() != atoms;
        if (copied)
            blocks.assign(hessian.diagonal.begin(), hessian.diagonal.end());
        // A fresh copy is summed in place; otherwise the old blocks are overwritten straight from
        // the Hessian.
        sumRuns(copied ? blocks.data() : hessian.diagonal.data(), hessian.midDiagBlocks.data(),
                hessian.farDiagBlocks.data(), blocks.data(), atoms);
        return;
    }
    // Copied in one pass: a resize would first fill the blocks with zeros.
    blocks.assign(hessian.diagonal.begin(), hessian.diagonal.end());
    // The last region may be short, hence the minimum. Without atoms `start` would not advance, so
    // that case must not enter the loop.
    for (const std::vector<Mat3>* regions : {&hessian.midDiagBlocks, &hessian.farDiagBlocks})
        for (std::size_t start = 0; atoms > 0 && start < regions->size(); start += atoms)
            addRun(regions->data() + start, blocks.data(), std::min(atoms, regions->size() - start));
}

// Needs a < b, as the pair number counts the later partners of each atom in turn.
Mat3 groupCoupling(const _MMFFprops& ff, int a, int b)
{
    const BlockHessian& hessian = ff.hessian;
    const ChargeGroups& chargeGroups = ff.mol->chargeGroups;
    Mat3 sum;
    if (hessian.groupPairCount == 0 || chargeGroups.posGroup[a] != chargeGroups.posGroup[b])
        return sum;

    const int group = chargeGroups.posGroup[a];
    const AtomRange& atoms = chargeGroups.groups[group];
    const int before = a - atoms.first;
    // In a group of 4 atoms starting at 10, the pair 11, 13 has before = 1 and number 1 * 6 / 2 +
    // 1 = 4, after 10-11, 10-12, 10-13 and 11-12.
    const int pair = before * (2 * atoms.size() - before - 1) / 2 + (b - a - 1);
    // Further contributions to the same pair follow at a stride of groupPairCount and are summed.
    for (std::size_t at = hessian.groupBlockStart[group] + pair; at < hessian.groupBlocks.size();
         at += hessian.groupPairCount)
        sum += hessian.groupBlocks[at];
    return sum;
}

// Blocks are laid out first, because folds and freedoms are built by row on them. An empty
// `freedom` is how the fill knows that there is no symmetry to fold.
void generateSparseReverseMap(_MMFFprops& ff)
{
    Preconditioner& pcg = ff.preconditioner.get();
    layOutBlocks(pcg, ff);
    pcg.folds.clear();
    pcg.freedom.clear();
    if (ff.variables.usesSymmetry()) {
        layOutFolds(pcg, ff);
        for (int row = 0; row < std::ssize(pcg.atoms); ++row)
            pcg.freedom.push_back(freedomOfSite(ff.variables, row));
    }
    ff.outcome.pcgSize = static_cast<int>(pcg.atoms.size() + pcg.sources.size());
}

// The result refers to the shared record, so the next layout or fill changes it.
const BlockMatrix& fillPreconditioner(_MMFFprops& ff, Folding folding, std::span<const Mat3> wholeDiagonal)
{
    Preconditioner& pcg = ff.preconditioner.get();
    // Has to be read before copyBlocks resets largestDiag, so the stiffness follows the previous
    // fill: 40 there gives 10. With nothing filled yet, 100 stands in and gives 25.
    const double stiffness = 0.25 * (pcg.largestDiag < 1e-37 ? 100 : pcg.largestDiag);
    if (wholeDiagonal.size() < ff.hessian.diagonal.size()) {
        wholeDiagonalBlocks(ff.hessian, pcg.wholeDiagonal);
        wholeDiagonal = pcg.wholeDiagonal;
    }
    copyBlocks(pcg, ff, wholeDiagonal);
    if (folding == Folding::BySymmetry && !pcg.freedom.empty())
        foldSymmetry(pcg, ff, wholeDiagonal, stiffness);
    return pcg.matrix;
}

} // namespace zq
