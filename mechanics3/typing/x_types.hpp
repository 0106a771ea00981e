// X types stand in where no rule fits an atom. Each is made from the first atom that needs it: a rule that
// fits atoms with the same neighbours, and generic properties. They belong to one molecule.
#pragma once

#include "mechanics3/typing/pattern_matcher.hpp"

#include <zqmin/records/status.hpp>
#include <zqmin/records/type_props.hpp>
#include <zqmin/records/vec3.hpp>

#include <span>
#include <vector>

namespace zq {

constexpr int maxXTypes = 190;

/// Gives the atom a new X type: its rule is appended to `xTypeMap`, where it will not move, and its
/// properties to `aProps`. A `hint` of -1 to -299 is minus the coordination class; a positive one holds the
/// mode of get_iax_hint in its low four bits. TypingFailed after a warning when the types are used up.
Status makeXtype(std::span<AtomSignature> signatures, int atom, std::span<const Vec3> xyz,
                 std::vector<TypePattern>& xTypeMap, TypeTable& aProps, int hint);

/// "Fe.6_"; "Fe.D0" for an undefined geometry, "Lig_" for a ligand point.
TypeName getxtype(int xClass, int element);

struct XVdwPair {
    double rStar;     ///< Angstrom
    double wellDepth; ///< kcal/mol
};

/// The generic van der Waals parameters of two elements. Nothing attracts a ligand point.
XVdwPair getxvdw_(int elementA, int elementB, int xClassA, int xClassB);

} // namespace zq
