// The SYBYL atom types: their numbers and names, and the element and coordination class that each implies.
// Job files use the same numbers as hints, and minus a coordination class where none of them fits.
#pragma once

#include <zqmin/records/type_props.hpp>

#include <span>
#include <vector>

namespace zq {
namespace sybyl {

// clang-format off
enum Type : int {
    wildcard, C3, C2, Car, C1, N3, N2, N1, O3, O2, S3, Nar, P3, H, Br, Cl,
    F, I, S2, Npl3, LP, Na, K, Ca, Li, Al, Du, Si, Nam, SO, SO2, N4,
    otherElement,
    ligandPoint = -coordination::ligandPoint,
};
// clang-format on

} // namespace sybyl

/// The coordination class and the element of a SYBYL type. Those of an X type are looked up in `aProps`.
int isyb2x_(int type, const TypeTable& aProps);
int isyb2an_(int type, const TypeTable& aProps);

enum class DefaultHints { X, Sybyl };

/// Replaces each hint code of 0: by the element's usual SYBYL type, or by that of a terminal X atom.
/// Answers the number of atoms.
int check_free_standing(DefaultHints mode, std::span<int> hintCodes, std::span<const int> elements);

/// The X label of each atom, from the magnitude of its class.
std::vector<TypeName> labelX(std::span<const int> xClasses, std::span<const int> elements);

/// The name of a SYBYL type; for any other number, the X label of the class that is its negative.
TypeName labelSyb1(int type, int element);

/// The same for a type of either sign. A dummy atom always has an X label.
TypeName sybylLabel(int type, int element);

} // namespace zq
