// The energy terms of one molecule, as the force-field builders make them and the evaluator walks them.
// A term whose force constant is not positive stays in its list but is switched off.
#pragma once

#include <zqmin/records/vec3.hpp>

#include <array>
#include <cstddef>
#include <vector>

namespace zq {

/// In place of an index into the stretch list: the two atoms have no entry, so their distance is computed.
inline constexpr int noStretch = -1;

/// The atoms of a term, and where their couplings lie in the block Hessian.
template <std::size_t n>
struct TermAtoms {
    std::array<int, n> atoms{};
    /// One off-diagonal block for each pair of places, in the order 01, 02, .. 12, ..; set by formHessMap.
    std::array<int, n*(n - 1) / 2> blocks{};
};

struct Stretch : TermAtoms<2> {
    double k = 0;  ///< md/A
    double r0 = 0; ///< A. In a harmonic term, -b makes it flat below the length b.
    /// MMFF: 1 for a single bond between conjugated atoms, else 0; negative for a special bond,
    /// about which no torsion is built.
    int bondTypeIndex = 0;
};

/// The angle i-j-k at the middle atom.
struct AngleAtoms : TermAtoms<3> {
    std::array<int, 2> stretches{noStretch, noStretch}; ///< i-j and k-j
};

/// An MMFF bend with its stretch-bend coupling. Both stretches exist. A linear bend uses ka only.
struct Bend : AngleAtoms {
    double theta0 = 0; ///< rad
    double ka = 0;     ///< md A/rad^2; the stretch-bend acts even when this is off
    double kbaIJK = 0; ///< md/rad, on the bond i-j
    double kbaKJI = 0; ///< md/rad, on the bond k-j
};

struct HarmonicBend : AngleAtoms {
    /// rad. -2 pi and -4 pi select the oriented minimum-angle form, in the positive and negative sense.
    double theta0 = 0;
    double k = 0; ///< md A/rad^2
};

/// An angle as a cosine series (Rappe et al., J. Am. Chem. Soc. 114, 10024).
struct UffAngle : AngleAtoms {
    double k = 0; ///< md A
    std::array<double, 4> c{};
    /// For each end, the ligand point whose members' centroid stands in for it, or -1.
    /// The end's entry in `atoms` is then that ligand point's own atom.
    std::array<int, 2> ligandEnds{-1, -1};
};

/// A trigonal centre j with its neighbours, in the order i, j, k, l.
struct OutOfPlane : TermAtoms<4> {
    std::array<int, 3> stretches{noStretch, noStretch, noStretch}; ///< j-i, j-k and j-l
    /// md A/rad^2 on the Wilson angle (MMFF, where it acts whatever its sign), else kcal/mol/A^2 on the
    /// height.
    double k = 0;
};

/// The chain i-j-k-l.
struct ChainAtoms : TermAtoms<4> {
    std::array<int, 3> stretches{noStretch, noStretch, noStretch}; ///< i-j, j-k and k-l
};

struct Torsion : ChainAtoms {
    std::array<double, 4> v{}; ///< V1 to V4, kcal/mol
    double offset = 0;         ///< kcal/mol, added to the term's energy
};

/// A dummy atom that stands for the centroid of a ligand bound through several atoms.
struct LigandPoint {
    int atom = 0;
    std::vector<int> members;
    /// md/A. 0: placed on the centroid exactly; above 0: held there by a spring; below 0: spring off.
    double k = 0;
};

/// The bonded terms of the force field itself.
struct BondedTerms {
    /// Quartic (MMFF) entries first, then harmonic ones. Lower atom first. Other terms index this list.
    std::vector<Stretch> stretches;
    int nQuarticBonds = 0;
    std::vector<int> firstBondOfAtom; ///< the first stretch that an atom begins, or noStretch; may be empty

    std::vector<Bend> bends;
    std::vector<Bend> linearBends;
    std::vector<HarmonicBend> harmonicBends;
    std::vector<UffAngle> uffAngles;

    std::vector<OutOfPlane> outOfPlane;
    std::vector<Torsion> impropers; ///< AMBER's out-of-plane terms; the centre is the third atom

    std::vector<Torsion> torsions;
    double torsionOffsetSum = 0;    ///< half of it is added to the torsion energy unless `hasTorsionOffsets`
    bool hasTorsionOffsets = false; ///< whether each torsion carries its own offset

    std::vector<LigandPoint> ligandPoints;

    int nHarmonicBonds() const { return static_cast<int>(stretches.size()) - nQuarticBonds; }
};

/// Keeps one angle, or two in a row, between limits.
struct LimitBend : ChainAtoms {
    /// With OneAngle the fourth atom repeats the third.
    enum class Mode { Trans = -1, OneAngle = 0, Cis = 1 };
    Mode mode = Mode::OneAngle;
    double k = 0;                ///< md A/rad^2
    double lower = 0, upper = 0; ///< degrees; 0 is no limit
};

/// k (1 - cos(phi - phi0)), or one of its flat-bottomed and folded forms.
struct TorsionRestraint : ChainAtoms {
    enum class Form { Plain, Mirrored, Band, Cone };
    Form form = Form::Plain;
    double cosPhi0 = 1, sinPhi0 = 0;
    double k = 0; ///< kcal/mol
};

/// Keeps an atom within a sphere.
struct PinRestraint {
    int atom = 0;
    Vec3 anchor;
    double radius = 0; ///< A
    double k = 0;      ///< md/A
};

/// The terms that stand for the user's constraints while a minimization runs.
struct Restraints {
    std::vector<Stretch> distances;
    std::vector<HarmonicBend> harmonicAngles; ///< for the force fields whose own bends are harmonic
    std::vector<UffAngle> uffAngles;          ///< for the others
    std::vector<LimitBend> limitBends;
    std::vector<TorsionRestraint> torsions;
    std::vector<PinRestraint> pins;

    bool empty() const
    {
        return distances.empty() && harmonicAngles.empty() && uffAngles.empty() && limitBends.empty() &&
               torsions.empty() && pins.empty();
    }
};

struct VdwPair {
    double rStar = 0; ///< A, the distance of the minimum
    double eps = 0;   ///< kcal/mol, the well depth
    /// Between VDW and VDW2 the energy is -t0 D^3 (1 + t1 D (1 + t2 D)), with D = VDW2 - r.
    std::array<double, 3> tail{};
};

/// Van der Waals parameters by pair of classes; a class is one atom type that the molecule holds.
struct VdwTable {
    int nVdwClasses = 0;
    std::vector<int> vdwClassOfAtom;
    std::vector<VdwPair> pairs; ///< the full symmetric square
    /// The range that the tails were fitted for. The non-bonded set-up fits them when it differs.
    double tailStart = 0, tailEnd = 0;

    bool empty() const { return pairs.empty(); }
    const VdwPair& ofClasses(int a, int b) const { return pairs[a * nVdwClasses + b]; }
    const VdwPair& ofAtoms(int a, int b) const { return ofClasses(vdwClassOfAtom[a], vdwClassOfAtom[b]); }

    void resize(int classes)
    {
        nVdwClasses = classes;
        pairs.assign(static_cast<std::size_t>(classes) * classes, {});
    }

    void set(int a, int b, const VdwPair& pair)
    {
        pairs[a * nVdwClasses + b] = pairs[b * nVdwClasses + a] = pair;
    }
};

/// One atom's row of the solvation model, in the order of the parameter file's columns.
struct SolvationParams {
    double radius = -1;        ///< A; negative while the atom has no parameters
    double overlap = 1;        ///< Pi, the weight of the pairwise area model
    double sigma = 0;          ///< kcal/mol/A^2, the surface tension
    double sigmaHX = 0;        ///< kcal/mol/A^2, what this atom adds to the tension of a hydrogen on it
    double rBarHX = 0;         ///< A, the middle of that correction's switching range
    double halogenDivisor = 0; ///< an electronegativity
    double coulombRadius = 0;  ///< A
    double d = 0;
    double charge = 0; ///< e
};

/// The data of the force fields with induced dipoles. Empty for the others.
struct Polarisation {
    struct BondDipole {
        int partner = -1; ///< the dipole points from this atom to its owner; -1 for none
        int stretch = noStretch;
        double moment = 0; ///< e A
    };

    std::vector<double> polarisability; ///< A^3
    std::vector<BondDipole> bondDipoles;
    std::vector<Vec3> inducedDipoles; ///< e A, as of the last evaluation
};

} // namespace zq
