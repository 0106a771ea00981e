// Each atom is run against all later atoms in one loop without branches. Its listed partners are given
// the weight 0 for that row; subtracting them afterwards would cancel badly.

#include "mechanics3/nonbonded/far_pairs.hpp"

#include "ZQUtils/utils/wide_vectors.hpp"
#include "mechanics3/molecule/variable_map.hpp"
#include "mechanics3/nonbonded/pair_list_work.hpp"
#include "mechanics3/nonbonded/radial_forms.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace zq {
namespace {

using enum FarColumns::Column;

/// Rows start and end on multiples of this, so that no pair is left to a scalar loop.
constexpr int lanes = 8;

/// In the column Body, atoms that move as one share a number. A free atom's row asks for `noBody`.
constexpr double freeBody = -1, noBody = -2;

/// Walks the lists row by row, giving the partners of the current atom the weight 0.
class ListedPartners {
public:
    ListedPartners(const _MMFFprops& ff, double* weights) : weight(weights)
    {
        rest[0] = ff.topology.shortRangePairs.keys();
        for (std::size_t c = 0; c < ff.pairs.nbPairLists.size() && ff.pairs.nbSorted; ++c)
            rest[c + 1] = ff.pairs.nbPairLists.at(c).keys();
    }

    /// Atoms must come in rising order. The atom itself, and those before it, keep the weight 0.
    void moveTo(int atom)
    {
        for (auto keys : masked)
            setWeights(keys, 1);
        weight[atom] = 0;
        for (std::size_t list = 0; list < rest.size(); ++list) {
            const auto rowEnd =
                std::ranges::upper_bound(rest[list], PairList::keyOf(atom, PairList::atomLimit - 1));
            masked[list] = {rest[list].begin(), rowEnd};
            rest[list] = {rowEnd, rest[list].end()};
            setWeights(masked[list], 0);
        }
    }

private:
    void setWeights(std::span<const PairList::Key> keys, double value)
    {
        for (PairList::Key key : keys)
            weight[PairList::pairOf(key).j] = value;
    }

    double* weight;
    std::array<std::span<const PairList::Key>, 5> rest, masked;
};

FarColumns& fillColumns(std::span<const Vec3> xyz, _MMFFprops& ff)
{
    FarColumns& columns = ff.pairListWork.get().farColumns;
    // An odd number of cache lines keeps the columns from competing for the same cache sets.
    columns.stride = ((xyz.size() + lanes - 1) / lanes | 1) * lanes;
    columns.values.assign(count * columns.stride, 0);
    const bool anyFrozen = ff.runFlags.has(RunFlag::Frozen);
    for (int atom = 0; atom < std::ssize(xyz); ++atom) {
        columns[X][atom] = xyz[atom].x, columns[Y][atom] = xyz[atom].y, columns[Z][atom] = xyz[atom].z;
        columns[Charge][atom] = ff.partialCharges.empty() ? 0 : ff.partialCharges[atom];
        columns[Body][atom] =
            anyFrozen && moveAsOne(ff.mol->movable, atom, atom) ? ff.mol->movable[atom] : freeBody;
        columns[Weight][atom] = 1;
    }
    return columns;
}

struct Row {
    int atom, begin, end;
    double body;
    double boundSquared;
};

struct Model {
    bool buffered;
    Cutoffs cutoffs;
    PeriodicBox box;

    bool isOpen() const { return cutoffs.farElect >= Cutoffs::never && !box.repeats(); }
};

/// One pair's energy, and its derivatives as in pair_kernels.cpp.
struct FarTerm {
    double dx, dy, dz, square, energy, slope, curve;
};

/// `open` space has neither box nor cut-off, and is worth a loop of its own.
template <class Coulomb, bool open>
[[gnu::always_inline]] inline FarTerm farTerm(const Model& model, double dx, double dy, double dz, double u,
                                              bool counts)
{
    const Vec3 d = open ? Vec3{dx, dy, dz} : model.box.nearestImage({dx, dy, dz});
    const double square = counts ? normSquared(d) + 1e-32 : Cutoffs::never, r = std::sqrt(square);
    // Division sets the pace, and one gives both reciprocals.
    const double buffered = r + Coulomb::buffer, both = 1 / (r * buffered), inverse = both * buffered;
    u = counts ? u : 0;
    const Radial term = open ? PlainCoulomb::atInverse(both * r, u) : model.cutoffs.coulombAt<Coulomb>(r, u);
    const double slope = term.d1 * inverse;
    return {d.x, d.y, d.z, square, term.e, slope, (term.d2 - slope) * inverse * inverse};
}

/// Answers whether any pair of the row lies within the bound.
template <class Coulomb, bool open, Derivatives level>
[[gnu::always_inline]] inline bool sumColumns(FarColumns& c, const Row row, const Model model,
                                              PairEnergy& sum)
{
    const double *x = c[X], *y = c[Y], *z = c[Z], *charge = c[Charge], *body = c[Body], *weight = c[Weight];
    double *gx = c[Gx], *gy = c[Gy], *gz = c[Gz];
    double *hxx = c[Hxx], *hxy = c[Hxy], *hxz = c[Hxz], *hyy = c[Hyy], *hyz = c[Hyz], *hzz = c[Hzz];
    const int i = row.atom;
    const double xi = x[i], yi = y[i], zi = z[i], qi = coulombConstant * charge[i];

    double energy = 0, virial = 0, close = 0, sx = 0, sy = 0, sz = 0;
    double xx = 0, xy = 0, xz = 0, yy = 0, yz = 0, zz = 0;
    const auto share = [](double value, double& own, double& other) { own += value, other += value; };
#pragma omp simd reduction(+ : energy, virial, close, sx, sy, sz, xx, xy, xz, yy, yz, zz)
    for (int j = row.begin; j < row.end; ++j) {
        const auto [dx, dy, dz, square, e, slope, curve] = farTerm<Coulomb, open>(
            model, xi - x[j], yi - y[j], zi - z[j], qi * charge[j], (weight[j] != 0) & (body[j] != row.body));
        energy += e;
        close += square < row.boundSquared ? 1.0 : 0.0;
        if constexpr (level >= Derivatives::Gradient) {
            virial += slope * square;
            share(-slope * dx, sx, gx[j]), share(-slope * dy, sy, gy[j]), share(-slope * dz, sz, gz[j]);
        }
        if constexpr (level == Derivatives::Hessian) {
            share(curve * dx * dx + slope, xx, hxx[j]), share(curve * dx * dy, xy, hxy[j]);
            share(curve * dy * dy + slope, yy, hyy[j]), share(curve * dx * dz, xz, hxz[j]);
            share(curve * dz * dz + slope, zz, hzz[j]), share(curve * dy * dz, yz, hyz[j]);
        }
    }
    gx[i] -= sx, gy[i] -= sy, gz[i] -= sz;
    hxx[i] += xx, hxy[i] += xy, hxz[i] += xz, hyy[i] += yy, hyz[i] += yz, hzz[i] += zz;
    sum.elec += energy;
    sum.virial += virial;
    return close > 0;
}

template <Derivatives level>
[[gnu::always_inline]] inline bool sumForms(FarColumns& c, const Row& row, const Model& model,
                                            PairEnergy& sum)
{
    if (model.buffered)
        return model.isOpen() ? sumColumns<BufferedCoulomb, true, level>(c, row, model, sum)
                              : sumColumns<BufferedCoulomb, false, level>(c, row, model, sum);
    return model.isOpen() ? sumColumns<PlainCoulomb, true, level>(c, row, model, sum)
                          : sumColumns<PlainCoulomb, false, level>(c, row, model, sum);
}

/// The square roots set the pace, so the gradient comes free with the energy.
ZQ_WIDEST_VECTORS bool sumRow(FarColumns& c, const Row& row, const Model& model, Derivatives level,
                              PairEnergy& sum)
{
    return level == Derivatives::Hessian ? sumForms<Derivatives::Hessian>(c, row, model, sum)
                                         : sumForms<Derivatives::Gradient>(c, row, model, sum);
}

Row rowOf(int atom, FarColumns& columns, int atomCount, double bound)
{
    const double body = columns[Body][atom];
    return {atom, (atom + 1) / lanes * lanes, (atomCount + lanes - 1) / lanes * lanes,
            body == freeBody ? noBody : body, bound * bound};
}

bool isFar(FarColumns& columns, const Row& row, int other)
{
    return columns[Weight][other] != 0 && columns[Body][other] != row.body;
}

/// Marks the far partners of the row that lie within its bound with 1 in the column Gx, the others with 0.
/// Written out in scalars, which is what lets the compiler take it into vector registers.
template <bool open>
[[gnu::always_inline]] inline void markFarWithin(FarColumns& c, const Row row, const PeriodicBox box)
{
    const double *x = c[X], *y = c[Y], *z = c[Z], *body = c[Body], *weight = c[Weight];
    double* within = c[Gx];
    const double xi = x[row.atom], yi = y[row.atom], zi = z[row.atom];
    const double own = row.body, boundSquared = row.boundSquared;
    const double ex = box.edges.x, ey = box.edges.y, ez = box.edges.z;
    const double ix = box.inverseEdges.x, iy = box.inverseEdges.y, iz = box.inverseEdges.z;
    const int end = row.end;
#pragma omp simd
    for (int j = row.begin; j < end; ++j) {
        double dx = xi - x[j], dy = yi - y[j], dz = zi - z[j];
        if constexpr (!open) {
            dx -= ex * PeriodicBox::nearestWhole(dx * ix);
            dy -= ey * PeriodicBox::nearestWhole(dy * iy);
            dz -= ez * PeriodicBox::nearestWhole(dz * iz);
        }
        const bool counts = (weight[j] != 0) & (body[j] != own);
        const double square = counts ? dx * dx + dy * dy + dz * dz : Cutoffs::never;
        within[j] = square < boundSquared ? 1.0 : 0.0;
    }
}

ZQ_WIDEST_VECTORS void markFarWithin(FarColumns& c, const Row& row, const PeriodicBox& box)
{
    box.repeats() ? markFarWithin<false>(c, row, box) : markFarWithin<true>(c, row, box);
}

/// The marked partners, in rising order. Most blocks of a row hold no mark and are passed over whole.
void addMarked(FarColumns& columns, const Row& row, PairList& farToMid)
{
    const double* within = columns[Gx];
    for (int block = row.begin; block < row.end; block += lanes) {
        std::uint64_t any = 0;
        for (int k = 0; k < lanes; ++k)
            any |= std::bit_cast<std::uint64_t>(within[block + k]);
        for (int other = block; any != 0 && other < block + lanes; ++other)
            if (within[other] != 0 && other > row.atom)
                farToMid.add(row.atom, other);
    }
}

void addDerivatives(FarColumns& c, Derivatives level, std::span<Vec3> gradient, _MMFFprops& ff)
{
    for (int i = 0; i < ff.nAtoms && level >= Derivatives::Gradient; ++i)
        gradient[i] += {c[Gx][i], c[Gy][i], c[Gz][i]};
    for (int i = 0; i < ff.nAtoms && level == Derivatives::Hessian; ++i)
        ff.hessian.farDiagBlocks[i] += {{{c[Hxx][i], c[Hxy][i], c[Hxz][i]},
                                         {c[Hxy][i], c[Hyy][i], c[Hyz][i]},
                                         {c[Hxz][i], c[Hyz][i], c[Hzz][i]}}};
}

PairEnergy sumFarPairs(bool buffered, std::span<const Vec3> xyz, Derivatives level, double bound,
                       PairList* farToMid, std::span<Vec3> gradient, _MMFFprops& ff)
{
    const Model model{buffered, Cutoffs::of(ff), PeriodicBox::of(ff)};
    FarColumns& columns = fillColumns(xyz, ff);
    ListedPartners listed(ff, columns[Weight]);
    PairEnergy sum;
    for (int atom = 0; atom + 1 < ff.nAtoms; ++atom) {
        listed.moveTo(atom);
        const Row row = rowOf(atom, columns, ff.nAtoms, farToMid ? bound : 0);
        if (!sumRow(columns, row, model, level, sum))
            continue;
        for (int other = atom + 1; other < ff.nAtoms; ++other)
            if (normSquared(model.box.nearestImage(xyz[atom] - xyz[other])) < row.boundSquared &&
                isFar(columns, row, other))
                farToMid->add(atom, other);
    }
    addDerivatives(columns, level, gradient, ff);
    return sum;
}

} // namespace

PairEnergy EGnbFar(std::span<const Vec3> xyz, Derivatives derivatives, double bound, PairList* farToMid,
                   std::span<Vec3> gradient, _MMFFprops& ff)
{
    return sumFarPairs(true, xyz, derivatives, bound, farToMid, gradient, ff);
}

PairEnergy EGnbFar2(std::span<const Vec3> xyz, Derivatives derivatives, double bound, PairList* farToMid,
                    std::span<Vec3> gradient, _MMFFprops& ff)
{
    return sumFarPairs(false, xyz, derivatives, bound, farToMid, gradient, ff);
}

void EGtrackFar(std::span<const Vec3> xyz, PairList& farToMid, _MMFFprops& ff, double bound)
{
    FarColumns& columns = fillColumns(xyz, ff);
    ListedPartners listed(ff, columns[Weight]);
    const PeriodicBox box = PeriodicBox::of(ff);
    NeighbourSearch& search = ff.pairListWork.get().search;
    search.fill(xyz, bound, box);
    // Where the bound spans the whole system, as in a small box, cells would only add to the cost.
    const bool scanRows = search.reachesEveryAtom();
    for (int atom = 0; atom + 1 < ff.nAtoms; ++atom) {
        listed.moveTo(atom);
        const Row row = rowOf(atom, columns, ff.nAtoms, bound);
        if (scanRows) {
            markFarWithin(columns, row, box);
            addMarked(columns, row, farToMid);
            continue;
        }
        for (const NeighbourSearch::Hit& hit : search.above(atom))
            if (isFar(columns, row, hit.atom))
                farToMid.add(atom, hit.atom);
    }
}

long long farPairCount(const _MMFFprops& ff)
{
    const auto& lists = ff.pairs.nbPairLists;
    return ff.pairs.nbPairTotal - lists[NbClass::Touch].size() - lists[NbClass::Near].size() -
           lists[NbClass::Mid].size();
}

} // namespace zq
