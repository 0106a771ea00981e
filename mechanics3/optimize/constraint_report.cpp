/*
 * Measures constraints and pins at the molecule's present coordinates, lists them against their
 * goals, and strengthens the weights of those that are off. A ConstraintJudge serves one call: its
 * run takes the constraints in list order and then the pins, finds a deviation by kind, and hands
 * it to test or, for the temporary ones of a thaw, to followThaw. The unmet count, the marks per
 * atom and the current index are shared along the way, so the order of the list affects which ones
 * are stiffened. Measured values and weights are written back into the caller's records whatever
 * the message level.
 */
#include "mechanics3/optimize/constraint_report.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/optimize/restraint_terms.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zq {
namespace {

/// How strictly one kind of coordinate is held.
struct Strictness {
    double toleranceSquared; ///< A^2 or degrees^2, before scaling with TOLB
    double stiffening;       ///< the new weight, in units of -10^(round + 1)
    /// Before this round it is stiffened only if no earlier constraint is off, which may be the cause.
    int unconditionalFrom;
};

// The tolerances are squares: 2e-8 stands for about 1.4e-4 A, 0.001 for about 0.032 degrees and
// 0.01 for 0.1 degrees, before scaling. Distances are stiffened from round 0 whatever else is off,
// while dihedrals wait for round 4 unless nothing earlier in the list is unmet.
constexpr Strictness distances{2e-8, 5, 0}, angles{0.001, 2, 2}, dihedrals{0.01, 1, 4};

constexpr int stiffeningsPerAtom = 2;
constexpr double easedInWeight = -0.03;
constexpr double failedDeviation = 90, distortedDeviation = 55; ///< degrees

/// The angle to the plane, from 0 to 90 degrees.
double outOfPlaneAngle(double dihedral)
{
    return std::min(std::abs(dihedral), 180 - std::abs(dihedral));
}

/// How far `theta` lies outside the range between `goal` and its mirror image about +-90 degrees.
double deviationFromBand(double theta, double goal)
{
    // The sign of the goal picks the side: 30 gives the band 30 to 150, and -30 gives -150 to -30.
    // Less than 1 degree outside counts as inside, so for a goal of 30 a theta of 29.5 gives 0 and
    // 20 gives 10.
    const double low = goal > 0 ? goal : -180 - goal, high = goal > 0 ? 180 - goal : goal;
    const double deviation = std::max({low - theta, theta - high, 0.0});
    return deviation < 1 ? 0 : deviation;
}

/// A dihedral bound holds |theta| below an acute goal, above an obtuse one such as TRANS gives, and above 180
/// less a negative one, as the cone of its restraint does.
bool boundsFromBelow(double goal)
{
    return goal > 0 && goal <= 90;
}

/// The |theta| that a dihedral bound holds it to.
double boundingAngle(double goal)
{
    return goal > 0 ? goal : 180 + goal;
}

/// In degrees, not negative.
double dihedralDeviation(const MmConstraint& c)
{
    const double theta = c.current, goal = c.goal;
    switch (c.kind) {
    case ConstraintKind::SignedOutOfPlane:
        return deviationFromBand(theta, goal);
    case ConstraintKind::UnsignedOutOfPlane:
        return std::abs(outOfPlaneAngle(theta) - outOfPlaneAngle(goal));
    case ConstraintKind::DihedralBound: {
        // With a goal of -30 the bound is 150, so a theta of 140 has an excess of -10 and deviates
        // by 10, while 160 gives 0.
        const double excess = std::abs(theta) - boundingAngle(goal);
        return std::max(boundsFromBelow(goal) ? excess : -excess, 0.0);
    }
    default:
        // The remainder takes the short way round the circle: 179 against -179 differs by 358,
        // which becomes 2.
        return std::abs(std::remainder(theta - goal, 360.0));
    }
}

// Lives for one pass over the list. It refers to the molecule and the round without copying them,
// so both must outlast it. `level` is computed from `thawing`, which must therefore stay declared
// before it.
class ConstraintJudge {
public:
    // Outside a thaw the level is the improvement count, so the listing before a run, at -99,
    // stiffens nothing. In a thaw it stays at -1 until more than two stages are done.
    ConstraintJudge(MmMolecule& molecule, const ConstraintRound& where)
        : m(molecule), round(where), thawing(round.variant == OptimizerVariant::Thaw),
          level(!thawing               ? round.improvements
                : round.stagesDone > 2 ? std::max(round.improvements, 0)
                                       : -1),
          weightUnit(std::pow(10.0, round.improvements + 1)), marks(m.natoms())
    {
        // With TOLB at 0.0005 the scale is 0.333, which brings the distance tolerance to about
        // 4.7e-5 A. The factor of 50 for the later rounds of a thaw comes after the cap of 100, so
        // the scale can reach 5000 there.
        double scale = std::min(100.0, m.jobOpts.tolB / 0.0005 * 0.333);
        if (thawing && round.improvements > (round.maxConIter + 1) / 2)
            scale *= 50;
        toleranceScale = square(scale);
    }

    ConstraintVerdict run(std::span<MmConstraint> constraints)
    {
        report(round.improvements == ConstraintRound::beforeRun ? "\n\n  Original constrain values:\n"
                                                                : "\n\n  Constraint final values:  \n");
        report("                                         |  current  (   Goal  )\n");
        // Once two stages of a thaw are done, the list goes by the count at the start of the pass,
        // so constraints no longer in force are shown too.
        const int wanted = thawing && round.stagesDone >= 2 ? round.startCount : round.consCount;
        const int count = std::min(wanted, static_cast<int>(constraints.size()));
        for (index = 0; index < count; ++index)
            judge(constraints[index]);
        for (Pin& pin : m.pins)
            judge(pin);
        if (const int listed = count + static_cast<int>(m.pins.size()); listed > 3)
            report("    %d Constraints\n", listed);
        return verdict;
    }

private:
    const char* label(int atom) const { return m.labels[atom].c_str(); }

    void report(const char* format, auto... values) const
    {
        if (m.messageLevel() > 0) {
            // A bare text goes through "%s", so a stray percent sign in it reads no argument.
            if constexpr (sizeof...(values) == 0)
                ZQ_printf("%s", format);
            else
                ZQ_printf(format, values...);
        }
    }

    double angleAt(int a, int vertex, int b) const
    {
        return toDegrees(bondAngle(m.xyz[a], m.xyz[vertex], m.xyz[b]));
    }

    // Squaring drops the sign, so callers may pass a signed difference.
    bool isOff(double deviation, const Strictness& kind) const
    {
        return square(deviation) > kind.toleranceSquared * toleranceScale;
    }

    /// Answers whether the constraint, whose outer atoms are `a` and `b`, is off its goal.
    bool test(MmConstraint& c, double deviation, const Strictness& kind, int a, int b)
    {
        if (!isOff(deviation, kind))
            return false;
        if (index >= round.consCount) // thawed: it has no restraint that could be stiffened
            return true;
        // Reads `unmet` before this constraint is added to it: at level 0 a dihedral is stiffened
        // only if it is the first one found off.
        const bool due = level >= kind.unconditionalFrom || (level >= 0 && verdict.unmet == 0);
        // A positive sigma is left alone, and both end atoms must still be under the cap. In round
        // 0 an unmet distance gets -5 * 10 = -50; in round 2 an angle gets -2 * 1000 = -2000.
        if (due && c.sigma <= 0 && std::max(marks[a], marks[b]) < stiffeningsPerAtom) {
            c.sigma = -kind.stiffening * weightUnit;
            ++marks[a];
            ++marks[b];
        }
        ++verdict.unmet;
        return true;
    }

    void judge(MmConstraint& c)
    {
        using enum ConstraintKind;
        const auto [i, j, k, l] = c.atoms;
        // Planar and AngleLimit get 0 here, which is why judgeAngleLimits measures its dihedral
        // again under the kind Dihedral.
        c.current = measureCurStruct(m.xyz, i, j, k, l, c.kind);
        switch (c.kind) {
        case Distance:
            report("    Bond length: %-4s %-4s            r  = %9.4f (%9.4f)", label(i), label(j), c.current,
                   c.goal);
            return endLine(test(c, c.current - c.goal, distances, i, j));
        case Noe:
            report("    NOE distance %-4s %-4s            r  = %9.4f (<%8.4f)", label(i), label(j), c.current,
                   c.goal);
            // Only an excess over the goal counts; a shorter distance gives 0 and passes.
            return endLine(test(c, std::max(c.current - c.goal, 0.0), distances, i, j));
        case Angle:
            report("    Bond angle : %-4s %-4s %-4s       th =  %7.3f  ( %7.3f )", label(i), label(j),
                   label(k), c.current, c.goal);
            return endLine(test(c, c.current - c.goal, angles, i, k));
        case Dihedral:
            report("    Dihedral   : %-4s %-4s %-4s %-4s  th = %7.2f   (%7.2f  )", label(i), label(j),
                   label(k), label(l), c.current, c.goal);
            return judgeDihedral(c);
        case Planar:
            // Sums the three angles at j: 360 when j lies within the triangle of the other three,
            // less when it stands out of their plane. This kind is only listed, not tested or
            // counted.
            return report("    Planar     : %-4s %-4s %-4s %-4s  th = %8.3f (sum of angles)\n", label(i),
                          label(j), label(k), label(l),
                          angleAt(i, j, k) + angleAt(i, j, l) + angleAt(k, j, l));
        case SignedOutOfPlane:
        case UnsignedOutOfPlane:
        case DihedralBound:
            reportRange(c);
            return judgeDihedral(c);
        case AngleLimit:
            return judgeAngleLimits(c);
        default:
            ++verdict.unknownKinds;
            return report("Warning: unknown constraint type in printout [%d]\n", static_cast<int>(c.kind));
        }
    }

    void endLine(bool unmet) const { report(unmet ? "  *\n" : "\n"); }

    void reportRange(const MmConstraint& c) const
    {
        const auto [i, j, k, l] = c.atoms;
        const double g = c.goal;
        report("    Plane(Dih) :(%-4s %-4s)%-4s:%-4s  th = %7.2f   ", label(i), label(j), label(k), label(l),
               c.current);
        if (c.kind == ConstraintKind::UnsignedOutOfPlane)
            report("(%2.0f<|x|<%2.0f)", g, 180 - g);
        else if (c.kind == ConstraintKind::DihedralBound)
            report(boundsFromBelow(g) ? "(|x|<%5.1f)" : "(|x|>%5.1f)", boundingAngle(g));
        else if (g > 0)
            report("(%2.0f<x<%3.0f )", g, 180 - g);
        else
            report("(%4.0f<x<%3.0f", -180 - g, g);
    }

    bool isTemporary() const
    {
        // The last `runThawSteps` constraints of those the pass began with are temporary: with
        // both counts at 10 and 4 steps, indices 6 to 9. With 0 steps, a thaw treats the whole
        // list as temporary.
        const int lasting =
            m.runThawSteps == 0 ? 0 : std::min(round.consCount, round.startCount - m.runThawSteps);
        return thawing && index >= lasting;
    }

    ThawLabel followThaw(MmConstraint& c, double deviation)
    {
        // Until two stages are done the weak starting weight is set whatever the deviation.
        // Nothing in this method adds to `unmet`, so temporary dihedrals do not call for another
        // round of stiffening.
        if (round.stagesDone < 2) {
            c.sigma = easedInWeight;
            return ThawLabel::Initial;
        }
        if (round.stagesDone == 2)
            return ThawLabel::Relaxed;
        // For a goal of 60, a theta of -60 deviates by 120 and has failed, 0 deviates by 60 and is
        // distorted, and 20 deviates by 40 and is removed.
        if (deviation > failedDeviation) {
            ++verdict.failedThaws;
            return ThawLabel::Failed;
        }
        const bool distorted = deviation > distortedDeviation && c.kind != ConstraintKind::AngleLimit;
        return distorted ? ThawLabel::Distorted : ThawLabel::Removed;
    }

    void judgeDihedral(MmConstraint& c)
    {
        const double deviation = dihedralDeviation(c);
        ThawLabel outcome = ThawLabel::None;
        if (isTemporary())
            outcome = followThaw(c, deviation);
        else if (test(c, deviation, dihedrals, c.atoms[0], c.atoms[3]))
            outcome = ThawLabel::Unmet;
        report("%s\n", k2string(outcome));
    }

    // With two angles the constraint is judged as a dihedral first and then by atoms 0, 1, 2 and
    // atoms 1, 2, 3. All these tests share its one sigma, where a later write replaces an earlier
    // one.
    void judgeAngleLimits(MmConstraint& c)
    {
        const AngleLimits limits = angleLimitsOf(c);
        if (limits.angleCount() == 2) {
            const auto [i, j, k, l] = c.atoms;
            c.current = measureCurStruct(m.xyz, i, j, k, l, ConstraintKind::Dihedral);
            report("    2D-Dihedral: %-4s %-4s %-4s %-4s  th = %7.3f   (%7.2f  )", label(i), label(j),
                   label(k), label(l), c.current, c.goal);
            judgeDihedral(c);
        }
        for (int first = 0; first < limits.angleCount(); ++first) {
            const int a = c.atoms[first], vertex = c.atoms[first + 1], b = c.atoms[first + 2];
            const double theta = angleAt(a, vertex, b);
            const auto judgeLimit = [&](const char* format, double limit, double excess) {
                report(format, label(a), label(vertex), label(b), theta, limit);
                // A theta of 125 against an upper limit of 120 has an excess of 5. Two exclamation
                // marks show that test found it off; a star shows an excess that is within the
                // tolerance or belongs to a temporary constraint.
                const bool unmet = excess > 0 && !isTemporary() && test(c, excess, angles, a, b);
                report(unmet ? "  !!\n" : excess > 0 ? "  *\n" : "\n");
            };
            // A limit of 0 or below means that there is none on that side.
            if (limits.lower > 0)
                judgeLimit("    Angle Limit: %-4s %-4s %-4s       th =  %7.3f  (>%7.3f )  ..", limits.lower,
                           limits.lower - theta);
            if (limits.upper > 0)
                judgeLimit("    Angle Limit: %-4s %-4s %-4s       th =  %7.3f  (<%7.3f )  ..", limits.upper,
                           theta - limits.upper);
        }
    }

    /// An atom that presses on its sphere always stands a little outside, so a pin has the tolerance of a
    /// distance.
    void judge(Pin& pin)
    {
        const double offset = distance(m.xyz[pin.atom], pin.anchor);
        // Anywhere inside the radius the deviation is 0. Unlike a constraint in test, a pin is not
        // counted while the level is below 0.
        const bool unmet = level >= 0 && isOff(std::max(offset - pin.radius, 0.0), distances);
        if (unmet) {
            ++verdict.unmet;
            // Needs the marks that the constraints have left, so pins must be judged after them. A
            // pin adds no mark itself, and is still stiffened on an atom with two, where a
            // constraint would be held back.
            if (pin.weight <= 0 && marks[pin.atom] <= stiffeningsPerAtom)
                pin.weight = -distances.stiffening * weightUnit;
        }
        report("    Pinned value %-4s           delta-r  = %9.4f ( <%7.4f)", label(pin.atom), offset,
               pin.radius);
        endLine(unmet);
    }

    MmMolecule& m;
    const ConstraintRound& round;
    const bool thawing;
    const int level; ///< the round of stiffening; below 0 nothing is stiffened
    const double weightUnit;
    double toleranceScale = 1;
    std::vector<int> marks; ///< by atom: the stiffened constraints that end on it
    int index = 0;          ///< of the constraint being judged
    ConstraintVerdict verdict;
};

} // namespace

ConstraintVerdict judgeConstraints(MmMolecule& m, std::span<MmConstraint> constraints,
                                   const ConstraintRound& round)
{
    return ConstraintJudge(m, round).run(constraints);
}

int testConstraints(MmMolecule& m, const _MMFFprops*, int variant, int maxConIter, int stagesDone,
                    int improvements, int consCount, int startCount, int* unmet, int* failedThaws)
{
    RunFlags flags;
    flags.word = static_cast<std::uint32_t>(variant);
    const ConstraintVerdict verdict = judgeConstraints(
        m, m.cons, {flags.variant(), maxConIter, stagesDone, improvements, consCount, startCount});
    if (unmet)
        *unmet = verdict.unmet;
    if (failedThaws)
        *failedThaws = verdict.failedThaws;
    return verdict.unknownKinds;
}

// Indices that the kind has no use for are not read, so `c` and `d` may hold anything for a
// distance.
double measureCurStruct(std::span<const Vec3> xyz, int a, int b, int c, int d, ConstraintKind kind)
{
    using enum ConstraintKind;
    switch (kind) {
    case Distance:
    case Noe:
        return distance(xyz[a], xyz[b]);
    case Angle:
        return toDegrees(bondAngle(xyz[a], xyz[b], xyz[c]));
    case Dihedral:
    case SignedOutOfPlane:
    case UnsignedOutOfPlane:
    case DihedralBound: {
        const double theta = toDegrees(dihedralAngle(xyz[a], xyz[b], xyz[c], xyz[d]));
        // 150 becomes 30, while negative values pass unchanged; outOfPlaneAngle folds both signs
        // when the deviation is taken.
        return kind == UnsignedOutOfPlane && theta >= 90 ? 180 - theta : theta;
    }
    default:
        return 0;
    }
}

const char* k2string(ThawLabel label)
{
    switch (label) {
    case ThawLabel::Failed:
        return " !Failed!";
    case ThawLabel::Distorted:
        return " Distort!";
    case ThawLabel::Removed:
        return "  Removed";
    case ThawLabel::Relaxed:
        return "  Relaxed";
    case ThawLabel::Initial:
        return "  Initial";
    case ThawLabel::None:
        return " ";
    default:
        return "  *";
    }
}

} // namespace zq
