/*
 * Cuts a set of symmetry operations down to its largest group, and names the point group of a set
 * that is one. keepLargestSubgroup turns the matrices into a table of product indices, after which
 * the search works on bit sets, where bit k stands for operation k. groupOfOperations does without
 * the table: it reduces each matrix to an Element and decides from counts and axis directions. Its
 * answer holds only for a closed set, so after operations are struck out the cutting comes first.
 */
#include "property/auxil/subgroup.hpp"

#include "property/auxil/atom_matcher.hpp"
#include "property/auxil/axis_angle.hpp"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>

namespace zq {
namespace {

using Members = std::bitset<maxSymmetryOperations>;

// Holds the index of the product for each pair of operations. Closure is enough to make a group
// here: a finite set of invertible matrices closed under multiplication holds the powers of each
// member, and so its inverse.
class MultiplicationTable {
public:
    explicit MultiplicationTable(const std::vector<SymmetryOperation>& operations) : size(operations.size())
    {
        // Matrices less exact than this make their products count as missing.
        constexpr double rounding = 1e-9;
        for (const SymmetryOperation& a : operations)
            for (const SymmetryOperation& b : operations) {
                const Mat3 product = a.matrix * b.matrix;
                const auto found = std::ranges::find_if(operations, [&](const SymmetryOperation& c) {
                    return match(product, c.matrix, rounding);
                });
                products.push_back(found - operations.begin());
            }
    }

    bool isClosed() const { return std::ranges::find(products, size) == products.end(); }

    /// The group that `members` generate, unless it needs an operation that is not in the table.
    std::optional<Members> closure(Members members) const
    {
        // A member added late in a pass may have products with ones already passed over, so passes
        // repeat until one adds nothing.
        for (Members before; before != members;) {
            before = members;
            for (std::size_t a = 0; a < size; ++a)
                for (std::size_t b = 0; b < size && members[a]; ++b) {
                    if (!members[b])
                        continue;
                    const std::size_t product = products[a * size + b];
                    if (product == size)
                        return std::nullopt;
                    members.set(product);
                }
        }
        return members;
    }

    /// Grows every subgroup from the identity, a generator at a time; a point group has a few hundred at
    /// most.
    Members largestSubgroup() const
    {
        std::vector<Members> subgroups{Members().set(0)};
        // Indexed because push_back may move the vector while it is walked. Take E, C2 and one
        // mirror of C2v: C2 and the mirror together need the absent second mirror, so only {E},
        // {E, C2} and {E, mirror} are found.
        for (std::size_t next = 0; next < subgroups.size(); ++next)
            for (std::size_t generator = 1; generator < size; ++generator) {
                if (subgroups[next][generator])
                    continue;
                const auto larger = closure(Members(subgroups[next]).set(generator));
                if (larger && std::ranges::find(subgroups, *larger) == subgroups.end())
                    subgroups.push_back(*larger);
            }
        // Of equally large subgroups the first found wins, in that example {E, C2} if C2 is listed
        // before the mirror.
        return std::ranges::max(subgroups, {}, [](Members members) { return members.count(); });
    }

private:
    std::size_t size;
    std::vector<std::size_t> products; ///< row by row; `size` where the product is missing
};

/// What one operation is: a rotation by 2π/order about `axis`, or such a rotation times the inversion.
struct Element {
    bool proper = true;
    int order = 1; ///< of the rotation part, reduced: a turn by 4π/6 has order 3
    Vec3 axis;     ///< of the rotation part; meaningless for the identity
};

// Takes the inversion out of an improper matrix and counts the order of the rotation that remains.
// A mirror becomes a half-turn about its normal, the inversion becomes the identity, and S3
// becomes a turn by 120° + 180° = 300°, of order 6.
Element elementOf(const Mat3& matrix)
{
    constexpr double rounding = 1e-6;
    Element element;
    element.proper = determinant(matrix) > 0;
    const Mat3 rotation = element.proper ? matrix : -1.0 * matrix;
    Mat3 power = rotation;
    // The limit ends the loop for a matrix whose powers do not come back to the identity.
    while (!match(power, Mat3::identity(), rounding) && element.order < 2 * maxSymmetryOperations) {
        power = power * rotation;
        ++element.order;
    }
    element.axis = axisAngleOf(rotation).axis;
    return element;
}

bool isMirror(const Element& element)
{
    return !element.proper && element.order == 2;
}

bool isInversion(const Element& element)
{
    return !element.proper && element.order == 1;
}

bool parallel(Vec3 a, Vec3 b)
{
    // Both must have unit length; opposite directions count as the same axis.
    return std::abs(std::abs(dot(a, b)) - 1) < 1e-6;
}

/// The distinct axes of proper rotations of at least this order.
int countAxes(std::span<const Element> elements, int leastOrder)
{
    std::vector<Vec3> axes;
    for (const Element& element : elements)
        if (element.proper && element.order >= leastOrder &&
            std::ranges::none_of(axes, [&](Vec3 axis) { return parallel(axis, element.axis); }))
            axes.push_back(element.axis);
    return static_cast<int>(axes.size());
}

PointGroup cubicGroup(std::span<const Element> elements, int properCount, bool centred)
{
    using enum GroupCode;
    const std::size_t size = elements.size();
    switch (properCount) {
    case 12:
        // The number of rotations gives the family. Td and Th both have 24 operations, but only Th
        // has a centre.
        return {size == 12 ? T : centred ? Th : Td, 3};
    case 24:
        return {size == 24 ? O : Oh, 4};
    default:
        return {size == 60 ? I : Ih, 5};
    }
}

} // namespace

PointGroup groupOfOperations(const std::vector<SymmetryOperation>& operations)
{
    using enum GroupCode;
    std::vector<Element> elements;
    for (const SymmetryOperation& operation : operations)
        elements.push_back(elementOf(operation.matrix));
    const int size = static_cast<int>(elements.size());
    const int properCount = static_cast<int>(std::ranges::count_if(elements, &Element::proper));
    const bool centred = std::ranges::any_of(elements, isInversion);
    const bool mirrored = std::ranges::any_of(elements, isMirror);
    // Cyclic and dihedral groups have at most one axis of order three or more, while T has four
    // three-fold ones.
    if (countAxes(elements, 3) > 1)
        return cubicGroup(elements, properCount, centred);

    int n = 1;
    Vec3 mainAxis = zAxis;
    for (const Element& element : elements)
        if (element.proper && element.order > n) {
            n = element.order;
            mainAxis = element.axis;
        }
    if (n == 1)
        return {size == 1 ? C1 : centred ? Ci : Cs, 1};

    // A mirror normal to an axis of the main order: in D2h any of the three two-fold axes will do.
    const bool horizontal = std::ranges::any_of(elements, [&](const Element& mirror) {
        return isMirror(mirror) && std::ranges::any_of(elements, [&](const Element& rotation) {
                   return rotation.proper && rotation.order == n && parallel(rotation.axis, mirror.axis);
               });
    });
    if (properCount == 2 * n)
        return {size == 2 * n ? Dn : horizontal ? Dnh : Dnd, n};
    if (size == n)
        return {Cn, n};
    // The group S4 ends here: E, C2 and two improper turns give n = 2, four operations and no
    // mirror, so it is S2n with order 2.
    return {horizontal ? Cnh : mirrored ? Cnv : S2n, n};
}

void keepLargestSubgroup(std::vector<SymmetryOperation>& operations)
{
    const MultiplicationTable table(operations);
    if (table.isClosed())
        return;
    const Members members = table.largestSubgroup();
    std::vector<SymmetryOperation> kept;
    for (std::size_t k = 0; k < operations.size(); ++k)
        if (members[k])
            kept.push_back(std::move(operations[k]));
    operations = std::move(kept);
}

} // namespace zq
