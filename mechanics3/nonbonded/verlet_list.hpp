// The neighbour list of the non-bonded pass over molecule groups. It reaches a buffer beyond VDW2, so that it
// serves until the atoms have moved by a good part of that.
#pragma once

#include "mechanics3/nonbonded/periodic_box.hpp"

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>

#include <algorithm>
#include <span>

namespace zq {

/// Remakes `ff.verlet`: over the atoms at `xyz` or over the centres of the molecule groups, as the
/// molecule's `verletOwnXyz` chooses.
void buildVerletList(_MMFFprops& ff, std::span<const Vec3> xyz);

/// The same with the choice made here. Both note `xyz` as the list's reference.
void listNearMolecules(_MMFFprops& ff, std::span<const Vec3> xyz);
void listNearAtoms(_MMFFprops& ff, std::span<const Vec3> xyz);

/// Each molecule lists itself, then the later ones in range. Without `centres` they are taken from the
/// molecule's own coordinates.
void verletlist(_MMFFprops& ff, std::span<const Vec3> centres, VerletList& list);

/// Each atom lists the later ones in range that are not short-range partners.
void verletlist1(const _MMFFprops& ff, std::span<const Vec3> xyz, VerletList& list);

/// Each atom lists the rest of every molecule of which such an atom lies within VDW2 itself.
void verletlist1_new(const _MMFFprops& ff, std::span<const Vec3> xyz, VerletList& list);

/// The periodic box along the molecule's `periodicAxis`; along all axes when it names none.
PeriodicBox verletBox(const _MMFFprops& ff);

/// An atom's weight in the centre of its molecule: its mass once dynamics has set that, else 1.
inline double centreWeight(const MmMolecule& m, int atom)
{
    return m.dynamics.dynMasses.empty() ? 1 : m.dynamics.dynMasses[atom];
}

/// A job file's groups may name more atoms than there are.
inline AtomRange atomsOfMolecule(const MmMolecule& m, int group)
{
    return {std::max(m.molGroups[group].first, 0), std::min(m.molGroups[group].last, m.natoms() - 1)};
}

double weightOf(const MmMolecule& m, AtomRange atoms);

/// Brings the molecule's `molCentres` up to date.
void findMoleculeCentres(MmMolecule& m, std::span<const Vec3> xyz);

} // namespace zq
