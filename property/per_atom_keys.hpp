// Per-atom properties have a row for each real atom, in the host's order: ligand points and other dummies
// are left out.
#pragma once

#include "ZQUtils/utils/properties.hpp"
#include "mechanics3/molecule/atoms.hpp"

#include <zqmin/records/molecule.hpp>

#include <span>
#include <string_view>
#include <vector>

namespace zq {

inline std::vector<int> realAtomsOf(const Atoms& atoms)
{
    std::vector<int> real;
    for (int atom : atomsInHostOrder(atoms))
        if (atoms.atomicNumbers[atom] > 0)
            real.push_back(atom);
    return real;
}

/// The entries of a list over all our atoms, `cols` to an atom, rearranged in the host's order.
inline std::vector<double> inHostOrder(const Atoms& atoms, std::span<const double> perAtom, int cols = 1)
{
    std::vector<double> arranged;
    arranged.reserve(perAtom.size());
    for (int atom : atomsInHostOrder(atoms))
        for (int col = 0; col < cols; ++col)
            if (const std::size_t at = std::size_t(atom) * std::size_t(cols) + std::size_t(col);
                at < perAtom.size())
                arranged.push_back(perAtom[at]);
    return arranged;
}

/// Stores `valueOf(atom)` for each of `atoms`.
template <class ValueOf>
void storeForAtoms(PropDict& dict, std::string_view name, std::span<const int> atoms, ValueOf valueOf)
{
    std::vector<double> values;
    values.reserve(atoms.size());
    for (int atom : atoms)
        values.push_back(valueOf(atom));
    storePerAtom(dict, name, values);
}

} // namespace zq
