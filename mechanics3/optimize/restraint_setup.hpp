// Adapting a force-field record to the restrictions of a run, and giving it back its plain terms. Terms that
// frozen atoms or rigid groups hold constant are set aside, and each constraint becomes a restraint that
// takes the place of the term it coincides with.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/constraint.hpp>
#include <zqmin/records/force_field.hpp>

#include <span>

namespace zq {

/// Undoes any standing set-up, then applies the frozen atoms, `constraints` and the molecule's pins as far
/// as the record's run flags ask for them. The pairs must have been sorted.
Status fixCons(_MMFFprops& ff, std::span<const MmConstraint> constraints);

/// Brings back the plain terms and sorts the pairs for `xyz`; does nothing without a standing set-up.
/// With a `thawCount` above 0 only that many constraints are released, from the end: the others keep their
/// restraints. Frozen terms come back and pins are released either way.
Status unsetCons(_MMFFprops& ff, std::span<const Vec3> xyz, int thawCount = 0);

/// A full unsetCons for a caller that sorts the pairs itself. Answers whether there was a set-up.
bool restorePlainTerms(_MMFFprops& ff);

/// What the standing set-up has taken out for frozen atoms and rigid groups.
struct SetAsideCounts {
    int bonds = 0, pairs14 = 0, exceptionPairs = 0;
};
SetAsideCounts setAsideCounts(const _MMFFprops& ff);

/// If `atom` is a ligand point, switches its spring on and answers the force constant it had;
/// else answers `otherwise`.
double useLig(_MMFFprops& ff, int atom, double otherwise);

/// Switches off the bonds between `metal` and the members of a ligand point.
void negateEtaBonds(int ligandPoint, int metal, _MMFFprops& ff);

} // namespace zq
