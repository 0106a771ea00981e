// Shapes a ring system by relaxing springs between its atoms from several random starts.

#include "ZQUtils/utils/units.hpp"
#include "tests/support/random.hpp"
#include "tests/support/skeleton.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace zq::test {
namespace {

// With onlyPushes set, the spring acts just while its two atoms are closer than length. Atoms are
// named by their place in the coordinate list.
struct Spring {
    int a, b;
    double length, weight;
    bool onlyPushes = false;
};

struct Restraints {
    std::vector<Spring> springs;
    std::vector<std::array<int, 4>> coplanar;

    // Returns the energy and overwrites force. Both kinds of term leave out the gradient's factor
    // 2, so force is half the downhill slope throughout; a new term must do the same or it pulls
    // twice as hard as the others.
    double strain(const std::vector<Vec3>& xyz, std::vector<Vec3>& force) const;
    double relax(std::vector<Vec3>& xyz, int maxSteps) const;
};

double Restraints::strain(const std::vector<Vec3>& xyz, std::vector<Vec3>& force) const
{
    double sum = 0;
    force.assign(xyz.size(), {});
    for (const Spring& spring : springs) {
        const Vec3 d = xyz[spring.b] - xyz[spring.a];
        const double r = norm(d), stretch = r - spring.length;
        if (spring.onlyPushes && stretch > 0)
            continue;
        sum += spring.weight * stretch * stretch;
        // With length 1.5, r 2 and weight 1 the stretch is 0.5: a is drawn towards b with 0.5, and
        // b equally back. The division needs the two atoms to be apart.
        force[spring.a] += spring.weight * stretch / r * d;
        force[spring.b] -= spring.weight * stretch / r * d;
    }
    for (auto [a, b, c, d] : coplanar) {
        constexpr double weight = 0.02;
        const Vec3 u = xyz[b] - xyz[a], v = xyz[c] - xyz[a], w = xyz[d] - xyz[a];
        const double volume = dot(u, cross(v, w));
        sum += weight * volume * volume;
        // The slopes are the derivatives of the volume, which is zero when the four atoms lie in a
        // plane. Atom a takes the opposite of all three, so the net force is zero.
        for (auto [atom, slope] : {std::pair{b, cross(v, w)}, {c, cross(w, u)}, {d, cross(u, v)}}) {
            force[atom] -= weight * volume * slope;
            force[a] += weight * volume * slope;
        }
    }
    return sum;
}

/// Damped dynamics, run to the last digits so that symmetric rings come out symmetric.
double Restraints::relax(std::vector<Vec3>& xyz, int maxSteps) const
{
    std::vector<Vec3> force, velocity(xyz.size());
    for (int step = 0; step < maxSteps; ++step) {
        strain(xyz, force);
        if (std::ranges::all_of(force, [](Vec3 f) { return normSquared(f) < 1e-22; }))
            break;
        for (std::size_t i = 0; i < xyz.size(); ++i) {
            velocity[i] = 0.88 * velocity[i] + 0.15 * force[i];
            // Caps a step at length 0.3 and keeps the capped velocity: one of length 0.6 is
            // divided by 2. Large forces in a tangled start cannot fling atoms away.
            xyz[i] += velocity[i] /= std::max(1.0, norm(velocity[i]) / 0.3);
        }
    }
    // The last step may have moved the atoms after their strain was computed, so it is taken anew.
    return strain(xyz, force);
}

double ringAngle(int ringSize, Shape shape)
{
    const bool flat = shape == Shape::Trigonal;
    if (shape == Shape::Linear)
        return 180;
    if (ringSize == 3)
        return 60;
    if (ringSize == 4)
        return flat ? 90 : 88;
    if (ringSize == 5)
        return flat ? 108 : 104;
    return flat ? 120 : 111;
}

/// Turns the ideal shapes of a ring system into restraints between its atoms, numbered as in `atoms`.
struct RingSystem {
    const Skeleton& skeleton;
    const std::vector<int>& atoms;

    // An atom that is not in the list would give atoms.size(), an index past the coordinates.
    int local(int atom) const { return static_cast<int>(std::ranges::find(atoms, atom) - atoms.begin()); }

    // The angle at b in degrees. At naphthalene's fusion the outer angle is 360 - 120 - 120 = 120;
    // where a flat five-ring meets a six-ring it is 360 - 108 - 120 = 132.
    double idealAngle(int a, int b, int c) const
    {
        const auto inOwnRing = [&](int x, int y) {
            return ringAngle(skeleton.ringSize(x, b, y), skeleton.shape(b));
        };
        // The outer angle at a flat ring fusion is what the two rings leave over.
        if (skeleton.shape(b) == Shape::Trigonal)
            for (int fused : skeleton.ringNeighbours(b))
                if (fused != a && fused != c && skeleton.ringSize(a, b, c) > 6)
                    return 360 - inOwnRing(a, fused) - inOwnRing(c, fused);
        if (skeleton.ringSize(a, b, c) < Skeleton::unreachable)
            return inOwnRing(a, c);

        // The two rings of a spiro atom stand at right angles.
        const auto halfCosine = [&](int x) {
            double angle = 180;
            for (int y : skeleton.ringNeighbours(b))
                angle = y == x ? angle : std::min(angle, inOwnRing(x, y));
            return std::cos(toRadians(angle) / 2);
        };
        // Follows from two ring planes at right angles with opposite bisectors. Two puckered
        // five-rings of 104 degrees give acos(-0.616 * 0.616), about 112 degrees.
        return toDegrees(std::acos(-halfCosine(a) * halfCosine(c)));
    }

    void addAngles(int b, Restraints& out) const
    {
        for (int a : skeleton.ringNeighbours(b))
            for (int c : skeleton.ringNeighbours(b))
                if (a < c && !skeleton.inRing(a, c)) {
                    const double p = skeleton.bondLength(a, b), q = skeleton.bondLength(b, c);
                    const double cosine = std::cos(toRadians(idealAngle(a, b, c)));
                    // The law of cosines turns the angle into a distance: two bonds of 1.395 at
                    // 120 degrees put the outer atoms 2.416 apart. Pairs bonded within a ring were
                    // skipped above, as their bond spring sets that distance.
                    out.springs.push_back(
                        {local(a), local(c), std::sqrt(p * p + q * q - 2 * p * q * cosine), 0.3});
                }
    }

    void addBond(int b, int c, Restraints& out) const
    {
        out.springs.push_back({local(b), local(c), skeleton.bondLength(b, c), 1});
        const auto isFlat = [&](int atom) { return skeleton.shape(atom) == Shape::Trigonal; };
        if (!isFlat(b) || !isFlat(c))
            return;
        // Each path a-b-c-d along ring bonds is kept flat, four of them at naphthalene's central
        // bond. A three-ring has no such path, hence a != d.
        for (int a : skeleton.ringNeighbours(b))
            for (int d : skeleton.ringNeighbours(c))
                if (a != c && d != b && a != d)
                    out.coplanar.push_back({local(a), local(b), local(c), local(d)});
    }

    /// Atoms three or more bonds apart keep their distance. Only a chair holds all of them far enough.
    void addContacts(int a, Restraints& out) const
    {
        const std::vector<int> steps = skeleton.stepsFrom(a);
        for (int b : atoms) {
            // Flat pairs get a shorter limit because benzene's opposite carbons are just 2 * 1.395
            // = 2.79 apart; a limit of 3.1 would push them out of shape.
            const bool flat = skeleton.shape(a) == Shape::Trigonal && skeleton.shape(b) == Shape::Trigonal;
            if (a < b && steps[b] >= 3)
                out.springs.push_back({local(a), local(b),
                                       steps[b] > 3 ? 3.5
                                       : flat       ? 2.6
                                                    : 3.1,
                                       0.02, true});
        }
    }

    Restraints shaping() const
    {
        Restraints out;
        for (int atom : atoms) {
            for (int next : skeleton.ringNeighbours(atom))
                if (atom < next)
                    addBond(atom, next, out);
            addAngles(atom, out);
            addContacts(atom, out);
        }
        return out;
    }

    /// Distances that grow with the bond count pull a random tangle open.
    Restraints unfolding() const
    {
        Restraints out;
        for (int a : atoms) {
            const std::vector<int> steps = skeleton.stepsFrom(a);
            // One bond apart gives length 1.4 and weight 1, four bonds apart 4.4 and 1/16. Taking
            // a < b avoids double springs and a division by zero steps.
            for (int b : atoms)
                if (a < b)
                    out.springs.push_back({local(a), local(b), 0.4 + steps[b], 1.0 / (steps[b] * steps[b])});
        }
        return out;
    }
};

} // namespace

// Each start is a random cloud that is first pulled open, then shaken, then relaxed briefly under
// the real restraints. The trial with the lowest strain is finished at length. The result follows
// the order of atoms, and an empty list gives an empty result.
std::vector<Vec3> embedRingSystem(const Skeleton& skeleton, const std::vector<int>& atoms)
{
    const RingSystem system{skeleton, atoms};
    const Restraints unfolding = system.unfolding(), shaping = system.shaping();
    Random random(1);
    std::vector<Vec3> best, trial(atoms.size());
    double bestStrain = std::numeric_limits<double>::infinity();
    // Six atoms get up to 18 starts, twenty or more get 60. A strain of 1e-6 or less ends the
    // search early.
    for (std::size_t start = 0; start < 3 * std::min<std::size_t>(atoms.size(), 20) && bestStrain > 1e-6;
         ++start) {
        std::ranges::generate(trial, [&] { return random.point(2); });
        unfolding.relax(trial, 60);
        for (Vec3& point : trial)
            point += random.point(0.6);
        if (const double strain = shaping.relax(trial, 150); strain < bestStrain) {
            bestStrain = strain;
            best = trial;
        }
    }
    // Trials stop after 150 steps, enough to rank them; the winner alone gets the long run.
    shaping.relax(best, 5000);
    return best;
}

} // namespace zq::test
