/*
 * Builds the matrices of a point group in its standard frame and pairs each with the images of the
 * atoms. generateOperations picks a table by group code, and the table feeds its matrices to an
 * OperationList, which asks the matcher for the images and ignores additions once it is full. The
 * order of the additions is the order of the result. Images are looked up at the moment of adding,
 * so the atoms must not be turned once a table has begun.
 */
#include "property/auxil/group_tables.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numeric>
#include <utility>

namespace zq {
namespace {

constexpr Mat3 mirrorX = mirrorNormalTo(xAxis), mirrorY = mirrorNormalTo(yAxis),
               mirrorZ = mirrorNormalTo(zAxis);
constexpr Mat3 coordinateAxes = Mat3::identity();

/// Operations are listed in the clockwise sense.
Mat3 clockwise(Vec3 axis, double angle)
{
    return rotationAbout(axis, -angle);
}

Mat3 halfTurn(Vec3 axis)
{
    // A mirror flips the axis and keeps the plane; its negative keeps the axis and flips the
    // plane, which is a half-turn with no sine or cosine to round.
    return -mirrorNormalTo(axis);
}

Mat3 rotoreflection(Vec3 axis, double angle)
{
    return mirrorNormalTo(axis) * clockwise(axis, angle);
}

Vec3 horizontal(double azimuth)
{
    return {std::cos(azimuth), std::sin(azimuth), 0};
}

class OperationList {
public:
    // The first entry stands for the identity. Its images are written directly, each atom being
    // its own, so no matching test is involved.
    explicit OperationList(const AtomMatcher& matcher) : atoms(matcher), operations(1)
    {
        operations[0].image.resize(atoms.xyz.size());
        std::iota(operations[0].image.begin(), operations[0].image.end(), 0);
    }

    void add(const Mat3& matrix)
    {
        if (!isFull())
            operations.push_back({matrix, atoms.imagesUnder(matrix)});
    }

    /// For tables that repeat themselves: skips an operation that moves the atoms as an earlier one does.
    void addIfNew(const Mat3& matrix)
    {
        std::vector<int> image = atoms.imagesUnder(matrix);
        if (!isFull() && std::ranges::find(operations, image, &SymmetryOperation::image) == operations.end())
            operations.push_back({matrix, std::move(image)});
    }

    std::vector<SymmetryOperation> take() { return std::move(operations); }

private:
    bool isFull() const { return operations.size() == maxSymmetryOperations; }

    const AtomMatcher& atoms;
    std::vector<SymmetryOperation> operations;
};

Mat3 coordinateMirrorOf(const AtomMatcher& atoms)
{
    // The mirrors are tried in the order y, x; z is the fallback and is not tested here.
    return atoms.isSymmetricUnder(mirrorY) ? mirrorY : atoms.isSymmetricUnder(mirrorX) ? mirrorX : mirrorZ;
}

void addAxialGroup(OperationList& list, PointGroup group)
{
    using enum GroupCode;
    const int n = group.order;
    // Half the smallest turn about the main axis. Two-fold axes and vertical mirrors stand one
    // step apart, rotations two: for n = 3 these are 60° and 120°.
    const double step = pi / n;
    const auto isAnyOf = [&](auto... codes) { return ((group.code == codes) || ...); };

    for (int k = 1; k < n; ++k)
        list.add(clockwise(zAxis, 2 * k * step));
    if (isAnyOf(Dn, Dnd, Dnh))
        for (int k = 1; k <= n; ++k)
            list.add(halfTurn(horizontal(k * step)));
    // The normal is a quarter-turn away from its plane, so plane k contains the azimuth k * step,
    // as two-fold axis k of Dnh does. The last one, k = n, is the xz plane.
    if (isAnyOf(Cnv, Dnh))
        for (int k = 1; k <= n; ++k)
            list.add(mirrorNormalTo(horizontal(k * step + pi / 2)));
    // k = 0 is the plain horizontal mirror; for even n, k = n / 2 turns by 180° and is the
    // inversion.
    if (isAnyOf(Cnh, Dnh))
        for (int k = 0; k < n; ++k)
            list.add(rotoreflection(zAxis, 2 * k * step));
    // These planes must bisect the two-fold axes. For n = 3, normals at 0°, 60° and 120° give
    // planes at 90°, 150° and 30°, midway between axes that are 60° apart. For n = 2 the normals
    // need the extra 45°, or the planes would contain the axes.
    if (isAnyOf(Dnd))
        for (int k = 0; k < n; ++k)
            list.add(mirrorNormalTo(horizontal(k * step + (n % 2 == 0 ? step / 2 : 0))));
    // Odd multiples of the step: n = 2 gives 90° and 270°, the two S4 operations, and n = 3 gives
    // 60°, 180° and 300°, the middle one being the inversion.
    if (isAnyOf(Dnd, S2n))
        for (int k = 1; k <= n; ++k)
            list.addIfNew(rotoreflection(zAxis, (2 * k - 1) * step));
}

/// Puts a vertex on +z and one in the xz plane at negative x. Half-turns are used where reflections would
/// do, because a chiral tetrahedral molecule comes this way too and must keep its handedness.
void standTetrahedronUpright(AtomMatcher& atoms)
{
    const double small = atoms.tolerance;
    for (const Vec3& r : atoms.xyz) {
        if (std::abs(r.x) < small && std::abs(r.y) < small && r.z < -small)
            atoms.turn(halfTurn(xAxis));
        // A half-turn about z leaves the vertex on +z where it is and carries an atom from
        // positive to negative x.
        if (std::abs(r.y) < small && r.x > small && r.z < -small)
            atoms.turn(halfTurn(zAxis));
    }
}

void addTetrahedralGroup(OperationList& list)
{
    constexpr double tiltOfThreeFoldAxes = 1.2309594173407714; // from z: acos(1/3)
    constexpr double tiltOfTwoFoldAxes = 0.6154797086703857;   // from x: half of that
    const Mat3 third = clockwise(zAxis, 2 * pi / 3);
    // The transpose of a rotation is its inverse, so these are turns by 0°, 120° and 240°.
    const Mat3 thirds[] = {Mat3::identity(), third, transposed(third)};

    const auto addC3v = [&](const Mat3& frame) {
        list.add(conjugated(thirds[1], frame));
        list.add(conjugated(thirds[2], frame));
        // The four frames offer 12 mirrors but the group has 6, because each plane contains two of
        // the three-fold axes and comes up twice. Hence addIfNew.
        for (int k : {0, 2, 1})
            list.addIfNew(conjugated(mirrorY, frame * thirds[k]));
    };
    addC3v(Mat3::identity());
    for (const Mat3& turn : thirds)
        addC3v(turn * rotationAbout(yAxis, tiltOfThreeFoldAxes));

    // Each two-fold axis also carries the S4 operations in both senses, nine in all. With the
    // identity, 8 three-fold rotations and 6 mirrors that makes 24.
    for (const Mat3& turn : thirds) {
        const Vec3 axis = turn * rotationAbout(yAxis, tiltOfTwoFoldAxes) * xAxis;
        list.add(halfTurn(axis));
        list.add(rotoreflection(axis, pi / 2));
        list.add(rotoreflection(axis, -pi / 2));
    }
}

void addBodyDiagonals(OperationList& list, bool withInversion)
{
    for (Vec3 corner : {Vec3{1, 1, 1}, Vec3{1, 1, -1}, Vec3{1, -1, 1}, Vec3{1, -1, -1}})
        for (int sixths : {1, 2, 4, 5}) {
            // Turns by 120° and 240° are proper rotations; 60° and 300° belong to the group only
            // together with a reflection. Three sixths are left out because that rotoreflection is
            // the inversion, which the callers list themselves where the group has it.
            if (sixths % 2 == 0)
                list.add(clockwise(normalized(corner), sixths * pi / 3));
            else if (withInversion)
                list.add(rotoreflection(normalized(corner), sixths * pi / 3));
        }
}

void addPyritohedralGroup(OperationList& list)
{
    // The identity, the inversion, three half-turns, three mirrors and 16 operations about the
    // body diagonals make 24.
    list.add(inversion);
    for (Vec3 axis : coordinateAxes.rows) {
        list.add(halfTurn(axis));
        list.add(mirrorNormalTo(axis));
    }
    addBodyDiagonals(list, true);
}

void addOctahedralGroup(OperationList& list, PointGroup group)
{
    const bool full = group.code == GroupCode::Oh;
    if (full)
        list.add(inversion);
    for (int i = 0; i < 3; ++i) {
        const Vec3 axis = coordinateAxes[i];
        const Vec3 next = coordinateAxes[(i + 1) % 3], last = coordinateAxes[(i + 2) % 3];
        // For the x axis these are (0, 1, 1) and (0, -1, 1), scaled to unit length; the three axes
        // together give all six.
        const Vec3 faceDiagonals[] = {normalized(last + next), normalized(last - next)};
        for (int k = 1; k < group.order; ++k) {
            list.add(clockwise(axis, k * 2 * pi / group.order));
            if (!full || k != 2)
                list.addIfNew(rotoreflection(axis, k * 2 * pi / group.order));
        }
        if (full)
            list.add(mirrorNormalTo(axis));
        for (Vec3 diagonal : faceDiagonals)
            list.add(halfTurn(diagonal));
        if (full)
            for (Vec3 diagonal : faceDiagonals)
                list.add(mirrorNormalTo(diagonal));
    }
    addBodyDiagonals(list, full);
}

} // namespace

std::vector<SymmetryOperation> generateOperations(PointGroup group, AtomMatcher& atoms)
{
    using enum GroupCode;
    OperationList list(atoms);
    switch (group.code) {
    case Cs:
        list.add(coordinateMirrorOf(atoms));
        break;
    case Ci:
        list.add(inversion);
        break;
    case Cn:
    case S2n:
    case Cnv:
    case Cnh:
    case Dn:
    case Dnd:
    case Dnh:
        addAxialGroup(list, group);
        break;
    case CInfV: // a few operations stand for each infinite group
        for (const Mat3& matrix : {Mat3::identity(), clockwise(zAxis, pi / 2), mirrorX, mirrorY})
            list.add(matrix);
        break;
    case DInfH:
        for (const Mat3& matrix : {mirrorX, mirrorY, inversion, mirrorZ})
            list.add(matrix);
        break;
    case Td:
        // This has to come before the table, whose images depend on where the atoms stand. The
        // matcher belongs to the caller, who sees the atoms turned.
        standTetrahedronUpright(atoms);
        addTetrahedralGroup(list);
        break;
    case Th:
        addPyritohedralGroup(list);
        break;
    case O:
    case Oh:
        addOctahedralGroup(list, group);
        break;
    // C1 and the groups without a table get the identity alone.
    default:
        break;
    }
    return list.take();
}

} // namespace zq
