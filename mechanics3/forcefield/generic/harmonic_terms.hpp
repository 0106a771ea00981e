// What the X and SYBYL builders share. Both make harmonic stretches and bends from parameters in kcal/mol,
// and SYBYL turns to the X rules for the terms that its file lacks.
#pragma once

#include "mechanics3/forcefield/field_build.hpp"
#include "mechanics3/forcefield/generic/x_rules.hpp"

#include <utility>
#include <vector>

namespace zq {

/// From the term lists' force constants to kcal/mol/A^2 and kcal/mol/degree^2.
inline constexpr double stretchUnit = 143.9325;
inline constexpr double bendUnit = 0.043844;

void reserveHarmonicTerms(const FieldBuild& build);

void addHarmonicStretch(const FieldBuild& build, int lower, int higher, StretchParams params);
void addHarmonicBend(const FieldBuild& build, const AngleAtoms& angle, BendParams params);

/// The energy is k h^2 / 2. Answers whether there is a term: not for a `k` of 0.
bool addPlanarCentre(const FieldBuild& build, OutOfPlane centre, double k);

/// Answers whether there is a term: not for a barrier of 0. An impossible periodicity becomes 3.
bool addPlainTorsion(const FieldBuild& build, const ChainAtoms& chain, TorsionParams params);

/// Sorts the ends of the torsions, and drops those that a small ring also joins by a stretch or a bend.
void finishPairs14(_MMFFprops& ff);

/// The X rules, asked about the atoms of a molecule.
class XRules {
public:
    XRules(const FieldBuild& build, std::vector<int> xClasses) : build_(build), xClasses_(std::move(xClasses))
    {
    }

    int classOf(int atom) const { return xClasses_[atom]; }

    StretchParams stretch(int a, int b, BondType bond) const;
    BendParams bend(const AngleAtoms& angle) const;
    double planarity(const OutOfPlane& centre) const;

    /// Only once all bends are built. An angle without one counts as `absentDegrees`.
    TorsionParams torsion(const ChainAtoms& chain, double absentDegrees);

private:
    double referenceDegrees(int i, int j, int k, double absentDegrees);

    const FieldBuild& build_;
    std::vector<int> xClasses_;
    std::vector<std::vector<int>> bendsAtAtom_; ///< filled on first use
};

/// The coordination class of each atom, from the SYBYL types in the record.
std::vector<int> xClassesOfTypes(const AtomTyping& typing);

/// The X rules' pair for two elements, either of which may be that of a ligand point.
VdwPair xVdwPair(int elementA, int elementB);

} // namespace zq
