/*
 * Picks collisions and hydrogen bonds out of the pairs already listed as touching, and packs
 * periodic image directions into pair nodes. monitorTouchingPairs refills both lists of the
 * molecule's ContactMonitors on each call, unless both flags are off, when the old contents stay.
 */
#include "mechanics3/nonbonded/contact_monitor.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"

#include <utility>

namespace zq {
namespace {

constexpr double shortestHbondSquared = 1.5; ///< A^2

constexpr int imageBitsOf(int direction)
{
    return direction == 1 ? 0b10 : direction == -1 ? 0b01 : 0;
}

} // namespace

bool isHydrogenBond(const ContactMonitors& contacts, std::span<const Vec3> xyz, int a, int b,
                    const HbondLimits& limits, const PeriodicBox& box)
{
    if (contacts.hbondRole.size() < xyz.size())
        return false;
    // From here on `a` must be the acceptor and `b` the atom marked 'D', whose hbondPartner is the
    // donor.
    if (contacts.hbondRole[a] == 'D')
        std::swap(a, b);
    if (contacts.hbondRole[a] != 'A' || contacts.hbondRole[b] != 'D')
        return false;
    const auto between = [&](int from, int to) { return box.nearestImage(xyz[to] - xyz[from]); };
    const double lengthSquared = normSquared(between(a, b));
    const int donor = contacts.hbondPartner[b];
    // The donor's index is checked before its position is read. The angle lies at the donor, so a
    // straight bond has 0.
    return lengthSquared > shortestHbondSquared && lengthSquared < limits.longestSquared && donor >= 0 &&
           donor < std::ssize(xyz) &&
           angleBetween(between(donor, a), between(donor, b)) <= limits.widestAngle;
}

void Add_Array(std::vector<PairNode>& list, int groupA, int groupB, int atomA, int atomB, int directionX,
               double pairWeight, int directionY, int directionZ)
{
    // Two bits for each axis, x highest: directions 1, 0, -1 give 100001 in binary, or 33.
    const int imageBits =
        imageBitsOf(directionX) << 4 | imageBitsOf(directionY) << 2 | imageBitsOf(directionZ);
    list.push_back({groupA, groupB, atomA, atomB, imageBits, pairWeight});
}

void Free_Array(std::vector<PairNode>& list)
{
    // Clearing keeps the vector's capacity, so refilling it seldom allocates.
    list.clear();
}

void monitorTouchingPairs(std::span<const Vec3> xyz, _MMFFprops& ff)
{
    ContactMonitors& contacts = ff.mol->contacts;
    if (!contacts.flagCollisions && !contacts.flagHBonds)
        return;
    Free_Array(contacts.collisionPairs);
    Free_Array(contacts.hbondPairs);
    for (auto [a, b] : ff.pairs.nbPairLists[NbClass::Touch]) {
        if (contacts.flagCollisions && normSquared(xyz[a] - xyz[b]) < square(contacts.collisionDistance))
            contacts.collisionPairs.push_back({.atomA = a, .atomB = b});
        if (contacts.flagHBonds && isHydrogenBond(contacts, xyz, a, b))
            contacts.hbondPairs.push_back({.atomA = a, .atomB = b});
    }
}

} // namespace zq
