#include "property/auxil/point_group.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "property/auxil/eigen.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <utility>

namespace zq {
namespace {

enum class Top { Spherical, Symmetric, Asymmetric, Linear, Planar };

struct PrincipalAxes {
    Top top = Top::Asymmetric;
    Mat3 axes; ///< rows, by falling moment; the distinct axis of a symmetric top comes first
};

/// Weighted by atomic number. Rounding noise off the diagonal is cleared, so that a molecule given on the
/// coordinate axes keeps them where its moments are degenerate.
Mat3 secondMoments(const AtomMatcher& atoms)
{
    constexpr double noise = 1e-10;
    Mat3 tensor;
    for (int atom = 0; atom < atoms.atomCount(); ++atom)
        tensor += outer(atoms.elements[atom] * atoms.xyz[atom], atoms.xyz[atom]);
    for (double& element : flat(tensor.rows))
        if (std::abs(element) < noise)
            element = 0;
    return tensor;
}

PrincipalAxes principalAxes(const AtomMatcher& atoms)
{
    const auto [values, vectors] = diagonalize(secondMoments(atoms));
    const double large = values.z, middle = values.y, small = values.x;
    const Mat3 falling{{vectors[2], vectors[1], vectors[0]}};
    const auto equal = [&](double a, double b) { return match(a, b, atoms.tolerance); };

    if (equal(large, small))
        return {Top::Spherical, falling};
    if (equal(large, middle))
        return {Top::Symmetric, vectors};
    if (equal(middle, small))
        return {equal(middle, 0) ? Top::Linear : Top::Symmetric, falling};
    return {equal(small, 0) ? Top::Planar : Top::Asymmetric, falling};
}

/// The unit vector along `v`, unless `v` is so short that its direction is mostly rounding error.
std::optional<Vec3> clearDirection(Vec3 v)
{
    constexpr double shortest = 1e-8;
    const double length = norm(v);
    return length >= shortest ? std::optional(v / length) : std::nullopt;
}

Vec3 unitNormal(Vec3 a, Vec3 b)
{
    return normalized(cross(a, b));
}

/// The shortest rotation that lays a unit vector along `target`. One that already points the opposite way
/// stays on that side.
Mat3 rotationOnto(Vec3 target, Vec3 vector)
{
    if (1 + dot(target, vector) <= 1e-11)
        target = -target;
    const Vec3 normal = cross(vector, target);
    return rotationAbout(normalized(normal), std::atan2(norm(normal), dot(target, vector)));
}

struct Axis {
    Vec3 direction;
    int order = 1;
};

/// Three perpendicular reference axes, moved until they lie on the symmetry elements.
class AxisSearch {
public:
    explicit AxisSearch(AtomMatcher& centredAtoms)
        : atoms(centredAtoms), principal(principalAxes(centredAtoms)), main{principal.axes[0]},
          second{principal.axes[1]}, third{principal.axes[2]}
    {
    }

    PointGroup findGroup()
    {
        if (principal.top == Top::Linear)
            return {atoms.hasInversion() ? GroupCode::DInfH : GroupCode::CInfV, 1};
        if (principal.top != Top::Asymmetric) {
            findMainAxis();
            findPerpendicularAxes();
        }
        sortAxesByOrder();
        GroupCode code = classify();
        if (principal.top == Top::Spherical && code != GroupCode::C1)
            code = refineCubicGroup(code);
        return {code, code == GroupCode::C1 ? 1 : main.order};
    }

    void orient(int order)
    {
        const double widestTolerance = 16 * atoms.tolerance;
        const auto turn = [&](const Mat3& rotation) {
            atoms.turn(rotation);
            for (Axis* axis : {&main, &second})
                axis->direction = rotation * axis->direction;
            // The matching test goes by components, so a marginal axis can be lost in the new frame.
            while (order > 1 && atoms.tolerance < widestTolerance && atoms.orderAbout(main.direction) < order)
                atoms.tolerance *= 2;
        };
        turn(rotationOnto(zAxis, main.direction));
        turn(rotationOnto(xAxis, normalized({second.direction.x, second.direction.y, 0})));
        if (order % 2 == 1)
            bringFirstAtomIntoCoordinatePlane(order);
    }

private:
    Vec3 turnedAboutMain(Vec3 v, double angle) const { return rotationAbout(main.direction, angle) * v; }

    void findMainAxis()
    {
        if (principal.top == Top::Spherical)
            for (Vec3 position : atoms.xyz)
                if (auto direction = clearDirection(position))
                    if (const int order = refinedOrder(*direction, 3); order > 1) {
                        main = {*direction, order};
                        return;
                    }
        main.order = refinedOrder(main.direction);
    }

    void findPerpendicularAxes()
    {
        for (;;) {
            const Axis best = bestPerpendicularAxis();
            if (best.order == 1)
                return placeSecondAxisByMirror(best.direction);
            setSecondAxis(best.direction);
            if (best.order <= main.order)
                return;
            main = best;
        }
    }

    /// Tries the direction of every atom as seen down the main axis, and those halfway between equivalent
    /// atoms. A mirror met on the way leaves its normal in the third axis.
    Axis bestPerpendicularAxis()
    {
        Axis best;
        for (Vec3 position : atoms.xyz) {
            auto towards = clearDirection(position - dot(position, main.direction) * main.direction);
            if (!towards)
                continue;
            const int order = perpendicularOrder(*towards);
            if (order >= best.order)
                best = {*towards, order};
            if ((order == 1 && !noteMirrorThrough(*towards)) || main.order < 3)
                continue;

            Vec3 between = turnedAboutMain(*towards, pi / main.order);
            const int orderBetween = perpendicularOrder(between);
            if (orderBetween > best.order)
                best = {between, orderBetween};
            if (orderBetween == 1)
                noteMirrorThrough(between);
        }
        return best;
    }

    /// May move the candidate onto the nearby axis that the atoms define; it stays perpendicular to the main
    /// axis.
    int perpendicularOrder(Vec3& candidate) const
    {
        const bool spherical = principal.top == Top::Spherical;
        if (hasPerpendicularAxis(candidate, 2))
            return spherical && hasPerpendicularAxis(candidate, 4) ? 4 : 2;
        return spherical && main.order != 5 && hasPerpendicularAxis(candidate, 5) ? 5 : 1;
    }

    bool hasPerpendicularAxis(Vec3& candidate, int order) const
    {
        if (atoms.hasAxis(candidate, order))
            return true;
        const auto refined = atoms.refinedAxis(candidate, order);
        const auto across = refined ? clearDirection(perpendicularPart(*refined)) : std::nullopt;
        if (!across || !atoms.hasAxis(*across, order))
            return false;
        candidate = *across;
        return true;
    }

    Vec3 perpendicularPart(Vec3 v) const { return v - dot(v, main.direction) * main.direction; }

    /// The order about `direction`, which moves onto the axis that the atoms define nearby when only that one
    /// passes the test: the principal axes and the directions of atoms lie off the symmetry elements by
    /// as much as the noise in the coordinates, magnified by the arm of the atoms that define them.
    int refinedOrder(Vec3& direction, int lowest = 2, int highest = AtomMatcher::highestAxisOrder) const
    {
        for (int order = highest; order >= lowest; --order) {
            if (atoms.hasAxis(direction, order))
                return order;
            if (const auto refined = atoms.refinedAxis(direction, order);
                refined && atoms.hasAxis(*refined, order)) {
                direction = *refined;
                return order;
            }
        }
        return 1;
    }

    /// The same for a mirror; a vertical one keeps the main axis in its plane.
    bool hasRefinedMirror(Vec3& normal, bool vertical) const
    {
        if (atoms.hasMirror(normal))
            return true;
        auto refined = atoms.refinedNormal(normal);
        if (refined && vertical)
            refined = clearDirection(perpendicularPart(*refined));
        if (!refined || !atoms.hasMirror(*refined))
            return false;
        normal = *refined;
        return true;
    }

    bool noteMirrorThrough(Vec3 candidate)
    {
        Vec3 normal = unitNormal(main.direction, candidate);
        const bool found = hasRefinedMirror(normal, true);
        if (found)
            third.direction = normal;
        return found;
    }

    void setSecondAxis(Vec3 direction)
    {
        second.direction = direction;
        third.direction = unitNormal(main.direction, direction);
    }

    /// In the plane normal to the third axis, unless a two-fold axis lies midway between two such planes.
    void placeSecondAxisByMirror(Vec3 lastCandidate)
    {
        if (const auto inPlane = clearDirection(cross(main.direction, third.direction))) {
            const Vec3 midway = turnedAboutMain(*inPlane, pi / 2 / main.order);
            return setSecondAxis(atoms.hasAxis(midway, 2) ? midway : *inPlane);
        }
        if (clearDirection(lastCandidate))
            return setSecondAxis(lastCandidate);
        for (Vec3 axis : principal.axes.rows)
            if (const auto normal = clearDirection(cross(main.direction, axis)))
                return setSecondAxis(unitNormal(main.direction, *normal));
    }

    void sortAxesByOrder()
    {
        for (Axis* axis : {&main, &second, &third})
            axis->order = refinedOrder(axis->direction);

        // In a planar molecule the normal of the plane goes ahead of other directions without a rotation.
        if (principal.top == Top::Planar && third.order == 1)
            for (Axis* axis : {&main, &second})
                if (axis->order == 1)
                    axis->order = 0;
        const auto higherFirst = [](Axis& a, Axis& b) {
            if (a.order < b.order)
                std::swap(a, b);
        };
        higherFirst(main, second);
        higherFirst(main, third);
        higherFirst(second, third);
        for (Axis* axis : {&main, &second, &third})
            axis->order = std::max(axis->order, 1);
        if (main.order > 1)
            squareUpAroundMain();
    }

    /// After the main axis was refined the others are made perpendicular to it again.
    void squareUpAroundMain()
    {
        const auto across = clearDirection(perpendicularPart(second.direction));
        if (!across)
            return;
        second.direction = *across;
        const Vec3 normal = unitNormal(main.direction, second.direction);
        third.direction = dot(normal, third.direction) < 0 ? -normal : normal;
    }

    GroupCode classify()
    {
        if (main.order == 1)
            return classifyWithoutAxis();
        if (principal.top == Top::Spherical)
            switch (main.order) {
            case 3:
                return atoms.hasInversion() ? GroupCode::Th : GroupCode::Td;
            case 4:
                return atoms.hasInversion() ? GroupCode::Oh : GroupCode::O;
            case 5:
                return GroupCode::Ih;
            default: // the moments may be equal by accident
                break;
            }
        return second.order > 1 ? classifyDihedral() : classifyCyclic();
    }

    GroupCode classifyWithoutAxis()
    {
        for (Axis* normal : {&third, &second, &main})
            if (hasRefinedMirror(normal->direction, false))
                return GroupCode::Cs;
        return atoms.hasInversion() ? GroupCode::Ci : GroupCode::C1;
    }

    GroupCode classifyDihedral() const
    {
        if (atoms.hasMirror(main.direction))
            return GroupCode::Dnh;
        const Vec3 diagonal = turnedAboutMain(second.direction, -pi / 2 / main.order);
        for (Vec3 normal : {second.direction, third.direction, diagonal})
            if (hasRefinedMirror(normal, true))
                return GroupCode::Dnd;
        return GroupCode::Dn;
    }

    GroupCode classifyCyclic()
    {
        if (atoms.hasMirror(main.direction))
            return GroupCode::Cnh;
        if (hasRefinedMirror(third.direction, true)) {
            keepSecondInMirror();
            return GroupCode::Cnv;
        }
        if (hasRefinedMirror(second.direction, true)) {
            std::swap(second, third);
            keepSecondInMirror();
            return GroupCode::Cnv;
        }
        const Mat3 improper = mirrorNormalTo(main.direction) * rotationAbout(main.direction, pi / main.order);
        return atoms.isSymmetricUnder(improper) ? GroupCode::S2n : GroupCode::Cn;
    }

    /// The second axis lies in the mirror plane whose normal is the third.
    void keepSecondInMirror()
    {
        const Vec3 inPlane = unitNormal(third.direction, main.direction);
        second.direction = dot(inPlane, second.direction) < 0 ? -inPlane : inPlane;
    }

    /// Looks for a higher axis than the one in hand, and for Th then for a two-fold axis, since the
    /// operations of Th are laid out about those.
    GroupCode refineCubicGroup(GroupCode code)
    {
        constexpr int highestCubicOrder = 5;
        if (!moveToTiltedAxis(main.order + 1, highestCubicOrder))
            return code;
        code = classify();
        if (code == GroupCode::Th)
            moveToTiltedAxis(2, 2);
        return code;
    }

    bool moveToTiltedAxis(int lowestOrder, int highestOrder)
    {
        const auto found = findTiltedAxis(lowestOrder, highestOrder);
        if (!found)
            return false;
        main.order = found->order;
        if (const double overlap = dot(found->direction, third.direction); overlap > 1e-5) {
            main.direction = found->direction;
            third.direction -= std::sqrt(overlap) * found->direction;
        }
        if (!clearDirection(third.direction)) {
            const double overlap = std::max(dot(found->direction, second.direction), 0.0);
            third.direction = second.direction - std::sqrt(overlap) * found->direction;
        }
        third.direction = normalized(third.direction);
        findPerpendicularAxes();
        sortAxesByOrder();
        return true;
    }

    /// The axes of a cube meet at angles whose cotangents are √2 and 1/√2.
    std::optional<Axis> findTiltedAxis(int lowestOrder, int highestOrder) const
    {
        const int steps = 4 * main.order;
        for (double tilt : {1.4142135381698608, 0.7071067690849304})
            for (int step = 1; step <= steps; ++step) {
                const Vec3 tilted =
                    turnedAboutMain(second.direction, step * pi / steps) + tilt * main.direction;
                const Vec3 candidate = step < steps ? normalized(tilted) : principal.axes[0];
                if (const int order = atoms.orderAbout(candidate, lowestOrder, highestOrder); order > 1)
                    return Axis{candidate, order};
            }
        return std::nullopt;
    }

    void bringFirstAtomIntoCoordinatePlane(int order)
    {
        const auto zeros = [&](Vec3 r) {
            return (std::abs(r.x) < askedTolerance) + (std::abs(r.y) < askedTolerance);
        };
        for (int k = 1; k < order; ++k) {
            const Mat3 rotation = rotationAbout(zAxis, k * 2 * pi / order);
            if (zeros(rotation * atoms.xyz[0]) > zeros(atoms.xyz[0]))
                return atoms.turn(rotation);
        }
    }

    AtomMatcher& atoms;
    const double askedTolerance = atoms.tolerance;
    const PrincipalAxes principal;
    Axis main, second, third;
};

} // namespace

Vec3 moveToCentroid(std::span<Vec3> xyz)
{
    const Vec3 centre = centroid(xyz);
    for (Vec3& position : xyz)
        position -= centre;
    return centre;
}

OrientedMolecule findPointGroup(std::span<const int> elements, std::span<const Vec3> xyz, double tolerance)
{
    OrientedMolecule molecule{{}, {elements, {xyz.begin(), xyz.end()}, tolerance}};
    moveToCentroid(molecule.atoms.xyz);
    if (xyz.size() < 2)
        return molecule;

    AxisSearch search(molecule.atoms);
    molecule.group = search.findGroup();
    if (molecule.group.code != GroupCode::C1)
        search.orient(molecule.group.order);
    return molecule;
}

} // namespace zq
