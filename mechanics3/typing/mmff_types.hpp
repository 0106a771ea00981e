// The MMFF94 type numbers that the typer's own logic mentions (Halgren, J. Comput. Chem. 17, 490, table III).
#pragma once

#include "mechanics3/typing/element_classes.hpp"

namespace zq::mmff {

enum Type : int {
    AlkylC = 1,
    VinylC = 2,
    CarbonylC = 3, ///< also C=N, C=S and C=P
    AcetyleneC = 4,
    AlkaneH = 5,
    CarbonylO = 7, ///< also nitroso and sulfoxide oxygen
    AmineN = 8,
    ImineN = 9,
    AmideN = 10,
    FirstHalogen = 11, ///< covalent F, Cl, Br and I follow one another
    LastHalogen = 14,
    SulfoxideS = 17,
    SulfoneS = 18,
    CyclobutylC = 20,
    AlcoholH = 21,
    CyclopropylC = 22,
    PhosphateP = 25,
    SharedOxideO = 32, ///< terminal oxygen of carboxylates, nitro groups, sulfones, phosphates and N-oxides
    AmmoniumN = 34,
    PyrroleN = 39,
    EnamineN = 40,
    NitrileN = 42,
    NitroN = 45,
    NitrosoN = 46,
    SulfoximineN = 48,
    IminiumN = 54,
    AmidiniumN = 55,
    GuanidiniumN = 56,
    AmidiniumC = 57, ///< also guanidinium
    PyridiniumN = 58,
    IsonitrileC = 60,
    IsonitrileN = 61, ///< also diazonium
    AnionicN = 62,
    AzoleAlphaN = 65,
    AzoleBetaN = 66,
    ImineOxideN = 67,
    TerminalS = 72,
    SulfinateS = 73,
    AzolideN = 76,
    ImidazoliumC = 80,
    ImidazoliumN = 81,
    AzoleOxideN = 82,
    Fluoride = 89,
    Chloride = 90,
    Bromide = 91,

    // Carbocations, carbanions and radicals. Only a parameter file that defines them brings them into play.
    FirstExtension = 101,
    CarbanionProofA = 120, ///< this type and the next keep their rule when a hint asks for a carbanion
    CarbanionProofB = 131,
    BridgingH = 143,
    BridgedCationC = 145,
    CarbanionC = 154,
    RingCationC = 170,
    RingCationAlkylC = 171,
    RingCationVinylC = 172,
    RingCationH = 173,
};

constexpr bool isRingCationCarbon(int type)
{
    return isOneOf(type, RingCationC, RingCationAlkylC, RingCationVinylC);
}

} // namespace zq::mmff
