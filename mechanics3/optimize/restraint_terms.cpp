/*
 * Turns constraints and pins into restraints on a force-field record and disables the terms they
 * coincide with. A RestraintBuilder takes them one by one, dispatches on the kind, converts goal
 * and weight, and appends to the record's restraints; planar constraints instead go into the
 * out-of-plane terms. Nothing is undone here: the plain terms must have been saved beforehand, the
 * restraints must start empty, and the pairs must be sorted. Order matters, as the first planar or
 * dihedral constraint on four atoms wins.
 */
#include "mechanics3/optimize/restraint_terms.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/uff_angle.hpp"
#include "mechanics3/optimize/restraint_setup.hpp"
#include "mechanics3/optimize/rigid_terms.hpp"

#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace zq {
namespace {

using FourAtoms = std::array<int, 4>;

/// Goals are converted with this rounded value, to which the two angle scales belong.
constexpr double degree = 0.01745329252;
// The first equals 1 / degree squared and the second is a hundredth of it, so a change to `degree`
// must be carried into both.
constexpr double harmonicAngleScale = 3282.806349658536, uffAngleScale = 32.82806349658536;

constexpr double distanceBase = 500, pinBase = 500, dihedralBase = 500;
constexpr double harmonicAngleBase = 10, uffAngleBase = 5, planarBase = 10, limitBase = 10;

// A positive weight is the force constant itself; zero or less scales the base. With base 500, a
// weight of 2 gives 2, 0 gives 500 and -1 gives 1000.
double forceConstant(double weight, double base)
{
    return weight > 0 ? weight : base * (1 - weight);
}

/// A weight between -0.99 and 0 asks for the weak restraint by which a thaw eases a dihedral in.
double dihedralForceConstant(double weight)
{
    // A weight of -0.5 gives 250 and -0.01 gives 5, while -0.99 itself already takes the ordinary
    // rule and gives 995.
    return weight > -0.99 && weight < 0 ? -dihedralBase * weight : forceConstant(weight, dihedralBase);
}

TorsionRestraint::Form torsionFormOf(ConstraintKind kind)
{
    using enum TorsionRestraint::Form;
    return kind == ConstraintKind::UnsignedOutOfPlane ? Mirrored
           : kind == ConstraintKind::SignedOutOfPlane ? Band
           : kind == ConstraintKind::DihedralBound    ? Cone
                                                      : Plain;
}

// Brings the goal into the range its form works with. Plain keeps it. Cone turns -60 degrees into
// 240. The other two fold angles beyond 90 degrees back: 150 becomes 30, and -150 becomes -30.
double referenceDihedral(TorsionRestraint::Form form, double degrees)
{
    const double phi = degrees * degree;
    if (form == TorsionRestraint::Form::Plain)
        return phi;
    if (form == TorsionRestraint::Form::Cone)
        return phi < 0 ? pi - phi : phi;
    return std::abs(phi) > pi / 2 ? std::copysign(pi, phi) - phi : phi;
}

/// The term on these atoms, read in either direction; null if there is none.
template <class Term, std::size_t n>
Term* findTerm(std::vector<Term>& terms, const std::array<int, n>& atoms)
{
    // Atoms 1-2-3 also match a term stored as 3-2-1. The pointer leads into the vector, so it is
    // good only until that vector grows or loses an element.
    const auto found = std::ranges::find_if(terms, [&](const Term& term) {
        return term.atoms == atoms || std::equal(atoms.rbegin(), atoms.rend(), term.atoms.begin());
    });
    return found == terms.end() ? nullptr : &*found;
}

// Lives for one pass over the constraints, since `claimed` and `overDefined` compare each with
// those before it. It edits the record through references, so the record must outlive it.
class RestraintBuilder {
public:
    RestraintBuilder(_MMFFprops& record, int printLevel)
        : ff(record), m(*ff.mol), terms(ff.terms), restraints(ff.restraints), level(printLevel),
          harmonic(usesHarmonicBends(ff))
    {
        list("\nMinimization performed under the following constraints:\n");
    }

    // Kinds not listed are passed over without a message.
    void add(const MmConstraint& c)
    {
        using enum ConstraintKind;
        switch (c.kind) {
        case Distance:
            return addDistance(c);
        case Noe:
            return addUpperBound(c);
        case Angle:
            return addAngle(c);
        case Dihedral:
        case SignedOutOfPlane:
        case UnsignedOutOfPlane:
        case DihedralBound:
            return addDihedral(c);
        case Planar:
            return addPlanar(c);
        case AngleLimit:
            return addAngleLimit(c);
        default:
            return;
        }
    }

    void add(Pin& pin)
    {
        // The constant is stored in the molecule's own pin as well as in the restraint;
        // restorePlainTerms sets the former back to 0.
        pin.forceConstant = forceConstant(pin.weight, pinBase);
        list("    Pinned atom: %4s  %4s %13s r< %8.3f  sigma = %7.2f\n", label(pin.atom), "", "", pin.radius,
             pin.forceConstant);
        restraints.pins.push_back({pin.atom, pin.anchor, pin.radius, pin.forceConstant});
    }

    void reportOverDefined() const
    {
        if (overDefined > 0 && level >= 2)
            ZQ_printf(" Dihedral Constraints are over defined.  (ignoreing %d)\n", overDefined);
    }

private:
    const char* label(int atom) const { return m.labels[atom].c_str(); }

    void list(const char* format, auto... values) const
    {
        if (level >= 3) {
            // A bare text goes through "%s", so a stray percent sign in it reads no argument.
            if constexpr (sizeof...(values) == 0)
                ZQ_printf("%s", format);
            else
                ZQ_printf(format, values...);
        }
    }

    // Answers a position in the stretch list, found by pointer difference, or noStretch for atoms
    // without a bond. Such positions are stored in other terms, so stretches may not be erased or
    // reordered afterwards.
    int stretchOf(int a, int b) const
    {
        const Stretch* bond = findTerm(terms.stretches, std::array{a, b});
        return bond ? static_cast<int>(bond - terms.stretches.data()) : noStretch;
    }

    ChainAtoms chainOf(const FourAtoms& atoms) const
    {
        const auto [a, b, c, d] = atoms;
        return {{atoms}, {stretchOf(a, b), stretchOf(b, c), stretchOf(c, d)}};
    }

    int ligandPointOf(int atom) const
    {
        const auto found = std::ranges::find(terms.ligandPoints, atom, &LigandPoint::atom);
        return found == terms.ligandPoints.end() ? -1 : static_cast<int>(found - terms.ligandPoints.begin());
    }

    /// A restraint can only pull on a ligand point that is a variable, tied to its ligand by a spring.
    void freeLigandPoints(std::span<const int> atoms) const
    {
        // Records with harmonic bends are left alone. Atomic number 0 is just a first sieve:
        // useLig itself ignores an atom that is not a ligand point, and its answer is not needed
        // here.
        if (!harmonic)
            for (int atom : atoms)
                if (m.atomicNumbers[atom] == 0)
                    useLig(ff, atom, 0);
    }

    void appendDistance(const MmConstraint& c, double r0) const
    {
        // The pair is stored with the lower index first, so a constraint on 7 and 3 becomes 3 and
        // 7.
        const auto [low, high] = std::minmax(c.atoms[0], c.atoms[1]);
        restraints.distances.push_back({{{low, high}}, forceConstant(c.sigma, distanceBase), r0});
        freeLigandPoints(restraints.distances.back().atoms);
    }

    /// A close pair whose distance is held takes no non-bonded term.
    void exemptPair(int a, int b) const
    {
        // The first list that holds the pair ends the search.
        for (NbClass c : {NbClass::OneFour, NbClass::Touch, NbClass::Near}) {
            PairList& pairs = ff.pairs.nbPairLists[c];
            if (!pairs.contains(a, b))
                continue;
            pairs.remove(a, b);
            ff.topology.shortRangePairs.add(a, b);
            // The total counts Touch and Near pairs but not OneFour ones, so the comparison
            // subtracts 1 or 0.
            ff.pairs.nbPairTotal -= c != NbClass::OneFour;
            return;
        }
    }

    void addDistance(const MmConstraint& c) const
    {
        const int a = c.atoms[0], b = c.atoms[1];
        list("    Bond length: %4s -%4s %13s r= %8.3f  sigma = %7.2f\n", label(a), label(b), "", c.goal,
             c.sigma);
        if (Stretch* bond = findTerm(terms.stretches, std::array{a, b})) {
            list("%22s Overriding previous bond stretch term\n", "");
            // The stretch is switched off, not erased, because angles and chains refer to
            // stretches by position.
            bond->k = 0;
            if (!harmonic) {
                // Either atom may be the ligand point, so both orders are tried; the call does
                // nothing if its first atom is not one.
                negateEtaBonds(a, b, ff);
                negateEtaBonds(b, a, ff);
            }
        } else {
            // Needed only for atoms without a bond term, whose non-bonded term would otherwise
            // pull against the restraint.
            exemptPair(a, b);
        }
        appendDistance(c, c.goal);
    }

    void addUpperBound(const MmConstraint& c) const
    {
        list("    Bond length: %4s -%4s %13s r< %8.3f  sigma = %7.2f\n", label(c.atoms[0]), label(c.atoms[1]),
             "", c.goal, c.sigma);
        // The negative sign marks an upper bound: a goal of 3.5 is stored as -3.5. Unlike
        // addDistance, this leaves the bond and pair terms in place.
        appendDistance(c, -c.goal);
    }

    /// Answers whether one of `bends` lay on the angle.
    template <class Term>
    bool switchOffBend(std::vector<Term>& bends, double Term::*k, const AngleAtoms& angle) const
    {
        Term* const bend = findTerm(bends, angle.atoms);
        if (bend) {
            list("%22s Overriding previous angle bend term\n", "");
            bend->*k = 0;
        }
        return bend != nullptr;
    }

    void addAngle(const MmConstraint& c) const
    {
        const int vertex = c.atoms[1];
        // The ends are put in ascending order around the vertex, so 9-4-2 is stored as 2-4-9.
        const auto [first, last] = std::minmax(c.atoms[0], c.atoms[2]);
        list("    Bond angle : %4s -%4s -%4s %7sth= %8.3f  sigma = %7.2f\n", label(c.atoms[0]), label(vertex),
             label(c.atoms[2]), "", c.goal, c.sigma);
        const AngleAtoms angle{{{first, vertex, last}}, {stretchOf(first, vertex), stretchOf(last, vertex)}};
        // The sign of the goal is dropped: -109.5 and 109.5 both give about 1.911 radians.
        const double theta0 = std::abs(c.goal) * degree;

        if (harmonic) {
            switchOffBend(terms.harmonicBends, &HarmonicBend::k, angle);
            // With a weight of 0 the constant is 10 times the scale, about 32828; the UFF branch
            // below gives 5 times its own, about 164.
            restraints.harmonicAngles.push_back(
                {angle, theta0, forceConstant(c.sigma, harmonicAngleBase) * harmonicAngleScale});
            return;
        }
        UffAngle restraint{angle};
        // The UFF angles are searched only if no ordinary bend matched, and the ligand ends are
        // filled in only then too.
        if (!switchOffBend(terms.bends, &Bend::ka, angle)) {
            switchOffBend(terms.uffAngles, &UffAngle::k, angle);
            restraint.ligandEnds = {ligandPointOf(first), ligandPointOf(last)};
        }
        setUffMinimum(restraint, theta0, forceConstant(c.sigma, uffAngleBase) * uffAngleScale);
        restraints.uffAngles.push_back(restraint);
    }

    /// Four atoms can bear only one planar or dihedral restraint. Answers false if they have theirs.
    bool claim(const FourAtoms& atoms)
    {
        // The order of the atoms does not count: 1-2-3-4 and 2-1-3-4 collide, and so do a planar
        // and a dihedral constraint on the same four.
        for (const FourAtoms& earlier : claimed)
            if (std::ranges::is_permutation(earlier, atoms)) {
                list("    ..Collision: %4s -%4s -%4s -%4s (dropping latest)\n", label(earlier[0]),
                     label(earlier[1]), label(earlier[2]), label(earlier[3]));
                return false;
            }
        claimed.push_back(atoms);
        return true;
    }

    void addDihedral(const MmConstraint& c)
    {
        FourAtoms atoms = c.atoms;
        // Reversing the chain leaves the dihedral unchanged, so 5-9-3-1 becomes 1-3-9-5, with its
        // middle atoms ascending.
        if (atoms[1] > atoms[2])
            std::ranges::reverse(atoms);
        list("    Dihedral   : %4s -%4s -%4s -%4s %1sth= %8.3f  sigma = %7.2f\n", label(atoms[0]),
             label(atoms[1]), label(atoms[2]), label(atoms[3]), "", c.goal, c.sigma);
        if (!claim(atoms)) {
            // Dihedrals dropped are counted for the closing message; planar constraints dropped by
            // addPlanar are not.
            ++overDefined;
            return;
        }
        const TorsionRestraint::Form form = torsionFormOf(c.kind);
        // Only the plain form takes the place of an existing torsion; under the other forms the
        // torsion goes on acting beside the restraint.
        if (form == TorsionRestraint::Form::Plain)
            if (const Torsion* torsion = findTerm(terms.torsions, atoms)) {
                list("%22s Overriding previous torsion term\n", "");
                // The pointer is turned into an iterator for erase and is dead afterwards. Later
                // torsions move down by one.
                terms.torsions.erase(terms.torsions.begin() + (torsion - terms.torsions.data()));
            }
        const double phi0 = referenceDihedral(form, c.goal);
        // The reference is kept as cosine and sine, so 60 degrees becomes 0.5 and about 0.866.
        restraints.torsions.push_back(
            {chainOf(atoms), form, std::cos(phi0), std::sin(phi0), dihedralForceConstant(c.sigma)});
        freeLigandPoints(atoms);
    }

    void addPlanar(const MmConstraint& c)
    {
        const auto [i, centre, k, l] = c.atoms;
        list("    Planar     : %4s -%4s -%4s -%4s %1s r= %8.3f  sigma = %7.2f\n", label(i), label(centre),
             label(k), label(l), "", c.goal, c.sigma);
        if (!claim(c.atoms))
            return;
        const double stiffness = forceConstant(c.sigma, planarBase);
        // The centre must agree, while the other three atoms may come in any order.
        const auto existing = std::ranges::find_if(terms.outOfPlane, [&](const OutOfPlane& term) {
            return term.atoms[1] == c.atoms[1] && std::ranges::is_permutation(term.atoms, c.atoms);
        });
        if (existing != terms.outOfPlane.end()) {
            list("%22s Overriding previous torsion term\n", "");
            // Just the stiffness is replaced, and the term keeps its atom order. The goal appears
            // in the listing but has no effect on the term.
            existing->k = stiffness;
        } else {
            terms.outOfPlane.push_back(
                {{c.atoms}, {stretchOf(centre, i), stretchOf(centre, k), stretchOf(centre, l)}, stiffness});
        }
        freeLigandPoints(c.atoms);
    }

    void addAngleLimit(const MmConstraint& c) const
    {
        const AngleLimits limits = angleLimitsOf(c);
        // A limit on one angle uses three atoms; with two angles the chain of four gives atoms
        // 0-1-2 and 1-2-3.
        const bool twoAngles = limits.angleCount() == 2;
        // For a single angle the third atom is repeated as the fourth, so chainOf never sees the
        // mark for a missing atom; the bond from an atom to itself comes out as noStretch.
        FourAtoms atoms = c.atoms;
        if (twoAngles)
            list("    2D-Dihedral: %4s -%4s -%4s -%4s  th= %8.3f\n", label(atoms[0]), label(atoms[1]),
                 label(atoms[2]), label(atoms[3]), c.goal);
        else
            atoms[3] = atoms[2];

        // Affects the listing alone. A limit of 0 means none on that side and is not printed,
        // though both limits are stored below.
        for (int first = 0; first < limits.angleCount(); ++first)
            for (auto [format, limit] :
                 {std::pair{"    %4s angle : %4s -%4s -%4s %7sth> %8.3f  sigma = %7.2f\n", limits.lower},
                  {"    %4s angle : %4s -%4s -%4s %7sth< %8.3f  sigma = %7.2f\n", limits.upper}})
                if (limit > 0)
                    list(format, twoAngles ? " ..." : " Bond", label(atoms[first]), label(atoms[first + 1]),
                         label(atoms[first + 2]), "", limit, c.sigma);
        restraints.limitBends.push_back(
            {chainOf(atoms), limits.mode, forceConstant(c.sigma, limitBase), limits.lower, limits.upper});
    }

    _MMFFprops& ff;
    const MmMolecule& m;
    // The same object as ff.terms, so changes made by useLig and negateEtaBonds through `ff` show
    // up here at once.
    BondedTerms& terms;
    Restraints& restraints;
    const int level;
    const bool harmonic;
    std::vector<FourAtoms> claimed;
    int overDefined = 0;
};

} // namespace

void addRestraints(_MMFFprops& ff, std::span<const MmConstraint> constraints, std::span<Pin> pins,
                   int printLevel)
{
    // Constraints go in before pins, and the count of dropped dihedrals is reported once, after
    // both.
    RestraintBuilder builder(ff, printLevel);
    for (const MmConstraint& constraint : constraints)
        builder.add(constraint);
    for (Pin& pin : pins)
        builder.add(pin);
    builder.reportOverDefined();
}

AngleLimits angleLimitsOf(const MmConstraint& c)
{
    // Two-angle modes need a fourth atom and a goal of exactly 0 or 180; only then are limit1 and
    // limit2 read.
    if (c.atoms[3] != noAtom && (c.goal == 0 || c.goal == 180))
        return {c.goal == 0 ? LimitBend::Mode::Cis : LimitBend::Mode::Trans, c.limit1, c.limit2};
    // Otherwise the sign of the goal picks the side: 120 gives a lower limit of 120 and no upper
    // one, -120 an upper limit of 120 and no lower one, and 0 gives neither.
    return {.lower = std::max(c.goal, 0.0), .upper = std::max(-c.goal, 0.0)};
}

} // namespace zq
