// What kind of method a keyword names (B3LYP, UHF, MMFF, CCSD(T) ...), and what that kind can deliver.
// Everything here is a pure function that allocates nothing.
#pragma once

#include <string_view>

namespace zq {

enum class MethodClass {
    None = 0,
    Mechanics = 1,
    SemiEmpirical = 2,
    HartreeFock = 3,
    DensityFunctional = 4,
    Mp2 = 5,
    Correlated = 6,
    CorrectedCorrelated = 7, ///< with a perturbative (T) or (2) correction
    Recipe = 8,              ///< thermochemical recipes
    Excitation = 51,         ///< single excitations, and the PBP family
};

/// A method word taken apart. The views point into the analysed text or at constants.
struct MethodWord {
    MethodClass methodClass = MethodClass::None;
    std::string_view className;
    std::string_view spin;   ///< "RO", "R" or "U"
    std::string_view base;   ///< the bare word, in the letter case typed
    std::string_view suffix; ///< D3 for B3LYP(D3), ";D" for B3LYP;D
};

/// A spin prefix and a suffix are split off only when the word is no method as it stands.
MethodWord analyzeMethod(std::string_view text);

inline MethodClass methodClassOf(std::string_view text)
{
    return analyzeMethod(text).methodClass;
}

inline bool isMethodWord(std::string_view text)
{
    return methodClassOf(text) != MethodClass::None;
}

enum class Density { NoExtraStep = 0, Possible = 1, NotAvailable = 2 };

Density densityOffered(std::string_view method, bool optimizing);
bool isLocalizable(std::string_view method, bool optimizing);
bool offersNmr(std::string_view method);
bool offersRaman(std::string_view method);
bool offersUv(std::string_view method);
bool offersQsar2(std::string_view method);

} // namespace zq
