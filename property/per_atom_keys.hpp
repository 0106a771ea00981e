// Per-atom properties have a row for each real atom: ligand points and other dummies are left out.
#pragma once

#include "ZQUtils/utils/properties.hpp"

#include <zqmin/records/molecule.hpp>

#include <string_view>
#include <vector>

namespace zq {

inline std::vector<int> realAtomsOf(const Atoms& atoms)
{
    std::vector<int> real;
    for (int atom = 0; atom < atoms.natoms(); ++atom)
        if (atoms.atomicNumbers[atom] > 0)
            real.push_back(atom);
    return real;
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
