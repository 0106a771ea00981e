// Builds a molecule from rigid pieces, each a single atom or a ring system with ideal bond directions.
// The pieces are joined along the remaining bonds, which are then turned where atoms collide.

#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/units.hpp"
#include "tests/support/skeleton.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>

namespace zq::test {
namespace {

constexpr double pi = std::numbers::pi;
constexpr double fragmentGap = 3.0;

/// Appends `count` directions spread evenly on a cone about `axis`, the first leaning towards `side`.
void addCone(std::vector<Vec3>& out, Vec3 axis, Vec3 side, double halfAngle, int count)
{
    const Vec3 first = std::cos(halfAngle) * axis + std::sin(halfAngle) * side;
    for (int i = 0; i < count; ++i)
        out.push_back(rotationAbout(axis, 2 * pi * i / count) * first);
}

// Answers at least as many directions as a linear, trigonal or tetrahedral atom needs, and a
// caller takes them from the front. The first is always x.
std::vector<Vec3> idealDirections(Shape shape, int degree)
{
    constexpr Vec3 x{1, 0, 0}, y{0, 1, 0};
    if (degree > 6)
        throw std::invalid_argument("an atom has more than six bonds");
    std::vector<Vec3> out{x};
    // Two opposite bonds with the rest in a ring at right angles: six bonds give an octahedron and
    // five a trigonal bipyramid. For a linear atom with two bonds the ring is empty.
    if (degree > 4 || shape == Shape::Linear) {
        out.push_back(-x);
        addCone(out, x, y, pi / 2, degree - 2);
    } else if (shape == Shape::Trigonal) {
        addCone(out, x, y, 2 * pi / 3, 2);
    } else {
        addCone(out, x, y, std::acos(-1.0 / 3), 3);
    }
    return out;
}

/// The rotation that takes the unit vector `axis` to x, and `side` into the half plane of y.
Mat3 frameOf(Vec3 axis, Vec3 side)
{
    const Vec3 normal = directionOf(cross(axis, side));
    // If the side is parallel to the axis, the cross product has no direction, and any
    // perpendicular will do.
    const Vec3 z = normal == Vec3{} ? perpendicularTo(axis) : normal;
    return {{axis, cross(z, axis), z}};
}

// Positions and bond directions are kept side by side: a piece is shaped in a frame of its own,
// then join moves its atoms and turns their directions together. Clashes are relieved only when
// the whole fragment stands, and from then on only the positions are kept up to date.
class Embedding {
public:
    explicit Embedding(const TestMolecule& molecule)
        : skeleton(molecule), xyz(skeleton.atomCount()), placed(xyz.size()), directions(xyz.size()),
          turned(xyz.size(), Mat3::identity())
    {
    }

    std::vector<Vec3> run()
    {
        // Building a fragment marks everything connected to its first atom as placed, so an atom
        // still unplaced here belongs to a new fragment, and is its lowest.
        for (int atom = 0; atom < skeleton.atomCount(); ++atom)
            if (!placed[atom])
                buildFragment(atom);
        return xyz;
    }

private:
    struct Joint {
        int from, to;
    };

    void buildFragment(int first)
    {
        std::vector<int> atoms = shapePiece(first);
        std::vector<Joint> joints;
        // The list grows while it is walked, so that the neighbours of each new piece are visited
        // too. An index stays valid when the insertion moves the storage.
        for (std::size_t i = 0; i < atoms.size(); ++i)
            for (int next : skeleton.neighbours(atoms[i]))
                if (!placed[next]) {
                    const std::vector<int> piece = shapePiece(next);
                    joints.push_back({atoms[i], next});
                    join(joints.back(), piece);
                    atoms.insert(atoms.end(), piece.begin(), piece.end());
                }
        relieveClashes(atoms, joints);
        placeAfterOtherFragments(atoms);
    }

    /// Gives the piece that holds `first` positions and bond directions in a frame of its own.
    std::vector<int> shapePiece(int first)
    {
        std::vector<int> piece{first};
        // Set when the atom is claimed, before it has its final position, so that no piece takes
        // it twice.
        placed[first] = true;
        for (std::size_t i = 0; i < piece.size(); ++i)
            for (int next : skeleton.ringNeighbours(piece[i]))
                if (!placed[next]) {
                    placed[next] = true;
                    piece.push_back(next);
                }
        if (piece.size() == 1) {
            assignDirections(first, idealDirections(skeleton.shape(first), skeleton.degree(first)));
            return piece;
        }
        const std::vector<Vec3> ring = embedRingSystem(skeleton, piece);
        // The first ring bond goes along x and the third atom into the half plane of y, so a flat
        // ring lies in the xy plane.
        const Mat3 frame = frameOf(normalized(ring[1] - ring[0]), ring[2] - ring[0]);
        for (std::size_t i = 0; i < piece.size(); ++i)
            xyz[piece[i]] = frame * (ring[i] - centroid(ring));
        // A second loop, because the outward directions of an atom are worked out from the
        // positions of its ring neighbours and theirs.
        for (int atom : piece)
            assignDirections(atom, outwardDirections(atom));
        return piece;
    }

    /// The free directions of a ring atom, the equatorial one first.
    std::vector<Vec3> outwardDirections(int atom)
    {
        const std::vector<int>& ring = skeleton.ringNeighbours(atom);
        Vec3 inward, beyond;
        for (int next : ring) {
            // Besides adding up, this records the directions to the ring neighbours, which
            // torsionSide looks up later.
            inward += directions[atom][next] = normalized(xyz[next] - xyz[atom]);
            for (int second : skeleton.ringNeighbours(next))
                beyond += xyz[second] - xyz[atom];
        }
        const int freeCount = skeleton.degree(atom) - static_cast<int>(ring.size());
        Vec3 normal = directionOf(cross(directions[atom][ring[0]], directions[atom][ring[1]]));
        // Outward is opposite to the sum of the ring bonds. Where these cancel, the normal of the
        // first two takes its place.
        const Vec3 axis = norm(inward) > 1e-3 ? -normalized(inward) : normal;
        if (freeCount == 1 && (ring.size() > 2 || skeleton.shape(atom) == Shape::Trigonal))
            return {axis};
        // The normal is made to point away from the atoms two bonds on, so that the first
        // direction of the cone leans away from the rest of the ring.
        if (dot(normal, beyond) > 0)
            normal = -normal;
        std::vector<Vec3> out;
        // A half angle of 54 degrees sets two substituents 108 degrees apart, close to the
        // tetrahedral angle.
        addCone(out, axis, frameOf(axis, normal)[1], toRadians(54), std::max(freeCount, 2));
        return out;
    }

    /// Hands the directions to the neighbours outside the ring, the bulkiest first.
    void assignDirections(int atom, const std::vector<Vec3>& free)
    {
        std::vector<int> takers = skeleton.neighbours(atom);
        std::erase_if(takers, [&](int next) { return skeleton.inRing(atom, next); });
        // The first direction is the roomiest on a ring atom. The stable sort leaves neighbours of
        // equal bulk in their given order, so the result is reproducible.
        std::ranges::stable_sort(takers, std::greater{}, [&](int next) { return skeleton.bulk(next); });
        for (std::size_t i = 0; i < takers.size(); ++i)
            directions[atom][takers[i]] = free[i];
    }

    /// The neighbour of `atom` that continues the chain from `other`, or -1.
    int chainNeighbour(int atom, int other) const
    {
        int best = -1;
        for (int next : skeleton.neighbours(atom))
            if (next != other && (best < 0 || skeleton.bulk(next) > skeleton.bulk(best)))
                best = next;
        return best;
    }

    /// The direction from which the torsion about the bond to `other` is measured. A linear atom has none
    /// of its own: it passes the torsion on, with a quarter turn in an allene.
    Vec3 torsionSide(int atom, int other, bool outgoing)
    {
        const int next = chainNeighbour(atom, other);
        if (next >= 0 && skeleton.shape(atom) != Shape::Linear)
            return directions[atom][next];
        // An atom with no further neighbour also ends up here. It has no torsion to keep, but join
        // still needs some side to build its frame.
        const Vec3 passedOn = skeleton.order(atom, other) == 2 ? Vec3{0, 0, 1} : Vec3{0, -1, 0};
        return turned[atom] * (outgoing ? passedOn : Vec3{0, 1, 0});
    }

    double idealTorsion(int b, int c) const
    {
        // The bond is looked at from both ends, since either may be the flat one, and the first
        // rule that fits decides.
        for (auto [flat, other] : {std::pair{b, c}, std::pair{c, b}}) {
            const int next = chainNeighbour(flat, other), far = chainNeighbour(other, flat);
            if (skeleton.shape(flat) != Shape::Trigonal || next < 0 || far < 0)
                continue;
            if (!skeleton.inRing(flat) && skeleton.order(flat, next) == 2 && !skeleton.isUnsaturated(other))
                return 0; // a double bond likes to be eclipsed
            // A chain on a flat ring stands upright on it, as in ethylbenzene. In toluene the far
            // atom is a hydrogen, and the rule does not apply.
            if (skeleton.inRing(flat) && skeleton.degree(other) == 4 && skeleton.element(far) != 1)
                return 90;
            // 135 degrees from one neighbour is 45 from the opposite one, the twist given to two
            // joined rings as in biphenyl.
            if (skeleton.inRing(flat) && skeleton.inRing(other) && skeleton.order(b, c) == 1)
                return 135;
        }
        return 180;
    }

    void join(Joint joint, const std::vector<int>& piece)
    {
        const auto [from, to] = joint;
        const Vec3 axis = directions[from][to];
        const Vec3 side =
            rotationAbout(axis, toRadians(idealTorsion(from, to))) * torsionSide(from, to, true);
        // The right-hand frame takes the piece's bond and side to x and y, and the transposed one
        // takes those on to the wanted axis and side.
        const Mat3 turn =
            transposed(frameOf(axis, side)) * frameOf(-directions[to][from], torsionSide(to, from, false));
        // The origin is a copy, because the loop moves the atom it was taken from.
        const Vec3 origin = xyz[to], target = xyz[from] + skeleton.bondLength(from, to) * axis;
        for (int atom : piece) {
            xyz[atom] = target + turn * (xyz[atom] - origin);
            // Assigned, not multiplied, since each piece is joined just once. The directions have
            // to turn along, or the next piece would be attached along an outdated bond.
            turned[atom] = turn;
            for (auto& [next, direction] : directions[atom])
                direction = turn * direction;
        }
    }

    double overlap(int a, int b) const
    {
        // Two heavy atoms overlap below 2.7 Angstrom, a heavy atom and a hydrogen below 2.2, and
        // two hydrogens below 1.7.
        const auto radius = [&](int atom) { return skeleton.element(atom) == 1 ? 0.85 : 1.35; };
        return std::max(0.0, radius(a) + radius(b) - distance(xyz[a], xyz[b]));
    }

    std::vector<std::pair<int, int>> findClashes(const std::vector<int>& atoms) const
    {
        std::vector<std::pair<int, int>> clashes;
        for (int a : atoms) {
            const std::vector<int> steps = skeleton.stepsFrom(a);
            // Each pair is listed once. Atoms up to three bonds apart are left out, as their
            // distance follows from the bonds, angles and ideal torsions.
            for (int b : atoms)
                if (a < b && steps[b] > 3 && overlap(a, b) > 0)
                    clashes.emplace_back(a, b);
        }
        return clashes;
    }

    void relieveClashes(const std::vector<int>& atoms, const std::vector<Joint>& joints)
    {
        // Turning one joint may cause a clash elsewhere, so the search is repeated. What remains
        // after three sweeps is accepted.
        for (int sweep = 0; sweep < 3; ++sweep) {
            const auto clashes = findClashes(atoms);
            if (clashes.empty())
                return;
            for (Joint joint : joints) {
                const std::vector<int> steps = skeleton.stepsFrom(joint.to, joint.from);
                const auto moves = [&](int atom) { return steps[atom] != Skeleton::unreachable; };
                // A turn helps only if it moves one atom of the pair and not the other. The
                // overlap is measured again, because an earlier joint of this sweep may have
                // cleared it.
                const auto isEased = [&](std::pair<int, int> clash) {
                    return moves(clash.first) != moves(clash.second) &&
                           overlap(clash.first, clash.second) > 0;
                };
                if (skeleton.order(joint.from, joint.to) == 1 && std::ranges::any_of(clashes, isEased)) {
                    std::vector<int> sides = atoms;
                    // The moving atoms come to the front, and the returned range holds those that
                    // stay.
                    const auto still = std::ranges::stable_partition(sides, moves);
                    turnApart(joint, {sides.begin(), still.begin()}, still);
                }
            }
        }
    }

    /// Tries twelve turns of the joint, and prefers a staggered one among the roomy.
    void turnApart(Joint joint, std::span<const int> moving, std::span<const int> still)
    {
        const Vec3 pivot = xyz[joint.to], axis = normalized(pivot - xyz[joint.from]);
        const auto turn = [&](int twelfths) {
            const Mat3 rotation = rotationAbout(axis, twelfths * pi / 6);
            for (int atom : moving)
                xyz[atom] = rotatedAround(xyz[atom], pivot, rotation);
        };
        const bool flat =
            skeleton.shape(joint.from) == Shape::Trigonal && skeleton.shape(joint.to) == Shape::Trigonal;
        std::vector<double> cost;
        // Twelve turns of 30 degrees make a full circle, so after the loop the atoms are back
        // where they began and the best step counts from there.
        for (int step = 0; step < 12; ++step, turn(1)) {
            // Among turns without overlap, those by multiples of 120 degrees win, or of 180
            // between two flat atoms, and then the smallest. Step 3 costs 0.1003 and step 4 only
            // 0.0004. An overlap above about 0.32 Angstrom outweighs the 0.1.
            cost.push_back(1e-4 * step + (step % (flat ? 6 : 4) == 0 ? 0 : 0.1));
            for (int a : moving)
                for (int b : still)
                    cost.back() += overlap(a, b) * overlap(a, b);
        }
        turn(static_cast<int>(std::ranges::min_element(cost) - cost.begin()));
    }

    void placeAfterOtherFragments(const std::vector<int>& atoms)
    {
        const auto alongX = [&](int atom) { return xyz[atom].x; };
        // The fragment of atom 0 stays where it was built. A later one is centred on the x axis
        // and shifted: with a right edge of 2 and a leftmost atom at -1 it moves by 2 + 3 + 1 = 6,
        // which puts that atom at 5.
        if (atoms.front() > 0) {
            const Vec3 centre = centroid(xyz, atoms);
            const double left = alongX(std::ranges::min(atoms, {}, alongX));
            for (int atom : atoms)
                xyz[atom] += Vec3{rightEdge + fragmentGap - left, -centre.y, -centre.z};
        }
        rightEdge = alongX(std::ranges::max(atoms, {}, alongX));
    }

    Skeleton skeleton;
    std::vector<Vec3> xyz;
    std::vector<bool> placed;
    std::vector<std::map<int, Vec3>> directions; ///< from each atom to each neighbour
    std::vector<Mat3> turned;                    ///< how each atom's own frame has been turned
    double rightEdge = 0;
};

} // namespace

std::vector<Vec3> embed(const TestMolecule& molecule)
{
    return Embedding(molecule).run();
}

} // namespace zq::test
