#include "mechanics3/minimizer/hessian_product.hpp"
#include "ZQUtils/utils/guard.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/energy/term_columns.hpp"
#include "mechanics3/hessian/preconditioner_matrix.hpp"
#include "mechanics3/minimizer/molecule_path.hpp"
#include "mechanics3/molecule/variable_map.hpp"

#include <zqmin/records/molecule.hpp>

#include <cmath>
#include <cstddef>
#include <cstring>

using namespace zq;

namespace zq {
namespace {

/// Calls visit(a, b, block) for the near pairs of the cut-off grid; the touching ones are in the map.
template <class Visit>
void forEachGridBlock(const _MMFFprops& ff, Visit visit)
{
    const BlockHessian::GridPairs& grid = ff.hessian.gridPairs;
    for (std::size_t row = 0; row + 1 < grid.rowStart.size() && row < grid.rowGroup.size(); ++row) {
        const std::vector<ChargeGroup>& groups = ff.mol->chargeGroups.groups;
        const AtomRange& own = groups[grid.rowGroup[row]];
        for (int e = grid.rowStart[row]; e < grid.rowStart[row + 1]; ++e) {
            const auto& [group, firstBlock, touch] = grid.entries[e];
            int block = firstBlock;
            for (int a = own.first; !touch && a <= own.last; ++a)
                for (int b = groups[group].first; b <= groups[group].last; ++b)
                    visit(std::min(a, b), std::max(a, b), grid.blocks[block++]);
        }
    }
}

/// Each product of a row with a move, number by number, as the lanes of `applyBlocks` hold it.
Vec3 byNumber(Vec3 row, Vec3 move)
{
    return {row.x * move.x, row.y * move.y, row.z * move.z};
}

} // namespace

void HessianProduct::prepare(_MMFFprops& ff)
{
    diagonal.resize(ff.hessian.map.exists() ? ff.nAtoms : 0);
    for (int atom = 0; atom < std::ssize(diagonal); ++atom)
        diagonal[atom] = wholeDiagonalBlock(ff.hessian, atom);
    atoms.assign(ff.nAtoms, {});
    const std::vector<int>& partners = ff.hessian.map.hessNbrs;
    partnerLanes.resize(partners.size());
    for (std::size_t b = 0; b < partners.size(); ++b)
        partnerLanes[b] = lanesPerAtom * partners[b];
    gradient.clear();
    bool hasRigidGroups = false;
    forEachRigidGroup(ff.variables, [&](int, int) { hasRigidGroups = true; });
    if (hasRigidGroups) {
        gradient.assign(ff.nAtoms, {});
        for (const std::vector<Vec3>& slice : ff.eval.gradSlices)
            for (std::size_t atom = 0; atom < std::min(slice.size(), gradient.size()); ++atom)
                gradient[atom] += slice[atom];
    }

    ff.outcome.dhdSize = ff.nAtoms + ff.hessian.map.hessBlockCount();
    forEachGridBlock(ff, [&](int, int, const Mat3&) { ++ff.outcome.dhdSize; });
}

/// Atoms that do not follow a variable keep the zero move they were given.
void HessianProduct::spread(const VariableMap& variables, std::span<const Vec3> d)
{
    const int count = std::min<int>(d.size(), variables.exists() ? variables.variableCount : atoms.size());
    for (int e = 0; e < count; ++e)
        atoms[variables.exists() ? variables.crdMap[e].atom : e].move.set(d[e]);
    for (int e = 0; variables.usesSymmetry() && e < count; ++e)
        for (const auto& [image, operation] : variables.sites[e].images)
            atoms[image].move.set(variables.symOps[operation] * d[e]);
}

// Each row of a block is loaded together with the number after it, which the scratch block guarantees. A
// partner's move and force are found from one index, taken as a count of numbers; the sums are those of
// `applyBlocksPlain`, in its order.
ZQ_WIDE_VECTORS void HessianProduct::applyBlocks(const BlockHessian& hessian)
{
    const int* const partners = partnerLanes.data();
    const int* const rowStart = hessian.map.hessRowStart.data();
    const auto* const numbers = reinterpret_cast<const double*>(hessian.offDiagonal.data());
    double* const lanes = &atoms.data()->move.lanes[0];

    for (int i = static_cast<int>(diagonal.size()) - 1; i >= 0; --i) {
        const Vec3 own = atoms[i].move.vec3();
        Triple::Lanes sumX{}, sumY{}, sumZ{};
        for (int b = rowStart[i], end = rowStart[i + 1]; b < end; ++b) {
            Triple::Lanes x, y, z;
            std::memcpy(&x, numbers + 9 * static_cast<std::ptrdiff_t>(b), sizeof x);
            std::memcpy(&y, numbers + 9 * static_cast<std::ptrdiff_t>(b) + 3, sizeof y);
            std::memcpy(&z, numbers + 9 * static_cast<std::ptrdiff_t>(b) + 6, sizeof z);
            AtomLanes& partner = *reinterpret_cast<AtomLanes*>(lanes + partners[b]);
            sumX += x * partner.move.lanes;
            sumY += y * partner.move.lanes;
            sumZ += z * partner.move.lanes;
            partner.force.lanes += own.x * x + own.y * y + own.z * z;
        }
        const Vec3 fromPartners{sumX[0] + sumX[1] + sumX[2], sumY[0] + sumY[1] + sumY[2],
                                sumZ[0] + sumZ[1] + sumZ[2]};
        atoms[i].force.set(diagonal[i] * own + fromPartners);
    }
}

// The sums are taken in the order of `applyBlocks`; the two differ only where the compiler fuses a product
// and a sum into one multiply-add in either.
void HessianProduct::applyBlocksPlain(const BlockHessian& hessian)
{
    for (int i = static_cast<int>(diagonal.size()) - 1; i >= 0; --i) {
        const Vec3 own = atoms[i].move.vec3();
        Vec3 sumX, sumY, sumZ;
        for (int b = hessian.map.hessRowStart[i]; b < hessian.map.hessRowStart[i + 1]; ++b) {
            const Mat3& block = hessian.offDiagonal[b];
            AtomLanes& partner = atoms[hessian.map.hessNbrs[b]];
            const Vec3 move = partner.move.vec3();
            sumX += byNumber(block[0], move);
            sumY += byNumber(block[1], move);
            sumZ += byNumber(block[2], move);
            partner.force.add(own.x * block[0] + own.y * block[1] + own.z * block[2]);
        }
        const Vec3 fromPartners{sumX.x + sumX.y + sumX.z, sumY.x + sumY.y + sumY.z, sumZ.x + sumZ.y + sumZ.z};
        atoms[i].force.set(diagonal[i] * own + fromPartners);
    }
}

void HessianProduct::applyPair(int a, int b, const Mat3& block)
{
    atoms[a].force.add(block * atoms[b].move.vec3());
    atoms[b].force.add(atoms[a].move.vec3() * block);
}

void HessianProduct::applyGroupBlocks(const _MMFFprops& ff)
{
    for (const AtomRange& group : ff.mol->chargeGroups.groups)
        for (int a = group.first; a < group.last; ++a)
            for (int b = a + 1; b <= group.last; ++b)
                applyPair(a, b, groupCoupling(ff, a, b));
}

void HessianProduct::gather(const VariableMap& variables, std::span<Vec3> product) const
{
    const int count =
        std::min<int>(product.size(), variables.exists() ? variables.variableCount : atoms.size());
    for (int e = 0; e < count; ++e) {
        const double weight = variables.usesSymmetry() ? variables.sites[e].orbitSize() : 1;
        product[e] = weight * atoms[variables.exists() ? variables.crdMap[e].atom : e].force.vec3();
    }
}

void HessianProduct::multiply(const _MMFFprops& ff, ConstVector d, Vector product)
{
    spread(ff.variables, triplesOf(d));
    if (termLoops() == TermLoops::Plain)
        applyBlocksPlain(ff.hessian);
    else
        applyBlocks(ff.hessian);
    if (!ff.hessian.groupBlocks.empty())
        applyGroupBlocks(ff);
    forEachGridBlock(ff, [&](int a, int b, const Mat3& block) { applyPair(a, b, block); });
    gather(ff.variables, triplesOf(product));
    // The Hessian within the motions that rigid groups allow.
    if (!gradient.empty()) {
        addRigidGroupCurvature(ff.variables, ff.variables.cartWork, gradient, triplesOf(d),
                               triplesOf(product));
        keepRigidGroupsRigid(ff.variables, ff.variables.cartWork, triplesOf(product));
    }
}

} // namespace zq

void calcHD(const int* n, const double* d, double* hd, const double*, const double*, _MMFFprops* ff)
{
    if (!allGiven(n, d, hd, ff) || *n < 0)
        return;
    HessianProduct product;
    product.prepare(*ff);
    product.multiply(*ff, vectorAt(d, *n), vectorAt(hd, *n));
}

void numerhdp_(int n, const double* d, double* hd, const double* x, const double* g, double* xt, double* h,
               _MMFFprops* ff)
{
    if (!allGiven(d, hd, x, g, xt, h, ff) || n < 0)
        return;
    if (!(*h > 0))
        *h = (std::sqrt(n) * norm(vectorAt(x, n)) + 1) * 3e-8;
    const double step = differenceStep(*h, vectorAt(d, n));
    assignStep(vectorAt(xt, n), vectorAt(x, n), step, vectorAt(d, n));
    evaluateAt(*ff, vectorAt(xt, n), Derivatives::Gradient, vectorAt(hd, n));
    for (int i = 0; i < n; ++i)
        hd[i] = (hd[i] - g[i]) / step;
}
