// Tries every assignment of a molecule's groups to a template's sites. Cheap rules throw most of them out;
// the rest are superposed, once for each way of pairing their direction points, and scored.

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/molecule/soft_kill.hpp"
#include "mechanics3/pharmacophore/centres.hpp"
#include "mechanics3/pharmacophore/match_candidates.hpp"
#include "mechanics3/pharmacophore/motion_bounds.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>

namespace zq {
namespace {

constexpr Status noSets{7}, notEnoughCentres{8}, otherMolecule{12};
constexpr int usualMode = 4;
constexpr double collisionCost = 0.25;

struct Rules {
    int keepWindow = 2; ///< alignments that match this many sites fewer than the best are dropped
    bool baseCheck = false, hydrophobeRule = false;
    AlignMethod method = AlignMethod::Search;
    int minKept = 0; ///< above 0, the sites that must agree in their distances
};

Rules rulesOf(int mode, int siteCount, int mustFitCount)
{
    using enum AlignMethod;
    switch (mode) {
    case 1:
        return {2, true, true};
    case 2:
        return {2, false, true, LeastSquares};
    case 3:
        return {};
    case usualMode:
        return {2, true, true,
                mustFitCount == 0  ? Search
                : mustFitCount < 3 ? MustFitOnly
                                   : MustFitFirst,
                std::min(siteCount - 1, 4)};
    default:
        return {99};
    }
}

/// Two hydrophobes of a molecule may lie no closer than the gap between any two of the template's.
double hydrophobeGap(const pharmacaphore& pharm, const SiteSet& set)
{
    double least = 0;
    for (const PharmSite& a : pharm.sitesOf(set)) {
        for (const PharmSite& b : pharm.sitesOf(set)) {
            const double gap =
                distance(a.position, b.position) - 1.2 * pharm.radiusFactor * (a.radius + b.radius);
            if (gap > 0 && (least == 0 || gap < least))
                least = gap;
        }
    }
    return least;
}

/// The choice of direction points for one site. Values beyond the group's own stand for missed ones.
struct PartChoice {
    int site = 0, choices = 0;
    std::vector<int> digits;
};

/// std::popcount without the processor's own instruction is a library call.
constexpr int countBits(unsigned bits)
{
    bits = bits - ((bits >> 1) & 0x55555555u);
    bits = (bits & 0x33333333u) + ((bits >> 2) & 0x33333333u);
    return static_cast<int>((((bits + (bits >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}

/// The sets of placed sites that the bounds go through, up to 12 sites, are counted from a table.
constexpr auto smallBitCounts = [] {
    std::array<unsigned char, 1u << 12> counts{};
    for (unsigned bits = 0; bits < counts.size(); ++bits)
        counts[bits] = static_cast<unsigned char>(countBits(bits));
    return counts;
}();

constexpr int bitCount(unsigned bits)
{
    return bits < smallBitCounts.size() ? smallBitCounts[bits] : countBits(bits);
}

/// An affine function of a squared distance.
struct Piece {
    double constant = 0, slope = 0;
};

/// Whatever the motion, two centres whose distance differs by d from that of their sites lie d from them
/// together. This keeps, for each pair of sites, a lower bound on what such a pair adds to the misfit.
class PairBounds {
public:
    explicit PairBounds(const pharmacaphore& pharm)
        : count(static_cast<int>(pharm.sites.size())), table(std::size_t(count) * count * steps, unknown),
          reach(count), apart(std::size_t(count) * count)
    {
        for (int a = 0; a < count; ++a) {
            radius.push_back(pharm.radiusFactor * pharm.sites[a].radius);
            reach[a] = 0.6 * std::sqrt(3.0) * radius[a];
            weight.push_back(pharm.sites[a].weight);
            for (int b = 0; b < a; ++b)
                apart[index(a, b)] = apart[index(b, a)] =
                    distance(pharm.sites[a].position, pharm.sites[b].position);
        }
    }

    /// Sites a and b take centres that lie `d` apart. Entries are worked out when first wanted.
    double least(int a, int b, double d) const
    {
        const double off = std::abs(d - apart[index(a, b)]);
        const int step = std::min(static_cast<int>(off / width), steps - 1);
        double& entry = table[index(a, b) * steps + step];
        if (entry == unknown)
            entry = table[index(b, a) * steps + step] =
                leastMisfit(std::max(a, b), std::min(a, b), step * width);
        return entry;
    }

    /// By how far the distance misses that of the sites, in the distance at which both can still be close.
    double missedShare(int a, int b, double d) const
    {
        return std::abs(d - apart[index(a, b)]) / std::max(reach[a] + reach[b], 1e-12);
    }

    /// Whether both may be close to their sites at once, rounding allowed for.
    bool mayBothBeClose(int a, int b, double d) const
    {
        return std::abs(d - apart[index(a, b)]) <= reach[a] + reach[b] + 1e-9;
    }

    /// The least distance of a's centre from its site while b's is close to its own.
    double apartWhenClose(int a, int b, double d) const
    {
        return std::abs(d - apart[index(a, b)]) - reach[b] - 1e-9;
    }

    /// How far a centre may lie from its site and still be close.
    double reachOf(int a) const { return reach[a]; }

    /// What a site that is not close adds, at least, when its centre lies at least `d` from it.
    double farMisfit(int a, double d) const { return farTerm(a, std::max(d, reach[a])); }

    /// Two lines in the squared distance s below what the pair adds while it is close: the first is exact
    /// up to (0.6 radius)^2, the second is the chord from there to the reach.
    std::array<Piece, 2> closePieces(int a) const
    {
        const double f = square(0.6 * radius[a]), atReach = termAt(a, 3 * f), atBend = termAt(a, f);
        const double slope = (atReach - atBend) / (2 * f);
        return {Piece{0, atBend / f}, Piece{atBend - slope * f, slope}};
    }

    /// Two lines below what the pair adds from the squared distance `low` on: its chord up to `high`, and
    /// what it adds at `high`, which it never falls below after that.
    std::array<Piece, 2> farPieces(int a, double low, double high) const
    {
        const double atLow = termAt(a, low), atHigh = termAt(a, high);
        const double slope = (atHigh - atLow) / (high - low);
        return {Piece{atLow - slope * low, slope}, Piece{atHigh, 0}};
    }

    /// Within its reach a pair adds at least this times its squared distance: the bounded form lies
    /// above its chord from no distance to the reach.
    double closeSlope(int a) const { return farTerm(a, reach[a]) / square(reach[a]); }

private:
    static constexpr int steps = 64, splits = 16;
    static constexpr double width = 0.1; ///< A

    static constexpr double unknown = -1;

    std::size_t index(int a, int b) const { return std::size_t(a) * count + b; }

    /// Since each term grows with its distance, the least over the ways of splitting `off` between the two
    /// is at least the least over these pieces of the terms at their near ends.
    double leastMisfit(int a, int b, double off) const
    {
        double least = std::numeric_limits<double>::infinity();
        for (int k = 0; k < splits; ++k)
            least = std::min(least, farTerm(a, off * k / splits) + farTerm(b, off - off * (k + 1) / splits));
        return std::isfinite(least) && least > 0 ? least : 0;
    }

    double farTerm(int a, double d) const
    {
        return weight[a] * pairMisfitAt(d, radius[a], MisfitForm::Bounded);
    }

    double termAt(int a, double s) const { return farTerm(a, std::sqrt(s)); }

public:
    /// What the pair adds when its centre lies `d` from its site.
    double termAtDistance(int a, double d) const { return farTerm(a, d); }

private:
    int count;
    mutable std::vector<double> table;
    std::vector<double> reach, apart, weight, radius;
};

/// Assignments are bounded over every choice of the placed sites that come close: up to this many.
constexpr int maxBoundSites = 12;
/// The joint bound tries two lines for each site: up to this many.
constexpr int maxJointSites = 8;
/// Assignments suggested by triples of centres that are fitted before the enumeration, by each measure.
constexpr std::size_t seedFits = 16;
/// Assignments set aside, at most; beyond them the rest are fitted at once.
constexpr int maxWaiting = 200'000;
/// Below this many assignments the enumeration is quick enough without the seeds from triples and the
/// bounds over all motions.
constexpr double minProbedAssignments = 5000;

class Matcher {
public:
    Matcher(pharmacaphore& target, const Candidates& offered, const MatchOptions& settings)
        : pharm(target), candidates(offered), options(settings),
          siteCount(static_cast<int>(pharm.sites.size())),
          mustFitCount(static_cast<int>(std::ranges::count_if(pharm.sites, &PharmSite::mustFit))),
          rules(rulesOf(options.mode, siteCount, mustFitCount)), digits(siteCount), assigned(siteCount),
          bounds(pharm)
    {
        for (int s = 0; s < std::ssize(pharm.sets); ++s) {
            const SiteSet& set = pharm.sets[s];
            restart(s);
            setOfSite.insert(setOfSite.end(), set.size, s);
            if (set.code == cfd::hydrophobe && rules.hydrophobeRule &&
                std::ssize(candidates.bySet[s]) > set.size)
                hydrophobes = set, leastHydrophobeGap = hydrophobeGap(pharm, set);
        }
        for (const PharmSite& site : pharm.sites) {
            partTotal += static_cast<int>(site.parts.size());
            mostWeight += site.weight;
            for (const SitePoint& part : site.parts)
                mostWeight += part.weight;
        }
        mostMatched = siteCount + partTotal;
        bestFrom.assign(mostMatched + 1, -1);
        realSites.reserve(siteCount);
        for (int s = static_cast<int>(pharm.sets.size()) - 1; s >= 0; --s)
            for (int site = pharm.sets[s].first; site < pharm.sets[s].first + pharm.sets[s].size; ++site)
                significance.push_back(site);
        pruning = !options.exhaustive && mostWeight > 0;
        large = assignmentCount() > minProbedAssignments;
        placedGroups.resize(siteCount);
        placeStates.resize(siteCount);
    }

    /// False when the match was stopped.

    bool run()
    {
        if (pruning && partTotal == 0)
            probe();
        while (!stopNow() && advance(examine())) {
        }
        settleWaiting();
        if (stopped)
            return false;
        std::ranges::stable_sort(pharm.alignments, std::greater(), &CfdAlignment::matched);
        const int fewest = std::max(bestMatched - rules.keepWindow + 1, pharm.centerCount == 1 ? 1 : 2);
        const auto counts = [&](const CfdAlignment& alignment) { return alignment.matched >= fewest; };
        pharm.matchCount = static_cast<int>(std::ranges::count_if(pharm.alignments, counts));
        if (pharm.verbosity > 0) {
            ZQ_printf("\n");
            ZQ_printf("  Attempted %d of %d possible matches. (%d nonunique)\n", attempted, possible,
                      visited);
            ZQ_printf("  Kept %d of %d matches.\n", pharm.matchCount, fitted);
        }
        return true;
    }

private:
    // ---- Going through the assignments: an odometer of sets, the first changing fastest.

    std::span<int> digitsOf(int set)
    {
        return std::span(digits).subspan(pharm.sets[set].first, pharm.sets[set].size);
    }

    void restart(int set) { std::iota(digitsOf(set).begin(), digitsOf(set).end(), 0); }

    bool advance(int set)
    {
        for (int earlier = 0; earlier < set; ++earlier)
            restart(earlier);
        for (; set < std::ssize(pharm.sets); ++set)
            if (mThingsNatATime(static_cast<int>(candidates.bySet[set].size()), digitsOf(set)))
                return true;
        return false;
    }

    /// Answers the set that has to change next: no change in an earlier one could mend this assignment.
    int examine()
    {
        for (int site = 0; site < siteCount; ++site)
            assigned[site] = &candidates.bySet[setOfSite[site]][digits[site]];
        ++visited;
        mirrored = false;
        describeAssignment(tracedFrom);
        const bool judged = pruning && !dependsOnHistory();
        if (judged)
            if (const auto place = hopelessPlace(false))
                return skipAllFrom(*place);
        if (skipsFirstPlaceholder())
            return trace("%s skipped, redudent skip pattern\n"), 0;
        if (const auto site = firstInvalidSite())
            return setOfSite[*site];
        ++possible;
        if (hasCrowdedHydrophobes())
            return trace("%s Hydrophobe exclusion problem\n"), 0;
        if (rules.minKept > 0 && !distancesAgree())
            return 0;
        if (pruning && !judged && hopelessPlace(true))
            return 0;
        fitBothWays();
        return 0;
    }

    void fitBothWays()
    {
        for (bool flip : {false, true})
            if (mirrored = flip; (!flip || options.mirror) && !fitAssignment())
                break;
        mirrored = false;
    }

    /// The rules and bounds over a whole assignment that was set aside, then its fits.
    void examineWhole()
    {
        mirrored = false;
        describeAssignment(tracedFrom);
        if (skipsFirstPlaceholder() || firstInvalidSite() || hasCrowdedHydrophobes() ||
            (rules.minKept > 0 && !distancesAgree()) || (pruning && hopelessPlace(true)))
            return;
        fitBothWays();
    }

    bool skipsFirstPlaceholder() const
    {
        return std::ranges::any_of(pharm.sets, [&](const SiteSet& set) {
            const auto groups = std::span(assigned).subspan(set.first, set.size);
            return std::ranges::count(groups, 0, &MolGroup::placeholder) < set.size &&
                   !std::ranges::count(groups, 1, &MolGroup::placeholder);
        });
    }

    std::optional<int> firstInvalidSite() const
    {
        for (int site = 0; site < siteCount; ++site) {
            if (assigned[site]->placeholder) {
                if (pharm.sites[site].mayBeMissed())
                    continue;
                trace("%s skipped, empty found at a 'must-fit' site %d\n", site);
                return site;
            }
            const int group = assigned[site]->group;
            if (const auto first = std::ranges::find(assigned, group, &MolGroup::group) - assigned.begin();
                first < site) {
                trace("%s skipped, group %d used multiple times\n", group);
                return first;
            }
        }
        return std::nullopt;
    }

    std::optional<double> distanceBetween(int a, int b) const
    {
        if (assigned[a]->placeholder || assigned[b]->placeholder)
            return std::nullopt;
        return distance(assigned[a]->position, assigned[b]->position);
    }

    bool hasCrowdedHydrophobes() const
    {
        for (int a = hydrophobes.first; a < hydrophobes.first + hydrophobes.size; ++a)
            for (int b = hydrophobes.first; b < a; ++b)
                if (const auto d = distanceBetween(a, b); d && *d < leastHydrophobeGap)
                    return true;
        return false;
    }

    bool isOutsideWindow(int a, int b) const
    {
        const PharmSite &first = pharm.sites[a], &second = pharm.sites[b];
        const double slack = pharm.radiusFactor * distanceSlack(first, second);
        const auto d = distanceBetween(a, b);
        return d && std::abs(*d - distance(first.position, second.position)) > slack;
    }

    /// Removes the site with the most misfit distances until none is left; answers how many it removed.
    int removeWorstSites()
    {
        int removed = 0;
        for (; !outside.empty(); ++removed) {
            faults.assign(siteCount, 0);
            for (auto [a, b] : outside)
                ++faults[a], ++faults[b];
            const auto worst = std::ranges::max_element(faults) - faults.begin();
            std::erase_if(outside, [&](auto pair) { return pair.first == worst || pair.second == worst; });
        }
        return removed;
    }

    /// The sites that keep their distances, and whether two must-fit sites do not.
    std::pair<int, bool> keptByDistances()
    {
        bool mustFitOutside = false;
        outside.clear();
        for (int a = 0; a < siteCount; ++a) {
            for (int b = 0; b < a; ++b) {
                if (isOutsideWindow(a, b)) {
                    outside.emplace_back(a, b);
                    mustFitOutside |= pharm.sites[a].mustFit() && pharm.sites[b].mustFit();
                }
            }
        }
        return {siteCount - removeWorstSites(), mustFitOutside};
    }

    bool distancesAgree()
    {
        bool mustFitOutside = false;
        std::tie(keptSites, mustFitOutside) = keptByDistances();
        bestKept = std::max(bestKept, keptSites);
        if (mustFitOutside)
            return trace("%s Excluded because of must-fit distance rules\n"), false;
        if (keptSites < rules.minKept && keptSites < bestKept)
            return trace("%s Excluded because of distance rules\n"), false;
        return true;
    }

    // ---- Leaving out what cannot beat the best alignment found. The best, and the alignments counted at
    // the end, stay those of the whole enumeration: an assignment is left out only when its score must lie
    // below that of an alignment that stays counted, and it cannot match more sites than one already does.

    bool stopNow()
    {
        stopped = stopped || mm_do_soft_kill_() != 0 || (options.stop && options.stop());
        return stopped;
    }

    /// Until some assignment has kept enough sites by the distance rule, whether a later one passes it
    /// depends on those before it, so none may be left out unseen.
    bool dependsOnHistory() const { return rules.minKept > 0 && bestKept < rules.minKept; }

    bool isHydrophobe(int site) const
    {
        return site >= hydrophobes.first && site < hydrophobes.first + hydrophobes.size;
    }

    /// The place, in order of significance, from which on no assignment that shares the sites before it
    /// with this one can pass the hydrophobe or distance rules or change the result. `wholeOnly` looks at
    /// this one alone.
    std::optional<int> hopelessPlace(bool wholeOnly)
    {
        const int start = wholeOnly ? 0 : firstChangedPlace();
        if (wholeOnly)
            judgedPlaces = 0;
        PlaceState state = start == 0 ? PlaceState{} : placeStates[start - 1];
        realSites.resize(state.realCount);
        describedSites = start == 0 ? 0 : std::min(describedSites, state.realCount);
        for (int p = start; p < siteCount; ++p) {
            const int a = significance[p];
            placedGroups[p] = assigned[a];
            if (assigned[a]->placeholder) {
                state.prefix.missed += pharm.sites[a].weight;
                state.prefix.lost += 1 + static_cast<int>(pharm.sites[a].parts.size());
            } else {
                for (int b : realSites) {
                    const double d = distance(assigned[a]->position, assigned[b]->position);
                    if (!wholeOnly && isHydrophobe(a) && isHydrophobe(b) && d < leastHydrophobeGap)
                        return forgetFrom(p);
                    state.pairSum += bounds.least(a, b, d);
                }
                realSites.push_back(a);
                // Each site's term is counted once for every other site of the pair sum.
                if (realSites.size() > 1)
                    state.prefix.pairAverage = std::max(
                        state.prefix.pairAverage, state.pairSum / static_cast<double>(realSites.size() - 1));
            }
            state.prefix.placed = p + 1;
            state.realCount = static_cast<int>(realSites.size());
            if ((!wholeOnly || p == siteCount - 1) && cannotChangeResult(state.prefix))
                return wholeOnly ? p : forgetFrom(p);
            placeStates[p] = state;
        }
        judgedPlaces = wholeOnly ? 0 : siteCount;
        judgedScores = scoresSeen;
        return std::nullopt;
    }

    /// The places before the first that differs from the last judged assignment passed then, and pass
    /// still unless a better alignment has been found since.
    int firstChangedPlace() const
    {
        if (judgedScores != scoresSeen)
            return 0;
        for (int p = 0; p < judgedPlaces; ++p)
            if (placedGroups[p] != assigned[significance[p]])
                return p;
        return judgedPlaces;
    }

    int forgetFrom(int place)
    {
        judgedPlaces = place;
        judgedScores = scoresSeen;
        return place;
    }

    /// The sites placed so far, in order of significance.
    struct Prefix {
        int placed = 0;
        int lost = 0;           ///< centres and direction points that missed sites take from the count
        double missed = 0;      ///< weight of the missed sites
        double pairAverage = 0; ///< the least misfit that the pair distances allow
    };

    struct PlaceState {
        Prefix prefix;
        double pairSum = 0;
        int realCount = 0;
    };

    /// Whichever of the placed sites come close, every assignment that begins so is left out by the
    /// distance rule, can never be counted, or scores below an alignment that will be counted whenever it
    /// would be.
    bool cannotChangeResult(const Prefix& prefix)
    {
        const int n = static_cast<int>(realSites.size());
        if (n > maxBoundSites)
            return isDominated(mostMatched - prefix.lost, prefix.missed + prefix.pairAverage);
        waitingAllowed = !finishing && prefix.placed == siteCount;
        waitMost = -1, waitScore = -1;
        // What depends only on sites that have not changed since the last call is kept.
        const std::size_t known = std::size_t(1) << std::min(describedSites, n);
        describePlaced();
        if (failsDistanceRule(prefix))
            return true;
        unreachable.resize(std::size_t(1) << n);
        std::fill(unreachable.begin() + known, unreachable.end(), 0);
        closeSums.resize(std::size_t(1) << n);
        std::fill(closeSums.begin() + known, closeSums.end(), -1);
        const int fewestCounted =
            std::max(pharm.centerCount == 1 ? 1 : 2, bestMatched - rules.keepWindow + 1);
        for (unsigned close = 0; close < (1u << n); ++close) {
            const int count = bitCount(close);
            // Too few sites close to be counted, whatever the misfit.
            if (mostMatched - prefix.lost - (n - count) < fewestCounted)
                continue;
            if (!isClique(close, compatible) || hasUnreachablePart(close))
                continue;
            if (closeSums[close] < 0)
                closeSums[close] = count < 2 ? 0 : closeSum(close);
            const double closeMisfit = closeSums[close];
            if (closeMisfit > mostWithinReach(close) * (1 + 1e-9) + 1e-12) {
                unreachable[close] = 1; // no motion brings them all within reach
                continue;
            }
            const int most = mostMatched - prefix.lost - (n - count);
            const double leastMiss =
                std::max(prefix.missed + prefix.pairAverage, prefix.missed + farSum(close) + closeMisfit);
            if (!isDominated(most, leastMiss) &&
                !(large && prefix.placed == siteCount && isRuledOutByMotions(close, prefix, most)))
                return false;
        }
        if (waitMost >= 0)
            waiting.push_back({assigned, waitMost, waitScore});
        return true;
    }

    /// The bounds above take the close sites pair by pair. Taken together they fix the motion nearly: this
    /// asks whether any motion can bring them all within reach, and how near it can then bring the others.
    bool isRuledOutByMotions(unsigned close, const Prefix& prefix, int most)
    {
        const int count = bitCount(close);
        if (count < 2)
            return false;
        if (count >= 3)
            for (unsigned rest = close; rest != 0; rest &= rest - 1)
                if (const int i = std::countr_zero(rest); !canComeClose(i, close & ~(1u << i)))
                    return (unreachable[close] = 1) != 0;
        const int n = static_cast<int>(realSites.size());
        double far = 0;
        std::array<double, maxBoundSites> leastApart{};
        for (int i = 0; i < n; ++i) {
            if (close >> i & 1)
                continue;
            double apart = bounds.reachOf(realSites[i]);
            for (unsigned rest = close; rest != 0; rest &= rest - 1)
                apart = std::max(apart, apartWhenClose[i][std::countr_zero(rest)]);
            leastApart[i] =
                std::max(square(apart), leastSquaredDistanceWhileHeld(heldPairs(close), count, pairAt(i)));
            far += bounds.farMisfit(realSites[i], std::sqrt(leastApart[i]));
        }
        const double closeMisfit = closeSum(close);
        double least = std::max(prefix.missed + prefix.pairAverage, prefix.missed + far + closeMisfit);
        if (isDominated(most, least))
            return true;
        if (n <= maxJointSites)
            for (double stretch : {1.5, 3.0, 8.0})
                if (least =
                        std::max(least, prefix.missed + jointLeast(close, most, prefix, leastApart, stretch));
                    isDominated(most, least))
                    return true;
        return mayWait(most, least);
    }

    double scoreAtMost(double leastMiss) const
    {
        // Scores are clipped at 0, where alignments would tie.
        return std::max(1 - (leastMiss - 1e-9 * mostWeight) / mostWeight, 0.0);
    }

    /// An assignment that might match more sites than any alignment found, but must score below one that
    /// matches at most one fewer, changes the best counted alignment only if that ends up matching fewer
    /// still: such an assignment is set aside, and fitted at the end only then.
    bool couldWait(int most, double leastMiss) const
    {
        return waitingAllowed && std::ssize(waiting) < maxWaiting && most > bestMatched &&
               most <= std::ssize(bestFrom) && scoreAtMost(leastMiss) < bestFrom[most - 1];
    }

    bool mayWait(int most, double leastMiss)
    {
        if (!couldWait(most, leastMiss))
            return false;
        waitMost = std::max(waitMost, most);
        waitScore = std::max(waitScore, scoreAtMost(leastMiss));
        return true;
    }

    struct Waiting {
        std::vector<const MolGroup*> groups;
        int most = 0;     ///< the most sites it might match
        double score = 0; ///< the best score it might have
    };

    /// Fits the assignments set aside if the best counted alignment could be one that they would no
    /// longer let be counted, or could be beaten by one of them.
    void settleWaiting()
    {
        if (waiting.empty())
            return;
        const int fewest = std::max(bestMatched - rules.keepWindow + 1, pharm.centerCount == 1 ? 1 : 2);
        const CfdAlignment* best = nullptr;
        for (const CfdAlignment& alignment : pharm.alignments)
            if (alignment.matched >= fewest &&
                (!best || alignment.score > best->score ||
                 (alignment.score == best->score && alignment.matched > best->matched)))
                best = &alignment;
        const auto harmless = [&](const Waiting& w) {
            return best && best->matched >= w.most - 1 && w.score < best->score;
        };
        if (std::ranges::all_of(waiting, harmless))
            return;
        finishing = true;
        for (const Waiting& w : waiting) {
            if (stopNow())
                return;
            std::ranges::copy(w.groups, assigned.begin());
            examineWhole();
        }
        waiting.clear();
    }

    /// Every term lies above the lower of two lines in its squared distance, over the distances that it
    /// can take; so over every motion the misfit is at least the least, over the choices of one line for
    /// each site, of a weighted sum of squares. A far site's lines reach from its least squared distance
    /// to `stretch` times that.
    /// It gives up as soon as the assignment can be neither left out nor set aside.
    double jointLeast(unsigned close, int most, const Prefix& prefix,
                      const std::array<double, maxBoundSites>& leastApart, double stretch)
    {
        const int n = static_cast<int>(realSites.size());
        std::array<std::array<Piece, 2>, maxBoundSites> pieces;
        for (int i = 0; i < n; ++i)
            pieces[i] = close >> i & 1
                            ? bounds.closePieces(realSites[i])
                            : bounds.farPieces(realSites[i], leastApart[i], stretch * leastApart[i]);
        double least = std::numeric_limits<double>::infinity();
        std::array<WeightedPair, maxBoundSites> weighted;
        for (unsigned choice = 0; choice < (1u << n); ++choice) {
            double constant = 0;
            int count = 0;
            for (int i = 0; i < n; ++i) {
                const Piece& piece = pieces[i][choice >> i & 1];
                constant += piece.constant;
                if (piece.slope > 0)
                    weighted[count++] = {pairAt(i).mobile, pairAt(i).fixed, piece.slope};
            }
            least = std::min(least, constant + leastSquaresOverMotions(std::span(weighted).first(count)));
            if (!isDominated(most, prefix.missed + least) && !couldWait(most, prefix.missed + least))
                return least;
        }
        return least;
    }

    /// Whether placed site i can lie within reach while the `held` ones all do.
    bool canComeClose(int i, unsigned held)
    {
        const double reach = bounds.reachOf(realSites[i]);
        return leastSquaredDistanceWhileHeld(heldPairs(held), bitCount(held), pairAt(i)) <=
               square(reach) * (1 + 1e-9) + 1e-12;
    }

    WeightedPair pairAt(int i) const
    {
        const int site = realSites[i];
        return {assigned[site]->position, pharm.sites[site].position, 1 / square(bounds.reachOf(site))};
    }

    /// Each weighted so that lying within reach adds at most 1.
    std::span<const WeightedPair> heldPairs(unsigned held)
    {
        int count = 0;
        for (unsigned rest = held; rest != 0; rest &= rest - 1)
            heldScratch[count++] = pairAt(std::countr_zero(rest));
        return std::span(heldScratch).first(count);
    }

    /// Sites that cannot all come close make every set holding them unreachable too.
    bool hasUnreachablePart(unsigned close)
    {
        for (unsigned rest = close; rest != 0; rest &= rest - 1)
            if (unreachable[close & ~(rest & -rest)])
                return (unreachable[close] = 1) != 0;
        return false;
    }

    /// What the close sites may add at most while each stays within reach, by the chord of `closeSum`: the
    /// far term at the reach, which the pair tables hold.
    double mostWithinReach(unsigned close) const
    {
        double sum = 0;
        for (unsigned rest = close; rest != 0; rest &= rest - 1)
            sum += farAlone[std::countr_zero(rest)];
        return sum;
    }

    /// Whether an assignment that matches at most `most` centres, with a misfit of at least `leastMiss`,
    /// cannot change the best counted alignment, nor the most matched.
    bool isDominated(int most, double leastMiss) const
    {
        const int fewestCounted =
            std::max(pharm.centerCount == 1 ? 1 : 2, bestMatched - rules.keepWindow + 1);
        if (most < fewestCounted)
            return true;
        // Scores are clipped at 0, where alignments would tie.
        const double score = std::max(1 - (leastMiss - 1e-9 * mostWeight) / mostWeight, 0.0);
        if (most <= bestMatched && threshold > 0 && score < threshold)
            return true;
        return most < std::ssize(bestFrom) && score < bestFrom[std::max(most, 0)];
    }

    /// Pair tables of the placed sites that are not missed: which may both be close, which keep their
    /// distance within the distance rule's window, and how far a site must lie from its own when another
    /// is close to its.
    void describePlaced()
    {
        const int n = static_cast<int>(realSites.size()), known = std::min(describedSites, n);
        const unsigned knownBits = (1u << known) - 1;
        for (int i = 0; i < n; ++i) {
            if (i < known) {
                compatible[i] &= knownBits, inWindow[i] &= knownBits;
            } else {
                compatible[i] = inWindow[i] = 1u << i;
                farAlone[i] = bounds.farMisfit(realSites[i], 0);
            }
            for (int j = i < known ? known : 0; j < n; ++j) {
                if (j == i)
                    continue;
                const int a = realSites[i], b = realSites[j];
                const double d = distance(assigned[a]->position, assigned[b]->position);
                if (bounds.mayBothBeClose(a, b, d))
                    compatible[i] |= 1u << j;
                if (!isOutsideWindow(a, b))
                    inWindow[i] |= 1u << j;
                apartWhenClose[i][j] = bounds.apartWhenClose(a, b, d);
                farWhenClose[i][j] = bounds.farMisfit(a, apartWhenClose[i][j]);
            }
        }
        describedSites = n;
    }

    /// The distance rule over a whole assignment, from the window table: its sites with a misfit
    /// distance are removed, the one with most first (the lowest on ties), until none is left.
    int keptByWindow() const
    {
        std::array<unsigned, 32> outsideOf{}; // by site, of sites
        for (int i = 0; i < std::ssize(realSites); ++i)
            for (int j = 0; j < std::ssize(realSites); ++j)
                if (!(inWindow[i] >> j & 1))
                    outsideOf[realSites[i]] |= 1u << realSites[j];
        int removed = 0;
        for (;; ++removed) {
            int worst = -1, most = 0;
            for (int site = 0; site < siteCount; ++site)
                if (const int count = bitCount(outsideOf[site]); count > most)
                    worst = site, most = count;
            if (worst < 0)
                return siteCount - removed;
            outsideOf[worst] = 0;
            for (unsigned& row : outsideOf)
                row &= ~(1u << worst);
        }
    }

    static bool isClique(unsigned members, std::span<const unsigned> links)
    {
        for (unsigned rest = members; rest != 0; rest &= rest - 1)
            if ((members & ~links[std::countr_zero(rest)]) != 0)
                return false;
        return true;
    }

    /// The distance rule keeps at most the missed and unplaced sites and the largest set of placed ones
    /// whose distances all lie within its window; two must-fit sites outside it exclude the assignment.
    bool failsDistanceRule(const Prefix& prefix)
    {
        if (rules.minKept == 0)
            return false;
        const int n = static_cast<int>(realSites.size());
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < i; ++j)
                if (!(inWindow[i] >> j & 1) && pharm.sites[realSites[i]].mustFit() &&
                    pharm.sites[realSites[j]].mustFit())
                    return true;
        if (bestKept < rules.minKept)
            return false;
        // Once every site is placed the rule itself is as cheap as any bound on it.
        if (prefix.placed == siteCount && siteCount <= 32)
            return keptByWindow() < rules.minKept;
        int largest = 0;
        for (unsigned members = 0; members < (1u << n); ++members)
            if (bitCount(members) > largest && isClique(members, inWindow))
                largest = bitCount(members);
        return largest + (siteCount - prefix.placed) + (prefix.placed - n) < rules.minKept;
    }

    /// The least misfit of the placed sites that are not close: each lies beyond the reach of its own, and
    /// farther where a close one's distance to it disagrees with that of the sites.
    double farSum(unsigned close) const
    {
        double sum = 0;
        for (int i = 0; i < std::ssize(realSites); ++i) {
            if (close >> i & 1)
                continue;
            // The term grows with the distance, so the largest term is that of the largest distance.
            double term = farAlone[i];
            for (unsigned rest = close; rest != 0; rest &= rest - 1)
                term = std::max(term, farWhenClose[i][std::countr_zero(rest)]);
            sum += term;
        }
        return sum;
    }

    /// Close pairs add at least a fixed share of their squared distance over that of the reach, so the
    /// least weighted sum of squares over all rigid motions, reflections too, bounds their misfit.
    double closeSum(unsigned close) const
    {
        std::array<WeightedPair, maxBoundSites> closePairs;
        int count = 0;
        for (unsigned rest = close; rest != 0; rest &= rest - 1) {
            const int site = realSites[std::countr_zero(rest)];
            closePairs[count++] = {assigned[site]->position, pharm.sites[site].position,
                                   bounds.closeSlope(site)};
        }
        return leastSquaresOverMotions(std::span(closePairs).first(count));
    }

    void noteScore(const CfdAlignment& alignment)
    {
        const bool staysCounted = alignment.matched > mostMatched - rules.keepWindow &&
                                  alignment.matched >= (pharm.centerCount == 1 ? 1 : 2);
        if (staysCounted && alignment.score > threshold)
            threshold = alignment.score, ++scoresSeen;
        for (int m = 0; m <= std::min(alignment.matched, mostMatched); ++m)
            if (alignment.score > bestFrom[m])
                bestFrom[m] = alignment.score, ++scoresSeen;
    }

    /// Answers the set to advance so that the enumeration goes on after every assignment that shares the
    /// sites up to this place.
    int skipAllFrom(int place)
    {
        const int site = significance[place], set = setOfSite[site];
        const int last = static_cast<int>(candidates.bySet[set].size()) - 1;
        std::fill(digits.begin() + site + 1, digits.begin() + pharm.sets[set].first + pharm.sets[set].size,
                  last);
        return set;
    }

    /// A few promising assignments, fitted first so that the enumeration can leave out much from its start:
    /// those whose centres keep the distances of their sites, within shares of what lets both be close
    /// that widen until one of them fits well.
    void probe()
    {
        probing = true;
        for (double share : {0.25, 0.5, 1.0}) {
            int nodes = 20000, fits = 8;
            probeFrom(0, share, nodes, fits);
            if (threshold > 0 || stopped)
                break;
        }
        if (threshold <= 0 && !stopped && large)
            probeByTriples();
        probing = false;
        mirrored = false;
    }

    /// How many assignments the enumeration could visit, placeholders included.
    double assignmentCount() const
    {
        double count = 1;
        for (std::size_t s = 0; s < pharm.sets.size(); ++s)
            for (int k = 0; k < pharm.sets[s].size; ++k)
                count *= std::max(static_cast<double>(candidates.bySet[s].size()) - k, 0.0);
        return count;
    }

    /// An assignment made by laying a triple of centres onto a triple of sites.
    struct Seeded {
        std::vector<const MolGroup*> groups;
        double misfit = 0; ///< at the motion of the triples
        int close = 0;
    };

    /// Lays every triple of centres that keeps the distances of a triple of sites onto it, gives each other
    /// site the nearest free centre, and fits first the assignments that come closest and those that bring
    /// most sites close. The enumeration then starts from alignments as good and as complete as the
    /// template allows, or nearly, even when nothing matches it well.
    void probeByTriples()
    {
        if (siteCount < 3)
            return;
        std::vector<Seeded> seeds;
        long budget = 4'000'000;
        for (int a = 0; a < siteCount && budget > 0; ++a)
            for (int b = a + 1; b < siteCount && budget > 0; ++b)
                for (int c = b + 1; c < siteCount && budget > 0; ++c)
                    if (seedFromTriple({a, b, c}, seeds, budget); stopNow())
                        return;
        const auto byMisfit = [](const Seeded& x, const Seeded& y) { return x.misfit < y.misfit; };
        std::ranges::stable_sort(seeds, byMisfit);
        std::vector<const Seeded*> chosen;
        const auto choose = [&](const Seeded& seed) {
            if (std::ranges::none_of(chosen, [&](const Seeded* c) { return c->groups == seed.groups; }))
                chosen.push_back(&seed);
        };
        for (std::size_t k = 0; k < seeds.size() && chosen.size() < seedFits; ++k)
            choose(seeds[k]);
        const std::size_t firstByCount = chosen.size();
        std::vector<const Seeded*> byCount;
        for (const Seeded& seed : seeds)
            byCount.push_back(&seed);
        std::ranges::stable_sort(byCount, std::greater(), &Seeded::close);
        for (std::size_t k = 0; k < byCount.size() && chosen.size() < firstByCount + seedFits; ++k)
            choose(*byCount[k]);
        for (const Seeded* seed : chosen) {
            if (stopNow())
                return;
            std::ranges::copy(seed->groups, assigned.begin());
            fitProbe();
        }
    }

    void seedFromTriple(const std::array<int, 3>& sites, std::vector<Seeded>& seeds, long& budget)
    {
        const auto& [a, b, c] = sites;
        for (const MolGroup& ga : candidates.bySet[setOfSite[a]]) {
            if (ga.placeholder || stopNow())
                continue;
            for (const MolGroup& gb : candidates.bySet[setOfSite[b]]) {
                if (gb.placeholder || gb.group == ga.group ||
                    !bounds.mayBothBeClose(a, b, distance(ga.position, gb.position)))
                    continue;
                for (const MolGroup& gc : candidates.bySet[setOfSite[c]]) {
                    if (--budget < 0)
                        return;
                    if (gc.placeholder || gc.group == ga.group || gc.group == gb.group ||
                        !bounds.mayBothBeClose(a, c, distance(ga.position, gc.position)) ||
                        !bounds.mayBothBeClose(b, c, distance(gb.position, gc.position)))
                        continue;
                    for (bool flip : {false, true}) {
                        if (flip && !options.mirror)
                            break;
                        mirrored = flip;
                        if (auto seed = seedAlong(sites, {&ga, &gb, &gc}))
                            seeds.push_back(std::move(*seed));
                    }
                }
            }
        }
        mirrored = false;
    }

    /// The assignment that the motion laying the three groups onto the three sites suggests.
    std::optional<Seeded> seedAlong(const std::array<int, 3>& sites,
                                    const std::array<const MolGroup*, 3>& groups)
    {
        const auto sitePosition = [&](int k) { return pharm.sites[sites[k]].position; };
        const auto groupPosition = [&](int k) { return asSeen(groups[k]->position); };
        const Transform fixed = orientMol(sitePosition(0), sitePosition(1), sitePosition(2)).motion();
        const Transform mobile = orientMol(groupPosition(0), groupPosition(1), groupPosition(2)).motion();
        const Transform motion = followedBy(mobile, inverseOf(fixed));
        Seeded seed{std::vector<const MolGroup*>(siteCount)};
        for (int k = 0; k < 3; ++k)
            seed.groups[sites[k]] = groups[k];
        for (int site = 0; site < siteCount; ++site) {
            const Vec3 target = pharm.sites[site].position;
            if (!seed.groups[site]) {
                double nearest = std::numeric_limits<double>::infinity();
                for (const MolGroup& group : candidates.bySet[setOfSite[site]]) {
                    const auto taken = [&](const MolGroup* g) { return g && g->group == group.group; };
                    const double d = distance(motion(asSeen(group.position)), target);
                    if (!group.placeholder && d < nearest && std::ranges::none_of(seed.groups, taken))
                        nearest = d, seed.groups[site] = &group;
                }
                if (!seed.groups[site])
                    return std::nullopt;
            }
            const double d = distance(motion(asSeen(seed.groups[site]->position)), target);
            seed.misfit += bounds.termAtDistance(site, d);
            seed.close += d <= bounds.reachOf(site);
        }
        for (int p = hydrophobes.first; p < hydrophobes.first + hydrophobes.size; ++p)
            for (int q = hydrophobes.first; q < p; ++q)
                if (distance(seed.groups[p]->position, seed.groups[q]->position) < leastHydrophobeGap)
                    return std::nullopt;
        return seed;
    }

    bool probeFrom(int site, double share, int& nodes, int& fits)
    {
        if (--nodes < 0 || stopNow())
            return false;
        if (site == siteCount) {
            fitProbe();
            return --fits > 0;
        }
        std::vector<std::pair<double, const MolGroup*>> ranked;
        for (const MolGroup& group : candidates.bySet[setOfSite[site]]) {
            const auto sameGroup = [&](const MolGroup* g) { return g->group == group.group; };
            if (group.placeholder || std::any_of(assigned.begin(), assigned.begin() + site, sameGroup))
                continue;
            double worst = 0;
            bool crowded = false;
            for (int b = 0; b < site; ++b) {
                const double d = distance(group.position, assigned[b]->position);
                crowded |= isHydrophobe(site) && isHydrophobe(b) && d < leastHydrophobeGap;
                worst = std::max(worst, bounds.missedShare(site, b, d));
            }
            if (!crowded && worst <= share)
                ranked.emplace_back(worst, &group);
        }
        std::ranges::stable_sort(ranked, {}, &std::pair<double, const MolGroup*>::first);
        for (const auto& [worst, group] : ranked) {
            assigned[site] = group;
            if (!probeFrom(site + 1, share, nodes, fits))
                return false;
        }
        return true;
    }

    void fitProbe()
    {
        if (rules.minKept > 0) {
            const auto [kept, mustFitOutside] = keptByDistances();
            if (mustFitOutside || kept < rules.minKept)
                return;
            keptSites = kept;
        }
        for (bool flip : {false, true})
            if (mirrored = flip; (!flip || options.mirror) && !fitAssignment())
                break;
    }

    // ---- Fitting one assignment

    Vec3 asSeen(Vec3 point) const { return {point.x, point.y, mirrored ? -point.z : point.z}; }

    void addPair(const SitePoint& site, Vec3 position, bool mustFit)
    {
        pairs.push_back(
            {site.position, asSeen(position), pharm.radiusFactor * site.radius, site.weight, mustFit});
    }

    /// False when there are too few centres for any fit.
    bool fitAssignment()
    {
        pairs.clear();
        for (int site = 0; site < siteCount; ++site)
            if (!assigned[site]->placeholder)
                addPair(pharm.sites[site], assigned[site]->position, pharm.sites[site].mustFit());
        if (const int needed = std::min(pharm.centerCount, 3); std::ssize(pairs) < needed)
            return trace("%s Not enough centers to try fit (want at least %d)\n", needed), false;

        describeAssignment(fitsPrintedFrom);
        std::vector<PartChoice> choices = partChoices();
        if (!choices.empty() && options.bulk)
            ZQ_printf(
                "DEBUG: Pharmacaphore cannot have empties while CFD is checking for internal Collisions\n");
        if (!choices.empty() && ((rules.baseCheck && !baseCentresPass()) || !haveEnoughParts(choices)))
            return true;

        const std::size_t baseCount = pairs.size(), prefixLength = line.size();
        const auto turns = [](PartChoice& choice) { return mThingsNatATime(choice.choices, choice.digits); };
        do {
            pairs.resize(baseCount);
            line.resize(prefixLength);
            fit(addParts(choices));
        } while (!stopNow() && std::ranges::any_of(choices, turns) && ++visited);
        return true;
    }

    std::vector<PartChoice> partChoices() const
    {
        std::vector<PartChoice> choices;
        for (int site = 0; site < siteCount; ++site) {
            const std::size_t wanted = pharm.sites[site].parts.size();
            if (wanted == 0 || assigned[site]->placeholder)
                continue;
            const std::size_t missable = pharm.sites[site].partPriority == CfdPriority::OkToMiss ? wanted : 0;
            choices.push_back(
                {site, static_cast<int>(assigned[site]->parts.size() + missable), std::vector<int>(wanted)});
            std::iota(choices.back().digits.begin(), choices.back().digits.end(), 0);
        }
        return choices;
    }

    bool haveEnoughParts(const std::vector<PartChoice>& choices) const
    {
        for (const PartChoice& choice : choices)
            if (choice.choices < std::ssize(choice.digits))
                return trace("%s : not enough empties for %d template group\n",
                             pharm.sites[choice.site].group),
                       false;
        return true;
    }

    AlignOptions alignOptions() const
    {
        const bool upgraded = rules.method == AlignMethod::Search && mustFitCount > 0;
        return {upgraded ? AlignMethod::MustFitFirst : rules.method, true, mustFitCount};
    }

    bool baseCentresPass()
    {
        std::vector<CentrePair> base = pairs;
        for (CentrePair& pair : base)
            pair.weight = 1;
        const Alignment result = aligner.alignCoordsC(base, alignOptions());
        if (result.found && result.closeCount + partTotal >= bestMatched - rules.keepWindow)
            return true;
        return trace("%s Base centers did not pass: %d of %d \n", result.closeCount,
                     static_cast<int>(base.size())),
               false;
    }

    /// Answers the weight of the sites and parts that are missed.
    double addParts(const std::vector<PartChoice>& choices)
    {
        double missed = 0;
        for (int site = 0; site < siteCount; ++site)
            missed += assigned[site]->placeholder ? pharm.sites[site].weight : 0;
        for (const PartChoice& choice : choices) {
            const PharmSite& site = pharm.sites[choice.site];
            const std::vector<Vec3>& offered = assigned[choice.site]->parts;
            line += " {";
            for (std::size_t part = 0; part < site.parts.size(); ++part) {
                const int digit = choice.digits[part];
                const bool present = digit < std::ssize(offered);
                if (present)
                    addPair(site.parts[part], offered[digit], site.partPriority == CfdPriority::MustFit);
                else
                    missed += site.parts[part].weight;
                line += {' ', present ? static_cast<char>('a' + digit) : '*'};
            }
            line += " }";
        }
        return missed;
    }

    int countCollisions() const
    {
        int collisions = 0;
        for (const MolGroup* group : assigned) {
            for (Vec3 part : group->parts) {
                const Vec3 along = part - group->position;
                collisions += std::ranges::any_of(candidates.bulk, [&](Vec3 other) {
                    const Vec3 towards = other - group->position;
                    return distance(part, other) < 3 &&
                           dot(along, towards) / (norm(along) * norm(towards) + 1e-16) > 0.5;
                });
            }
        }
        return collisions;
    }

    void fit(double missedWeight)
    {
        attempted += !probing;
        const Alignment result = aligner.alignCoordsC(pairs, alignOptions());
        if (!result.found)
            return trace("%s (no matches)\n");
        fitted += !probing;

        const double weight = totalWeight(pairs) + missedWeight;
        const bool bySquares = rules.method == AlignMethod::LeastSquares;
        const double miss = (bySquares ? result.otherMisfit : result.misfit) + missedWeight;
        const int collisions = options.bulk ? countCollisions() : 0;
        const Transform mirror{{{{1, 0, 0}, {0, 1, 0}, asSeen({0, 0, 1})}}};
        const int overlaps =
            calcExclE(candidates.bulk, followedBy(mirror, result.transform), pharm.excludedVolumes);

        CfdAlignment alignment{
            .score = std::clamp(1 - miss / weight - (collisions > 0 ? collisionCost : 0), 0.0, 1.0),
            .dist2 = bySquares ? result.misfit : result.otherMisfit,
            .matched = result.closeCount,
            .keptSites = keptSites,
            .transform = result.transform,
            .exclEnergy = 1.0 * (overlaps > 0 ? overlaps : collisions),
            .mirrored = mirrored};
        noteScore(alignment);
        // The enumeration fits a probed assignment again, or one that matches as many sites better.
        if (alignment.matched > bestMatched)
            bestMatched = alignment.matched, ++scoresSeen;
        if (probing)
            return;
        if (pharm.verbosity >= fitsPrintedFrom)
            printFit(alignment, miss, weight, collisions);
        keep(std::move(alignment));
    }

    void keep(CfdAlignment alignment)
    {
        if (alignment.matched <= bestMatched - rules.keepWindow)
            return;
        if (std::ssize(pharm.alignments) >= std::max(options.keptLimit, 1) && !makeRoomFor(alignment))
            return;
        alignment.map.assign(pharm.centerCount, -1);
        std::ranges::transform(assigned, alignment.map.begin(), &MolGroup::group);
        pharm.alignments.push_back(std::move(alignment));
    }

    /// Drops the kept alignment that matters least: one that can no longer be counted, else the latest of
    /// those with the lowest score. False when that would be the new one.
    bool makeRoomFor(const CfdAlignment& alignment)
    {
        if (!limitReported)
            ZQ_printf(" More than %d alignments: keeping those with the best scores\n", options.keptLimit);
        limitReported = true;
        const auto rank = [&](const CfdAlignment& a) {
            return std::pair(a.matched > bestMatched - rules.keepWindow, a.score);
        };
        auto least = rank(pharm.alignments.front());
        for (const CfdAlignment& kept : pharm.alignments)
            least = std::min(least, rank(kept));
        const auto worst = std::find_if(pharm.alignments.rbegin(), pharm.alignments.rend(),
                                        [&](const CfdAlignment& kept) { return rank(kept) == least; });
        if (rank(alignment) <= least)
            return false;
        pharm.alignments.erase(std::next(worst).base());
        return true;
    }

    // ---- Printing

    /// Traces of rejected assignments are printed from verbosity 3, fits from 2.
    static constexpr int tracedFrom = 3, fitsPrintedFrom = 2;

    /// The line is built only at a verbosity that prints it: most assignments are never fitted.
    void describeAssignment(int printedFrom)
    {
        line.clear();
        if (pharm.verbosity < printedFrom)
            return;
        appendf(line, "%5d)", visited);
        for (const MolGroup* group : assigned)
            line += group->placeholder ? "  *" : strprintf(" %2d", group->group);
        line += mirrored ? "r> " : " > ";
    }

    /// The format begins with "%s", for the assignment.
    void trace(const char* format, int first = 0, int second = 0) const
    {
        if (pharm.verbosity >= tracedFrom && !probing)
            ZQ_printf(format, line.c_str(), first, second);
    }

    void printFit(const CfdAlignment& alignment, double miss, double weight, int collisions) const
    {
        const bool hasVolumes = !pharm.excludedVolumes.empty();
        if (fitted == 1) {
            std::string rule = line;
            std::ranges::replace_if(
                rule, [](char c) { return c != ' '; }, '-');
            ZQ_printf("%s %6s %5s %10s %6s %3s", rule.c_str(), "Score", "S1 ", "Dist^2", "RMS ", "M");
            if (hasVolumes)
                ZQ_printf(" %12s", "Excl Vol.");
            ZQ_printf("\n");
        }
        ZQ_printf("%s %6.2f %5.3f %10.1f %6.2f %3d", line.c_str(), miss, alignment.score, alignment.dist2,
                  std::sqrt(alignment.dist2 / weight), alignment.matched);
        if (hasVolumes)
            ZQ_printf(" %12.4f", alignment.exclEnergy);
        if (options.bulk)
            ZQ_printf(" <%d>", collisions);
        ZQ_printf(" [");
        for (const CentrePair& pair : pairs)
            ZQ_printf("%c", "Xx "[static_cast<int>(pair.mark)]);
        ZQ_printf("] \n");
    }

    pharmacaphore& pharm;
    const Candidates& candidates;
    const MatchOptions& options;
    const int siteCount, mustFitCount;
    const Rules rules;
    int partTotal = 0;
    SiteSet hydrophobes;
    double leastHydrophobeGap = 0;

    // By site.
    std::vector<int> digits, setOfSite, faults;
    std::vector<const MolGroup*> assigned;

    std::vector<std::pair<int, int>> outside;
    std::vector<CentrePair> pairs;
    Aligner aligner;
    bool mirrored = false;
    int keptSites = -1, bestKept = -1, bestMatched = 0;
    int visited = 0, possible = 0, attempted = 0, fitted = 0;
    std::string line;

    const PairBounds bounds;
    std::vector<int> significance; ///< the sites, from the one that changes least often
    double mostWeight = 0;         ///< of every site and part
    int mostMatched = 0;
    double threshold = -1; ///< the best score of an alignment that will be counted at the end
    std::vector<double>
        bestFrom; ///< by count matched: the best score of an alignment matching as many or more

    // Of the placed sites that are not missed, by their order there.
    std::vector<int> realSites;
    std::vector<char> unreachable; ///< by set of close sites
    std::vector<double> closeSums; ///< by set of close sites, -1 until known
    std::array<unsigned, maxBoundSites> compatible{}, inWindow{};
    std::array<std::array<double, maxBoundSites>, maxBoundSites> apartWhenClose{};
    std::array<std::array<double, maxBoundSites>, maxBoundSites> farWhenClose{}; ///< its far term
    std::array<double, maxBoundSites> farAlone{};                                ///< the least far term
    std::array<WeightedPair, maxBoundSites> heldScratch;

    // What the last judged assignment held at each place, and what was known at its places.
    std::vector<const MolGroup*> placedGroups;
    std::vector<PlaceState> placeStates;
    int judgedPlaces = 0;   ///< leading places that passed
    int describedSites = 0; ///< leading placed sites whose pair tables hold

    std::vector<Waiting> waiting;
    bool waitingAllowed = false, finishing = false;
    bool large = false; ///< worth seeding from triples and bounding over all motions
    int waitMost = -1;
    double waitScore = -1;
    int scoresSeen = 0, judgedScores = -1;
    bool pruning = false, probing = false, stopped = false, limitReported = false;
};

PharmError checkSupply(const pharmacaphore& pharm, const Candidates& candidates, bool setupOnly)
{
    for (std::size_t s = 0; s < pharm.sets.size(); ++s) {
        const int needed = pharm.sets[s].size, offered = static_cast<int>(candidates.bySet[s].size());
        if (offered < needed)
            return {notEnoughCentres,
                    strprintf("Not enough centers for type %s. Template needs %d but only have %d%s",
                              featureName(pharm.sets[s].code).c_str(), needed, offered,
                              setupOnly ? "!" : "")};
    }
    return {};
}

} // namespace
} // namespace zq

zq::PharmError pharmacaphore::getMatches(std::span<const zq::CfdCentre> centres, zq::MatchOptions options)
{
    using namespace zq;
    alignments.clear();
    matchCount = 0;
    if (sets.empty())
        return {noSets, "No valid pharmacaphore centers\n"};
    if (options.mode == 0)
        options.mode = usualMode;

    // Calls in one mode are taken for conformers of one molecule.
    const int count = static_cast<int>(centres.size());
    const bool isFirstCall = options.mode != matchMode;
    if (!isFirstCall && count != molCenterCount)
        return {otherMolecule, strprintf("Internal init error %d %d\n", count, molCenterCount)};
    Candidates candidates;
    if (PharmError error = candidates.collect(*this, centres, options.bulk, isFirstCall))
        return error;
    matchMode = options.mode;
    molCenterCount = count;

    const bool setupOnly = options.setupOnly && isFirstCall;
    PharmError error = checkSupply(*this, candidates, setupOnly);
    if (!error && !setupOnly && !Matcher(*this, candidates, options).run()) {
        alignments.clear();
        matchCount = 0;
        return {Status::Cancelled, "Matching was stopped"};
    }
    return error;
}
