/*
 * Turns a flat list of centres into the sites and sets that matching reads. initPharm first
 * gathers the features into one group per code, orders groups and sites so that must-fit ones
 * lead, and flattens them into sites, with sets holding the index ranges. A second walk over the
 * same centres then collects excluded volumes and hangs each part on the site with its group
 * number. That walk needs the finished site list, because a part may stand before its feature in
 * the input.
 */
#include "mechanics3/pharmacophore/template.hpp"

#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/pharmacophore/centres.hpp"

#include <algorithm>

namespace zq {
namespace {

constexpr Status noFeatures{2}, mixedPartPriorities{4}, partWithoutSite{5}, tooManyParts{6},
    badCoordinates{21};

using Sites = std::vector<PharmSite>;

// Both walks and the count of ignored centres ask this one test, so they agree on what is left
// out.
bool isIgnored(const CfdCentre& centre)
{
    return centre.priority == CfdPriority::Ignored || cfd::isUnused(centre.code);
}

// A radius of zero or less is replaced by the default. The weight is taken as passed, so each
// caller decides what a missing one means.
SitePoint pointOf(const CfdCentre& centre, double weight)
{
    return {centre.position, centre.radius > 0 ? centre.radius : cfd::defaultRadius, weight};
}

/// The features by code, in order of first appearance.
std::vector<Sites> groupFeatures(std::span<const CfdCentre> centres)
{
    std::vector<Sites> sets;
    for (int index = 0; index < std::ssize(centres); ++index) {
        const CfdCentre& centre = centres[index];
        if (isIgnored(centre) || cfd::isPart(centre.code) || centre.code == cfd::excludedVolume)
            continue;
        // Reading front() is valid because a set is created just before its first site is pushed,
        // so no set in the list is empty. Growing the vector may move the sets, hence the iterator
        // is taken anew from emplace.
        auto set =
            std::ranges::find(sets, centre.code, [](const Sites& sites) { return sites.front().code; });
        if (set == sets.end())
            set = sets.emplace(set);
        // The index counts from 0 over all centres given, ignored ones included, so it can be used
        // on the caller's list. A weight that is not positive becomes 1.
        set->push_back({pointOf(centre, centre.second > 0 ? centre.second : 1), centre.code, centre.group,
                        index, centre.priority});
    }
    return sets;
}

// The exchanges below are not stable, and hosts read maps in the order they leave.

void strictestSetsFirst(std::vector<Sites>& sets)
{
    // A set made up wholly of must-fit sites ranks 999: one site of one goes before three of four,
    // which ranks 3.
    const auto strictness = [](const Sites& sites) {
        const auto mustFit = std::ranges::count_if(sites, &PharmSite::mustFit);
        return mustFit == std::ssize(sites) ? 999 : mustFit;
    };
    // Sets of strictness 0, 0, 1, named A, B, C, leave as C, B, A: the exchange that brings C
    // forward also throws A behind B.
    for (auto set = sets.begin(); set != sets.end(); ++set)
        for (auto later = set + 1; later != sets.end(); ++later)
            if (strictness(*set) < strictness(*later))
                std::iter_swap(set, later);
}

void mustFitSitesFirst(Sites& sites)
{
    for (auto site = sites.begin(); site != sites.end(); ++site) {
        if (site->mustFit())
            continue;
        // The loop goes on after an exchange, and that shapes the order. With o ordinary and M1,
        // M2 must-fit, the sites o, M1, M2 leave as M2, M1, o; stopping at the first exchange
        // would give M1, M2, o.
        for (auto later = site + 1; later != sites.end(); ++later)
            if (later->mustFit())
                std::iter_swap(site, later);
    }
}

PharmError attachPart(Sites& sites, const CfdCentre& centre, int number)
{
    const std::string name = featureName(centre.code);
    const auto site = std::ranges::find(sites, centre.group, &PharmSite::group);
    if (site == sites.end())
        return {partWithoutSite, strprintf("Part 1 of 2 part %s group not found. center #%d group %d",
                                           name.c_str(), number, centre.group)};
    // Checked before the push, so a site holds eight parts at most and the ninth is an error.
    if (site->parts.size() == maxSiteParts)
        return {tooManyParts, strprintf("Too many parts for group %d, with center %d", centre.group, number)};
    // The first part sets the priority for its site, and later ones have to repeat it, since the
    // site stores a single value for all its parts.
    if (!site->parts.empty() && site->partPriority != centre.priority)
        return {mixedPartPriorities,
                strprintf(
                    " All empties in a group must have the same priority.  Group %d (center=%d), %s does not",
                    centre.group, number, name.c_str())};
    site->partPriority = centre.priority;
    site->parts.push_back(pointOf(centre, centre.second));
    return {};
}

void printTemplate(const pharmacaphore& pharm, int ignored)
{
    ZQ_printf("\n Pharmacaphore parsed:\n");
    ZQ_printf("         %12sGroup  Rad xxx %11s\n", "", "Priority");
    for (int number = 1; const SiteSet& set : pharm.sets) {
        for (const PharmSite& site : pharm.sitesOf(set)) {
            if (&site == &pharm.sites[set.first])
                ZQ_printf(" Set %2d %12s %2d/%-2d", number++, featureName(set.code).c_str(), site.group,
                          site.centerIndex + 1);
            else
                ZQ_printf("     %2s %12s %2d/%-2d", "", "", site.group, site.centerIndex + 1);
            ZQ_printf(" %3.2f %3.2f %11s", site.radius, site.weight,
                      getCFDpriorityString(site.priority).c_str());
            if (!site.parts.empty())
                ZQ_printf(" %1d paired Empties %11s", static_cast<int>(site.parts.size()),
                          getCFDpriorityString(site.partPriority).c_str());
            ZQ_printf("\n");
        }
    }
    if (!pharm.excludedVolumes.empty())
        ZQ_printf(" Excluded Volumes : %d centers\n", static_cast<int>(pharm.excludedVolumes.size()));
    if (ignored > 0)
        ZQ_printf(" Ignoring %d centers\n", ignored);
    ZQ_printf("\n");
}

void printDistanceWindows(const Sites& sites)
{
    // With radii 1 and 1.5 the slack is 1.05 * 2.5 = 2.625, so sites 5 apart print an upper limit
    // of 7.625.
    for (int i = 0; i < std::ssize(sites); ++i) {
        for (int j = i + 1; j < std::ssize(sites); ++j) {
            const double d = distance(sites[i].position, sites[j].position),
                         slack = distanceSlack(sites[i], sites[j]);
            ZQ_printf("DEBUG: maxdist [%d,%d] %g <- %g %g (%g %g) \n", i, j, d + slack, d, slack,
                      sites[i].radius, sites[j].radius);
        }
    }
}

} // namespace
} // namespace zq

zq::PharmError pharmacaphore::initPharm(std::span<const zq::CfdCentre> centres, int messageLevel)
{
    using namespace zq;
    *this = {.centerCount = static_cast<int>(centres.size()), .verbosity = messageLevel};
    const int ignored = static_cast<int>(std::ranges::count_if(centres, isIgnored));

    std::vector<Sites> features = groupFeatures(centres);
    // Parts and excluded volumes alone do not make a template. An empty input has 0 of 0 centres
    // ignored and so gets the first message.
    if (features.empty()) {
        const std::string reason = ignored == centerCount
                                       ? strprintf("All %d CFD centers ignored.", centerCount)
                                       : "No legal pharmacaphore found.";
        return {noFeatures, reason + "  Did you want a structure search?"};
    }
    strictestSetsFirst(features);
    for (Sites& set : features) {
        mustFitSitesFirst(set);
        // The set has to be recorded before its sites are inserted, since the current size of the
        // list is its first index.
        sets.push_back({set.front().code, static_cast<int>(sites.size()), static_cast<int>(set.size())});
        sites.insert(sites.end(), set.begin(), set.end());
    }
    for (const PharmSite& site : sites)
        if (const Vec3 p = site.position; !isFinite(p))
            return {badCoordinates,
                    strprintf("Bad coordinates for group %d, {%f %f %f)", site.group, p.x, p.y, p.z)};

    for (int number = 1; number <= centerCount; ++number) {
        const CfdCentre& centre = centres[number - 1];
        if (centre.code == cfd::excludedVolume && !isIgnored(centre))
            excludedVolumes.push_back({centre.position, centre.radius});
        if (cfd::isPart(centre.code) && !isIgnored(centre))
            if (PharmError error = attachPart(sites, centre, number))
                return error;
    }
    if (verbosity != 0)
        printTemplate(*this, ignored);
    if (verbosity > 10)
        printDistanceWindows(sites);
    return {};
}
