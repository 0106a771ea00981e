/*
 * Sums nonbonded energies, gradients, virials and Hessian blocks over pairs of charge groups. A
 * public kernel fixes the form of the two potentials and a way to walk the pairs: neighbouring
 * cells, given cells, the grid's list or a list of group pairs. A summer then takes image,
 * cut-off, switch and shift once per group pair, from the centres and group charges, and loops
 * over the atom pairs. Centres and charges are only read here, so they must be up to date
 * beforehand.
 */
#include "mechanics3/nonbonded/grid/group_kernels.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "mechanics3/hessian/block_hessian.hpp"
#include "mechanics3/nonbonded/periodic_box.hpp"
#include "mechanics3/nonbonded/radial_forms.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zq {
namespace {

// `Tail` follows the full potential up to `cutoffs.vdw` and a fitted tail from there to
// `cutoffs.vdw2`; `Uncut` and `Repulsive` have no cut-off. The form is a template argument of the
// summer, so these choices cost nothing in the atom loop.
enum class Vdw { None, Tail, Uncut, Repulsive };
// `Switched` fades out between `farElect` and `farElect2` and carries the shift too; `Shifted` has
// the shift but no cut-off; `Plain` has neither.
enum class Coulomb { Switched, Shifted, Plain };

struct Form {
    Vdw vdw;
    Coulomb coulomb;
    Derivatives highest = Derivatives::Hessian;
};

constexpr Form noHessian(Form form)
{
    // A request for the Hessian is lowered to the gradient by this, and the blocks it passes are
    // then left untouched.
    return {form.vdw, form.coulomb, Derivatives::Gradient};
}

constexpr Form smoothed{Vdw::Tail, Coulomb::Switched};
constexpr Form coulombOnly{Vdw::None, Coulomb::Switched};
constexpr Form touching{Vdw::Uncut, Coulomb::Shifted};
constexpr Form repulsive{Vdw::Repulsive, Coulomb::Shifted, Derivatives::Gradient};

/// LennardJones18 without its attraction.
constexpr Radial repulsionAt(double r, double rStar, double eps)
{
    // At r = R* all powers of `s` are 1, so the energy is eps * (1 + 1/30). The factors 156 and
    // 342 are 12 * 13 and 18 * 19, from differentiating twice.
    const double inverse = 1 / r, s = rStar * inverse, x = s * s * s * s * s * s;
    const double wall = eps * x * x, core = wall * x / 30;
    return {wall + core, -(12 * wall + 18 * core) * inverse, (156 * wall + 342 * core) * inverse * inverse};
}

/// The quintic that falls from 1 at `on` to 0 at `off`, flat and straight at both.
constexpr Radial switchAt(double r, double on, double off)
{
    // `v` runs from -1 at `on` to 1 at `off`. With 10 and 12, r = 11 gives v = 0: value 0.5, slope
    // -15/16 and no curvature. `off` must exceed `on`; the caller ensures it by coming here only
    // for a distance beyond the one and not beyond the other.
    const double scale = 2 / (off - on), v = (r - on) * scale - 1, v2 = v * v;
    return {0.5 - v * (15 - v2 * (10 - 3 * v2)) / 16, -15.0 / 16 * square(1 - v2) * scale,
            15.0 / 4 * v * (1 - v2) * scale * scale};
}

/// What all atom pairs of two groups have in common.
struct GroupPair {
    int a, b;
    AtomRange own, other;
    Vec3 d;     ///< between the centres, from the image of the other to the own
    Vec3 image; ///< what that adds to a plain difference
    double shift = 0;
    bool switching = false;
    double distance = 0; ///< only while switching
    // Without switching these values leave the electrostatics as they are.
    Radial s{1, 0, 0};

    /// The gradient of the switch on each atom of the own group, and of the other.
    Vec3 ownSlope() const { return s.d1 / (distance * own.size()) * d; }
    // A centre moves by 1/size of an atom's step, so the slope is shared equally by the atoms of a
    // group. Over both groups the slopes add up to zero, and the switch exerts no net force.
    Vec3 otherSlope() const { return -s.d1 / (distance * other.size()) * d; }
};

template <Vdw vdwForm>
class GroupPairSummer {
public:
    GroupPairSummer(Form form, std::span<const Vec3> coordinates, const GroupPairRequest& wanted,
                    _MMFFprops& record)
        : xyz(coordinates), request(wanted), ff(record), groups(ff.mol->chargeGroups.groups),
          level(std::min(request.derivatives, form.highest)), box(PeriodicBox::of(ff)),
          cutoffs(Cutoffs::of(ff)),
          shiftFactor(form.coulomb == Coulomb::Plain ? 0 : coulombConstant / cutoffs.farElect2)
    {
        // The shift factor was taken from the real `farElect2` in the initialisers, which must
        // stay ahead of this line: an infinite cut-off would make the shift zero. With infinity
        // here, no pair is skipped for its distance or switched.
        if (form.coulomb != Coulomb::Switched)
            cutoffs.farElect = cutoffs.farElect2 = std::numeric_limits<double>::infinity();
    }

    /// Bonded groups are left to the lists of atom pairs.
    bool areBonded(int a, int b) const
    {
        // The fragment test comes first and spares most pairs of different molecules the lookup. A
        // group also counts as bonded to itself.
        return groups[a].fragment == groups[b].fragment &&
               (a == b || ff.topology.bondedGroupPairs.contains(a, b));
    }

    bool areFrozen(int a, int b) const
    {
        // A group is judged by its first atom alone.
        return ff.runFlags.has(RunFlag::Frozen) && ff.mol->movable[groups[a].first] == frozenAtom &&
               ff.mol->movable[groups[b].first] == frozenAtom;
    }

    /// `blocks`, unless empty, are set to the couplings of the atom pairs.
    void add(int a, int b, std::span<Mat3> blocks = {})
    {
        const Vec3 plain = groups[a].centre - groups[b].centre, d = box.nearestImage(plain);
        const double distanceSquared = normSquared(d);
        // This precedes the early return so that a skipped pair leaves zeros and not the couplings
        // of an earlier geometry.
        if (level == Derivatives::Hessian)
            std::ranges::fill(blocks, Mat3{});
        if (distanceSquared > square(cutoffs.farElect2) || areFrozen(a, b))
            return;

        // One image is chosen for the whole group pair, from the centres. Atoms of a group are
        // thus never split between images, even if single atom pairs would be nearer in another
        // one.
        GroupPair pair{a, b, groups[a], groups[b], d, d - plain};
        const int atomPairs = pair.own.size() * pair.other.size();
        // Divided by the number of atom pairs, the shift adds up to the product of the group
        // charges times the factor. Groups of 2 and 3 atoms give each of their 6 pairs a sixth of
        // it, and a neutral group gives none.
        pair.shift = shiftFactor * groups[a].charge * groups[b].charge / atomPairs;
        if (distanceSquared > square(cutoffs.farElect)) {
            pair.switching = true;
            pair.distance = std::sqrt(distanceSquared);
            pair.s = switchAt(pair.distance, cutoffs.farElect, cutoffs.farElect2);
        }
        total.pairCount += atomPairs;

        // The level becomes a template argument here, so the atom loop carries no tests for it. A
        // switched pair drops to the gradient unless the request wants its curvature; its blocks
        // then stay zero.
        if (level == Derivatives::None)
            addAtomPairs<Derivatives::None>(pair, blocks);
        else if (level == Derivatives::Gradient || (pair.switching && !request.switchedHessian))
            addAtomPairs<Derivatives::Gradient>(pair, blocks);
        else
            addAtomPairs<Derivatives::Hessian>(pair, blocks);
    }

    /// Whether two atoms of the groups are within `factor` times their R*.
    bool touch(int a, int b, double factor) const
    {
        // The atoms are compared in the image that suits the centres, as in `add`. An empty van
        // der Waals table ends the loop at once, so nothing touches and no R* is looked up.
        const Vec3 plain = groups[a].centre - groups[b].centre, image = box.nearestImage(plain) - plain;
        for (int i = groups[a].first; !ff.vdw.empty() && i <= groups[a].last; ++i)
            for (int j = groups[b].first; j <= groups[b].last; ++j)
                if (normSquared(xyz[i] - xyz[j] + image) <= square(factor * ff.vdw.ofAtoms(i, j).rStar))
                    return true;
        return false;
    }

    GroupPairSum sum() const
    {
        // With `ownSideOnly` a pair gives gradient to its first group alone, and half of its
        // energy and virial; the visit from the other side is to bring the rest. The pair count is
        // not halved.
        const double part = request.ownSideOnly ? 0.5 : 1;
        return {{part * total.elec, part * total.vdw, part * total.virial}, total.pairCount};
    }

private:
    double chargeOf(int atom) const { return ff.partialCharges.empty() ? 0 : ff.partialCharges[atom]; }

    [[gnu::always_inline]] Radial vdwAt(double r, int i, int j) const
    {
        if (vdwForm == Vdw::None || ff.vdw.empty() || (vdwForm == Vdw::Tail && r >= cutoffs.vdw2))
            return {};
        const auto& [rStar, eps, tail] = ff.vdw.ofAtoms(i, j);
        if (eps == 0) // a tail without a well is not fitted to anything
            return {};
        // The tail is a function of the distance left to its end: with limits of 8 and 9, r = 8.25
        // passes 0.75. At 9 and beyond the test above has already returned zero.
        if (vdwForm == Vdw::Tail && r > cutoffs.vdw)
            return vdwTail(cutoffs.vdw2 - r, tail[0], tail[1], tail[2]);
        return vdwForm == Vdw::Repulsive ? repulsionAt(r, rStar, eps) : LennardJones18::at(r, rStar, eps);
    }

    template <Derivatives wanted>
    void addAtomPairs(const GroupPair& pair, std::span<Mat3> blocks)
    {
        const double s = pair.s.e, shift = pair.shift;
        PairEnergy sum; // the electrostatics before the switch
        for (int i = pair.own.first; i <= pair.own.last; ++i) {
            const double charge = coulombConstant * chargeOf(i);
            // The shift must be zero too, since an atom without charge still carries its part of
            // the group pair's shift. The pair count is not affected, as `add` has already taken
            // it.
            if (vdwForm == Vdw::None && charge == 0 && shift == 0)
                continue;
            const Vec3 position = xyz[i] + pair.image;
            Vec3 rowSum;
            for (int j = pair.other.first; j <= pair.other.last; ++j) {
                const Vec3 d = position - xyz[j];
                // The added distance keeps the divisions by r finite when two atoms coincide.
                const double r = norm(d) + leastDistance;
                const Radial elec = PlainCoulomb::at(r, charge * chargeOf(j)), vdw = vdwAt(r, i, j);
                sum.elec += elec.e - shift;
                sum.vdw += vdw.e;
                // Shares take the energy after the switch, unlike `sum.elec`, which the switch's
                // own derivatives need unscaled.
                if (!request.shares.empty())
                    share(i, j, s * (elec.e - shift), vdw.e);
                if constexpr (wanted >= Derivatives::Gradient) {
                    // Only the electrostatics are switched; the van der Waals part ends by its own
                    // tail. The slope of the switch itself is missing here and follows after the
                    // loops, once the whole energy of the group pair is known.
                    const double slope = s * elec.d1 + vdw.d1;
                    const Vec3 pull = slope * (1 / r) * d;
                    sum.virial += slope * r;
                    rowSum += pull;
                    if (!request.ownSideOnly)
                        request.gradient[j] -= pull;
                }
                if constexpr (wanted == Derivatives::Hessian) {
                    if (pair.switching)
                        addSwitchedBlocks(pair, i, j, d, r, elec);
                    else
                        addBlocks(pair, i, j, diagonalBlock(d, r, elec + vdw, blocks), blocks);
                }
            }
            if constexpr (wanted >= Derivatives::Gradient)
                request.gradient[i] += rowSum;
        }
        // Switching the sum here equals switching each pair, since all atom pairs share one
        // factor.
        total.add(PairEnergy{s * sum.elec, sum.vdw, sum.virial});
        if (wanted >= Derivatives::Gradient && pair.switching)
            addSwitchGradient(pair, sum.elec);
        if (wanted == Derivatives::Hessian && pair.switching)
            addSwitchCurvature(pair, sum.elec);
    }

    void share(int i, int j, double elec, double vdw) const
    {
        // Each atom gets half, so the shares of all atoms add up to the class's energy.
        for (int atom : {i, j}) {
            request.shares[atom].elec += elec / 2;
            request.shares[atom].vdw += vdw / 2;
        }
    }

    Mat3 diagonalBlock(Vec3 d, double r, Radial form, std::span<const Mat3> blocks) const
    {
        // The bound serves only where the couplings are dropped. If they are kept, in the map or
        // in `blocks`, the diagonal must be exact to match them.
        if (!request.boundedDiagonal || request.offDiagonal || !blocks.empty())
            return radialBlock(d, r, form);
        // For u, v: (u - v) H (u - v) <= 2 u H+ u + 2 v H+ v, with H+ the positive part of H.
        return radialBlock(d, r, {0, 2 * std::max(form.d1, 0.0), 2 * std::max(form.d2, 0.0)});
    }

    void addBlocks(const GroupPair& pair, int i, int j, const Mat3& block, std::span<Mat3> blocks) const
    {
        // Couplings in the map go with the diagonal of the same Hessian; otherwise the request
        // says where the diagonal goes.
        const std::span<Mat3> diagonal = request.offDiagonal ? ff.hessian.diagonal : request.diagonal;
        diagonal[i] += block;
        if (!request.ownSideOnly)
            diagonal[j] += block;
        // The energy depends on the difference of the two positions, so the coupling is the
        // negative of the diagonal part. In the map it is subtracted from what other terms have
        // put there.
        if (request.offDiagonal)
            ff.hessian.offDiagonal[findBlock(ff.hessian.map, i, j)] -= block;
        else if (!blocks.empty())
            blocks[(i - pair.own.first) * pair.other.size() + j - pair.other.first] = -block;
    }

    void addSwitchGradient(const GroupPair& pair, double energy)
    {
        // `energy` is the group pair's electrostatics before the switch, shift included. Each atom
        // of a group gets the same vector.
        const Vec3 onOwn = energy * pair.ownSlope(), onOther = energy * pair.otherSlope();
        for (int i = pair.own.first; i <= pair.own.last; ++i)
            request.gradient[i] += onOwn;
        for (int j = pair.other.first; !request.ownSideOnly && j <= pair.other.last; ++j)
            request.gradient[j] += onOther;
        total.virial += energy * pair.s.d1 * pair.distance;
    }

    /// Calls visit(k, l, block) for the atom pairs k < l inside a group, if their blocks are kept.
    template <class Visit>
    void forEachInnerBlock(int group, Visit visit) const
    {
        // A negative start marks a group whose inner blocks are not kept.
        int block = request.groupBlocks.empty() ? -1 : ff.hessian.groupBlockStart[group];
        if (block < 0)
            return;
        // The blocks lie in the order of these loops: for three atoms (0,1), (0,2), (1,2).
        // Whatever reads them must count in the same way.
        for (int k = groups[group].first; k < groups[group].last; ++k)
            for (int l = k + 1; l <= groups[group].last; ++l)
                visit(k, l, request.groupBlocks[block++]);
    }

    // The second derivative of S e is S e'' + S' e' + e' S' + e S''. The first three go by atom pair.

    void addSwitchedBlocks(const GroupPair& pair, int i, int j, Vec3 d, double r, Radial elec) const
    {
        // This is the S e'' term. Couplings between the two groups are not stored for switched
        // pairs; only diagonals and blocks inside a group are.
        const Mat3 curvature = pair.s.e * radialBlock(d, r, elec);
        const auto addSide = [&](int group, int atom, Vec3 switchSlope, Vec3 pull) {
            const Mat3 mixed = outer(switchSlope, pull);
            // On the diagonal both mixed terms meet, hence the block and its transpose.
            request.diagonal[atom] += curvature + mixed + transposed(mixed);
            forEachInnerBlock(group, [&](int k, int l, Mat3& block) {
                if (k == atom || l == atom)
                    block += l == atom ? mixed : transposed(mixed);
            });
        };
        addSide(pair.a, i, pair.ownSlope(), elec.d1 / r * d);
        addSide(pair.b, j, pair.otherSlope(), -elec.d1 / r * d);
    }

    void addSwitchCurvature(const GroupPair& pair, double energy) const
    {
        for (int group : {pair.a, pair.b}) {
            // This is the term e S''. Each of the two derivatives brings a factor 1/size, so a
            // group of three atoms gets a ninth in every diagonal and inner block.
            const Mat3 each =
                energy / square(groups[group].size()) * radialBlock(pair.d, pair.distance, pair.s);
            for (int atom = groups[group].first; atom <= groups[group].last; ++atom)
                request.diagonal[atom] += each;
            forEachInnerBlock(group, [&](int, int, Mat3& block) { block += each; });
        }
    }

    std::span<const Vec3> xyz;
    // The request is copied, but its spans still refer to the caller's arrays.
    const GroupPairRequest request;
    _MMFFprops& ff;
    std::span<const ChargeGroup> groups;
    Derivatives level;
    PeriodicBox box;
    Cutoffs cutoffs;
    double shiftFactor;
    GroupPairSum total;
};

/// Visits each pair of entries in the same or touching cells once. The pairs of a first entry come together.
template <class Visit>
void forEachNearPair(const SortGrid& grid, Visit visit)
{
    for (int cell = 0; cell < grid.cellCount(); ++cell) {
        if (grid.cellHead[cell] == noEntry)
            continue;
        const CellPlace place = grid.placeOf(cell);
        grid.forEachEntry(grid.cellHead[cell], [&](int a) {
            grid.forEachEntry(grid.cellHead[cell], [&](int b) {
                // Inside a cell the order of the indices keeps a pair from coming twice. Between
                // cells the cell decides who leads, so there `a` may be the larger index.
                if (b > a)
                    visit(a, b);
            });
            for (const CellStep& step : grid.nearSteps)
                if (const int partner = grid.partnerOf(place, step); partner != noCell)
                    grid.forEachEntry(grid.cellHead[partner], [&](int b) { visit(a, b); });
        });
    }
}

template <Form form>
GroupPairSum sumNearCells(const SortGrid& grid, std::span<const Vec3> xyz, const GroupPairRequest& request,
                          _MMFFprops& ff)
{
    GroupPairSummer<form.vdw> summer(form, xyz, request, ff);
    forEachNearPair(grid, [&](int a, int b) {
        if (!summer.areBonded(a, b))
            summer.add(a, b);
    });
    return summer.sum();
}

template <Form form>
GroupPairSum sumCells(const SortGrid& grid, int ownHead, std::span<const int> heads,
                      std::span<const Vec3> xyz, const GroupPairRequest& request, _MMFFprops& ff)
{
    GroupPairSummer<form.vdw> summer(form, xyz, request, ff);
    for (int head : heads)
        grid.forEachEntry(ownHead, [&](int a) {
            // There is no b > a test as in the near walk: if `heads` held `ownHead`, its inner
            // pairs would come up from both sides, which only `ownSideOnly` makes up for.
            grid.forEachEntry(head, [&](int b) {
                if (!summer.areBonded(a, b))
                    summer.add(a, b);
            });
        });
    return summer.sum();
}

template <Form form>
GroupPairSum sumGridList(GridEntries which, std::span<const Vec3> xyz, const GroupPairRequest& request,
                         _MMFFprops& ff)
{
    GroupPairRequest withoutMap = request;
    // The couplings go to the blocks of the list entries, so the summer must not look for them in
    // the map. The diagonal then goes to the request's own span.
    withoutMap.offDiagonal = false;
    GroupPairSummer<form.vdw> summer(form, xyz, withoutMap, ff);
    forEachGridEntry(ff, [&](int a, const BlockHessian::GridPairs::Entry& entry, std::span<Mat3> blocks) {
        // An entry is skipped when it is of the kind that was not asked for; a third value of
        // `which` takes both. Bonded pairs need no test, as they were never listed.
        if (which != (entry.touch ? GridEntries::Near : GridEntries::Touching))
            summer.add(a, entry.group, request.offDiagonal ? blocks : std::span<Mat3>{});
    });
    return summer.sum();
}

template <Form form>
GroupPairSum sumGroupList(const PairList& groupPairs, std::span<const Vec3> xyz,
                          const GroupPairRequest& request, _MMFFprops& ff)
{
    GroupPairSummer<form.vdw> summer(form, xyz, request, ff);
    for (auto [a, b] : groupPairs)
        summer.add(a, b);
    return summer.sum();
}

} // namespace

GroupPairSum EGnb6_12s_e_GridNear_sort(double touchFactor, const SortGrid& grid, std::span<const Vec3> xyz,
                                       const GroupPairRequest& request, BlockHessian::GridPairs* list,
                                       _MMFFprops& ff)
{
    // `Plain` makes the cut-offs infinite, so `add` counts each pair that gets past the tests
    // below. The block offsets in the list depend on that.
    GroupPairSummer<Vdw::Uncut> summer(noHessian({Vdw::Uncut, Coulomb::Plain}), xyz, request, ff);
    if (list) {
        list->rowGroup.clear();
        // Row k covers the entries from rowStart[k] up to rowStart[k + 1]. Group 4 with partners 7
        // and 9, then group 5 with partner 8, give rowGroup {4, 5} and rowStart {0, 2, 3}.
        list->rowStart.assign(1, 0);
        list->entries.clear();
    }
    forEachNearPair(grid, [&](int a, int b) {
        if (summer.areBonded(a, b) || summer.areFrozen(a, b))
            return;
        if (list) {
            // Comparing with the last row is enough because the walk brings all pairs of a first
            // group together.
            if (list->rowGroup.empty() || list->rowGroup.back() != a) {
                list->rowGroup.push_back(a);
                list->rowStart.push_back(list->rowStart.back());
            }
            // The count of atom pairs so far is the entry's first block, so it must be read before
            // `add` raises it. After a first entry of 2 by 3 atoms, the next one starts at block
            // 6. The blocks themselves are not allocated here; the caller sizes them by the
            // returned count.
            list->entries.push_back(
                {b, static_cast<int>(summer.sum().pairCount), summer.touch(a, b, touchFactor)});
            ++list->rowStart.back();
        }
        summer.add(a, b);
    });
    return summer.sum();
}

// clang-format off
#define ZQ_NEAR_KERNEL(name, ...) \
    GroupPairSum name(const SortGrid& grid, std::span<const Vec3> xyz, const GroupPairRequest& request, \
                      _MMFFprops& ff) \
    { return sumNearCells<__VA_ARGS__>(grid, xyz, request, ff); }
#define ZQ_CELL_KERNEL(name, form) \
    GroupPairSum name(const SortGrid& grid, int ownHead, std::span<const int> heads, \
                      std::span<const Vec3> xyz, const GroupPairRequest& request, _MMFFprops& ff) \
    { return sumCells<form>(grid, ownHead, heads, xyz, request, ff); }
#define ZQ_GRID_LIST_KERNEL(name, form) \
    GroupPairSum name(GridEntries which, std::span<const Vec3> xyz, const GroupPairRequest& request, \
                      _MMFFprops& ff) \
    { return sumGridList<form>(which, xyz, request, ff); }
#define ZQ_GROUP_LIST_KERNEL(name, form) \
    GroupPairSum name(const PairList& groupPairs, std::span<const Vec3> xyz, const GroupPairRequest& request, \
                      _MMFFprops& ff) \
    { return sumGroupList<form>(groupPairs, xyz, request, ff); }

ZQ_NEAR_KERNEL(EGnb6_12s_e_GridNear,                 smoothed)
ZQ_NEAR_KERNEL(EGnb6_12s_e_GridNear_noH,             noHessian(smoothed))
ZQ_NEAR_KERNEL(EGnb6_12_e_GridNear,                  Form{Vdw::Uncut, Coulomb::Switched})

ZQ_CELL_KERNEL(EGnb6_12s_e_GridPair,                 smoothed)
ZQ_CELL_KERNEL(EGnb6_12s_e_GridPair_noH,             noHessian(smoothed))
ZQ_CELL_KERNEL(EGnb_e_GridPair,                      coulombOnly)
ZQ_CELL_KERNEL(EGnb_e_GridPair_noH,                  noHessian(coulombOnly))
ZQ_CELL_KERNEL(EGnb_e_GridPair_noH_partE,            noHessian(coulombOnly))

ZQ_GRID_LIST_KERNEL(EGnb6_12s_e_GridPairList,        smoothed)
ZQ_GRID_LIST_KERNEL(EGnb6_12s_e_GridPairList_noH,    noHessian(smoothed))
ZQ_GRID_LIST_KERNEL(EGnb12s_e_GridPairList_noH,      repulsive)

ZQ_GROUP_LIST_KERNEL(EGnb6_12_eg_GroupPairList,      touching)
ZQ_GROUP_LIST_KERNEL(EGnb6_12_eg_GroupPairList_save, touching)
ZQ_GROUP_LIST_KERNEL(EGnb6_12_eg_GroupPairList_noH,  noHessian(touching))
ZQ_GROUP_LIST_KERNEL(EGnb12_eg_GroupPairList_noH,    repulsive)
ZQ_GROUP_LIST_KERNEL(EGnb6_12s_e_GroupPairList,      smoothed)
// clang-format on

} // namespace zq
