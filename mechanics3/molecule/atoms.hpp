// Setting a molecule's atoms, and the order in which it keeps them.
#pragma once

#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zq {

/// Hosts and files count atoms from 1; their 0, for "none", becomes noAtom, as does anything below.
constexpr int fromHostId(int id)
{
    return id > 0 ? id - 1 : noAtom;
}

constexpr int toHostId(int atom)
{
    return atom + 1;
}

/// Empties the structure and gives it room for `maxAtoms` atoms, or as many as a pair list can hold.
void reserveAtoms(Structure& structure, int maxAtoms);

/// The element's symbol and the atom's number from 1, such as "C12".
std::string defaultLabel(int element, int atom);

struct AtomInput {
    int element = 0;
    Vec3 position;
    std::optional<std::string_view> label = {}; ///< none keeps the old label, an empty one is the default
    std::string_view hint = {};
    std::optional<int> movable = {};
};

/// Whether an atom may have this atomic number; if not, says so.
bool acceptsElement(int atomicNumber);

/// Says that a position has a coordinate that is no finite number, and answers false.
bool refusePosition(Vec3 position);

/// Whether all three coordinates are finite; if not, says so.
inline bool acceptsPosition(Vec3 position)
{
    return (std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z)) ||
           refusePosition(position);
}

/// Sets an old or a new atom; any that it skips are dummies until they are set.
Status setAtom(MmMolecule& m, int atom, const AtomInput& input);

/// The first atom with this label, or noAtom.
int atomByLabel(const Atoms& atoms, std::string_view label);

/// Our index of the atom that the host has at `hostIndex`: noAtom if it was left out, and nothing if the
/// host has no such atom.
inline std::optional<int> atomFromHost(const Atoms& atoms, int hostIndex)
{
    if (hostIndex < 0)
        return std::nullopt;
    const int atom = hostIndex < std::ssize(atoms.atomRemap) ? atoms.atomRemap[hostIndex] : hostIndex;
    return atom < atoms.natoms() ? std::optional(std::max(atom, noAtom)) : std::nullopt;
}

/// Where the host has our `atom`, or noAtom.
int hostIndexOf(const Atoms& atoms, int atom);

/// Our atoms in the host's order, which is what a host or a file reads by index: those that FREEZE= or the
/// charge groups moved go back to their own places, and atoms that the host never named (the points that a
/// file implies) follow the others in our order.
std::vector<int> atomsInHostOrder(const Atoms& atoms);

/// A 3N x 3N matrix over our atoms, row by row with three rows and columns an atom, in the order of
/// atomsInHostOrder(). One of another size comes back empty.
std::vector<double> atomMatrixInHostOrder(const Atoms& atoms, std::span<const double> ours);

/// For each of our atoms, its place in atomsInHostOrder().
std::vector<int> hostPlaces(std::span<const int> hostOrder);

/// Copies per-atom values from our order into a host's array, each at the host's own index of its atom;
/// entries of atoms that the host never named are left alone.
template <class Value, class Convert = std::identity>
void copyToHostOrder(const Atoms& atoms, std::span<const Value> ours, std::span<Value> host,
                     Convert convert = {})
{
    const int count = std::min(atoms.natoms(), static_cast<int>(ours.size()));
    for (int atom = 0; atom < count; ++atom)
        if (const int place = hostIndexOf(atoms, atom); place != noAtom && place < std::ssize(host))
            host[place] = convert(ours[atom]);
}

/// A host's per-atom array in our order; atoms that the host never named get a value-initialized entry.
template <class Value>
std::vector<Value> copyFromHostOrder(const Atoms& atoms, std::span<const Value> host)
{
    std::vector<Value> ours(host.size());
    const int count = std::min(atoms.natoms(), static_cast<int>(host.size()));
    for (int atom = 0; atom < count; ++atom)
        if (const int place = hostIndexOf(atoms, atom); place != noAtom && place < std::ssize(host))
            ours[atom] = host[place];
    return ours;
}

/// The atoms that FREEZE= names among the first `count`; its size is 0 when there are none.
AtomRange freezeRange(const MmJobOpts& opts, int count);

/// Moves the entries of `range` behind all the others; both parts keep their order.
template <class Value>
void moveToEnd(std::span<Value> perAtom, AtomRange range)
{
    std::rotate(perAtom.begin() + range.first, perAtom.begin() + range.last + 1, perAtom.end());
}

/// Freezes the FREEZE= range and moves it, once, to the end of the atom list, where dynamics expects it.
/// The molecule must have no bonds yet.
void moveFrozenAtomsToEnd(MmMolecule& m);

} // namespace zq
