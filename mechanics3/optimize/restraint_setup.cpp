/*
 * Switches a force-field record between its plain terms and those adapted to a run. Setting up
 * copies the bonded terms and three pair lists into a ConstraintSetup held by the record, after
 * which the live ones are edited; undoing swaps the copies back. A set-up must therefore start
 * from plain terms, so fixCons undoes the standing one before applying the next, and a partial
 * thaw restores all and then builds the kept restraints anew. The `standing` flag tells whether
 * the copies are valid.
 */
#include "mechanics3/optimize/restraint_setup.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/optimize/pair_sort.hpp"
#include "mechanics3/optimize/restraint_terms.hpp"
#include "mechanics3/optimize/rigid_terms.hpp"

#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

namespace zq {

/// The record as it was before the standing set-up. Its storage serves one run after another.
struct ConstraintSetup {
    bool standing = false;
    BondedTerms plainTerms;
    PairList pairs14, shortRangePairs, nearExceptionPairs;
    std::vector<MmConstraint> constraints; ///< those applied
    SetAsideCounts setAside;
};

namespace {

constexpr double ligandSpring = 9.5; ///< md/A

bool hasStandingSetup(const _MMFFprops& ff)
{
    return ff.constraintSetup.find() && ff.constraintSetup.find()->standing;
}

// Bonded terms and pairs have just changed, so anything keyed to the pair version or the Hessian
// map has to be renewed.
void noteChangedTerms(_MMFFprops& ff)
{
    ++ff.pairs.version;
    ff.hessian.mapIsStale = true;
}

ConstraintSetup& beginSetup(_MMFFprops& ff, std::span<const MmConstraint> constraints)
{
    ConstraintSetup& setup = ff.constraintSetup.get();
    setup.plainTerms = ff.terms;
    setup.pairs14 = ff.pairs14();
    setup.shortRangePairs = ff.topology.shortRangePairs;
    setup.nearExceptionPairs = ff.topology.nearExceptionPairs;
    setup.constraints.assign(constraints.begin(), constraints.end());
    setup.standing = true;
    noteChangedTerms(ff);
    return setup;
}

LigandPoint* findLigandPoint(_MMFFprops& ff, int atom)
{
    const auto found = std::ranges::find(ff.terms.ligandPoints, atom, &LigandPoint::atom);
    return found == ff.terms.ligandPoints.end() ? nullptr : &*found;
}

void applyRestrictions(_MMFFprops& ff, std::span<const MmConstraint> constraints)
{
    const bool frozen = ff.runFlags.has(RunFlag::Frozen);
    // The flag alone is not enough: without constraints or pins no set-up is made.
    const bool restrained =
        ff.runFlags.has(RunFlag::Constrain) && !(constraints.empty() && ff.mol->pins.empty());
    if (!frozen && !restrained)
        return;
    // For a run with frozen atoms only, an empty list is recorded, so a later thaw finds no
    // constraints to keep.
    ConstraintSetup& setup = beginSetup(ff, constraints.first(restrained ? constraints.size() : 0));
    if (frozen)
        setup.setAside = dropRigidTerms(ff);
    if (restrained)
        addRestraints(ff, constraints, ff.mol->pins, ff.printLevel);
}

} // namespace

Status fixCons(_MMFFprops& ff, std::span<const MmConstraint> constraints)
{
    try {
        // A failed sort ends here with the plain terms back and no set-up standing.
        if (const Status status = unsetCons(ff, ff.mol->xyz); failed(status))
            return status;
        applyRestrictions(ff, constraints);
        return Status::Ok;
    } catch (const std::bad_alloc&) {
        ZQ_printf("Unable to allocate space to store constraints\n");
        return Status::OutOfMemory;
    }
}

bool restorePlainTerms(_MMFFprops& ff)
{
    if (!hasStandingSetup(ff))
        return false;
    ConstraintSetup& setup = ff.constraintSetup.get();
    // A ligand point that has been given a spring keeps it: it no longer lies on the centroid exactly.
    std::swap(ff.terms.ligandPoints, setup.plainTerms.ligandPoints);
    // The swap above parked the live ligand points in the saved terms, so this one carries them
    // back into the record.
    std::swap(ff.terms, setup.plainTerms);
    std::swap(ff.pairs14(), setup.pairs14);
    std::swap(ff.topology.shortRangePairs, setup.shortRangePairs);
    std::swap(ff.topology.nearExceptionPairs, setup.nearExceptionPairs);
    setup.setAside = {};
    setup.standing = false;

    ff.restraints = {};
    for (Pin& pin : ff.mol->pins)
        pin.forceConstant = 0;
    ff.pairs.nbSorted = false;
    noteChangedTerms(ff);
    return true;
}

Status unsetCons(_MMFFprops& ff, std::span<const Vec3> xyz, int thawCount)
{
    if (!restorePlainTerms(ff))
        return Status::Ok;
    // Sorting comes before the restraints are rebuilt, because they take held pairs out of the
    // sorted lists.
    const Status status = sortNonBonded(ff, xyz);

    const std::vector<MmConstraint>& applied = ff.constraintSetup.get().constraints;
    if (thawCount > 0 && thawCount < std::ssize(applied)) {
        // A copy is needed: beginSetup assigns to the very vector that `applied` refers to. With 5
        // applied and 2 to thaw, the first 3 are kept.
        const std::vector kept(applied.begin(), applied.end() - thawCount);
        beginSetup(ff, kept);
        addRestraints(ff, kept, {}, 0);
    }
    return status;
}

SetAsideCounts setAsideCounts(const _MMFFprops& ff)
{
    return hasStandingSetup(ff) ? ff.constraintSetup.find()->setAside : SetAsideCounts{};
}

double useLig(_MMFFprops& ff, int atom, double otherwise)
{
    LigandPoint* const point = findLigandPoint(ff, atom);
    // Answers the old constant and stores the new: 0 becomes 9.5, -4 becomes 4, and a positive one
    // stays.
    return point ? std::exchange(point->k, point->k == 0 ? ligandSpring : std::abs(point->k)) : otherwise;
}

void negateEtaBonds(int ligandPoint, int metal, _MMFFprops& ff)
{
    const LigandPoint* const point = findLigandPoint(ff, ligandPoint);
    if (!point)
        return;
    for (Stretch& bond : ff.terms.stretches) {
        const auto [a, b] = bond.atoms;
        // The negative sign marks the bond as off and keeps its size; taking abs first makes a
        // repeated call harmless.
        if ((a == metal || b == metal) && std::ranges::count(point->members, a == metal ? b : a) > 0)
            bond.k = -std::abs(bond.k);
    }
}

} // namespace zq
