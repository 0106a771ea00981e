#include "mechanics3/minimizer/coordinate_moves.hpp"
#include "ZQUtils/utils/guard.hpp"

#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/wide_vectors.hpp"
#include "mechanics3/minimizer/convergence.hpp"
#include "mechanics3/minimizer/rigid_motion.hpp"
#include "mechanics3/minimizer/vector_algebra.hpp"
#include "mechanics3/molecule/variable_map.hpp"

#include <limits>
#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

using namespace zq;

namespace zq {
namespace {

CoordKind kindOf(const VariableMap& variables, std::size_t entry)
{
    return entry < variables.crdMap.size() ? variables.crdMap[entry].kind : CoordKind::Free;
}

bool movesStraight(CoordKind kind)
{
    return kind == CoordKind::Free || kind == CoordKind::SymmetryUnique;
}

/// The neighbour of a terminal atom. One that is not a variable stands still.
struct Hinge {
    Vec3 position, direction;

    Hinge(const VariableMap& variables, std::size_t entry, std::span<const Vec3> x0, std::span<const Vec3> p)
    {
        const int atom = variables.crdMap[entry].partner, slot = variables.entryOfAtom[atom];
        const bool isVariable = slot < variables.variableCount && slot < std::ssize(x0);
        position = isVariable ? x0[slot] : variables.cartWork[atom];
        direction = isVariable ? p[slot] : Vec3{};
    }
};

/// A direction split along and across a bond.
struct BondMove {
    double length, stretch;
    Vec3 across;

    BondMove(Vec3 bond, Vec3 direction) : length(norm(bond))
    {
        const Vec3 along = length > 0 ? bond / length : Vec3{};
        stretch = dot(direction, along);
        across = direction - stretch * along;
    }
};

/// The largest turn of one step, in radians.
constexpr double largestSwing = 1.4;

/// How a bond changes as it turns by step |across| / length, at most largestSwing, and stretches.
Vec3 swingOf(Vec3 bond, Vec3 direction, double step)
{
    const auto [length, stretch, across] = BondMove(bond, direction);
    if (length == 0 || step == 0)
        return step * direction;

    const double sideways = norm(across);
    const double angle = std::min(largestSwing, step * sideways / length), square = angle * angle;
    const double tangentStep =
        angle > 0.01
            ? std::tan(angle) * length / sideways
            : step * (1 + square * 0.333333333333 * (1 + square * 0.2 * (2 + square * 0.8095238095)));
    const Vec3 turned = bond + tangentStep * across;
    const double overlong = norm(turned);
    return tangentStep * across + (step * stretch + length - overlong) / overlong * turned;
}

Vec3 moveOfTerminal(Swing swing, const Hinge& hinge, Vec3 start, Vec3 direction, double step)
{
    if (swing == Swing::AboutStart)
        return swingOf(start - hinge.position, direction, step);
    const Vec3 relative = direction - hinge.direction;
    if (normSquared(relative) > normSquared(direction) &&
        normSquared(relative) < normSquared(hinge.direction))
        return step * direction;
    return swingOf(start - hinge.position, relative, step) + step * hinge.direction;
}

/// How fast a bond of `length` turns, as a multiple of |across|, when its atom is `arm` from the hinge.
double turningPace(Vec3 arm, Vec3 bond, double length)
{
    // A swing held at its largest turn no longer turns.
    const double turn = std::atan2(norm(cross(arm, bond)), dot(arm, bond));
    return length == 0 ? 1 : turn >= largestSwing - 1e-9 ? 0 : norm(arm) / length;
}

/// The velocity of an atom that swings on `bond` along `direction`, now at `arm` from the hinge; `pace`
/// scales its sideways part.
Vec3 swingVelocity(Vec3 arm, Vec3 bond, Vec3 direction, double pace)
{
    const auto [length, stretch, across] = BondMove(bond, direction);
    const Vec3 along = normalized(arm);
    const Vec3 tangent = normalized(across - dot(across, along) * along);
    return stretch * along + pace * norm(across) * tangent;
}

/// The velocity of a terminal atom at `x` on the path of moveOfTerminal. About the start it keeps the
/// sideways pace of the first step, which is exact while the bond keeps its length; with the neighbour it
/// is exact.
Vec3 velocityOfTerminal(Swing swing, const Hinge& start, const Hinge& now, Vec3 x0, Vec3 x, Vec3 direction)
{
    const Vec3 bond = x0 - start.position;
    if (swing == Swing::AboutStart)
        return swingVelocity(x - start.position, bond, direction, 1);
    const Vec3 relative = direction - start.direction;
    if (normSquared(relative) > normSquared(direction) &&
        normSquared(relative) < normSquared(start.direction))
        return direction;
    const Vec3 arm = x - now.position;
    return swingVelocity(arm, bond, relative, turningPace(arm, bond, norm(bond))) + start.direction;
}

void moveNumbers(Swing swing, int n, double* x, const double* x0, double step, const double* p,
                 const VariableMap& variables)
{
    if (variables.exists() && variables.nVar() != n)
        ZQ_printf("DEBUG: error # of degrees of freedom not consistent\n");
    moveVariables(variables, swing, triplesOf(vectorAt(x, n)), triplesOf(vectorAt(x0, n)), step,
                  triplesOf(vectorAt(p, n)));
}

void moveRigidly(std::span<Vec3> x, std::span<const Vec3> x0, double step, std::span<const Vec3> d)
{
    const Vec3 arm = x0[1] - x0[0];
    Vec3 spin = RigidProjector(x0, centroid(x0)).spinOf(d);
    if (spin == Vec3{} && normSquared(arm) > 0) // atoms on a line turn as their first bond does
        spin = cross(arm, d[1] - d[0]) / normSquared(arm);
    const Mat3 rotation = rotationAbout(normalized(spin), step * norm(spin));
    const Vec3 start = x0[0], end = start + step * d[0];
    for (std::size_t k = 0; k < x.size(); ++k)
        x[k] = end + rotation * (x0[k] - start);
}

// A line search about the start moves the terminal atoms of a molecule without rigid groups four at a time,
// an atom on each lane, by the arithmetic of swingOf and swingVelocity in their order (no fused
// multiply-adds), so that every number keeps its bits. The entries are taken in windows: the straight ones
// as they come, the terminal ones gathered and then swung together, and the window's slopes summed in the
// order of the entries.

using Four = double __attribute__((vector_size(32)));
using FourMask = long long __attribute__((vector_size(32)));

/// What a window of entries needs of each terminal atom: its entry and the neighbour it swings about.
struct TerminalSlot {
    std::size_t entry;
    const Vec3* hinge;
};

struct FourVecs {
    Four x{}, y{}, z{};
};

// Vectors of four lanes pass by reference: the plain build has no registers for them.

[[gnu::always_inline]] inline void subtract(FourVecs& out, const FourVecs& a, const FourVecs& b)
{
    out = {a.x - b.x, a.y - b.y, a.z - b.z};
}

[[gnu::always_inline]] inline void add(FourVecs& out, const FourVecs& a, const FourVecs& b)
{
    out = {a.x + b.x, a.y + b.y, a.z + b.z};
}

[[gnu::always_inline]] inline void scaled(FourVecs& out, const Four& s, const FourVecs& a)
{
    out = {s * a.x, s * a.y, s * a.z};
}

[[gnu::always_inline]] inline void dotOf(Four& out, const FourVecs& a, const FourVecs& b)
{
    out = a.x * b.x + a.y * b.y + a.z * b.z;
}

[[gnu::always_inline]] inline void lengthOf(Four& out, const FourVecs& a)
{
    dotOf(out, a, a);
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = std::sqrt(out[lane]);
}

/// `a / length` where the length is positive, else `otherwise`, as BondMove and normalized take them.
[[gnu::always_inline]] inline void divideWherePositive(FourVecs& out, const FourVecs& a, const Four& length,
                                                       const FourVecs& otherwise)
{
    const FourMask positive = length > 0;
    out = {positive ? a.x / length : otherwise.x, positive ? a.y / length : otherwise.y,
           positive ? a.z / length : otherwise.z};
}

[[gnu::always_inline]] inline void gather(FourVecs& out, std::span<const Vec3> v,
                                          std::span<const TerminalSlot, 4> terminal)
{
    const Vec3 &a = v[terminal[0].entry], &b = v[terminal[1].entry], &c = v[terminal[2].entry],
               &d = v[terminal[3].entry];
    out = {Four{a.x, b.x, c.x, d.x}, Four{a.y, b.y, c.y, d.y}, Four{a.z, b.z, c.z, d.z}};
}

[[gnu::always_inline]] inline void gatherHinges(FourVecs& out, std::span<const TerminalSlot, 4> terminal)
{
    const Vec3 &a = *terminal[0].hinge, &b = *terminal[1].hinge, &c = *terminal[2].hinge,
               &d = *terminal[3].hinge;
    out = {Four{a.x, b.x, c.x, d.x}, Four{a.y, b.y, c.y, d.y}, Four{a.z, b.z, c.z, d.z}};
}

[[gnu::always_inline]] inline Vec3 laneOf(const FourVecs& v, int lane)
{
    return {v.x[lane], v.y[lane], v.z[lane]};
}

/// Four bonds of terminal atoms, split along and across their directions as BondMove splits one.
struct FourBondMoves {
    Four length, stretch;
    FourVecs across;
};

[[gnu::always_inline]] inline void split(FourBondMoves& out, const FourVecs& bond, const FourVecs& direction)
{
    lengthOf(out.length, bond);
    FourVecs along, alongPart;
    divideWherePositive(along, bond, out.length, {});
    dotOf(out.stretch, direction, along);
    scaled(alongPart, out.stretch, along);
    subtract(out.across, direction, alongPart);
}

constexpr std::size_t windowSize = 64;

/// Where the neighbour of the terminal atom of `entry` began, as Hinge finds it.
const Vec3* hingeOf(const VariableMap& variables, std::size_t entry, std::span<const Vec3> x0)
{
    const int atom = variables.crdMap[entry].partner, slot = variables.entryOfAtom[atom];
    const bool isVariable = slot < variables.variableCount && slot < std::ssize(x0);
    return isVariable ? &x0[slot] : &variables.cartWork[atom];
}

/// Swings four terminal atoms about their neighbours' starts by `step`, as swingOf does one.
[[gnu::always_inline]] inline void swingFour(std::span<const TerminalSlot, 4> terminal, std::span<Vec3> x,
                                             std::span<const Vec3> x0, double step, std::span<const Vec3> p)
{
    FourVecs start, hinge, direction, bond;
    gather(start, x0, terminal);
    gatherHinges(hinge, terminal);
    gather(direction, p, terminal);
    subtract(bond, start, hinge);
    FourBondMoves bondMove;
    split(bondMove, bond, direction);
    const Four steps = {step, step, step, step};

    Four sideways;
    lengthOf(sideways, bondMove.across);
    const Four turn = steps * sideways / bondMove.length;
    const Four angle = turn < largestSwing ? turn : Four{} + largestSwing, square = angle * angle;
    Four tangentStep =
        steps * (1.0 + square * 0.333333333333 * (1.0 + square * 0.2 * (2.0 + square * 0.8095238095)));
    for (int lane = 0; lane < 4; ++lane)
        if (angle[lane] > 0.01)
            tangentStep[lane] = std::tan(angle[lane]) * bondMove.length[lane] / sideways[lane];
    FourVecs sidestep, turned, stretched, swing;
    scaled(sidestep, tangentStep, bondMove.across);
    add(turned, bond, sidestep);
    Four overlong;
    lengthOf(overlong, turned);
    scaled(stretched, (steps * bondMove.stretch + bondMove.length - overlong) / overlong, turned);
    add(swing, sidestep, stretched);

    for (int lane = 0; lane < 4; ++lane) {
        const bool still = bondMove.length[lane] == 0 || step == 0;
        const std::size_t k = terminal[lane].entry;
        x[k] = x0[k] + (still ? step * p[k] : laneOf(swing, lane));
    }
}

/// The slopes of four terminal atoms along their swings about their neighbours' starts, as swingVelocity
/// gives them at the pace of the first step.
[[gnu::always_inline]] inline void swingSlopesOfFour(std::span<const TerminalSlot, 4> terminal,
                                                     std::span<const Vec3> g, std::span<const Vec3> p,
                                                     std::span<const Vec3> x0, std::span<const Vec3> x,
                                                     double (&slope)[4])
{
    FourVecs hinge, start, now, direction, gradient, bond, arm;
    gatherHinges(hinge, terminal);
    gather(start, x0, terminal);
    gather(now, x, terminal);
    gather(direction, p, terminal);
    gather(gradient, g, terminal);
    subtract(bond, start, hinge);
    FourBondMoves bondMove;
    split(bondMove, bond, direction);

    subtract(arm, now, hinge);
    Four armLength, acrossArm, sidewaysLength, pace, alongGradient;
    FourVecs along, acrossPart, sideways, tangent, stretchPart, turnPart, velocity;
    lengthOf(armLength, arm);
    divideWherePositive(along, arm, armLength, arm);
    dotOf(acrossArm, bondMove.across, along);
    scaled(acrossPart, acrossArm, along);
    subtract(sideways, bondMove.across, acrossPart);
    lengthOf(sidewaysLength, sideways);
    divideWherePositive(tangent, sideways, sidewaysLength, sideways);
    lengthOf(pace, bondMove.across);
    scaled(stretchPart, bondMove.stretch, along);
    scaled(turnPart, pace, tangent);
    add(velocity, stretchPart, turnPart);
    dotOf(alongGradient, gradient, velocity);
    for (int lane = 0; lane < 4; ++lane)
        slope[lane] = alongGradient[lane];
}

/// Swings the terminal atoms gathered, four at a time; there are whole fours of them.
ZQ_EXACT_WIDE_VECTORS void swingTerminals(std::span<const TerminalSlot> terminals, std::span<Vec3> x,
                                          std::span<const Vec3> x0, double step, std::span<const Vec3> p)
{
    for (std::size_t first = 0; first + 4 <= terminals.size(); first += 4)
        swingFour(terminals.subspan(first).first<4>(), x, x0, step, p);
}

/// The slopes of the terminal atoms gathered, in whole fours, each at its entry less `offset`.
ZQ_EXACT_WIDE_VECTORS void swingSlopes(std::span<const TerminalSlot> terminals, std::span<const Vec3> g,
                                       std::span<const Vec3> p, std::span<const Vec3> x0,
                                       std::span<const Vec3> x, std::size_t offset, double* slopes)
{
    for (std::size_t first = 0; first + 4 <= terminals.size(); first += 4) {
        const std::span<const TerminalSlot, 4> four = terminals.subspan(first).first<4>();
        double slopesOfFour[4];
        swingSlopesOfFour(four, g, p, x0, x, slopesOfFour);
        for (int lane = 0; lane < 4; ++lane) // a lane that repeats an atom writes the same number again
            slopes[four[lane].entry - offset] = slopesOfFour[lane];
    }
}

/// Whether an entry moves straight, swings, or needs the entry-by-entry path.
enum class PlainKind { Straight, Swinging, Other };

PlainKind plainKindOf(const VariableMap& variables, std::size_t entry)
{
    const CoordKind kind = kindOf(variables, entry);
    return movesStraight(kind)           ? PlainKind::Straight
           : kind == CoordKind::Terminal ? PlainKind::Swinging
                                         : PlainKind::Other;
}

bool overlaps(std::span<const Vec3> a, std::span<const Vec3> b)
{
    const std::less<const Vec3*> before;
    return before(a.data(), b.data() + b.size()) && before(b.data(), a.data() + a.size());
}

/// The terminal atoms gathered, in whole fours: the last four repeats an atom where there are fewer.
std::span<const TerminalSlot> inWholeFours(TerminalSlot (&gathered)[windowSize + 3], std::size_t count)
{
    std::size_t whole = count;
    for (; whole % 4 != 0; ++whole)
        gathered[whole] = gathered[count - 1];
    return {gathered, whole};
}

/// Takes the first `size` entries in windows: `straight(k)` for each entry that moves straight, then
/// `swing(first, end, fours)` with the window's terminal atoms gathered in whole fours (none where it has
/// none). False, at once, at an entry of any other kind.
template <class Straight, class Swing>
bool forEachWindow(const VariableMap& variables, std::size_t size, std::span<const Vec3> x0,
                   Straight straight, Swing swing)
{
    TerminalSlot terminals[windowSize + 3];
    for (std::size_t first = 0; first < size; first += windowSize) {
        const std::size_t end = std::min(size, first + windowSize);
        std::size_t count = 0;
        for (std::size_t k = first; k < end; ++k) {
            switch (plainKindOf(variables, k)) {
            case PlainKind::Straight:
                straight(k);
                break;
            case PlainKind::Swinging:
                terminals[count++] = {k, hingeOf(variables, k, x0)};
                break;
            case PlainKind::Other:
                return false;
            }
        }
        swing(first, end, count > 0 ? inWholeFours(terminals, count) : std::span<const TerminalSlot>{});
    }
    return true;
}

/// moveVariables about the start for a map of straight and terminal entries only; false, with nothing to
/// rely on in x, for any other.
bool movePlainly(const VariableMap& variables, std::span<Vec3> x, std::span<const Vec3> x0, double step,
                 std::span<const Vec3> p)
{
    // The terminal atoms are swung after the straight ones: x must not be where the hinges are read.
    if (x0.size() < x.size() || p.size() < x.size() || overlaps(x, x0) || overlaps(x, p) ||
        overlaps(x, variables.cartWork))
        return false;
    return forEachWindow(
        variables, x.size(), x0, [&](std::size_t k) { x[k] = x0[k] + step * p[k]; },
        [&](std::size_t, std::size_t, std::span<const TerminalSlot> fours) {
            if (!fours.empty())
                swingTerminals(fours, x, x0, step, p);
        });
}

/// slopeAlongMove about the start for a map of straight and terminal entries only; nothing for any other.
std::optional<double> slopePlainly(const VariableMap& variables, std::span<const Vec3> g,
                                   std::span<const Vec3> p, std::span<const Vec3> x0, std::span<const Vec3> x)
{
    if (p.size() < g.size() || x0.size() < g.size() || x.size() < g.size())
        return std::nullopt;
    double slope = 0;
    double slopes[windowSize]; // by place in the window, which starts at a whole number of windows
    const bool plain = forEachWindow(
        variables, g.size(), x0, [&](std::size_t k) { slopes[k % windowSize] = dot(g[k], p[k]); },
        [&](std::size_t first, std::size_t end, std::span<const TerminalSlot> fours) {
            if (!fours.empty())
                swingSlopes(fours, g, p, x0, x, first, slopes);
            for (std::size_t k = first; k < end; ++k)
                slope += slopes[k - first];
        });
    return plain ? std::optional(slope) : std::nullopt;
}

/// The end of the run of entries of the rigid group that entry `first` belongs to.
std::size_t endOfGroup(const VariableMap& variables, std::size_t first, std::size_t size)
{
    std::size_t end = first + 1;
    while (end < size && kindOf(variables, end) == CoordKind::RigidGroup &&
           variables.crdMap[end].partner == variables.crdMap[first].partner)
        ++end;
    return end;
}

/// A rigid group moves along the body motion closest to its part of the direction, turning exactly.
struct GroupPath {
    Vec3 centre;
    BodyMotion motion;
    Mat3 turn;

    GroupPath(std::span<const Vec3> x0, std::span<const Vec3> p, double step)
        : centre(centroid(x0)), motion(bodyMotionOf(x0, p)),
          turn(normSquared(motion.spin) > 0 ? rotationAbout(normalized(motion.spin), step * norm(motion.spin))
                                            : Mat3::identity())
    {
    }

    Vec3 at(Vec3 start, double step) const { return centre + step * motion.shift + turn * (start - centre); }

    /// d/d(step) of `at` for an atom now at `now`, with the group's centroid now at `centreNow`.
    Vec3 velocity(Vec3 now, Vec3 centreNow) const
    {
        return motion.shift + cross(motion.spin, now - centreNow);
    }
};

} // namespace

void moveVariables(const VariableMap& variables, Swing swing, std::span<Vec3> x, std::span<const Vec3> x0,
                   double step, std::span<const Vec3> p)
{
    if (swing == Swing::AboutStart && movePlainly(variables, x, x0, step, p))
        return;
    for (std::size_t k = 0; k < x.size(); ++k) {
        const CoordKind kind = kindOf(variables, k);
        if (movesStraight(kind)) {
            x[k] = x0[k] + step * p[k];
        } else if (kind == CoordKind::Terminal) {
            x[k] = x0[k] + moveOfTerminal(swing, {variables, k, x0, p}, x0[k], p[k], step);
        } else if (kind == CoordKind::RigidGroup) {
            const std::size_t end = endOfGroup(variables, k, x.size());
            const GroupPath path(x0.subspan(k, end - k), p.subspan(k, end - k), step);
            for (; k < end; ++k)
                x[k] = path.at(x0[k], step);
            --k;
        } else {
            ZQ_printf("DEBUG: Unknown atom type in move atoms. RIGID not done.\n");
        }
    }
}

double slopeAlongMove(const VariableMap& variables, Swing swing, std::span<const Vec3> g,
                      std::span<const Vec3> p, std::span<const Vec3> x0, std::span<const Vec3> x)
{
    if (swing == Swing::AboutStart)
        if (const std::optional<double> slope = slopePlainly(variables, g, p, x0, x))
            return *slope;
    double slope = 0;
    for (std::size_t k = 0; k < g.size(); ++k) {
        const CoordKind kind = kindOf(variables, k);
        if (movesStraight(kind)) {
            slope += dot(g[k], p[k]);
        } else if (kind == CoordKind::Terminal) {
            const Hinge start(variables, k, x0, p), now(variables, k, x, p);
            slope += dot(g[k], velocityOfTerminal(swing, start, now, x0[k], x[k], p[k]));
        } else if (kind == CoordKind::RigidGroup) {
            const std::size_t end = endOfGroup(variables, k, g.size());
            const GroupPath path(x0.subspan(k, end - k), p.subspan(k, end - k), 0);
            const Vec3 centreNow = centroid(x.subspan(k, end - k));
            for (; k < end; ++k)
                slope += dot(g[k], path.velocity(x[k], centreNow));
            --k;
        } else {
            ZQ_printf("WARNING: warning, unknown atom type in calgdp\n");
        }
    }
    return slope;
}

void keepSpecialPositions(const VariableMap& variables, std::span<Vec3> v)
{
    for (std::size_t k = 0; k < std::min(v.size(), variables.sites.size()); ++k)
        for (int axis = 0; axis < 3; ++axis)
            if (variables.sites[k].onZero[axis])
                v[k][axis] = 0;
}

} // namespace zq

void moveatoms_(const int* n, double* x, const double* x0, const double* step, const double* p,
                const _MMFFprops* ff)
{
    if (!allGiven(n, x, x0, step, p, ff) || *n < 0)
        return;
    moveNumbers(Swing::AboutStart, *n, x, x0, *step, p, ff->variables);
}

void moveatoms2_(const int* n, double* x, const double* x0, const double* step, const double* p,
                 const _MMFFprops* ff)
{
    if (!allGiven(n, x, x0, step, p, ff) || *n < 0)
        return;
    moveNumbers(Swing::WithNeighbour, *n, x, x0, *step, p, ff->variables);
}

double calgdp_(const int* n, const double* g, const double* p, const double* x0, const double* x,
               const _MMFFprops* ff)
{
    if (!allGiven(n, g, p, x0, x, ff) || *n < 0)
        return std::numeric_limits<double>::quiet_NaN();
    const auto triples = [&](const double* v) { return triplesOf(vectorAt(v, *n)); };
    return slopeAlongMove(ff->variables, Swing::AboutStart, triples(g), triples(p), triples(x0), triples(x));
}

void tidysymint_(const int* n, double* v, const _MMFFprops* ff)
{
    if (!allGiven(n, v, ff) || *n < 0)
        return;
    if (ff->variables.usesSymmetry() && ff->variables.nVar() != *n)
        ZQ_printf("ERROR: # of degrees of freedom not consistent\n");
    keepSpecialPositions(ff->variables, triplesOf(vectorAt(v, *n)));
}

void moveAtomsByGroups(const void*, double* x, const double* x0, const double* d, int,
                       MmMolecule* const* molecule, double step)
{
    if (!allGiven(x, x0, d, molecule) || !*molecule)
        return;
    constexpr int tooLargeToBeRigid = 75;
    for (const AtomRange& group : (*molecule)->chargeGroups.groups) {
        const auto ofGroup = [&](auto* v) { return vectorAt(v + 3 * group.first, 3 * group.size()); };
        if (group.size() >= 2 && group.size() < tooLargeToBeRigid)
            moveRigidly(triplesOf(ofGroup(x)), triplesOf(ofGroup(x0)), step, triplesOf(ofGroup(d)));
        else
            assignStep(ofGroup(x), ofGroup(x0), step, ofGroup(d));
    }
}

void moveatomsgrp_(const void* unused, double* x, const double* x0, const double* step, const double* d,
                   const int* flag, MmMolecule* const* molecule)
{
    if (!allGiven(x, x0, step, d, flag, molecule))
        return;
    moveAtomsByGroups(unused, x, x0, d, *flag, molecule, *step);
}

void calc_gnxn_(const int* n, const double* a, const double* b, double* aNorm, double* aMax, double* aRms,
                double* bNorm, double* bMax, double* bRms, const _MMFFprops*)
{
    if (!allGiven(n, a, b, aNorm, aMax, aRms, bNorm, bMax, bRms) || *n < 0)
        return;
    const VectorSize first = sizeOf(vectorAt(a, *n)), second = sizeOf(vectorAt(b, *n));
    *aNorm = first.length, *aMax = first.largest, *aRms = first.rms;
    *bNorm = second.length, *bMax = second.largest, *bRms = second.rms;
}
