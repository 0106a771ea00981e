// The buffers of a molecule and of its force-field record that are given up, kept for the next molecule
// that the same thread sets up. A host that runs one molecule after another then takes most of the room it
// needs from the last one rather than from the allocator. Only a small molecule's buffers are kept, so a
// thread holds on to little memory. What is handed out is empty: only its capacity tells it from new.
#pragma once

#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

namespace zq {

/// The most atoms of a molecule or record whose buffers are kept.
inline constexpr int keptBufferAtoms = 256;

/// Keeps the per-atom and bond buffers of `structure`, which it leaves empty, when the molecule is small.
void keepSpareBuffers(Structure& structure);
/// Keeps the gradient slices, the variable map, the pair lists, the van der Waals table of a few classes and
/// the lists of the terms that are reserved for each molecule, of a record that is about to go.
void keepSpareBuffers(_MMFFprops& ff);

/// Moves the kept buffers into a structure that is being made, whose own are empty.
void takeSpareBuffers(Structure& fresh);
/// Moves the kept buffers into a record just made.
void takeSpareBuffers(_MMFFprops& fresh);

/// Calls `list(a's, b's)` for each list of terms that a record holds.
template <class List>
void forEachTermList(BondedTerms& a, BondedTerms& b, List list)
{
    list(a.stretches, b.stretches);
    list(a.firstBondOfAtom, b.firstBondOfAtom);
    list(a.bends, b.bends);
    list(a.linearBends, b.linearBends);
    list(a.harmonicBends, b.harmonicBends);
    list(a.uffAngles, b.uffAngles);
    list(a.outOfPlane, b.outOfPlane);
    list(a.impropers, b.impropers);
    list(a.torsions, b.torsions);
}

} // namespace zq
