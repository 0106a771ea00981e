// What the systematic search, the Monte Carlo walk and the invariance test share while they run.
#pragma once

#include "mechanics3/conformer/candidate.hpp"
#include "mechanics3/conformer/offer.hpp"
#include "mechanics3/conformer/torsion_table.hpp"

#include <zqmin/runtime/system.h>

#include <algorithm>
#include <limits>
#include <optional>

namespace zq {

/// A search has been ended by a candidate that could not be computed, or its list could not be pruned.
constexpr Status searchFailed = Status::SearchFailed;

/// Counts of combinations outgrow what messages and settings hold.
constexpr int cappedCount(double count)
{
    return static_cast<int>(std::min<double>(count, std::numeric_limits<int>::max()));
}

struct Search {
    Search(MmMolecule& molecule, MolList& conformers) : m(molecule), list(conformers) {}

    MmMolecule& m;
    MolList& list;
    TorsionTable table;
    OfferHistory history;

    bool headerDone = false; ///< of the printed table
    bool stopLatched = false;
    double startTime = elaptime_();
    std::optional<double> lastMonitorTime;

    /// Every minimization clears the request to stop, so it is remembered here. Ask after each.
    bool stopWanted();

    double elapsed() const { return elaptime_() - startTime; } ///< wall seconds
    bool isOutOfTime() const;

    /// Tells the job monitor, if it has not heard for a while or `now` is set.
    void showProgress(int candidate, bool now);
};

/// Labels the molecule's minimized geometry and offers it to the list.
Verdict processConform2(Search& search, XtraMolInfo& info);

/// Minimizes the molecule's geometry and, if the result is sound, offers it.
Verdict submitConform(Search& search, const Candidate& candidate);

/// A long task leaves its best conformer so far as the job's archive, in case it never ends.
void archiveBestSoFar(const MmMolecule& m, const char* header, int candidate,
                      std::string_view forceFieldName);

/// Puts a sketch that has been moved back into its plane of symmetry.
void flattenLayout(MmMolecule& m);

/// The keywords that every candidate applies are of no interest to the user.
void stopEchoingKeywords(MmMolecule& m);

} // namespace zq
