// The listings of the MMFF94 terms (PRINTLEV=3 or PRINT_FF), which say where each parameter came from.
#pragma once

#include "mechanics3/forcefield/field_build.hpp"

#include <optional>
#include <span>
#include <vector>

namespace zq {

inline int listingLevel(const FieldBuild& build)
{
    return build.printLevelAbove(2);
}

inline int detailLevel(const FieldBuild& build)
{
    return build.printLevelAbove(5);
}

struct ListingLevels {
    int listing, detail;
};

/// PRINT_GEOM can ask for the torsions alone.
ListingLevels torsionLevels(const FieldBuild& build);

/// As printed: one of the marks below, the digit of a step down to more general types, or a rule's letter.
using SourceMark = char;

namespace source {
constexpr SourceMark ownRow = ' ', rule = '*', xType = 'x';
}

struct StretchSource {
    const char* mark = "  ";
    const char* suffix = " ";
};

/// What one bond takes from an atom.
struct BondIncrement {
    double loss = 0; ///< e
    bool fromRow = true;
    double ownPbci = 0, otherPbci = 0;
    int guesses = 0; ///< partial increments taken from electronegativity; 10 more if the result was capped
};

struct SolvationSource {
    bool covered = false;
    char mark = '\0'; ///< 'a': an element's row; 'x': the radius is a stand-in; 'c': the charge is
};

struct AngleSources {
    struct OfBend {
        SourceMark bend, stretchBend;
    };
    std::vector<OfBend> bends;
    std::vector<SourceMark> linearBends;
    std::vector<int> outOfPlaneScores;
};

struct TorsionSource {
    int type = 0;
    SourceMark mark = source::ownRow;
};

/// `gained` is the atom's charge from its bonds so far.
void listIncrement(const FieldBuild& build, int atom, Neighbour other, const BondIncrement& increment,
                   double gained, double debye);

/// Without `sources` the lines end unmarked.
void listStretches(const FieldBuild& build, std::span<const StretchSource> sources = {});

void listVdwPairs(const VdwTable& vdw, std::span<const int> typeOfClass);
void listSolvation(const FieldBuild& build, std::span<const SolvationSource> sources);
void listAngles(const FieldBuild& build, const AngleSources& sources);

/// The start of a cosine-series angle's line, up to its coefficients.
void listUffCoefficients(const FieldBuild& build, int number, const UffAngle& angle);

/// The start of a torsion's line, up to its coefficients.
void listTorsionCoefficients(const FieldBuild& build, int index, bool withStretches);

/// The 1-4 pairs, or the first `most` of them.
void listChargePairs(const FieldBuild& build, std::optional<int> most = {});

void listLigandPoints(const FieldBuild& build);

/// Also the 1-4 pairs and the ligand points.
void listTorsions(const FieldBuild& build, std::span<const TorsionSource> sources);

} // namespace zq
