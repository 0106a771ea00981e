// The tables of a job's output that describe the force-field record: its term counts and its atoms.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

#include <span>

namespace zq {

/// The number of terms of each kind, from print level 2.
void print_numOterms(const _MMFFprops& ff);

/// The atoms with their types and coordinates, and the charges that the force field has.
void p_geomG(const _MMFFprops& ff, std::span<const Vec3> xyz);

/// The columns of that table, each by atom. Those from `typeLabels` on may be empty.
struct AtomColumns {
    std::span<const std::string> labels;
    std::span<const int> types, atomicNumbers;
    std::span<const Vec3> xyz;
    RunFlags runFlags;
    std::span<const int> movable;
    std::span<const TypeName> typeLabels;
    std::span<const double> formalCharges = {}, partialCharges = {};
    std::span<const Vec3> inducedDipoles = {};
    std::span<const int> chargeGroups = {}, hostIndices = {};
};

/// Prints nothing at message level 0.
void p_geomMerck(const AtomColumns& atoms);

} // namespace zq
