#include "mechanics3/molecule/spare_buffers.hpp"

#include "ZQUtils/utils/thread_keeps.hpp"

#include <utility>

namespace zq {
namespace {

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
    std::vector<int> atomTypes;
    std::vector<TypeName> typeLabels;
    std::vector<double> formalCharges, kekuleCharges;
    BondTable typedBonds;
    decltype(Evaluation::gradSlices) gradSlices;
    std::vector<BondLength> termValues;
    std::vector<CoordEntry> crdMap;
    std::vector<int> entryOfAtom;
    std::vector<Vec3> cartWork;
    BondedTerms terms; ///< only the room of its lists
    std::vector<ChainAtoms> torsionSamples;
    std::vector<double> partialCharges;
    std::vector<int> vdwClassOfAtom;
    std::vector<VdwPair> vdwPairs;
    EnumArray<NbClass, PairList, 4> nbPairLists;
    PairList shortRangePairs, angleShortPairs;
};

/// Calls `buffer(kept, ours)` for each buffer of a record that is kept, and `list(kept, ours)` for each pair
/// list.
template <class Buffer, class List>
void forEachKeptBuffer(SpareBuffers& kept, _MMFFprops& ff, Buffer buffer, List list)
{
    buffer(kept.atomTypes, ff.atomTypes);
    buffer(kept.typeLabels, ff.typeLabels);
    buffer(kept.formalCharges, ff.formalCharges);
    buffer(kept.kekuleCharges, ff.kekuleCharges);
    auto slice = ff.eval.gradSlices.begin();
    for (auto& keptSlice : kept.gradSlices)
        buffer(keptSlice, *slice++);
    buffer(kept.termValues, ff.eval.termValues);
    buffer(kept.crdMap, ff.variables.crdMap);
    buffer(kept.entryOfAtom, ff.variables.entryOfAtom);
    buffer(kept.cartWork, ff.variables.cartWork);
    forEachTermList(kept.terms, ff.terms, buffer);
    buffer(kept.torsionSamples, ff.torsionSamples);
    buffer(kept.partialCharges, ff.partialCharges);
    buffer(kept.vdwClassOfAtom, ff.vdw.vdwClassOfAtom);
    buffer(kept.vdwPairs, ff.vdw.pairs);
    for (NbClass c : {NbClass::OneFour, NbClass::Touch, NbClass::Near, NbClass::Mid})
        list(kept.nbPairLists[c], ff.pairs.nbPairLists[c]);
    list(kept.shortRangePairs, ff.topology.shortRangePairs);
    list(kept.angleShortPairs, ff.topology.angleShortPairs);
}

/// The same for a molecule, without its bond lists and table, which are whole objects.
template <class Buffer>
void forEachKeptBuffer(SpareBuffers& kept, Structure& structure, Buffer buffer)
{
    buffer(kept.atomicNumbers, structure.atomicNumbers);
    buffer(kept.xyz, structure.xyz);
    buffer(kept.labels, structure.labels);
    buffer(kept.movable, structure.movable);
    buffer(kept.hintCodes, structure.hintCodes);
    buffer(kept.bonds, structure.bonds);
}

/// The most van der Waals pairs kept: the square of 32 classes, more than a molecule usually has.
constexpr std::size_t keptVdwPairs = 32 * 32;

/// Null once the thread has begun to destroy what it keeps: a molecule freed later, as the process ends,
/// keeps nothing.
SpareBuffers* spares()
{
    if (threadKeepsGone)
        return nullptr;
    thread_local KeptByThread<SpareBuffers> kept;
    return &kept;
}

/// Only a list of the usual key base is exchanged, so the one taken is as a new list would be.
void takeEmptiedList(PairList& to, PairList& from)
{
    if (to.empty() && to.keyBase() == PairList::atomLimit && from.keyBase() == PairList::atomLimit)
        takeEmptied(to, from);
}

/// `to` takes the bond lists and the bond table of `from`, which are whole objects; `from` is left with new
/// empty ones. Whoever takes them resets them for their own count of atoms.
template <class To, class From>
void moveBondRecords(To& to, From& from)
{
    to.bondLists = std::exchange(from.bondLists, {});
    to.bondTable = std::exchange(from.bondTable, {});
}

} // namespace

void keepSpareBuffers(Structure& structure)
{
    SpareBuffers* const spare = spares();
    if (!spare || structure.maxAtoms > keptBufferAtoms)
        return;
    SpareBuffers& kept = *spare;
    forEachKeptBuffer(kept, structure, [](auto& ours, auto& released) { keepLarger(ours, released); });
    moveBondRecords(kept, structure);
}

void takeSpareBuffers(Structure& fresh)
{
    SpareBuffers* const spare = spares();
    if (!spare)
        return;
    SpareBuffers& kept = *spare;
    forEachKeptBuffer(kept, fresh, [](auto& from, auto& to) { takeEmptied(to, from); });
    moveBondRecords(fresh, kept);
}

void keepSpareBuffers(_MMFFprops& ff)
{
    SpareBuffers* const spare = spares();
    if (!spare || ff.nAtoms > keptBufferAtoms)
        return;
    if (ff.vdw.pairs.capacity() > keptVdwPairs)
        ff.vdw.pairs = {};
    forEachKeptBuffer(
        *spare, ff, [](auto& kept, auto& released) { keepLarger(kept, released); },
        [](PairList& kept, PairList& released) {
            kept.clear();
            takeEmptiedList(kept, released);
        });
    // Emptied, the typing's table holds no atom; typing copies the molecule's into its room.
    spare->typedBonds = std::exchange(ff.bondTable, {});
    spare->typedBonds.reset(0);
}

void takeSpareBuffers(_MMFFprops& fresh)
{
    SpareBuffers* const spare = spares();
    if (!spare)
        return;
    forEachKeptBuffer(
        *spare, fresh, [](auto& kept, auto& to) { takeEmptied(to, kept); },
        [](PairList& kept, PairList& to) { takeEmptiedList(to, kept); });
    fresh.bondTable = std::exchange(spare->typedBonds, {});
}

} // namespace zq
