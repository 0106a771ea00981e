// The built-in MMFF94 typing rules. Names and numbers are Halgren's (J. Comput. Chem. 17, 490). A rule's name
// is more than a label: later rules, and the formal charges, tell atoms of one type apart by it.
#pragma once

#include "mechanics3/typing/element_classes.hpp"
#include "mechanics3/typing/mmff_rules.hpp"
#include "mechanics3/typing/type_pattern.hpp"

#include <span>

namespace zq::mmff {

using Rules = std::span<const TypePattern>;

extern const Rules genTypeMap; ///< heavy atoms, laid out for a RuleTable
extern const Rules hTypeMap;   ///< a hydrogen, by the atom it is bonded to
extern const Rules hoTypeMap;  ///< a hydroxyl hydrogen, by the atom behind the oxygen

// These rules describe a neighbour of the atom that gets the type.
extern const Rules st1, st2, st3, st4; ///< terminal oxygen, by its N, S, P or Cl centre
extern const Rules st5;                ///< amine nitrogen, by a doubly bonded carbon
extern const Rules st6;                ///< amine nitrogen, by a triply bonded carbon
extern const Rules st7;                ///< nitrogen, by an amidinium carbon; rules of type -1 veto
extern const Rules st9;                ///< amine nitrogen, by a phosphorus

extern const std::span<const AromaticDescriptor> aromD;

// The rules below are never matched: the typer hands them out where its own tests call for them.
// The two lists are for naming and listing them.
extern const Rules st8, stCrings;

using element::C, element::H, element::N, element::O;

inline constexpr auto amidineN = TypePattern{"NC=N", 40, N, 3}.singles(3, {C}).ranked(3);
inline constexpr auto enamineN = TypePattern{"NC=C", 40, N, 3}.singles(3, {C}).ranked(3);
inline constexpr auto hydrazoneN = TypePattern{"NN=C", 10, N, 3};
inline constexpr auto pyridineOxideN =
    TypePattern{"NPOX", 69, N, 3}.doubles(1, {ofType(32)}).aromatics(2, {C});
inline constexpr auto imidazoliumN = TypePattern{"NIM+", 81, N, 3}.aromatics(3, {C});
inline constexpr auto imidazoliumC = TypePattern{"CIM+", 80, C, 3}.aromatics(3, {N, N});
inline constexpr auto amidiniumN = TypePattern{"NCN+", 55, N, 3}.singles(3, {N});
inline constexpr auto iminiumN = TypePattern{"N+=C", 54, N, 3}.singles(2).doubles(1, {C});
inline constexpr auto iminiumC = TypePattern{"C=N+", 3, C, 3}.singles(2).doubles(1, {N});
inline constexpr auto sulfinylSulfonamideN =
    TypePattern{"NSSO", 43, N, 2}.singles(1, {ofType(18)}).doubles(1, {ofType(17)});
inline constexpr auto sulfoximineN = TypePattern{"NSO", 48, N, 2}.singles(2, {ofType(18)});

inline constexpr auto CR4R = TypePattern{"CR4R", 20, C, 4}.singles(4).ranked(1);
inline constexpr auto CR3R = TypePattern{"CR3R", 22, C, 4}.singles(4).ranked(2);
inline constexpr auto CE4R = TypePattern{"CE4R", 30, C, 3}.singles(2).doubles(1);
inline constexpr auto C3cPlus = TypePattern{"C3c+", 171, C, 4}.singles(4, {ofType(170)}).ranked(2);
inline constexpr auto C3dPlus = TypePattern{"C3d+", 172, C, 3}.singles(2).doubles(1);
inline constexpr auto H3rPlus = TypePattern{"H3r+", 173, H, 2}.singles(2, {H, H}).ranked(2);

inline constexpr auto O2CM = TypePattern{"O2CM", 32, O, 1}.singles(1, {ofType(41)});
inline constexpr auto NNeN = TypePattern{"NN=N", 10, N, 3}.singles(1, {N}).ranked(2);
inline constexpr auto NCNp = TypePattern{"NCN+", 55, N, 3}.singles(3, {C}).ranked(4);
inline constexpr auto CNNp = TypePattern{"CNN+", 57, C, 3}.aromatics(3, {N, N}).ranked(4);
inline constexpr auto NGDp = TypePattern{"NGD+", 56, N, 3}.singles(3, {C}).ranked(4);
inline constexpr auto CGDp = TypePattern{"CGD+", 57, C, 3}.aromatics(3, {N, N, N}).ranked(4);
inline constexpr auto CplusNplus = TypePattern{"C:N+", 3, C, 3}.singles(2).doubles(1, {N});
inline constexpr auto NplusCplus = TypePattern{"N+:C", 54, N, 3}.singles(2).doubles(1, {C});
inline constexpr auto CPlus = TypePattern{"C+", 141, C, 3}.singles(3);
inline constexpr auto CMinus = TypePattern{"C-", 154, C, 3}.singles(3);
inline constexpr auto CRad = TypePattern{"CBr", 37, C, 3}.singles(3);

} // namespace zq::mmff
