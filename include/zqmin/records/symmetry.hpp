// The point group of a molecule, its operations, and what they do to the atoms.
// The routines that fill these records are in property/auxil.
#pragma once

#include <zqmin/records/vec3.hpp>

#include <vector>

namespace zq {

/// A family of point groups in Schoenflies notation; n is the order of the main axis.
enum class GroupCode {
    Unknown, ///< not determined
    C1,
    Cs,
    Ci,
    Cn,
    S2n,
    Cnv,
    Cnh,
    Dn,
    Dnd,
    Dnh,
    T,
    Td,
    Th,
    O,
    Oh,
    I,
    Ih,
    Kh,    ///< a lone atom
    CInfV, ///< linear
    DInfH, ///< linear, with a centre of inversion
};

struct PointGroup {
    GroupCode code = GroupCode::C1;
    int order = 1; ///< n of the main axis (2 for S4); 1 without an axis and for the linear groups

    constexpr bool isLinear() const { return code == GroupCode::CInfV || code == GroupCode::DInfH; }
    friend constexpr bool operator==(PointGroup, PointGroup) = default;
};

struct SymmetryOperation {
    Mat3 matrix = Mat3::identity(); ///< carries position r to `matrix * r`
    std::vector<int> image;         ///< for each atom, the atom onto which it is carried
};

constexpr int maxSymmetryOperations = 48;

/// A default-constructed record stands for a molecule treated without symmetry.
struct Symmetry {
    PointGroup pointGroup;
    std::vector<SymmetryOperation> symOps; ///< the identity first; empty when none was sought
    std::vector<int> symUnique;            ///< one atom of each set of equivalent atoms
    int nSymDOF = 0;                       ///< internal degrees of freedom that keep the symmetry

    int nSymOps() const { return symOps.empty() ? 1 : static_cast<int>(symOps.size()); }
    int nUniqueAtoms() const { return static_cast<int>(symUnique.size()); }

    /// True when there is no symmetry to impose.
    bool isTrivial() const { return pointGroup.code == GroupCode::C1 || nSymOps() == 1; }
};

} // namespace zq
