#include "mechanics3/nonbonded/pair_classes.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/nonbonded/contact_monitor.hpp"
#include "mechanics3/nonbonded/far_pairs.hpp"
#include "mechanics3/nonbonded/pair_kernels.hpp"
#include "mechanics3/nonbonded/pair_list_work.hpp"
#include "mechanics3/nonbonded/polarisation.hpp"
#include "mechanics3/nonbonded/radial_forms.hpp"

#include "ZQUtils/utils/wide_vectors.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#if ZQ_LANE_VERSIONS
#include <immintrin.h>
#endif

namespace zq {
namespace {

constexpr double defaultRStar = 1.5; ///< A, for a record without van der Waals types

constexpr NbClass distanceClasses[] = {NbClass::Touch, NbClass::Near, NbClass::Mid};

/// The lowest Hessian pair level at which each listed class has blocks of its own.
constexpr EnumArray<NbClass, int, 4> offDiagonalLevel{{0, 0, 6, 7}};

struct Move {
    ClassChange change;
    NbClass from, to;
};

constexpr Move moves[] = {
    {ClassChange::TouchToNear, NbClass::Touch, NbClass::Near},
    {ClassChange::NearToTouch, NbClass::Near, NbClass::Touch},
    {ClassChange::NearToMid, NbClass::Near, NbClass::Mid},
    {ClassChange::MidToNear, NbClass::Mid, NbClass::Near},
    {ClassChange::MidToFar, NbClass::Mid, NbClass::Far},
    {ClassChange::FarToMid, NbClass::Far, NbClass::Mid},
};

/// What a pass over the lists is for.
enum class PassPurpose {
    Evaluation,    ///< energy, gradient and Hessian of every class asked for
    CurvatureOnly, ///< the Hessian blocks and class changes of the listed and far pairs; no energy or
                   ///< gradient
};

/// One evaluation of the non-bonded terms.
class PairListPass {
public:
    PairListPass(std::span<const Vec3> coordinates, CalcMode request, _MMFFprops& record,
                 PassPurpose passPurpose = PassPurpose::Evaluation)
        : xyz(coordinates), mode(request), ff(record), forms(pairFormsOf(ff)),
          polarisable(passPurpose == PassPurpose::Evaluation && isPolarisable(ff.mol->jobOpts.ffCode)),
          purpose(passPurpose)
    {
        if (purpose == PassPurpose::CurvatureOnly && mode.wantsGradient())
            scratch.resize(ff.nAtoms);
    }

    /// The curvature of the pairs as this path would see them, for a path that sums their energy otherwise.
    void runForCurvature()
    {
        if (mode.wantsHessian() && !mode.has(CalcFlag::NoOuterHessian))
            std::ranges::fill(ff.hessian.midDiagBlocks, Mat3{});
        for (NbClass c : distanceClasses)
            if (static_cast<int>(c) < mode.pairLevel())
                evaluateListed(c);
        if (mode.pairLevel() < static_cast<int>(NbClass::Far))
            return;
        const Derivatives level = derivatives(!mode.has(CalcFlag::NoOuterHessian));
        if (level == Derivatives::Hessian) {
            std::ranges::fill(ff.hessian.farDiagBlocks, Mat3{});
            sumFar(level);
        } else if (reclassifies() && !(ff.pairs.nbSorted && farPairCount(ff) == 0)) {
            EGtrackFar(xyz, ff.pairs.classChangeLists[ClassChange::FarToMid], ff,
                       boundsOf(NbClass::Far).lower);
        }
    }

    void run()
    {
        if (polarisable)
            beginPolarisation(xyz, ff);
        if (!mode.has(CalcFlag::SkipTorsions))
            evaluateOneFour();
        if (mode.wantsHessian() && !mode.has(CalcFlag::NoOuterHessian))
            std::ranges::fill(ff.hessian.midDiagBlocks, Mat3{});
        for (NbClass c : distanceClasses)
            if (static_cast<int>(c) < mode.pairLevel())
                evaluateListed(c);

        clearSlice(NbClass::Far);
        if (mode.pairLevel() >= static_cast<int>(NbClass::Far))
            store(NbClass::Far, mode.has(CalcFlag::UseSavedFar) ? extrapolateFar() : evaluateFar());

        // The induced dipoles share the slice of the 1-4 pairs, so they rest whenever those do.
        if (polarisable && !mode.has(CalcFlag::SkipTorsions))
            ff.eval.energy[EnergySlot::Polarisation] = calcPol(xyz, gradientOf(NbClass::OneFour), ff);
        if (reclassifies())
            monitorTouchingPairs(xyz, ff);
    }

private:
    bool reclassifies() const { return mode.has(CalcFlag::Reclassify); }

    std::span<Vec3> gradientOf(NbClass c)
    {
        if (!mode.wantsGradient())
            return {};
        return purpose == PassPurpose::CurvatureOnly ? std::span(scratch)
                                                     : std::span(ff.eval.gradSlices[sliceOf(c)]);
    }

    void clearSlice(NbClass c) { std::ranges::fill(gradientOf(c), Vec3{}); }

    Derivatives derivatives(bool withHessian) const
    {
        return std::min(mode.derivatives(), withHessian ? Derivatives::Hessian : Derivatives::Gradient);
    }

    void store(NbClass c, const PairEnergy& sum)
    {
        if (purpose == PassPurpose::CurvatureOnly)
            return;
        ff.eval.energy[elecSlot(c)] = sum.elec;
        ff.eval.energy[vdwSlot(c)] = sum.vdw;
        ff.eval.pairVirial[c] = sum.virial;
    }

    PairKernel* kernelOf(NbClass c) const
    {
        if (forms != PairForms::SixTwelve)
            return forms == PairForms::Buffered ? EGnb2 : EGnb1;
        if (c == NbClass::OneFour)
            return polarisable ? EGnb6_12_eds : EGnb6_12_es;
        return polarisable ? EGnbs6_12_sed : EGnbs6_12_se;
    }

    void evaluate(NbClass c, PairRequest request)
    {
        // An empty list adds nothing, and only the kernels with the bond dipoles add more than its pairs.
        const PairList& pairs = ff.pairs.nbPairLists[c];
        if (pairs.empty() && !polarisable) {
            store(c, {});
            return;
        }
        request.offDiagonal = ff.hessian.hessPairLevel >= offDiagonalLevel[c];
        request.derivatives = derivatives(ff.hessian.hessPairLevel >= lowestPairHessianLevel &&
                                          (request.offDiagonal || !mode.has(CalcFlag::NoOuterHessian)));
        store(c, kernelOf(c)(pairs, xyz, request, gradientOf(c), ff));
    }

    void evaluateOneFour()
    {
        evaluate(NbClass::OneFour, forms == PairForms::SixTwelve
                                       ? PairRequest{ff.mol->scale14Elec, ff.mol->scale14Vdw}
                                       : PairRequest{.elecScale = mmffElecScale14});
    }

    void evaluateListed(NbClass c)
    {
        clearSlice(c);
        evaluate(c, {.bounds = reclassifies() ? boundsOf(c) : ClassBounds{}});
    }

    /// A margin on the bounds keeps a pair that lies on one from changing class at every step.
    ClassBounds boundsOf(NbClass c) const
    {
        using enum ClassChange;
        const RangeTable& r = ff.ranges;
        const double inward = 1 - r.hysteresis, outward = 1 + r.hysteresis;
        auto& changes = ff.pairs.classChangeLists;
        switch (c) {
        case NbClass::Touch:
            return {0, -outward * r.touch, nullptr, &changes[TouchToNear]};
        case NbClass::Near:
            return {-r.touch, outward * r.near, &changes[NearToTouch], &changes[NearToMid]};
        case NbClass::Mid:
            return {inward * r.near, outward * r.far, &changes[MidToNear], &changes[MidToFar]};
        default:
            return {inward * r.far, 0, &changes[FarToMid], nullptr};
        }
    }

    PairEnergy sumFar(Derivatives level)
    {
        if (ff.pairs.nbSorted && farPairCount(ff) == 0)
            return {};
        const ClassBounds bounds = reclassifies() ? boundsOf(NbClass::Far) : ClassBounds{};
        if (forms != PairForms::VdwOnly && ff.ranges.farElect2 > ff.ranges.far) {
            FarKernel* const kernel = forms == PairForms::SixTwelve ? EGnbFar2 : EGnbFar;
            return kernel(xyz, level, bounds.lower, bounds.downList, gradientOf(NbClass::Far), ff);
        }
        if (reclassifies())
            EGtrackFar(xyz, *bounds.downList, ff, bounds.lower);
        return {};
    }

    PairEnergy evaluateFar()
    {
        const Derivatives level = derivatives(!mode.has(CalcFlag::NoOuterHessian));
        if (level == Derivatives::Hessian)
            std::ranges::fill(ff.hessian.farDiagBlocks, Mat3{});
        const PairEnergy sum = sumFar(level);
        if (mode.has(CalcFlag::SaveFar)) {
            SavedFarClass& saved = ff.pairListWork.get().savedFar;
            saved.farSavedEnergy = sum.elec;
            saved.farSavedGrad = ff.eval.gradSlices[GradSlice::Far];
            saved.farSavedXyz.assign(xyz.begin(), xyz.end());
        }
        return sum;
    }

    /// With nothing saved there is nothing to extrapolate from, and the class is evaluated.
    PairEnergy extrapolateFar()
    {
        const SavedFarClass& saved = ff.pairListWork.get().savedFar;
        if (saved.farSavedXyz.empty())
            return evaluateFar();
        const std::span<Vec3> gradient = gradientOf(NbClass::Far);
        const bool hasCurvature = !ff.hessian.farDiagBlocks.empty();
        double energy = saved.farSavedEnergy;
        for (int atom = 0; atom < ff.nAtoms; ++atom) {
            const Vec3 shift = xyz[atom] - saved.farSavedXyz[atom];
            const Vec3 change = hasCurvature ? ff.hessian.farDiagBlocks[atom] * shift : Vec3{};
            energy += dot(saved.farSavedGrad[atom] + 0.5 * change, shift);
            if (!gradient.empty())
                gradient[atom] = saved.farSavedGrad[atom] + change;
        }
        return {.elec = energy, .virial = ff.eval.pairVirial[NbClass::Far]};
    }

    std::span<const Vec3> xyz;
    CalcMode mode;
    _MMFFprops& ff;
    PairForms forms;
    bool polarisable;
    PassPurpose purpose;
    std::vector<Vec3> scratch; ///< the gradient that a curvature-only pass throws away
};

/// Beyond this distance every pair is far.
double listedRange(const _MMFFprops& ff)
{
    const double largestRStar =
        ff.vdw.empty() ? defaultRStar : std::ranges::max(ff.vdw.pairs, {}, &VdwPair::rStar).rStar;
    return std::max({ff.ranges.touch * largestRStar, ff.ranges.near, ff.ranges.far});
}

/// The distance class of the pairs of one atom with others, from their squared distances.
class PairClassifier {
public:
    explicit PairClassifier(const _MMFFprops& ff)
        : vdw(ff.vdw), touch(ff.ranges.touch), nearSquared(square(ff.ranges.near)),
          farSquared(square(ff.ranges.far))
    {
    }

    void startAtom(int a)
    {
        if (!vdw.empty())
            row = &vdw.ofClasses(vdw.vdwClassOfAtom[a], 0);
    }

    /// For atom b with the atom last started.
    NbClass classOf(int b, double distanceSquared) const
    {
        const double rStar = vdw.empty() ? defaultRStar : row[vdw.vdwClassOfAtom[b]].rStar;
        if (distanceSquared < square(touch * rStar))
            return NbClass::Touch;
        if (distanceSquared < nearSquared)
            return NbClass::Near;
        return distanceSquared < farSquared ? NbClass::Mid : NbClass::Far;
    }

private:
    const VdwTable& vdw;
    const VdwPair* row = nullptr;
    double touch, nearSquared, farSquared;
};

/// Skips, in rising order of keys, the pairs that take no distance class.
class ExcludedPairs {
public:
    explicit ExcludedPairs(std::span<const PairList::Key> keys) : next(keys.begin()), end(keys.end()) {}

    bool holds(PairList::Key key)
    {
        while (next != end && *next < key)
            ++next;
        return next != end && *next == key;
    }

private:
    std::span<const PairList::Key>::iterator next, end;
};

/// When the search would offer every higher atom, the pairs are taken straight from the coordinates, in
/// the search's order and with its squared distances. Every pair is met in rising order of keys.
template <bool repeats>
void classifyEveryPair(_MMFFprops& ff, std::span<const Vec3> xyz, double range)
{
    auto& lists = ff.pairs.nbPairLists;
    const PeriodicBox box = PeriodicBox::of(ff);
    const double rangeSquared = range * range;
    const double touch = ff.ranges.touch, nearSquared = square(ff.ranges.near),
                 farSquared = square(ff.ranges.far);
    const VdwTable& vdw = ff.vdw;
    const bool typed = !vdw.empty();
    const int* const vdwClass = vdw.vdwClassOfAtom.data();
    const auto excludedKeys = ff.topology.shortRangePairs.keys();
    const PairList::Key* excluded = excludedKeys.data();
    const PairList::Key* const excludedEnd = excluded + excludedKeys.size();
    const int points = static_cast<int>(xyz.size());
    const int atoms = std::min(ff.nAtoms, points);

    // Every list takes a pair's key as it comes, the keys rising; a list's key base is tested here.
    EnumArray<NbClass, int, 4> limits{};
    for (NbClass c : distanceClasses)
        limits[c] = lists[c].keyBase();
    const auto put = [&](NbClass c, PairList::Key key, int b) {
        if (b < limits[c])
            lists[c].appendInOrder(key);
    };

    for (int a = 0; a < atoms; ++a) {
        const Vec3 centre = xyz[a];
        const PairList::Key rowKey = PairList::keyOf(a, a) & ~(PairList::atomLimit - 1);
        // The excluded pairs of this row, met in step with its partners.
        while (excluded != excludedEnd && *excluded <= (rowKey | a))
            ++excluded;
        PairList::Key skipped =
            excluded != excludedEnd ? *excluded : std::numeric_limits<PairList::Key>::max();
        const VdwPair* const row = typed ? &vdw.ofClasses(vdwClass[a], 0) : nullptr;
        for (int b = a + 1; b < points; ++b) {
            const PairList::Key key = rowKey | b;
            if (key == skipped) {
                ++excluded;
                skipped = excluded != excludedEnd ? *excluded : std::numeric_limits<PairList::Key>::max();
                continue;
            }
            const Vec3 d = centre - xyz[b];
            const double distanceSquared = normSquared(repeats ? box.nearestImage(d) : d);
            if (!(distanceSquared < rangeSquared))
                continue;
            const double rStar = typed ? row[vdwClass[b]].rStar : defaultRStar;
            if (distanceSquared < square(touch * rStar))
                put(NbClass::Touch, key, b);
            else if (distanceSquared < nearSquared)
                put(NbClass::Near, key, b);
            else if (distanceSquared < farSquared)
                put(NbClass::Mid, key, b);
        }
    }
}

/// A small molecule in open space has its pairs classified four at a time, without a search: the distances
/// and bounds are those of `classifyEveryPair`, in its order of operations and without fused multiply-adds,
/// so the lists are the same.
constexpr int mostLaneAtoms = 256;

#if ZQ_LANE_VERSIONS
using LaneShuffle = std::array<std::uint8_t, 16>;

/// For each mask of four lanes, the byte shuffle that packs its 32-bit lanes to the front.
constexpr std::array<LaneShuffle, 16> packingShuffles()
{
    std::array<LaneShuffle, 16> table{};
    for (unsigned mask = 0; mask < table.size(); ++mask) {
        unsigned to = 0;
        for (unsigned lane = 0; lane < 4; ++lane)
            if (mask >> lane & 1) {
                for (unsigned byte = 0; byte < 4; ++byte)
                    table[mask][4 * to + byte] = static_cast<std::uint8_t>(4 * lane + byte);
                ++to;
            }
        for (; to < 4; ++to)
            for (unsigned byte = 0; byte < 4; ++byte)
                table[mask][4 * to + byte] = 0x80;
    }
    return table;
}

alignas(16) constexpr std::array<LaneShuffle, 16> packs = packingShuffles();

/// The keys that one class takes, gathered on the stack and handed to the list in runs.
class LaneKeys {
public:
    explicit LaneKeys(PairList& list) : list_(list) {}

    /// Where a row's keys go: room for as many as a row has, and four more for the lanes written past the
    /// last key taken. The caller hands back the end it reached with `rowDone`.
    PairList::Key* rowStart()
    {
        if (count_ > runLength - mostLaneAtoms)
            flush();
        return held_.data() + count_;
    }

    void rowDone(const PairList::Key* end) { count_ = static_cast<std::size_t>(end - held_.data()); }

    void flush()
    {
        list_.appendInOrder(std::span<const PairList::Key>(held_.data(), count_));
        count_ = 0;
    }

private:
    static constexpr std::size_t runLength = 1024;

    PairList& list_;
    std::size_t count_ = 0;
    std::array<PairList::Key, runLength + 4> held_;
};

/// Writes the keys of the lanes in `lanes` (bit k for lane k) at `out`, in the lanes' order, and moves on.
__attribute__((target("avx2,popcnt"), always_inline)) inline void takeLanes(PairList::Key*& out,
                                                                            unsigned lanes, __m128i keys)
{
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out),
        _mm_shuffle_epi8(keys, _mm_load_si128(reinterpret_cast<const __m128i*>(packs[lanes].data()))));
    out += std::popcount(lanes);
}

/// The coordinates by axis, padded to whole sets of four lanes with NaN, which lies in no class.
struct LaneAtoms {
    static constexpr int room = mostLaneAtoms + 4;
    alignas(32) std::array<double, room> x, y, z;
    /// Where an atom's R* lies in a row of the van der Waals table, counted in numbers.
    alignas(16) std::array<int, room> rStarAt;
};

__attribute__((target("avx2,popcnt"))) bool classifyInLanes(_MMFFprops& ff, std::span<const Vec3> xyz,
                                                            double range)
{
    const int points = static_cast<int>(xyz.size());
    auto& lists = ff.pairs.nbPairLists;
    for (NbClass c : distanceClasses)
        if (lists[c].keyBase() < points)
            return false;
    const VdwTable& vdw = ff.vdw;
    const bool typed = !vdw.empty();
    constexpr int pairWidth = sizeof(VdwPair) / sizeof(double);

    LaneAtoms lanes;
    for (int b = 0; b < points; ++b) {
        lanes.x[b] = xyz[b].x;
        lanes.y[b] = xyz[b].y;
        lanes.z[b] = xyz[b].z;
    }
    for (int b = 0; b < points; ++b)
        lanes.rStarAt[b] = typed ? pairWidth * vdw.vdwClassOfAtom[b] : 0;
    for (int b = points; b < ((points + 3) & ~3); ++b) {
        lanes.x[b] = lanes.y[b] = lanes.z[b] = std::numeric_limits<double>::quiet_NaN();
        lanes.rStarAt[b] = 0;
    }

    // A pair beyond the range takes no class: each bound is taken no further than the range. A lane whose
    // touching bound is NaN lies in no touching class, as its compare would say.
    const double rangeSquared = range * range, nearSquared = square(ff.ranges.near),
                 farSquared = square(ff.ranges.far);
    if (std::isnan(rangeSquared) || std::isnan(nearSquared) || std::isnan(farSquared))
        return false;
    const __m256d withinRange = _mm256_set1_pd(rangeSquared), touch = _mm256_set1_pd(ff.ranges.touch),
                  withinNear = _mm256_set1_pd(std::min(nearSquared, rangeSquared)),
                  withinFar = _mm256_set1_pd(std::min(farSquared, rangeSquared));
    const __m256d everyLane = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    const auto excludedKeys = ff.topology.shortRangePairs.keys();
    const PairList::Key* excluded = excludedKeys.data();
    const PairList::Key* const excludedEnd = excluded + excludedKeys.size();
    const int atoms = std::min(ff.nAtoms, points);

    LaneKeys touching(lists[NbClass::Touch]), nearby(lists[NbClass::Near]), middle(lists[NbClass::Mid]);
    for (int a = 0; a < atoms; ++a) {
        const int first = (a + 1) & ~3;
        const PairList::Key rowKey = PairList::keyOf(a, a) & ~(PairList::atomLimit - 1);
        // The excluded pairs of this row are met in step with its partners; in its first set of lanes the
        // partners up to the atom itself are left out too.
        while (excluded != excludedEnd && *excluded <= (rowKey | a))
            ++excluded;
        PairList::Key skippedKey =
            excluded != excludedEnd ? *excluded : std::numeric_limits<PairList::Key>::max();
        unsigned allowed = 15u << ((a + 1) & 3) & 15;
        PairList::Key *toTouch = touching.rowStart(), *toNear = nearby.rowStart(), *toMid = middle.rowStart();

        const __m256d cx = _mm256_set1_pd(xyz[a].x), cy = _mm256_set1_pd(xyz[a].y),
                      cz = _mm256_set1_pd(xyz[a].z);
        const double* const row = typed ? &vdw.ofClasses(vdw.vdwClassOfAtom[a], 0).rStar : &defaultRStar;
        __m128i keys = _mm_add_epi32(_mm_set1_epi32(rowKey | first), _mm_setr_epi32(0, 1, 2, 3));
        for (int b = first; b < points; b += 4, keys = _mm_add_epi32(keys, _mm_set1_epi32(4))) {
            const __m256d dx = _mm256_sub_pd(cx, _mm256_load_pd(&lanes.x[b]));
            const __m256d dy = _mm256_sub_pd(cy, _mm256_load_pd(&lanes.y[b]));
            const __m256d dz = _mm256_sub_pd(cz, _mm256_load_pd(&lanes.z[b]));
            const __m256d distanceSquared = _mm256_add_pd(
                _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)), _mm256_mul_pd(dz, dz));
            const __m128i at = _mm_load_si128(reinterpret_cast<const __m128i*>(&lanes.rStarAt[b]));
            const __m256d bound =
                _mm256_mul_pd(touch, _mm256_mask_i32gather_pd(_mm256_setzero_pd(), row, at, everyLane, 8));
            // The second operand is the answer of a compare with NaN.
            const __m256d withinTouch = _mm256_min_pd(withinRange, _mm256_mul_pd(bound, bound));
            unsigned listed = allowed;
            allowed = 15;
            for (const PairList::Key lanesKey = rowKey | b; skippedKey < lanesKey + 4;) {
                listed &= ~(1u << (skippedKey - lanesKey));
                ++excluded;
                skippedKey = excluded != excludedEnd ? *excluded : std::numeric_limits<PairList::Key>::max();
            }
            const unsigned inTouch =
                _mm256_movemask_pd(_mm256_cmp_pd(distanceSquared, withinTouch, _CMP_LT_OQ)) & listed;
            const unsigned inNear =
                _mm256_movemask_pd(_mm256_cmp_pd(distanceSquared, withinNear, _CMP_LT_OQ)) & listed &
                ~inTouch;
            const unsigned inMid = _mm256_movemask_pd(_mm256_cmp_pd(distanceSquared, withinFar, _CMP_LT_OQ)) &
                                   listed & ~inTouch & ~inNear;
            takeLanes(toTouch, inTouch, keys);
            takeLanes(toNear, inNear, keys);
            if (inMid != 0)
                takeLanes(toMid, inMid, keys);
        }
        touching.rowDone(toTouch);
        nearby.rowDone(toNear);
        middle.rowDone(toMid);
    }
    touching.flush();
    nearby.flush();
    middle.flush();
    return true;
}

__attribute__((target("default"))) bool classifyInLanes(_MMFFprops&, std::span<const Vec3>, double)
{
    return false;
}
#else
bool classifyInLanes(_MMFFprops&, std::span<const Vec3>, double)
{
    return false;
}
#endif

void classifyNeighbours(_MMFFprops& ff, NeighbourSearch& search)
{
    PairClassifier classifier(ff);
    ExcludedPairs excluded(ff.topology.shortRangePairs.keys());
    for (int a = 0; a < ff.nAtoms; ++a) {
        classifier.startAtom(a);
        for (auto [b, distanceSquared] : search.above(a)) {
            if (excluded.holds(PairList::keyOf(a, b)))
                continue;
            if (const NbClass c = classifier.classOf(b, distanceSquared); c != NbClass::Far)
                ff.pairs.nbPairLists[c].add(a, b);
        }
    }
}

void noteNewClasses(_MMFFprops& ff)
{
    ++ff.pairs.version;
    if (ff.hessian.map.exists())
        ff.hessian.mapIsStale = true;
}

} // namespace

void sortPairLists(_MMFFprops& ff, std::span<const Vec3> xyz)
{
    PairClasses& pairs = ff.pairs;
    for (NbClass c : distanceClasses)
        pairs.nbPairLists[c].clear();

    const auto excluded = ff.topology.shortRangePairs.keys();
    const long long listable = ff.nAtoms * (ff.nAtoms - 1LL) / 2 - std::ssize(excluded);
    // A small molecule's lists get room at once for every pair, which any of them may come to hold as
    // pairs change class; a large molecule's grow as they fill.
    constexpr long long reservedPairs = 4096;
    if (listable <= reservedPairs)
        for (NbClass c : distanceClasses)
            pairs.nbPairLists[c].reserve(static_cast<std::size_t>(listable));

    PairListWork& work = ff.pairListWork.get();
    work.savedFar = {};
    const double range = listedRange(ff);
    const bool inLanes =
        !PeriodicBox::of(ff).repeats() && std::ssize(xyz) <= mostLaneAtoms && classifyInLanes(ff, xyz, range);
    if (inLanes) {
        // Sorted without the search.
    } else if (work.search.fill(xyz, range, PeriodicBox::of(ff));
               work.search.reachesEveryAtom() && std::ssize(xyz) <= PairList::atomLimit) {
        if (PeriodicBox::of(ff).repeats())
            classifyEveryPair<true>(ff, xyz, range);
        else
            classifyEveryPair<false>(ff, xyz, range);
    } else {
        classifyNeighbours(ff, work.search);
    }
    pairs.nbPairTotal = listable;
    pairs.nbSorted = true;
    noteNewClasses(ff);
}

void calcEGnbPairs(std::span<const Vec3> xyz, CalcMode mode, _MMFFprops& ff)
{
    PairListPass(xyz, mode, ff).run();
}

void calcHnbPairs(std::span<const Vec3> xyz, CalcMode mode, _MMFFprops& ff)
{
    PairListPass(xyz, mode, ff, PassPurpose::CurvatureOnly).runForCurvature();
}

void moveNBpairs(_MMFFprops& ff)
{
    auto& lists = ff.pairs.nbPairLists;
    if (std::ranges::all_of(ff.pairs.classChangeLists, &PairList::empty))
        return;
    for (const auto& [change, from, to] : moves) {
        PairList& moving = ff.pairs.classChangeLists[change];
        if (from != NbClass::Far)
            lists[from].subtract(moving);
        if (to != NbClass::Far)
            lists[to].merge(moving);
        moving.clear();
    }
    noteNewClasses(ff);

    if (ff.printLevel > 2) {
        ZQ_printf("\n Sorted Non-bonded interactions:\n");
        ZQ_printf("Touching  : %4d  Mid Pairs: %4d\n", lists[NbClass::Touch].size(),
                  lists[NbClass::Mid].size());
        ZQ_printf("Near Pairs: %4d  Far Pairs: %4d\n", lists[NbClass::Near].size(),
                  static_cast<int>(farPairCount(ff)));
    }
}

} // namespace zq
