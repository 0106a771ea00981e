#include "property/auxil/atom_matcher.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"

namespace zq {

void AtomMatcher::turn(const Mat3& by)
{
    for (Vec3& position : xyz)
        position = by * position;
    rotation = by * rotation;
}

int AtomMatcher::findAtom(int element, Vec3 place) const
{
    for (int atom = 0; atom < atomCount(); ++atom)
        if (elements[atom] == element && match(place, xyz[atom], tolerance))
            return atom;
    return noImage;
}

std::vector<int> AtomMatcher::imagesUnder(const Mat3& operation) const
{
    std::vector<int> images(xyz.size());
    for (int atom = 0; atom < atomCount(); ++atom)
        images[atom] = findAtom(elements[atom], operation * xyz[atom]);
    return images;
}

bool AtomMatcher::isSymmetricUnder(const Mat3& operation) const
{
    for (int atom = 0; atom < atomCount(); ++atom) {
        // Trying the atom itself first keeps the mirror test of a planar molecule linear in its size.
        const Vec3 place = operation * xyz[atom];
        if (!match(place, xyz[atom], tolerance) && findAtom(elements[atom], place) == noImage)
            return false;
    }
    return true;
}

bool AtomMatcher::hasAxis(Vec3 axis, int order) const
{
    return isSymmetricUnder(rotationAbout(axis, 2 * pi / order));
}

int AtomMatcher::orderAbout(Vec3 axis, int lowest, int highest) const
{
    for (int order = highest; order >= lowest; --order)
        if (hasAxis(axis, order))
            return order;
    return 1;
}

} // namespace zq
