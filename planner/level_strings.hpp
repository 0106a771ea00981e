// A level of theory as an archive records it: a method word and a basis word, such as UB3LYP and 6-31G*.
#pragma once

#include <zqmin/records/flags.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace zq {

enum class LevelBit {
    Quantum = 0,
    Correlated = 1,
    SemiEmpirical = 2,
    EnergyInKcal = 3,       ///< mechanics and semi-empirical levels; the others store hartree
    ValenceOnly = 4,        ///< LAV bases and semi-empirical levels
    OuterCorePotential = 5, ///< LACV and non-standard core potentials
    NumericalBasis = 8,
};

struct Level {
    std::string spin;   ///< "RO", "R", "U", or empty when the word has no prefix
    std::string method; ///< in capitals, without tag, spin prefix and suffix
    std::string suffix; ///< the text in parentheses
    Flags<LevelBit> kind;
};

/// The widths of a caller's fixed-length fields, where they bear on the result; 0 for terminated texts.
struct LevelFieldWidths {
    std::size_t basis = 0;
    std::size_t method = 0;
};

Level parseLevel(std::string_view level, std::string_view basis, LevelFieldWidths widths = {});

/// The short display text of a level: B3LYP/6-31G* for UB3LYP and 6-31G*.
std::string levelDisplayText(std::string_view method, std::string_view basis);

} // namespace zq
