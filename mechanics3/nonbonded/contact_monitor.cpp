#include "mechanics3/nonbonded/contact_monitor.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"

#include <utility>

namespace zq {
namespace {

constexpr double shortestHbondSquared = 1.5, longestHbondSquared = 6.25; ///< A^2
constexpr double widestHbondAngle = 0.523;                               ///< rad, at the donor

} // namespace

bool isHydrogenBond(const ContactMonitors& contacts, std::span<const Vec3> xyz, int a, int b)
{
    if (contacts.hbondRole.size() < xyz.size())
        return false;
    if (contacts.hbondRole[a] == 'D')
        std::swap(a, b);
    if (contacts.hbondRole[a] != 'A' || contacts.hbondRole[b] != 'D')
        return false;
    const double lengthSquared = normSquared(xyz[a] - xyz[b]);
    const int donor = contacts.hbondPartner[b];
    return lengthSquared > shortestHbondSquared && lengthSquared < longestHbondSquared && donor >= 0 &&
           bondAngle(xyz[a], xyz[donor], xyz[b]) <= widestHbondAngle;
}

void monitorTouchingPairs(std::span<const Vec3> xyz, _MMFFprops& ff)
{
    ContactMonitors& contacts = ff.mol->contacts;
    if (!contacts.flagCollisions && !contacts.flagHBonds)
        return;
    contacts.collisionPairs.clear();
    contacts.hbondPairs.clear();
    for (auto [a, b] : ff.pairs.nbPairLists[NbClass::Touch]) {
        if (contacts.flagCollisions && normSquared(xyz[a] - xyz[b]) < square(contacts.collisionDistance))
            contacts.collisionPairs.push_back({.atomA = a, .atomB = b});
        if (contacts.flagHBonds && isHydrogenBond(contacts, xyz, a, b))
            contacts.hbondPairs.push_back({.atomA = a, .atomB = b});
    }
}

} // namespace zq
