// Listings of the terms that the X rules gave, in the rules' own units. Atoms and terms count from 1.
#pragma once

#include <zqmin/records/force_field.hpp>

#include <span>

namespace zq {

/// With the van der Waals table, whose classes are those of `elements`.
void listXStretches(const _MMFFprops& ff, std::span<const int> elements);

/// With the out-of-plane terms.
void listXBends(const _MMFFprops& ff);

/// With the 1-4 pairs.
void listXTorsions(const _MMFFprops& ff);

/// One line of a van der Waals table, without its end: the classes `a` and `b`, shown as their `keys`.
void printVdwPair(const VdwTable& vdw, std::span<const int> keys, int a, int b);

/// The lowest periodicity that has a barrier; 0 if none has.
int leadingPeriodicity(const Torsion& torsion);

} // namespace zq
