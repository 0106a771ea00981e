/*
 * Searches for conformers by a random walk that moves, minimizes and then accepts or rejects.
 * doMonteCarlo first takes up a stored walk, if the molecule's properties hold one, and then lets
 * Walk run the steps. In each step tryCandidate changes the molecule in place and submits it,
 * decide applies the Metropolis test, and goOnFrom keeps the result, returns to the conformer
 * before it or restarts from the list. The counters stalls and restarts link these parts: they
 * measure how long nothing new has turned up and end a fruitless walk early. The progress stored
 * at the end is what firstStep reads in a later job.
 */
#include "mechanics3/conformer/monte_carlo.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/saved_value.hpp"
#include "ZQUtils/utils/units.hpp"
#include "mechanics3/conformer/duplicates.hpp"
#include "mechanics3/conformer/geometry_moves.hpp"
#include "mechanics3/conformer/mechanics_run.hpp"
#include "mechanics3/conformer/random_numbers.hpp"
#include "mechanics3/conformer/ring_moves.hpp"
#include "mechanics3/conformer/search_report.hpp"

#include <zqmin/run.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <span>
#include <vector>

namespace zq {
namespace {

constexpr double boltzmann = 0.0019871; ///< kcal/(mol K)

double temperatureAt(const SearchSettings& plan, int step)
{
    // The excess over the end temperature falls with the cube of the steps left. From 1000 K to
    // 300 K, half way through, it is 0.125 * 700, which gives 387.5 K. The step limit must not be
    // 0.
    const double left = 1 - static_cast<double>(step) / plan.maxExamined;
    return plan.endTemperature + left * left * left * (plan.startTemperature - plan.endTemperature);
}

// ---- Random moves

int moveCount(const MoveLists& moves)
{
    return static_cast<int>(moves.rotatableBonds.size() + moves.ringFlips.size() +
                            moves.pyramidalFlips.size());
}

/// One of 1 to `positions` - 1.
int otherPosition(int positions)
{
    // Leaves out 0, which would be no move at all: for three positions the answer is 1 or 2.
    return static_cast<int>(Drand() * (positions - 1) + 1);
}

bool twistByMultiple(MmMolecule& m, const RingFlip& flip, bool forced)
{
    const int positions = flip.flipCode;
    // Starts at a random multiple and goes round the others in turn, so each is tried once at
    // most. With four positions and a start at 3, the order is 3, 1, 2. With one position the loop
    // does not run, which also keeps the remainder below from dividing by 0.
    for (int tries = 1, multiple = otherPosition(positions); tries < positions; ++tries) {
        if (twistRing(m, flip.ring, forced, multiple * 2 * pi / positions))
            return true;
        multiple = multiple % (positions - 1) + 1;
    }
    return false;
}

bool mirrorPucker(MmMolecule& m, const ConformerRing& ring)
{
    const double pucker = torsionOver({ring[-2], ring[1], ring[-1], ring[0]}, m.xyz);
    // Twisting by minus twice the pucker aims at its mirror image: 40 degrees asks for -80, to end
    // at -40. A ring flatter than 22.5 degrees has no distinct image worth visiting, so the answer
    // is false and another move follows.
    return std::abs(pucker) > toRadians(22.5) && twistRing(m, ring, false, -2 * pucker);
}

/// False if another move is to follow, as one does after a chair flip.
bool moveRing(MmMolecule& m, const RingFlip& flip, bool forced)
{
    if (flip.link) {
        flipRing(m, flip.ring);
        flipRing(m, *flip.link);
        return false;
    }
    // A plain ring flip goes straight to the mirror image. Other codes try their twists first and
    // fall back on it if none succeeds.
    return (flip.flipCode != atom_code::ringFlip && twistByMultiple(m, flip, forced)) ||
           mirrorPucker(m, flip.ring);
}

bool attemptMove(MmMolecule& m, bool forced)
{
    const MoveLists& moves = moveListsOf(m);
    // One draw picks from the three lists laid end to end, and the subtractions below turn it into
    // an index within its list. With 4 bonds, 2 ring flips and 1 pyramidal flip, choice 5 is ring
    // flip 1. Without any moves it runs past all three, and the molecule stays as it is.
    auto choice = static_cast<std::size_t>(Drand() * moveCount(moves));
    if (choice < moves.rotatableBonds.size()) {
        MmBond& bond = m.bonds[moves.rotatableBonds[choice]];
        // A bond whose selection was dropped has fold 0; the maximum keeps that from being a
        // divisor.
        rotateBond(otherPosition(bond.fold) * 2 * pi / std::max(bond.fold, 1), m, bond);
        return true;
    }
    choice -= moves.rotatableBonds.size();
    if (choice < moves.ringFlips.size())
        return moveRing(m, moves.ringFlips[choice], forced);
    choice -= moves.ringFlips.size();
    if (choice < moves.pyramidalFlips.size())
        flipTrigonal(m, moves.pyramidalFlips[choice]);
    return true;
}

/// Answers the number of attempts that had to be followed by another.
int makeRandomMove(MmMolecule& m)
{
    // With 4 ring flips, attempts 0 to 2 are gentle and attempts 3 and 4 forced. After attempt 4
    // the loop gives up, so a molecule whose rings refuse to move cannot hold the walk.
    const int gentleAttempts = static_cast<int>(moveListsOf(m).ringFlips.size()) / 2 + 1;
    const int lastAttempt = gentleAttempts + 1;
    int attempt = 0;
    while (!attemptMove(m, attempt >= gentleAttempts) && attempt < lastAttempt)
        ++attempt;
    return attempt;
}

// ---- Taking up an earlier walk

int storedCount(const MmMolecule& m, const char* key)
{
    const double value = propertyNumber(m.propDict, key).value_or(0);
    // A missing, negative or NaN entry counts as 0, which firstStep takes as no earlier walk.
    return value > 0 ? cappedCount(value) : 0;
}

bool offerSavedConformers(Search& search, std::size_t count)
{
    MmMolecule& m = search.m;
    const std::span<const double> energies = propertyValues(m.propDict, "CONF_ENERGY_LIST");
    const std::span<const double> coordinates = propertyValues(m.propDict, "CONF_NOTPRUNED_LIST");
    // The coordinates of all conformers lie in one flat array. For 10 atoms the stride is 30, so
    // conformer 2 starts at number 60. Sizes that do not match exactly are refused before the
    // molecule is touched.
    const std::size_t stride = 3 * m.xyz.size();
    if (count == 0 || energies.size() != count || coordinates.size() != count * stride)
        return false;

    const auto adopt = [&](std::size_t saved) {
        m.finalEnergy = storableEnergy(energies[saved]);
        std::ranges::copy(coordinates.subspan(saved * stride, stride), flat(m.xyz).begin());
    };
    for (std::size_t saved = 0; saved < count; ++saved) {
        adopt(saved);
        XtraMolInfo info;
        processConform2(search, info);
    }
    // Leaves the molecule in the first saved conformer, not the last one offered, as the start for
    // what follows.
    adopt(0);
    return true;
}

int resumeStoppedWalk(MmMolecule& m, int done, int planned)
{
    if (m.printLevel > 0)
        ZQ_printf("\n ..Restarting from a stoped job (%d/%d) ... continuing.\n\n", done, planned);
    int& steps = m.search.maxExamined;
    // With 60 of 100 steps done, a limit of 80 in this run is raised to the old 100, while a limit
    // of 100 gives 50 + 1 + 60 = 111. A limit below the steps done is left alone, and the walk
    // then takes no step.
    if (steps >= done)
        steps = planned > steps ? planned : cappedCount(0.5 * planned + 1 + done);
    return done;
}

/// A walk that went its whole way goes on, cooler, for as many steps as this run plans, after its last one.
int extendFinishedWalk(MmMolecule& m, int done, int conformers)
{
    SearchSettings& plan = m.search;
    const int added = std::max(plan.maxExamined, 1);
    // The division is between whole numbers: after 1000 steps, 300 more give 3 + 1, and both
    // temperatures are divided by 4. The caller rules out done = 0, and added is at least 1, so
    // the divisor is not 0.
    const double cooling = done / std::min(added, done) + 1.0;
    plan.startTemperature /= cooling;
    plan.endTemperature /= cooling;
    // Added up as doubles, so that a large stored count reaches cappedCount without overflowing an
    // int.
    const int next = cappedCount(done + 1.0);
    plan.maxExamined = cappedCount(static_cast<double>(next) + added);
    if (m.printLevel > 0) {
        ZQ_printf("\n ..Continuing a previous job with %d conformers.\n", conformers);
        ZQ_printf("   Tightening constraints and moving on with T = %6.1f K.\n\n", temperatureAt(plan, next));
    }
    return next;
}

// Answers the step to start from and may change the step limit and both temperatures on the way,
// so it has to run before the walk reads them. If the saved data cannot be used, the walk starts
// afresh at 0.
int firstStep(Search& search)
{
    MmMolecule& m = search.m;
    // A walk continued by an earlier version may have stored one step more than it planned.
    const int planned = storedCount(m, "CONF_MXITR"), done = std::min(storedCount(m, "CONF_MINS"), planned);
    if (done == 0)
        return 0;
    const int conformers = storedCount(m, "CONFORMERS_SAVED");
    if (!offerSavedConformers(search, conformers)) {
        ZQ_printf("Problem finding previous conformation data\n");
        return 0;
    }
    return done < planned ? resumeStoppedWalk(m, done, planned) : extendFinishedWalk(m, done, conformers);
}

// ---- The walk

/// The molecule is the walk's current conformer, but while a step is under way.
class Walk {
public:
    Walk(Search& context, int windowLength, int startStep)
        : search(context), step(startStep), acceptances(windowLength), energyChanges(windowLength)
    {
    }

    Status run()
    {
        // tryCandidate widens the energy window at each step; this puts the caller's value back
        // when the walk ends.
        const SavedValue window(m.search.energyWindow);
        while (step < m.search.maxExamined && !stopsOnRequest()) {
            const Verdict verdict = tryCandidate();
            if (verdict == Verdict::Fatal)
                return searchFailed;
            // The step is counted only once its successor has a starting point. Every exit but the
            // fatal one goes through storeProgress, so the walk can be taken up later.
            if (!goOnFrom(decide(verdict)))
                break;
            ++step;
            if (ranOutOfTime())
                break;
        }
        storeProgress();
        return Status::Ok;
    }

private:
    int windowLength() const { return static_cast<int>(acceptances.size()); }
    double kT() const { return boltzmann * temperature; }

    bool stopsOnRequest()
    {
        // A request is not honoured before step 2, so a fresh walk has examined its start and one
        // moved candidate by then.
        if (!search.stopWanted() || step <= 1)
            return false;
        if (m.printLevel > 0)
            ZQ_printf("\n  !! Early Termination Signal Caught !!\n");
        // Counts one step less as done, so a resumed walk repeats it.
        --step;
        return true;
    }

    bool ranOutOfTime() const
    {
        const bool isOut = search.isOutOfTime();
        if (isOut && m.printLevel > 0)
            ZQ_printf("\n ---- MC Conformation Time elaplsed (%.1f s), exiting early (%d/%d)\n\n",
                      search.elapsed(), step, m.search.maxExamined);
        return isOut;
    }

    Verdict tryCandidate()
    {
        temperature = temperatureAt(m.search, step);
        // Widened by 2 kT, so that hot steps may keep higher conformers: a window of 10 becomes
        // about 11.2 at 300 K.
        m.search.energyWindow = 2 * kT() + baseWindow;
        // Saved before the move, because fellBack compares with it and goOnFrom returns to it
        // after a rejection.
        current.energy = m.finalEnergy;
        current.xyz = m.xyz;

        // Step 0 submits the molecule unmoved. Later attempts that needed a follow-up count as
        // stalls.
        if (step > 0)
            stalls += makeRandomMove(m);
        flattenLayout(m);
        if (!m.runFlags3.has(RunFlag3::NoPrintCopy))
            beforeMinimizing = m.xyz;
        search.showProgress(step + 1, step + 1 >= m.search.maxExamined);

        // Both values must be read before submitConform: it may lower the minimum, and a request
        // may arrive while it runs.
        const double lowestBefore = list.minEnergy;
        const bool wasStopping = search.stopWanted();
        const Verdict verdict = submitConform(
            search, {.number = step, .check = step == 0 ? GeometryCheck::Record : GeometryCheck::Strict});
        if (!wasStopping && search.stopWanted())
            ZQ_printf("DEBUG: Conformational analysis terminate request found\n");
        if (verdict == Verdict::Kept && m.finalEnergy < lowestBefore)
            archiveBestSoFar(m, " Korvane Conformer temp archive", step + 1, m.ffDisplayName);
        countStall(verdict);
        return verdict;
    }

    void countStall(Verdict verdict)
    {
        if (verdict == Verdict::Kept) {
            stalls = 0;
            // A new conformer ends the stall in any case, but renews the patience for restarts
            // only if it lies low enough to matter.
            if (m.finalEnergy < list.minEnergy + m.search.energyWindow)
                restarts = 0;
        } else if (verdict == Verdict::Duplicate || verdict == Verdict::SymmetricDuplicate) {
            // One step can add more than one stall: a duplicate that is the conformer just left
            // counts here, in decide and again in goOnFrom.
            ++stalls;
        } else if (verdict != Verdict::OutsideWindow && m.finalEnergy >= list.minEnergy + baseWindow) {
            ++stalls;
        }
    }

    bool fellBack()
    {
        // The cheap energy test comes first and spares most candidates the comparison of
        // geometries.
        return std::abs(current.energy - m.finalEnergy) < 1.0 && m.runFlags.has(RunFlag::Optimize) &&
               isDup(m, m.xyz, current.xyz, m.finalEnergy, current.energy) != Likeness::Distinct;
    }

    /// Once, after a window's worth of steps: a walk that is too cold to climb is made hotter.
    void adaptTemperature()
    {
        // Overwrites the oldest change once the ring is full. The count itself only grows, so the
        // test below lets the adjustment through a single time.
        energyChanges[changeCount++ % windowLength()] = std::abs(current.energy - m.finalEnergy);
        if (changeCount != windowLength() + 1)
            return;
        const auto begin = energyChanges.begin(), end = energyChanges.end();
        const double mean = std::accumulate(begin, end, 0.0) / windowLength();
        const double rms = std::sqrt(std::inner_product(begin, end, begin, 0.0) / windowLength() + 1e-36);
        // The temperature at which a typical climb would pass with a probability of 0.95. For a
        // mean and rms of 0.1 kcal/mol it is 0.1 / 0.0513 / 0.0019871, about 981 K.
        const double needed = 0.5 * (mean + rms) / -std::log(0.95) / boltzmann;

        double& start = m.search.startTemperature;
        if (std::exp(-mean / kT()) < 0.9 && needed > start) {
            // Limits the jump: a need of more than 100 times the present start raises it only
            // 50-fold. The new value takes effect at the next step, through temperatureAt.
            start = needed > 100 * start ? 50 * start : needed;
            if (m.printLevel > 0)
                ZQ_printf("  Increasing initial temperature\n");
        }
    }

    bool passesMetropolis(Verdict verdict) const
    {
        // Other verdicts, such as a failed minimization or the minimum just left, are no place to
        // go on from, however low their energy.
        if (verdict != Verdict::Kept && verdict != Verdict::OutsideWindow && verdict != Verdict::Duplicate)
            return false;
        // Downhill moves pass without drawing a random number. A climb of 1 kcal/mol at 300 K
        // passes with exp(-1 / 0.596), about 0.19.
        return m.finalEnergy < current.energy || Drand() < std::exp((current.energy - m.finalEnergy) / kT());
    }

    /// Whether the candidate becomes the current conformer.
    bool decide(Verdict verdict)
    {
        if (step > 0 && fellBack()) {
            verdict = Verdict::SameMinimum;
            ++stalls;
        } else if (step > 0 && m.finalEnergy != failedEnergy) {
            adaptTemperature();
        }
        // The start has no predecessor to be judged against, so it is taken as it is.
        const bool accepted = step == 0 || passesMetropolis(verdict);
        acceptances[step % windowLength()] = accepted;
        printOutLine(search, {.candidate = step,
                              .verdict = verdict,
                              .before = beforeMinimizing,
                              .temperature = temperature,
                              .localAcceptance = 100.0 * std::ranges::count(acceptances, true) /
                                                 std::min(step + 1, windowLength()),
                              .accepted = accepted});
        return accepted;
    }

    /// Moves are drawn at random, so a walk that has stalled may still not have tried each of them enough to
    /// judge; until then it goes on rather than end early.
    bool hasTriedEveryMove() const
    {
        constexpr int triesPerMove = 10;
        // With 7 moves this asks for 70 steps, or for the whole walk if that is shorter.
        return step + 1 >= std::min(m.search.maxExamined, triesPerMove * moveCount(moveListsOf(m)));
    }

    /// Chooses where the next step starts. False if the walk has nothing more to find.
    bool goOnFrom(bool accepted)
    {
        // With one conformer a restart could only lead back to it, so the walk gets twice the
        // stalls before it ends.
        const bool hasChoice = list.occupiedCount() > 1;
        if (!hasChoice && stalls > 2 * windowLength() && hasTriedEveryMove()) {
            ZQGenericStdout(" \nNo improvements found past initial conformer, exiting search early\n");
            return false;
        }
        if (hasChoice && stalls > windowLength()) {
            if (restarts > patience && hasTriedEveryMove()) {
                ZQGenericStdout(" \nNo improvements found, exiting search early\n");
                return false;
            }
            restart();
        } else if (!accepted) {
            // An accepted candidate needs no such step: it is still in the molecule, and the next
            // tryCandidate saves it as current.
            adoptConformer(m, current);
            ++stalls;
        }
        return true;
    }

    /// From a kept conformer, drawn by its Boltzmann weight.
    void restart()
    {
        // Both steps rearrange the slots, so they precede the sums, whose positions are used as
        // slot indices below.
        removeZeros(list);
        sortMolList(list);
        std::vector<double> runningSums;
        double total = 0;
        for (const Conformer& conformer : list.slots)
            runningSums.push_back(total += std::exp((list.minEnergy - conformer.energy) / kT()));
        // The first sum above the draw marks the conformer. At kT = 0.596, energies 0 and 1 have
        // sums 1 and 1.187; a draw of 1.1 picks the second. If rounding or the small addition puts
        // the draw past the last sum, the first slot is taken.
        const auto drawn =
            std::ranges::upper_bound(runningSums, Drand() * (total < 1e-4 ? total + 1e-6 : total));
        adoptConformer(m, list.slots[drawn == runningSums.end() ? 0 : drawn - runningSums.begin()]);

        if (m.printLevel > 0)
            ZQ_printf("Restarting from a new minima %.3f\n",
                      m.finalEnergy * unitFactors(m.runFlags2.energyUnit()).energy);
        ++restarts;
        stalls = 0;
    }

    void storeProgress()
    {
        // Equal values mark a finished walk, which firstStep extends; fewer steps than planned
        // mark a stopped one, which it resumes.
        storeScalar(m.propDict, "CONF_MINS", step);
        storeScalar(m.propDict, "CONF_MXITR", m.search.maxExamined);
        if (search.stopWanted())
            for (const char* key : {"CONF_EARLY_TERMINATE", "USER_TERMINTE"})
                storeScalar(m.propDict, key, 1);
    }

    Search& search;
    MmMolecule& m = search.m;
    MolList& list = search.list;
    // Copied when the walk is built, before the window in the settings is widened.
    const double baseWindow = m.search.energyWindow;
    const int patience = moveCount(moveListsOf(m)) / 2 + 3; ///< restarts without a new conformer

    int step;
    double temperature = 0;
    Conformer current;
    std::vector<Vec3> beforeMinimizing;
    int stalls = 0;
    int restarts = 0;

    // The last few steps, in a ring.
    std::vector<bool> acceptances;
    std::vector<double> energyChanges;
    // Counts all changes recorded so far; its remainder by the window length is the slot to write.
    int changeCount = 0;
};

} // namespace

Status doMonteCarlo(Search& search)
{
    MmMolecule& m = search.m;
    // Grows with the number of moves and is at least 2, so the rings are not empty: 7 moves give
    // 35 / 2 + 2 = 19.
    const int windowLength = 5 * moveCount(moveListsOf(m)) / 2 + 2;
    if (m.printLevel > 0)
        ZQ_printf("\n  Using Monte-Carlo algorithm.\n\n");
    initVerboseOutput(search, windowLength);

    const int startStep = firstStep(search);
    // After firstStep, which may have lowered both temperatures. It keeps the walk from warming up
    // when the start is set below the end.
    m.search.startTemperature = std::max(m.search.startTemperature, m.search.endTemperature);
    preoptimize(m);
    stopEchoingKeywords(m);

    search.stopWanted(); // the watcher forgets a request that is pending
    turnOn_MMsoftKill_watcher();
    const Status status = Walk(search, windowLength, startStep).run();
    turnOff_MMsoftKill_watcher();
    return status;
}

} // namespace zq
