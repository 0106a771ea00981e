/*
 * Enumerates the combinations of bond rotations, ring flips and pyramidal flips of a molecule, and
 * keeps the conformers that survive minimization. Odometer names a combination, Enumeration builds
 * its geometry from the start and submits it to a queue, and the queue hands each result to a
 * callback that files it in the search's list. A sparse search tries a random share of the
 * combinations. A pharmacophore search makes two passes: the first enumerates without optimizing,
 * the second minimizes what the first kept, best score first. doSystematic2 pre-optimizes the
 * molecule before either, since that geometry is the start of every combination.
 */
#include "mechanics3/conformer/systematic.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "mechanics3/conformer/candidate_queue.hpp"
#include "mechanics3/conformer/geometry_moves.hpp"
#include "mechanics3/conformer/mechanics_run.hpp"
#include "mechanics3/conformer/random_numbers.hpp"
#include "mechanics3/conformer/ring_moves.hpp"
#include "mechanics3/conformer/search_report.hpp"
#include "mechanics3/conformer/workers.hpp"
#include "property/formula/formula.hpp"

#include <zqmin/par_loop.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <span>
#include <utility>
#include <vector>

namespace zq {
namespace {

/// One digit for each move: the rotatable bonds, the ring flips, the pyramidal flips. The last turns fastest.
class Odometer {
public:
    explicit Odometer(const MmMolecule& m)
    {
        const MoveLists& moves = moveListsOf(m);
        // A fold below 1 still gets one state, so the bond keeps its digit but is never turned.
        for (int bond : moves.rotatableBonds)
            states_.push_back(std::max(m.bonds[bond].fold, 1));
        states_.resize(states_.size() + moves.ringFlips.size() + moves.pyramidalFlips.size(), 2);
        digits_.resize(states_.size());
    }

    /// False once it has gone round.
    bool advance(double steps)
    {
        for (auto place = std::ssize(digits_) - 1; place >= 0 && steps > 0; --place) {
            const double sum = digits_[place] + steps;
            digits_[place] = static_cast<int>(std::fmod(sum, states_[place]));
            steps = std::floor(sum / states_[place]);
        }
        return steps == 0;
    }

    /// Makes the moves of this combination, from the geometry that the molecule holds.
    void apply(MmMolecule& m) const
    {
        // Turning a little short keeps a candidate off the saddle points of a symmetric geometry.
        const double shortfall = m.runFlags.has(RunFlag::NoSymmetry) ? toRadians(2.0) : 0;
        const MoveLists& moves = moveListsOf(m);
        // Digits are read in the order in which the constructor laid out the states, and one is
        // consumed for every move, made or not. Skipping one would shift all later moves.
        auto digit = digits_.begin();
        for (int bond : moves.rotatableBonds)
            if (const int turns = *digit++; turns != 0)
                rotateBond(turns * 2 * pi / m.bonds[bond].fold - shortfall, m, m.bonds[bond]);
        for (const RingFlip& flip : moves.ringFlips)
            if (*digit++ != 0) {
                flipRing(m, flip.ring);
                if (flip.link)
                    flipRing(m, *flip.link);
            }
        for (const PyramidalFlip& flip : moves.pyramidalFlips)
            if (*digit++ != 0)
                flipTrigonal(m, flip);
    }

private:
    std::vector<int> states_, digits_;
};

/// Counts the candidates of one pass and prints their lines.
struct Tally {
    Search& search;
    int tried = 0;
    int accepted = 0;

    void report(const CandidateLine& line) const
    {
        constexpr int linesAtMost = 100;
        const MmMolecule& m = search.m;
        if (m.messageLevel() < 1)
            return;
        if (m.printLevel > 0 || tried < linesAtMost)
            return printOutLine(search, line);
        if (tried == linesAtMost)
            ZQ_printf("\n .... suppressing output\n\n");
        if (tried % linesAtMost == 0)
            printOutSysSummary(m, line.candidate + 1, tried, accepted);
    }
};

// One pass over the combinations. The loop submits candidates and `receive` takes their results,
// both working on the same molecule, tally and failure flag.
class Enumeration {
public:
    Enumeration(Search& context, bool useWorkers)
        : search(context), m(search.m), start(m.xyz), odometer(m),
          queue(search, useWorkers, std::bind_front(&Enumeration::receive, this))
    {
    }

    Status run()
    {
        // The first combination has all digits at 0, which is the starting geometry itself. The
        // odometer moves on only after a combination has been dealt with.
        for (bool more = true; more && !hasFailed && !search.stopWanted(); more = moveOn()) {
            if (isChosen())
                tryCombination();
            if (ranOutOfTime())
                break;
        }
        if (search.stopWanted() && m.printLevel > 0)
            ZQ_printf("\n  !! Early Termination Signal Caught !!\n");
        // Results still outstanding can change the tally and the failure flag, so both are read
        // for the summary and the status only after this.
        queue.drain();

        if (tally.tried != visited && m.messageLevel() >= 1) {
            ZQ_printf("\n");
            ZQ_printf("\n Examined %d conformers of %d possible conformers.  Found %d.\n", tally.tried,
                      cappedCount(visited), tally.accepted);
            ZQ_printf("\n");
        }
        for (const char* key : {"CONF_MINS", "CONF_MXITR"})
            storeScalar(m.propDict, key, tally.tried);
        return hasFailed ? searchFailed : Status::Ok;
    }

private:
    /// With too many combinations to draw lots for each, the gaps between the chosen ones are drawn.
    bool drawsGaps() const { return isSparse && total > std::numeric_limits<int>::max(); }

    bool isChosen()
    {
        ++visited;
        // Where gaps are drawn, the odometer has already landed on a chosen combination, so no lot
        // is drawn here. The last test makes sure that the start is tried, however small the
        // fraction.
        return !isSparse || drawsGaps() || Drand() < fraction || tally.tried == 0;
    }

    bool moveOn()
    {
        // The number of combinations skipped between two chosen ones follows a geometric
        // distribution, so one draw replaces a lot for each. With a fraction of 0.01 and a draw of
        // 0.5, -0.6931 / -0.01005 is 68.97, so 68 are skipped and the 69th is taken. log1p keeps
        // its precision for very small fractions.
        const double gap = drawsGaps() ? std::floor(std::log1p(-Drand()) / std::log1p(-fraction)) : 0;
        visited += gap;
        return odometer.advance(gap + 1);
    }

    bool ranOutOfTime() const
    {
        // A search with a single combination is never cut short, so it yields its one candidate.
        if (total <= 1 || !search.isOutOfTime())
            return false;
        if (m.printLevel > 0)
            ZQ_printf("\n ---- Conformation Time elaplsed (%.1f s), exiting early (%d/%d/%.0f)\n\n",
                      search.elapsed(), tally.tried, cappedCount(visited), total);
        return true;
    }

    void tryCombination()
    {
        const bool isStart = ++tally.tried == 1;
        const int number = cappedCount(visited);
        // Each combination is built afresh from the start, because the digits count absolute turns
        // and the molecule may still hold an earlier candidate's geometry.
        m.xyz = start;
        odometer.apply(m);
        const bool ringsHold = std::ranges::all_of(
            moveListsOf(m).ringFlips, [&](const RingFlip& flip) { return checkRing(m, flip.ring); });
        flattenLayout(m);
        // A strained ring ends the attempt before any minimization, though it still counts as
        // tried. The start is exempt, as no move has touched its rings.
        if (!ringsHold && !isStart)
            return tally.report({.candidate = number - 1, .verdict = Verdict::RingStrain});

        search.showProgress(number, isStart);
        if (m.printLevel > 1)
            beforeMinimizing[number] = m.xyz;
        queue.submit(
            {.number = number, .check = isStart ? GeometryCheck::AcceptStereo : GeometryCheck::Strict});
    }

    bool receive(const Candidate& candidate, Verdict verdict, XtraMolInfo& info)
    {
        // Read first, because processConform2 may file this conformer and so lower the list's
        // minimum, which would hide that it is a new best.
        const double lowestBefore = search.list.minEnergy;
        // Only a sound candidate goes on to be filed; any other verdict is reported as it came.
        if (verdict == Verdict::Sound)
            verdict = processConform2(search, info);
        tally.accepted += verdict == Verdict::Kept;
        hasFailed |= verdict == Verdict::Fatal;
        // The extracted node owns the coordinates until this function returns, so the span passed
        // to the report stays valid while the map entry is already gone.
        const auto before = beforeMinimizing.extract(candidate.number);
        tally.report({.candidate = candidate.number - 1,
                      .verdict = verdict,
                      .before = before ? std::span<const Vec3>(before.mapped()) : std::span<const Vec3>()});
        if (verdict == Verdict::Kept && m.finalEnergy < lowestBefore)
            archiveBestSoFar(m, " Korvane Conformer temp archive (sys)", candidate.number, {});
        return !hasFailed;
    }

    Search& search;
    MmMolecule& m;
    const std::vector<Vec3> start;
    const double total = getCycles(m, JobKind::Systematic);
    const double fraction = m.search.sparseFraction;
    const bool isSparse = fraction > 0 && fraction < 1;

    Odometer odometer;
    double visited = 0; ///< combinations, tried or not; they can outnumber any integer type
    Tally tally{search};
    bool hasFailed = false;
    std::map<int, std::vector<Vec3>> beforeMinimizing; ///< by candidate, until its line is printed
    // Declared last, so it is built after the members that its callback uses and destroyed before
    // them.
    CandidateQueue queue;
};

Status doSystematicLoops(Search& search, bool useWorkers)
{
    return Enumeration(search, useWorkers).run();
}

// ---- The two stages of a pharmacophore search

bool hasEnoughMatches(const MmMolecule& m)
{
    const int wanted = m.search.maxMatches;
    if (!m.runFlags3.has(RunFlag3::PharmacophoreAlign) || wanted <= 0)
        return false;
    const int found = cappedCount(evaluateFormula("@PROP(PHARM_MATCH_COUNT)", &m).value);
    // A lone match counts only if its score is above the minimum. Since fewer matches than wanted
    // are refused first, this matters only when one match is wanted.
    if (found < wanted ||
        (found == 1 && evaluateFormula("@PROP(PHARM_MATCH_SCORES,1,1)", &m).value <= m.jobOpts.minScore))
        return false;
    if (m.printLevel > 0 && found == 1)
        ZQ_printf(" Found a match, exiting early\n");
    else if (m.printLevel > 0)
        ZQ_printf(" Found %d matches, exiting early\n", found);
    return true;
}

/// Empties the list, and answers what it held with the best score first.
MolList takeByScore(MolList& list)
{
    removeZeros(list);
    // Taking the slots and resetting the minimum lets the second pass start from an empty list, so
    // its conformers are not compared with unoptimized ones.
    MolList scored{.slots = std::exchange(list.slots, {}), .dirPaths = {}};
    list.minEnergy = failedEnergy;
    for (Conformer& conformer : scored.slots)
        conformer.energy = storableEnergy(-conformer.info.auxValue);
    sortMolList(scored);
    return scored;
}

Status minimizeLikelyConformers(Search& search, const MolList& likely)
{
    constexpr int firstNumber = 1000; // none of them is an early candidate
    MmMolecule& m = search.m;
    Tally tally{search};
    bool isDone = false, hasFailed = false;
    CandidateQueue queue(
        search, workerCount(m) > 0, [&](const Candidate& candidate, Verdict verdict, XtraMolInfo& info) {
            const bool isMatch = verdict == Verdict::Sound;
            if (isMatch)
                verdict = processConform2(search, info);
            // Every match that is not a duplicate counts as accepted, even if it was not kept in
            // the list. This differs from the first pass, which counts only those kept.
            if (isMatch && verdict != Verdict::Duplicate) {
                ++tally.accepted;
                isDone = isDone || hasEnoughMatches(m);
            }
            hasFailed |= verdict == Verdict::Fatal;
            // Candidate numbers run from 1000 in the order of `likely`, so number 1003 is slot 3,
            // whose unoptimized coordinates serve as the geometry before.
            const int index = candidate.number - firstNumber;
            tally.report({.candidate = index,
                          .verdict = verdict,
                          .before = likely.slots[index].xyz,
                          .score = verdict == Verdict::Kept ? std::optional(m.pharmScore) : std::nullopt});
            return !isDone && !hasFailed;
        });

    // The callback may set either flag while candidates are still being submitted, so both are
    // tested before each one.
    while (tally.tried < likely.count() && !isDone && !hasFailed && !search.stopWanted()) {
        m.xyz = likely.slots[tally.tried].xyz;
        queue.submit({.number = firstNumber + tally.tried++});
    }
    queue.drain();
    return hasFailed ? searchFailed : Status::Ok;
}

Status searchForPharmacophore(Search& search, bool useWorkers)
{
    MmMolecule& m = search.m;
    m.runFlags.clear(RunFlag::Optimize);
    const Status scoring = doSystematicLoops(search, useWorkers);
    // Restored before any return, because the second pass and the caller rely on optimization
    // being on.
    m.runFlags.set(RunFlag::Optimize);

    // Done before the status is looked at, so a failed first pass does not leave unoptimized
    // conformers in the search's list.
    const MolList likely = takeByScore(search.list);
    if (failed(scoring))
        return scoring;
    if (likely.count() == 0) {
        if (m.messageLevel() >= 1)
            ZQ_printf("\n  No conformers matched intial bounds\n");
        return Status::Failed;
    }
    if (m.printLevel > 0)
        ZQ_printf("\n  Optimizing %d likely conformers\n", likely.count());
    m.search.maxExamined = likely.count();
    return minimizeLikelyConformers(search, likely);
}

// ---- The plan

/// Workers change the order in which candidates finish, not the list: their results are taken in turn.
bool enumeratesOnWorker(const MmMolecule& m)
{
    const int count = workerCount(m);
    if (count == 1)
        ZQ_printf("DEBUGING PTHREADS WITH 1 THREAD\n");
    return count >= 1;
}

/// A minimization leaves settings in its molecule that the next ones depend on, so each worker goes through
/// the molecule's own pre-optimization, from the same geometry, before it takes candidates.
void prepareLikeMolecule(const MmMolecule& m, const std::vector<Vec3>& input)
{
    onEveryWorker(m, [&](MmMolecule& worker) {
        worker.search = m.search;
        worker.runFlags3.set(RunFlag3::SparseByLimit, m.runFlags3.has(RunFlag3::SparseByLimit));
        worker.xyz = input;
        preoptimize(worker);
        stopEchoingKeywords(worker);
    });
}

void printPlan(const MmMolecule& m)
{
    const SearchSettings& plan = m.search;
    ZQ_printf("\n");
    // A fraction of 0.05 prints as 5.000%, and out of 2000 combinations announces about 100
    // conformers. As lots are drawn, the number tried can differ.
    if (plan.sparseCount > 0 && plan.sparseFraction > 0) {
        ZQ_printf("  Using sparse systematic algorithm.\n");
        ZQ_printf("  Trying %5.3f%% of %d total conformations.\n", 100 * plan.sparseFraction,
                  plan.maxExamined);
        ZQ_printf("  Approximately %d conformers will be tried.\n",
                  cappedCount(getCycles(m, JobKind::Systematic) * plan.sparseFraction));
    } else {
        ZQ_printf("  Using systematic algorithm.\n");
    }
    ZQ_printf("\n");
}

} // namespace

Status doSystematic2(Search& search)
{
    constexpr int startRefused = code(Status::SearchOfFragments);
    MmMolecule& m = search.m;
    const bool useWorkers = enumeratesOnWorker(m);
    if (m.messageLevel() >= 1)
        printPlan(m);
    initVerboseOutput(search, 0);
    // Copied before the pre-optimization moves the atoms, since the workers have to repeat it from
    // this same geometry.
    const std::vector<Vec3> input = m.xyz;
    if (preoptimize(m) == startRefused) {
        ZQ_printf("  Aborting  conformer early (%d)\n", startRefused);
        return Status{startRefused};
    }
    stopEchoingKeywords(m);
    if (useWorkers)
        prepareLikeMolecule(m, input);

    const Status status = m.runFlags3.has(RunFlag3::PharmacophoreTest)
                              ? searchForPharmacophore(search, useWorkers)
                              : doSystematicLoops(search, useWorkers);
    // The list is tidied and sorted whatever the status, so a search that failed midway still
    // leaves its conformers in order.
    removeZeros(search.list);
    sortMolList(search.list);
    return status;
}

} // namespace zq
