/*
 * Sorts a molecule's centres into the sets of a template, and supplies the counter with which the
 * matcher steps through choices from them. Features go first into each set whose code they fit,
 * then direction points join the feature with their group number, and placeholders for sites that
 * may be missed come last. An input that breaks a rule ends this with an error and leaves the
 * lists partly filled. A group's index in its set's list is the digit by which the matcher picks
 * it.
 */
#include "mechanics3/pharmacophore/match_candidates.hpp"

#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/pharmacophore/centres.hpp"

#include <algorithm>
#include <numeric>
#include <set>

namespace zq {
namespace {

constexpr Status tooManyParts{7}, badGroup{8}, groupUsedTwice{9};

// Two feature codes fit when the bits they share still make a used code; any other pair has to be
// equal.
bool fits(CfdCode centre, CfdCode set)
{
    const bool areFeatures = centre & set & cfd::featureBit;
    return areFeatures ? !cfd::isUnused(centre & set) : centre == set;
}

// Excluded volumes pass this test, so collect turns them away itself.
bool isFeature(const CfdCentre& centre)
{
    return !cfd::isUnused(centre.code) && !cfd::isPart(centre.code);
}

/// Answers whether any set takes the centre.
bool offer(Candidates& found, const pharmacaphore& pharm, const CfdCentre& centre, int number, bool trace)
{
    bool used = false;
    for (int s = 0; s < std::ssize(pharm.sets); ++s) {
        if (!fits(centre.code, pharm.sets[s].code))
            continue;
        used = true;
        // The loop goes on after a fit: a centre may enter several sets, and the matcher rejects
        // assignments that use its group twice.
        found.bySet[s].push_back({centre.group, centre.position});
        if (trace)
            ZQ_printf(" Center %2d (group %2d) %8s matches type %d (%s)\n", number, centre.group,
                      featureName(centre.code).c_str(), s + 1, featureName(pharm.sets[s].code).c_str());
    }
    if (!used && trace)
        ZQ_printf(" Center %2d (group %2d) %8s is not used\n", number, centre.group,
                  featureName(centre.code).c_str());
    return used;
}

// Needs all features in place, since a direction point may be listed before its feature. One whose
// group is in no set is dropped without an error.
PharmError attachParts(Candidates& found, std::span<const CfdCentre> centres)
{
    for (int number = 1; number <= std::ssize(centres); ++number) {
        const CfdCentre& centre = centres[number - 1];
        if (!cfd::isPart(centre.code))
            continue;
        for (auto& groups : found.bySet) {
            const auto owner = std::ranges::find(groups, centre.group, &MolGroup::group);
            if (owner == groups.end())
                continue;
            if (owner->parts.size() == maxSiteParts)
                return {tooManyParts,
                        strprintf("Too many 2nd parts for group %d with center #%d", centre.group, number)};
            owner->parts.push_back(centre.position);
        }
    }
    return {};
}

void printCandidates(const Candidates& found, const pharmacaphore& pharm, std::span<const CfdCentre> centres,
                     int used)
{
    ZQ_printf("\n CFD parsed.  Used %d of %d groups (%d centers) : \n", used,
              static_cast<int>(std::ranges::count_if(centres, isFeature)), static_cast<int>(centres.size()));
    for (int s = 0; s < std::ssize(pharm.sets); ++s) {
        ZQ_printf(" Set %2d %12s ", s + 1, featureName(pharm.sets[s].code).c_str());
        ZQ_printf(" %2d Groups:", static_cast<int>(found.bySet[s].size()));
        for (const MolGroup& group : found.bySet[s]) {
            if (group.placeholder)
                ZQ_printf(" %5s", " *** ");
            else if (group.parts.empty())
                ZQ_printf(" %2d  ", group.group);
            else
                ZQ_printf(" %2d+%d", group.group, static_cast<int>(group.parts.size()));
        }
        ZQ_printf("\n");
    }
    if (!found.bulk.empty() || !pharm.excludedVolumes.empty())
        ZQ_printf(" Using %d centers for bulk, %d excluded volumes\n", static_cast<int>(found.bulk.size()),
                  static_cast<int>(pharm.excludedVolumes.size()));
    ZQ_printf("\n");
}

} // namespace

PharmError Candidates::collect(const pharmacaphore& pharm, std::span<const CfdCentre> centres, bool withBulk,
                               bool print)
{
    bySet.assign(pharm.sets.size(), {});
    std::set<int> usedGroups;
    for (int number = 1; number <= std::ssize(centres); ++number) {
        const CfdCentre& centre = centres[number - 1];
        if (!isFeature(centre) || centre.code == cfd::excludedVolume)
            continue;
        // Taken before the codes are compared, so features that fit no set count as bulk too.
        if (withBulk || !pharm.excludedVolumes.empty())
            bulk.push_back(centre.position);
        if (centre.group < 0)
            return {badGroup, strprintf("Bad group number (%d) for center #%d", centre.group, number)};
        // The insertion runs only for a centre that some set took, so unused centres may share a
        // group number.
        if (offer(*this, pharm, centre, number, print && pharm.verbosity > 2) &&
            !usedGroups.insert(centre.group).second)
            return {groupUsedTwice, strprintf("Group number %d used multiple times in CFD. (center #%d)",
                                              centre.group, number)};
    }
    if (PharmError error = attachParts(*this, centres))
        return error;

    // Placeholders keep group -1, so adding them before the parts would let a part with that
    // number attach to one. Three groups and two sites that may be missed give five entries, the
    // last two numbered 1 and 2.
    for (std::size_t s = 0; s < pharm.sets.size(); ++s)
        for (int number = 0; const PharmSite& site : pharm.sitesOf(pharm.sets[s]))
            if (site.mayBeMissed())
                bySet[s].push_back({.placeholder = ++number});
    if (print && pharm.verbosity != 0)
        printCandidates(*this, pharm, centres, static_cast<int>(usedGroups.size()));
    return {};
}

// Needs `m` to be at least `digits.size()`, or refilled digits could reach `m`.
bool mThingsNatATime(int m, std::span<int> digits)
{
    const auto nextUnused = [&](auto place, int from) {
        while (std::find(digits.begin(), place, from) != place)
            ++from;
        return from;
    };
    for (auto place = digits.end(); place != digits.begin();) {
        --place;
        // Only digits to the left count as used, as those to the right are refilled from 0. With m
        // = 3, {0, 2} overflows in its last digit, the first becomes 1, and the refill gives {1,
        // 0}.
        if ((*place = nextUnused(place, *place + 1)) < m) {
            while (++place != digits.end())
                *place = nextUnused(place, 0);
            return true;
        }
    }
    std::iota(digits.begin(), digits.end(), 0);
    return false;
}

} // namespace zq
