/*
 * Finds the motion that lays the mobile points of paired centres on the fixed ones.
 * alignWithDefaults fills in radii and weights, alignIfPossible turns down must-fit centres whose
 * distances clash, and alignCoordsC runs a FrameSearch in the Aligner's two work vectors. The
 * search superposes once from centres 0, 1 and 2, then, for the methods from Search up, may
 * restart from other triples and keep the lowest misfit. Patterns of close centres from earlier
 * fits decide which triples are skipped and when it stops. The marks in the caller's pairs are
 * written last, from the winning transform.
 */
#include "mechanics3/pharmacophore/align.hpp"

#include "ZQUtils/utils/elements.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/pharmacophore/centres.hpp"

#include <zqmin/runtime/system.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace zq {
namespace {

/// For the timing lines only.
struct Counters {
    // One object serves every Aligner, so the fields are atomic and calls on different threads
    // lose no counts.
    std::atomic<int> calls, searches, skips;
    std::atomic<double> timeInside, timeOutside, lastEnd;
} counters;

using Triple = std::array<int, 3>;

// Borrows the options and both work vectors, so it must not outlive them, and one Aligner can run
// only one search at a time. Each fit overwrites `oriented`, so a test on it speaks of the latest
// trial and not of `best`.
class FrameSearch {
public:
    FrameSearch(std::span<CentrePair> given, const AlignOptions& settings, std::vector<CentrePair>& work,
                std::vector<char>& memory)
        : pairs(given), options(settings), oriented(work), patterns(memory),
          count(static_cast<int>(pairs.size())),
          form(options.method == AlignMethod::LeastSquares ? MisfitForm::Squares : MisfitForm::Bounded)
    {
        patterns.clear();
    }

    Alignment run()
    {
        // The default Alignment counts as found with misfit 0, and the marks in `pairs` stay as
        // they came.
        if (count == 0 || options.method < AlignMethod::LeastSquares)
            return {};
        best = fit({0, 1, 2}, options.orient);
        const bool refused = options.method == AlignMethod::MustFitFirst && !mustFitsAreClose(oriented);
        // Three centres make only one triple, which the first fit has used, so a search needs a
        // fourth.
        if (options.method >= AlignMethod::Search && count > 3 && !allClose() && !refused)
            searchTriples();

        const MisfitForm otherForm = form == MisfitForm::Squares ? MisfitForm::Bounded : MisfitForm::Squares;
        for (int k = 0; k < count; ++k)
            oriented[k].fixed = pairs[k].fixed, oriented[k].mobile = best.transform(pairs[k].mobile);
        // The last trial need not be the best, so the given points were laid out again with the
        // best transform. This evaluation is in the form that was not minimized, and closeCount
        // comes from it as well as otherMisfit.
        const Misfit other = calcFGH_R(0, {}, oriented, otherForm);
        for (int k = 0; k < count; ++k)
            pairs[k].mark = oriented[k].mark;
        best.otherMisfit = other.value;
        best.closeCount = count - other.farCount;
        // MustFitFirst is judged by its first fit, because later ones replace it only when enough
        // must-fit centres are close. MustFitOnly is judged by the final marks, so they have to be
        // in `pairs` by now.
        best.found = !refused && (options.method != AlignMethod::MustFitOnly || mustFitsAreClose(pairs));
        return best;
    }

    // Patterns lie end to end: 12 marks with 4 centres are 3 patterns.
    int patternCount() const { return count == 0 ? 0 : static_cast<int>(patterns.size()) / count; }

private:
    Frame frameOf(const Triple& triple, Vec3 CentrePair::*side) const
    {
        // A place beyond the list falls back on the triple's first centre. With two pairs {0, 1,
        // 2} gives the points 0, 1 and 0, so nothing is read past the end.
        const auto point = [&](int place) {
            return pairs[triple[place] < count ? triple[place] : triple[0]].*side;
        };
        return orientMol(point(0), point(1), point(2));
    }

    Alignment fit(const Triple& triple, bool orientFixed)
    {
        const Frame mobileFrame = frameOf(triple, &CentrePair::mobile);
        const Transform mobile = mobileFrame.motion();
        const Transform fixed = orientFixed ? frameOf(triple, &CentrePair::fixed).motion() : Transform{};
        // Copied afresh, so that each fit starts from the given coordinates and not from the last
        // trial.
        oriented.assign(pairs.begin(), pairs.end());
        for (CentrePair& pair : oriented)
            pair.fixed = fixed(pair.fixed), pair.mobile = mobile(pair.mobile);

        const Superposition result =
            doSuperR(oriented, {form, options.mustFitCount > 2,
                                options.verbosity > 0 ? options.verbosity - 1 : 0, mobileFrame});
        if (options.verbosity > 0)
            printResults(triple, result.misfit);
        // The pose holds between sets already moved into their frames. Going into the mobile
        // frame, through the pose and back out of the fixed frame gives a transform for the
        // original coordinates.
        return {.misfit = result.misfit,
                .transform = followedBy(followedBy(mobile, Trans4(result.pose)), inverseOf(fixed))};
    }

    void printResults(const Triple& triple, double misfit) const
    {
        ZQ_printf("       ... %2d %2d %2d {", triple[0], triple[1], triple[2]);
        for (const CentrePair& pair : oriented)
            ZQ_printf("%s", pair.isClose() ? "x" : " ");
        ZQ_printf("}   %13.5f\n", misfit);
    }

    bool allClose() const { return std::ranges::all_of(oriented, &CentrePair::isClose); }

    bool mustFitsAreClose(std::span<const CentrePair> marked) const
    {
        const auto counts = [](const CentrePair& pair) { return pair.mustFit && pair.isClose(); };
        // A mustFitCount of 0 is met by any marks.
        return std::ranges::count_if(marked, counts) >= options.mustFitCount;
    }

    int leadingMustFits() const
    {
        // Stops at the first centre that is not must-fit, so yes, yes, no, yes gives 2.
        return static_cast<int>(std::ranges::find(pairs, false, &CentrePair::mustFit) - pairs.begin());
    }

    int mostPatterns() const
    {
        if (options.method != AlignMethod::MustFitOnly)
            return 2 * count + 2;
        const int f = leadingMustFits();
        // Three leaders give room for 18 patterns, four for 72, five for 180 and six for 108.
        return f > 5 ? 18 * f : f > 2 ? 3 * f * (f - 1) * (f - 2) : 18;
    }

    /// Notes which centres the last fit brought close. False once the memory is full.
    bool rememberPattern()
    {
        for (int p = 0; p < patternCount(); ++p)
            if (std::ranges::equal(std::span(patterns).subspan(p * count, count), oriented, {}, {},
                                   &CentrePair::isClose))
                return true;
        // Only a new pattern takes up room. The one that fills the memory is still stored, but the
        // answer is then false.
        for (const CentrePair& pair : oriented)
            patterns.push_back(pair.isClose());
        return patternCount() < mostPatterns();
    }

    /// A fit from centres that an earlier fit brought close together would only find that one again.
    bool isKnown(Triple triple) const
    {
        // With a single must-fit centre the third place drops out of the test once the second is
        // past 1: {0, 2, 3} is looked up as {0, 2, 2}, and so is known if an earlier fit brought 0
        // and 2 close.
        if (options.method == AlignMethod::MustFitFirst && options.mustFitCount == 1 && triple[1] > 1)
            triple[2] = triple[1];
        for (int p = 0; p < patternCount(); ++p)
            if (std::ranges::all_of(triple, [&](int centre) { return patterns[p * count + centre]; }))
                return true;
        return false;
    }

    /// These two answer whether the search goes on.
    bool tryFrame(const Triple& triple)
    {
        // `options.orient` governs the first fit only; a trial puts both sets in the triple's
        // frame.
        const Alignment trial = fit(triple, true);
        const bool acceptable = mustFitsAreClose(oriented);
        if (acceptable && trial.misfit < best.misfit)
            best = trial;
        return !allClose() && (acceptable || options.method != AlignMethod::MustFitFirst) &&
               rememberPattern();
    }

    bool tryTriple(int i, int j, int k)
    {
        const bool strict = options.method == AlignMethod::MustFitFirst;
        // False ends the whole search, not just this triple. With two must-fit centres at the
        // front and a count of 2, {0, 1, k} pass, {0, 2, 3} is the first to fall short, and no
        // later triple holds both.
        if (strict && pairs[i].mustFit + pairs[j].mustFit + pairs[k].mustFit < options.mustFitCount)
            return false;
        if (isKnown({i, j, k}))
            return true;
        // The same centres are tried again with j, then k, in the first place, but only while the
        // latest fit leaves that centre apart. MustFitFirst makes do with one frame.
        return tryFrame({i, j, k}) && (strict || oriented[j].isClose() || tryFrame({j, i, k})) &&
               (strict || oriented[k].isClose() || tryFrame({k, i, j}));
    }

    void searchTriples()
    {
        const bool leadersOnly = options.method == AlignMethod::MustFitOnly;
        const int end = leadersOnly && leadingMustFits() > 2 ? leadingMustFits() : count;
        // Two leaders or fewer make no triple of their own, so places 0 and 1 are held and the
        // third runs over the whole list: with five centres {0, 1, 2}, {0, 1, 3} and {0, 1, 4}.
        const int secondEnd = leadersOnly && leadingMustFits() <= 2 ? 2 : end;
        // Notes the first fit, so that triples it brought close are skipped. The answer can be
        // ignored: with more than three centres there is room for at least 10 patterns.
        rememberPattern();
        for (int i = 0; i < secondEnd; ++i)
            for (int j = i + 1; j < secondEnd; ++j)
                for (int k = j + 1; k < end; ++k)
                    if (!tryTriple(i, j, k))
                        return;
    }

    // The caller's pairs, of which the search changes only the marks.
    std::span<CentrePair> pairs;
    const AlignOptions& options;
    std::vector<CentrePair>& oriented; ///< in the frames of the last fit, with its marks
    std::vector<char>& patterns;       ///< `count` marks each
    const int count;
    const MisfitForm form;
    Alignment best;
};

bool mustFitDistancesAgree(std::span<const CentrePair> pairs)
{
    for (auto a = pairs.begin(); a != pairs.end(); ++a)
        for (auto b = a + 1; a->mustFit && b != pairs.end(); ++b)
            if (b->mustFit && std::abs(distance(a->fixed, b->fixed) - distance(a->mobile, b->mobile)) >
                                  1.01 * (a->radius + b->radius))
                return false;
    return true;
}

void applyDefaults(CentrePair& pair, AlignMethod method)
{
    constexpr int lastElement = 118, firstGroupCode = 200;
    // The negated test also catches a NaN, which `radius <= 0` would let through.
    if (!(pair.radius > 0))
        pair.radius =
            pair.code >= 1 && pair.code <= lastElement ? vdwRadiusOf(pair.code) : cfd::defaultRadius;
    if (!(pair.weight > 0)) {
        // Such a centre must still come close, but with weight 0 it adds nothing to the total
        // weight.
        const bool onlyGuides =
            pair.mustFit && pair.code >= firstGroupCode && method == AlignMethod::MustFitFirst;
        pair.weight = pair.code == 1 ? 0.5 : onlyGuides ? 0 : 1;
    }
}

void printCentres(std::span<const CentrePair> pairs, const AlignOptions& options)
{
    int number = 0, lastMustFit = 0;
    for (const CentrePair& pair : pairs) {
        ZQ_printf(" Center %2d) rad=%5f weight=%5f type=%3d ian=%4d\n", ++number, pair.radius, pair.weight,
                  pair.mustFit, pair.code);
        lastMustFit = pair.mustFit ? number : lastMustFit;
    }
    ZQ_printf(" mxWeight = %f (1/%f) mode=%d mustMatch=%d (last=%d)\n\n", totalWeight(pairs),
              1 / totalWeight(pairs), static_cast<int>(options.method), options.mustFitCount, lastMustFit);
}

void printTiming(double start, const Alignment& result, int count)
{
    // The exchange stores this call's end and yields the previous one, so `outside` is the time
    // between the two calls. On the first call lastEnd is still 0.
    const double inside = cputime_() - start, outside = start - counters.lastEnd.exchange(cputime_());
    ZQ_printf("DEBUG: TIME: alignCent= %f %f <%f,%f> [%d skips %d searches] (%d/%d) ret=%d\n", inside,
              outside, counters.timeInside += inside, counters.timeOutside += outside, counters.skips.load(),
              counters.searches.load(), result.closeCount, count, result.found ? 0 : -1);
}

} // namespace

double totalWeight(std::span<const CentrePair> pairs)
{
    double sum = 0;
    for (const CentrePair& pair : pairs)
        sum += pair.weight;
    return sum;
}

Alignment Aligner::alignCoordsC(std::span<CentrePair> pairs, const AlignOptions& options)
{
    const double start = options.verbosity > 0 ? cputime_() : 0;
    const int call = ++counters.calls;
    FrameSearch search(pairs, options, oriented, patterns);
    const Alignment result = search.run();
    if (options.verbosity > 0)
        ZQ_printf("       *** %2d-%d : found %2d, best={%9.5f %2d %9.5f %9.5f} (%2d) time %8.3f  (%5d)\n",
                  static_cast<int>(pairs.size()), static_cast<int>(options.method), search.patternCount(),
                  result.misfit, result.closeCount, result.otherMisfit,
                  1 - result.misfit / totalWeight(pairs), result.found ? 0 : -1, cputime_() - start, call);
    return result;
}

Alignment Aligner::alignIfPossible(std::span<CentrePair> pairs, const AlignOptions& options,
                                   double weightFactor)
{
    if (options.mustFitCount >= 2 && !mustFitDistancesAgree(pairs)) {
        ++counters.skips;
        if (options.verbosity > 3)
            ZQ_printf(" Skiping search do to incompatible must-fit distances\n");
        // The misfit stays 0 here, as for a perfect fit, so a caller has to look at `found` first.
        // The marks are left as they came.
        return {.found = false, .otherMisfit = -1, .closeCount = -1};
    }
    ++counters.searches;
    if (options.verbosity > 3)
        ZQ_printf("\n Searching for match\n");
    Alignment result = alignCoordsC(pairs, options);
    if (options.method > AlignMethod::LeastSquares)
        result.misfit *= weightFactor;
    return result;
}

Alignment Aligner::alignWithDefaults(std::span<CentrePair> pairs, AlignOptions options)
{
    const bool traced = options.verbosity > 4;
    const double start = traced ? cputime_() : 0;
    for (CentrePair& pair : pairs)
        applyDefaults(pair, options.method);
    // Lower methods keep the caller's count, which can still trigger the distance test in
    // alignIfPossible. `options` is a copy, so the caller's own is unchanged.
    if (options.method >= AlignMethod::MustFitFirst)
        options.mustFitCount = static_cast<int>(std::ranges::count(pairs, true, &CentrePair::mustFit));
    if (traced)
        printCentres(pairs, options);

    // Has to follow applyDefaults, which may change the weights. A total of 0 gives the factor 1
    // instead of a division by zero.
    const double weight = totalWeight(pairs);
    const Alignment result = alignIfPossible(pairs, options, weight > 0 ? 1 / weight : 1);
    if (traced)
        printTiming(start, result, static_cast<int>(pairs.size()));
    return result;
}

int calcExclE(std::span<const Vec3> bulk, const Transform& motion, std::span<const ExcludedVolume> excluded)
{
    // Counted per point and volume, so a point inside two volumes adds 2. A volume of radius 1.5
    // is overlapped by points nearer than 2.5, not by one at exactly 2.5.
    int overlaps = 0;
    for (Vec3 point : bulk)
        for (const ExcludedVolume& volume : excluded)
            overlaps += distance(motion(point), volume.centre) < volume.radius + 1;
    return overlaps;
}

} // namespace zq
