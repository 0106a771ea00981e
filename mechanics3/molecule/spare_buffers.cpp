#include "mechanics3/molecule/spare_buffers.hpp"

#include <utility>

namespace zq {
namespace {

constexpr NbClass classifiedLists[] = {NbClass::Touch, NbClass::Near, NbClass::Mid};

struct SpareBuffers {
    // Of a molecule.
    std::vector<int> atomicNumbers;
    std::vector<Vec3> xyz;
    std::vector<std::string> labels;
    std::vector<int> movable;
    std::vector<int> hintCodes;
    std::vector<MmBond> bonds;
    BondLists bondLists;
    BondTable bondTable;

    // Of a record.
    decltype(Evaluation::gradSlices) gradSlices;
    std::vector<CoordEntry> crdMap;
    std::vector<int> entryOfAtom;
    std::vector<Vec3> cartWork;
    EnumArray<NbClass, PairList, 4> nbPairLists;
    PairList shortRangePairs;
};

SpareBuffers& spares()
{
    thread_local SpareBuffers kept;
    return kept;
}

/// Of the buffer kept and the one given up, the larger is kept, emptied; `released` is left empty.
template <class Buffer>
void keepLarger(Buffer& kept, Buffer& released)
{
    if (released.capacity() > kept.capacity())
        kept = std::move(released);
    kept.clear();
    released.clear();
}

/// `to` takes the buffer of `from`, emptied; `from` is left empty.
template <class Buffer>
void moveEmptied(Buffer& to, Buffer& from)
{
    to = std::move(from);
    to.clear();
    from.clear();
}

template <class Slices>
void moveEmptiedSlices(Slices& to, Slices& from)
{
    auto target = to.begin();
    for (auto& slice : from)
        moveEmptied(*target++, slice);
}

/// Only a list of the usual key base is exchanged, so the one taken is as a new list would be.
void moveEmptiedList(PairList& to, PairList& from)
{
    if (to.empty() && to.keyBase() == PairList::atomLimit && from.keyBase() == PairList::atomLimit)
        moveEmptied(to, from);
}

} // namespace

void keepSpareBuffers(Structure& structure)
{
    if (structure.maxAtoms > keptBufferAtoms)
        return;
    SpareBuffers& kept = spares();
    keepLarger(kept.atomicNumbers, structure.atomicNumbers);
    keepLarger(kept.xyz, structure.xyz);
    keepLarger(kept.labels, structure.labels);
    keepLarger(kept.movable, structure.movable);
    keepLarger(kept.hintCodes, structure.hintCodes);
    keepLarger(kept.bonds, structure.bonds);
    kept.bondLists = std::move(structure.bondLists);
    structure.bondLists = {};
    kept.bondTable = std::move(structure.bondTable);
    structure.bondTable = {};
}

void takeSpareBuffers(Structure& fresh)
{
    SpareBuffers& kept = spares();
    moveEmptied(fresh.atomicNumbers, kept.atomicNumbers);
    moveEmptied(fresh.xyz, kept.xyz);
    moveEmptied(fresh.labels, kept.labels);
    moveEmptied(fresh.movable, kept.movable);
    moveEmptied(fresh.hintCodes, kept.hintCodes);
    moveEmptied(fresh.bonds, kept.bonds);
    // Whoever takes the lists resets them for their own count of atoms.
    fresh.bondLists = std::move(kept.bondLists);
    kept.bondLists = {};
    fresh.bondTable = std::move(kept.bondTable);
    kept.bondTable = {};
}

void keepSpareBuffers(_MMFFprops& ff)
{
    if (ff.nAtoms > keptBufferAtoms)
        return;
    SpareBuffers& kept = spares();
    auto released = ff.eval.gradSlices.begin();
    for (auto& slice : kept.gradSlices)
        keepLarger(slice, *released++);
    keepLarger(kept.crdMap, ff.variables.crdMap);
    keepLarger(kept.entryOfAtom, ff.variables.entryOfAtom);
    keepLarger(kept.cartWork, ff.variables.cartWork);
    for (NbClass c : classifiedLists) {
        kept.nbPairLists[c].clear();
        moveEmptiedList(kept.nbPairLists[c], ff.pairs.nbPairLists[c]);
    }
    kept.shortRangePairs.clear();
    moveEmptiedList(kept.shortRangePairs, ff.topology.shortRangePairs);
}

void takeSpareBuffers(_MMFFprops& fresh)
{
    SpareBuffers& kept = spares();
    moveEmptiedSlices(fresh.eval.gradSlices, kept.gradSlices);
    moveEmptied(fresh.variables.crdMap, kept.crdMap);
    moveEmptied(fresh.variables.entryOfAtom, kept.entryOfAtom);
    moveEmptied(fresh.variables.cartWork, kept.cartWork);
    for (NbClass c : classifiedLists)
        moveEmptiedList(fresh.pairs.nbPairLists[c], kept.nbPairLists[c]);
    moveEmptiedList(fresh.topology.shortRangePairs, kept.shortRangePairs);
}

} // namespace zq
