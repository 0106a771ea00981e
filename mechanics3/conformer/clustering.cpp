#include "mechanics3/conformer/clustering.hpp"

#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/conformer/similarity.hpp"
#include "mechanics3/jobfiles/job_scratch.hpp"

#include <zqmin/runtime/system.h>
#include <zqmin/sub_jobs.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <new>
#include <string>
#include <vector>

namespace zq {
namespace {

using namespace prune_method;
using distance_measure::lastHeavyAtomMeasure;

constexpr double bytesPerMegabyte = 1048576;

struct Pair {
    int higher, lower; ///< slots, by energy
    float distance;
};

class PairDistance {
public:
    PairDistance(MmMolecule& molecule, const MolList& list) : m(molecule), slots(list.slots)
    {
        if (measure == 0)
            for (const Conformer& conformer : slots)
                torsions.push_back(bondTorsions(m, conformer.xyz));
    }

    double operator()(int i, int j) const
    {
        if (measure == distance_measure::torsions)
            return largestTorsionDifference(torsions[i], torsions[j]);
        if (measure <= lastHeavyAtomMeasure)
            return getMolRmsHeavy(m, slots[i].xyz, slots[j].xyz, measure);
        // A few wide centres can lie alike in conformers of quite another shape.
        return std::max(getMolRmsV2(m, slots[i].xyz, slots[j].xyz, m.printLevel >= 1, centreMeasure()),
                        heavyAtomsApart(m, slots[i].xyz, slots[j].xyz));
    }

private:
    int centreMeasure() const { return measure - lastHeavyAtomMeasure; }

    MmMolecule& m;
    const std::vector<Conformer>& slots;
    const int measure = m.search.distanceMeasure;
    std::vector<std::vector<double>> torsions;
};

class Clustering {
public:
    Clustering(MmMolecule& molecule, MolList& conformers) : m(molecule), list(conformers) {}

    PruneResult run()
    {
        if (!reservePairs())
            return PruneResult::OutOfMemory;
        if (m.printLevel >= 1)
            printSettings();
        if (!measurePairs())
            return PruneResult::OutOfMemory;
        std::ranges::stable_sort(pairs, {}, &Pair::distance);
        if (method == dropLessCentral)
            findCloseNeighbours();
        removeClosest();
        return PruneResult::Done;
    }

private:
    bool isOccupied(int slot) const { return list.slots[slot].occupied(); }
    static double megabytes(std::size_t pairCount)
    {
        return sizeof(Pair) * static_cast<double>(pairCount) / bytesPerMegabyte;
    }
    static int printable(std::size_t pairCount)
    {
        return static_cast<int>(std::min<std::size_t>(pairCount, INT_MAX));
    }

    bool makeRoom(std::size_t pairCount)
    {
        try {
            pairs.reserve(pairCount);
            return true;
        } catch (const std::bad_alloc&) {
            ZQ_printf("\n !!Warning:  Running out of memory\n");
            return false;
        }
    }

    /// A long list starts with room for its close pairs only.
    bool reservePairs()
    {
        constexpr std::size_t manyPairs = 3'276'800, closePairsPerSlot = 100;
        const std::size_t count = list.slots.size();
        std::size_t room = count * (count - 1) / 2;
        if (room > manyPairs && (measure != distance_measure::torsions || tolerance != 0))
            room = closePairsPerSlot * count;
        if (makeRoom(room))
            return true;
        ZQ_printf("     Requested %.2f Mb\n", megabytes(room));
        ZQ_printf("     Most likely too many intermediate results are being saved.\n");
        ZQ_printf("     Rerun with lower MAXITR and/or MAXCONFS\n");
        ZQ_printf("     [%d from a base of %d ]\n", printable(room), list.count());
        return false;
    }

    bool keepPair(int i, int j, double distance)
    {
        if (const std::size_t room = 3 * pairs.size(); pairs.size() == pairs.capacity() && !makeRoom(room)) {
            ZQ_printf("\n   (Requesting %.2f Mb (%d/%d)\n", megabytes(room), printable(room), list.count());
            return false;
        }
        const bool firstIsHigher = list.slots[i].energy > list.slots[j].energy;
        pairs.push_back({firstIsHigher ? i : j, firstIsHigher ? j : i, static_cast<float>(distance)});
        return true;
    }

    bool measurePairs()
    {
        const PairDistance distanceOf(m, list);
        const bool keepsFarPairs = tolerance == 0 || measure == 0;
        for (int i = 0; i < list.count(); ++i) {
            for (int j = i + 1; j < list.count(); ++j) {
                if (!isOccupied(i) || !isOccupied(j))
                    continue;
                const double distance = distanceOf(i, j);
                if ((keepsFarPairs || distance < 1.1 * tolerance) && !keepPair(i, j, distance))
                    return false;
            }
            showProgress(100.0 * i / list.count());
        }
        return true;
    }

    void findCloseNeighbours()
    {
        closeNeighbours.resize(list.slots.size());
        for (const Pair& pair : pairs) {
            if (pair.distance >= tolerance)
                break;
            closeNeighbours[pair.higher].push_back(pair.lower);
            closeNeighbours[pair.lower].push_back(pair.higher);
        }
    }

    std::ptrdiff_t closeNeighboursLeft(int slot) const
    {
        return std::ranges::count_if(closeNeighbours[slot], [&](int other) { return isOccupied(other); });
    }

    int victimOf(const Pair& pair) const
    {
        if (method < dropLessCentral || pair.lower == 0)
            return pair.higher;
        if (pair.higher == 0)
            return pair.lower;
        if (method == dropLessCentral)
            return closeNeighboursLeft(pair.lower) < closeNeighboursLeft(pair.higher) ? pair.lower
                                                                                      : pair.higher;
        ZQ_printf(" Illegal prune modification mode %d\n", method);
        return pair.higher;
    }

    void removeClosest()
    {
        int removalsLeft = list.occupiedCount() - (method >= dropHigherEnergy ? 0 : m.search.maxKept);
        for (const Pair& pair : pairs) {
            if (removalsLeft <= 0 || (tolerance > 0 && pair.distance > tolerance))
                break;
            if (isOccupied(pair.higher) && isOccupied(pair.lower)) {
                list.slots[victimOf(pair)].vacate();
                --removalsLeft;
            }
        }
    }

    void printSettings() const
    {
        if (measure != distance_measure::torsions)
            ZQ_printf("  Filtering via clustering measure %d.\n", measure);
        else
            ZQ_printf("  Filtering using default clustering measure.\n");
        if (method == dropHigherEnergy || method == dropLessCentral) {
            ZQ_printf("  With tolerance of %g\n", tolerance);
            ZQ_printf("  Using clustering algorithm #%d\n", method);
            ZQ_printf("  Starting with %d molecules\n", list.occupiedCount());
        }
        ZQ_printf("\n");
    }

    void showProgress(double percent)
    {
        constexpr double secondsBetweenReports = 90, leastPercent = 0.5;
        const double now = elaptime_();
        if (now - lastReport <= secondsBetweenReports || percent <= leastPercent)
            return;
        const std::string progress = strprintf("Filtering %6.2f%% complete", percent);
        if (m.printLevel >= 1)
            ZQ_printf("   ... %s\n", progress.c_str());
        showAnalysis(m, progress);
        lastReport = now;
    }

    MmMolecule& m;
    MolList& list;
    const int method = m.search.pruneMethod;
    const int measure = m.search.distanceMeasure;
    const double tolerance = m.search.pruneTol;
    std::vector<Pair> pairs;
    std::vector<std::vector<int>> closeNeighbours; ///< by slot: those within the tolerance
    double lastReport = elaptime_();
};

} // namespace

PruneResult pruneByClustering(MmMolecule& m, MolList& list)
{
    if (m.search.pruneMethod == bySurfaceArea) {
        ZQ_printf("Pruning by surface area not implemented (b)\n");
        return PruneResult::NotImplemented;
    }
    const bool tooMany = list.occupiedCount() > m.search.maxKept && !m.runFlags3.has(RunFlag3::KeepAll);
    return tooMany || m.search.pruneMethod >= dropHigherEnergy ? Clustering(m, list).run()
                                                               : PruneResult::Done;
}

} // namespace zq
