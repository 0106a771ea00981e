/*
 * Holds the built-in typing rows for AMBER and CHARMM as constant tables, one for heavy atoms and
 * one for hydrogens in each dialect, and wraps each pair into TypingRules. A heavy-atom row
 * describes the atom itself, while a hydrogen row describes the atom that carries the hydrogen.
 * Some rows test the type number of an atom, so heavy atoms have to be typed before the hydrogen
 * tables are used. The order of the rows is part of the rules.
 */
#include "mechanics3/typing/amber_charmm_rules.hpp"

#include "mechanics3/typing/element_classes.hpp"

namespace zq {
namespace {

using namespace element;
using Row = TypePattern;

// The atomic number of argon, whereas amberType::Ar is a type number.
constexpr int Ar = 18;
constexpr int heavy = neighbour::notHydrogen;
constexpr int polar = neighbour::electronegative;

// These numbers have names because the hydrogen rows refer to them through ofType. The heavy-atom
// row and the hydrogen row must keep the same number, or the hydrogen rule stops matching.
constexpr int amberCarbonylC = 2, amberHydroxylO = 16, amberTrigonalN = 21;

// clang-format off
constexpr Row amberMap[] = {
    Row{"****"},
    Row{"CA", 3,              C, atLeast(1)},
    Row{"CT", 1,              C, 4}.singles(4),
    Row{"CA", 3,              C, 3}.singles(2).doubles(1),
    Row{"C",  amberCarbonylC, C, 3}.singles(2).doubles(1, {O}),
    Row{"CA", 3,              C, 3}.singles(1).aromatics(2),
    Row{"CZ", 4,              C, 2}.singles(1).triples(1),

    Row{"OS", 15,             O, atLeast(1)},
    Row{"OS", 15,             O, 2}.singles(2, {heavy, heavy}),
    Row{"OH", amberHydroxylO, O, 2}.singles(2, {heavy, H}),
    Row{"O",  17,             O, 1}.doubles(1),
    Row{"OW", 18,             O, 2}.singles(2, {H, H}),

    Row{"NT", 20,             N, atLeast(1)},
    Row{"NT", 20,             N, 3}.singles(3, {H}),
    Row{"N*", amberTrigonalN, N, 2}.singles(1).doubles(1),
    Row{"N*", amberTrigonalN, N, 2}.singles(1).aromatics(1),
    Row{"N*", amberTrigonalN, N, 2}.aromatics(2),
    Row{"N3", 22,             N, 4}.singles(4),

    Row{"S",  25, S, atLeast(1)},
    Row{"S",  25, S, 2}.singles(2, {O}),
    Row{"SZ", 26, S, 3}.singles(2).doubles(1),
    Row{"SH", 27, S, 2}.singles(2, {H}),

    Row{"Br", 31, Br, 1}.singles(1),
    Row{"I",  32, I,  1}.singles(1),
    Row{"F",  33, F,  1}.singles(1),
    Row{"CL", 34, Cl, 1}.singles(1),
    Row{"END1", 0, marker::endOfPart1},

    Row{"SH", 27, S, 2}.singles(2, {H, ofType(1)}),
    Row{"END2", 0, marker::endOfPart2},
    Row{"END3", 0, marker::endOfPart3},

    Row{"IM", amberType::IM, Cl, 0},
    Row{"Na", 46,            Na, atLeast(1)},
    Row{"Ar", amberType::Ar, Ar, 0},
    Row{"C0", amberType::C0, Ca, atLeast(1)},
};

// The typer takes the last row that fits, so general rows stand first and exceptions after them.
// The two closing HC rows therefore override the H1 rows above wherever both fit. A row added at
// the end outranks everything before it.
constexpr Row amberHMap[] = {
    Row{"HC", 54, anyElement, atLeast(1)},
    Row{"H",  42, N, atLeast(3)},
    Row{"HO", 43, O, atLeast(1)},
    Row{"HW", 44, O, 2}.singles(2, {H, H}),
    Row{"HS", amberType::HS, S, atLeast(1)},
    Row{"HZ", 50, C, 2}.singles(1, {H}).doubles(1),
    Row{"HZ", 50, C, 2}.singles(1, {H}).triples(1),
    Row{"HC", 54, C, 4}.singles(4),
    Row{"H3", 51, C, 4}.singles(4, {polar, polar, polar, H}),
    Row{"H2", 52, C, 4}.singles(4, {polar, polar, H, H}),
    Row{"H1", 53, C, 4}.singles(4, {polar, H, H, H}),
    Row{"H1", 53, C, 4}.singles(4, {polar, C, H, H}),
    Row{"H1", 53, C, 4}.singles(4, {ofType(amberTrigonalN), H, H}),
    Row{"HC", 54, C, 4}.singles(4, {ofType(amberCarbonylC), H, H}),
    Row{"HC", 54, C, 4}.singles(4, {ofType(amberHydroxylO), H, H}),
};

/// The CHARMM types whose hydrogens go by them.
enum CharmmType : int { CTL1 = 21, CTL2, CTL3, CTL5, CEL1, CEL2, NTL = 40, NH3L, OT = 62 };

// Unlike the AMBER table, this one has no catch-all row per element: a carbon with two bonds, for
// instance, fits nothing here. The enumerators count up from the values given, so CTL2 is 22, CEL2
// is 26 and NH3L is 41; inserting a name in the middle shifts those after it.
constexpr Row charmmMap[] = {
    Row{"CTL1", CTL1, C, 4}.singles(4, {H}),
    Row{"CTL2", CTL2, C, 4}.singles(4, {H, H}),
    Row{"CTL3", CTL3, C, 4}.singles(4, {H, H, H}),
    Row{"CTL5", CTL5, C, 4}.singles(4, {N, H, H, H}),
    Row{"CEL1", CEL1, C, 3}.singles(2, {H}).doubles(1),
    Row{"CEL2", CEL2, C, 3}.singles(2, {H, H}).doubles(1),
    Row{"CL",   20,   C, 3}.singles(2, {O}).doubles(1, {O}),

    Row{"OBL",  60,   O, 1}.doubles(1, {C}),
    Row{"OCL",  61,   O, 1}.aromatics(1, {C}),
    Row{"OT",   OT,   O, 2}.singles(2, {H, H}),
    Row{"OSL",  63,   O, 2}.singles(2, {C, heavy}),
    Row{"O2L",  64,   O, 1}.doubles(1, {S}),
    Row{"O2L",  64,   O, 1}.doubles(1, {P}),
    Row{"OHL",  65,   O, 2}.singles(2, {heavy, H}),

    Row{"NTL",  NTL,  N, 4}.singles(4),
    Row{"NH3L", NH3L, N, 4}.singles(4, {H, H, H}),
    Row{"SL",   85,   S, 4}.singles(4),
    Row{"PL",   80,   P, 4}.singles(4),
    Row{"END1", 0, marker::endOfPart1},
    Row{"END2", 0, marker::endOfPart2},
    Row{"END3", 0, marker::endOfPart3},

    Row{"CLA", 90, Cl, 0},
    Row{"SOD", 91, Na, 0},
    Row{"MG",  94, Mg, 0},
    Row{"POT", 93, K,  0},
};

// Most rows look just at the type already given to the carrier. A hydrogen on a carbon of type
// CTL2 fits both HL and HAL2, and the later row makes it HAL2, number 6. The HL row has to stay
// first, as it fits any bonded carrier and is also the fallback.
constexpr Row charmmHmap[] = {
    Row{"HL",   1, anyElement,   atLeast(1)},
    Row{"HCL",  2, ofType(NTL),  atLeast(1)},
    Row{"HCL",  2, ofType(NH3L), atLeast(1)},
    Row{"HOL",  4, O, 2}.singles(2, {heavy, H}),
    Row{"HT",   3, ofType(OT)},
    Row{"HAL1", 5, ofType(CTL1)},
    Row{"HAL2", 6, ofType(CTL2)},
    Row{"HAL3", 7, ofType(CTL3)},
    Row{"HEL1", 8, ofType(CEL1)},
    Row{"HEL2", 9, ofType(CEL2)},
};
// clang-format on

} // namespace

// The heavy-atom table comes first and the hydrogen table second, in the order of the members of
// TypingRules.
TypingRules builtInAmberRules()
{
    return {RuleTable(amberMap), HydrogenRules(amberHMap)};
}

TypingRules builtInCharmmRules()
{
    return {RuleTable(charmmMap), HydrogenRules(charmmHmap)};
}

} // namespace zq
