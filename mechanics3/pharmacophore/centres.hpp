// The vocabulary of pharmacophore centres, and adding one to a holder.
#pragma once

#include <zqmin/records/centres.hpp>

#include <string>
#include <string_view>

namespace zq {

namespace cfd {
constexpr CfdCode featureBit = 0x80000000; ///< alone, like 0, it marks an unused centre
constexpr CfdCode acceptor = 0x80000001, acceptorAndDonor = 0x80000011, positive = 0x80040000;
constexpr CfdCode hydrophobe = 0x8000FF00, ringHydrophobe = 0x80000800;
constexpr CfdCode excludedVolume = 0xC0000000;
constexpr CfdCode ringGroup = 501, terminalGroup = 502, internalGroup = 503, lonePairDirection = 510;

constexpr bool isUnused(CfdCode code)
{
    return (code & ~featureBit) == 0;
}

/// A direction point, which belongs to the feature of its group.
constexpr bool isPart(CfdCode code)
{
    for (CfdCode part : {0x80000002, 0x80000040, 0x80000042, 0x80000080, 0x80020000, 0x80020042})
        if (code == part)
            return true;
    return false;
}

// Kinds of atom group.
constexpr int atMean = 0;
constexpr int awayFromOthers = 4; ///< beyond the first atom, by the group's weight in Angstrom

constexpr int newGroup = -10, lastGroup = -11;

constexpr double defaultRadius = 1.6; ///< A, in place of one that is not positive
} // namespace cfd

/// The code of a feature name, an element symbol, names joined by "|", or a number.
CfdCode featureCode(std::string_view name);
std::string featureName(CfdCode code);
/// Null unless the code has a name of its own.
const char* ownFeatureName(CfdCode code);

/// The name, or the number of a priority that has none.
std::string getCFDpriorityString(CfdPriority priority);

/// A group of -11 joins the last group, and any other negative one starts a new group.
void addCentre(CfdHolder& holder, CfdCentre centre);

} // namespace zq
