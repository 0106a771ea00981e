/*
 * Matches a molecule against its template, either by pharmacophore features or atom by atom, and
 * reports the number of matches and the best score. testPharmacaphore packs its arguments into a
 * Request, picks matchFeatures or matchAtoms by a run flag, and gets an Outcome back from either.
 * If asked, it then hands the best match to storeMatch, which keeps results in the molecule's
 * property dictionary across calls. The feature path also keeps the molecule's centres and the
 * prepared template on the molecule, so later calls reuse them.
 */
#include "mechanics3/pharmacophore/pharmacophore_test.hpp"

#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "mechanics3/molecule/soft_kill.hpp"
#include "mechanics3/pharmacophore/molecule_centres.hpp"
#include "mechanics3/pharmacophore/structure_template.hpp"

#include <algorithm>

using namespace zq;

namespace zq {

/// Built from the molecule's template, with its radii as given, on first use.
struct PharmacophoreCache {
    pharmacaphore pharm;
};

namespace {

// Callers tell these from a match count by the sign. tooFewCentres is compared with the negated
// status of getMatches, so it has to stay in step with that status code.
constexpr int badTemplate = -1, noTemplate = -2, tooFewCentres = -8, outOfMemory = -10;

struct Request {
    bool setupOnly, store;
    int printLevel;
    double radiusFactor;
};

// On an error `best` stays default-constructed, and its score is still what the caller receives.
struct Outcome {
    int matches = 0; ///< or a negative error
    CfdAlignment best;
};

/// Matches that reach the threshold are collected; until one does, only the best is kept.
void storeMatch(MmMolecule& m, const CfdAlignment& match)
{
    PropDict& dict = m.propDict;
    int count = dict.empty() ? 0 : static_cast<int>(propertyNumber(dict, matchKey::count).value_or(0));
    const double threshold = m.jobOpts.minScore,
                 firstScore = propertyNumber(dict, matchKey::scores).value_or(0);
    // A single stored match below the threshold is a placeholder. With a threshold of 5, scores
    // arriving as 3, 4, 2, 6, 7 store 3, replace it by 4, drop 2, replace 4 by 6 and append 7. An
    // equal score also replaces the placeholder.
    const bool replaces = count == 1 && firstScore < threshold;
    if (count > 0 && match.score < (replaces ? firstScore : threshold))
        return;
    if (replaces) {
        // The rows must go before the new ones are appended, or the old match would remain beside
        // its replacement. The count needs no removal because it is written again below.
        for (const char* key : {matchKey::coords, matchKey::scores, matchKey::maps, matchKey::transforms})
            removeProperty(dict, key);
        count = 0;
    }
    storeScalar(dict, matchKey::count, count + 1);
    appendRow(dict, matchKey::coords, constFlat(m.xyz));
    // The score has to stay first in the row, since the next call reads firstScore from the front
    // of this property.
    appendRow(
        dict, matchKey::scores,
        std::array{match.score, match.dist2, 1.0 * match.matched, match.exclEnergy, 1.0 * match.mirrored});
    if (!match.map.empty())
        appendRow(dict, matchKey::maps, std::vector<double>(match.map.begin(), match.map.end()));
    appendRow(dict, matchKey::transforms, asColumns(match.transform));
}

void printMatches(std::span<const CfdAlignment> matches, int printLevel)
{
    if (printLevel > 0)
        ZQ_printf("\n Found %d matches:\n", static_cast<int>(matches.size()));
    for (int k = 0; k < std::ssize(matches) && printLevel > 1; ++k) {
        ZQ_printf("    %4d : %9.3f %10.3g %4d {", k + 1, matches[k].score, matches[k].dist2,
                  matches[k].matched);
        for (int group : matches[k].map) {
            if (group < 0)
                ZQ_printf(" %2s ", "**");
            else
                ZQ_printf(" %2d ", group + 1);
        }
        ZQ_printf("}\n");
    }
}

bool placeOwnCentres(MmMolecule& m, int printLevel)
{
    // Centres are generated once and then reused, so a later change of alignMode has no effect
    // while they are set. Their positions are recomputed below on every call, because the
    // coordinates may have changed.
    if (!m.cfdCentres)
        m.cfdCentres = generateMolCFD(m, CentreMode{m.jobOpts.alignMode}, printLevel > 3);
    else if (printLevel > 3)
        printAlignmentCenters(m, *m.cfdCentres);
    const auto lacksAtom = [&](const CfdCentre& centre) {
        return !std::ranges::all_of(centre.atomGroup.atoms, [&](int atom) { return m.hasAtom(atom); });
    };
    generateCfdXyz(m, *m.cfdCentres, m.xyz);
    // Only missing atoms count as failure here; the number that generateCfdXyz returns is not
    // consulted.
    return std::ranges::none_of(m.cfdCentres->centres, lacksAtom);
}

Outcome matchFeatures(MmMolecule& m, const Request& request)
{
    if (!placeOwnCentres(m, request.printLevel)) {
        ZQ_printf("ERROR: a pharmacophore centre names an atom that the molecule lacks\n");
        return {badTemplate};
    }
    if (!m.cfdTemplate) {
        ZQ_printf(" ERROR: No pharmacaphore template read in\n");
        return {noTemplate};
    }
    pharmacaphore& pharm = m.pharmacophoreCache.get().pharm;
    // The prepared template is rebuilt if it has no sets yet or if the number of template centres
    // differs from the one it was built for.
    if (pharm.sets.empty() || pharm.centerCount != std::ssize(m.cfdTemplate->centres)) {
        if (const PharmError error = pharm.initPharm(m.cfdTemplate->centres, request.printLevel)) {
            ZQ_printf(" Internal error in pharmacaphore generation: %s\n", error.text.c_str());
            // Clearing it leaves the sets empty, so the next call tries the setup again instead of
            // using a half-built state.
            pharm = {};
            return {badTemplate};
        }
    }

    // Set on every call because the cached object outlives it. Zero or a negative factor means 1
    // here, while matchAtoms passes zero on and raises negative values to it.
    pharm.radiusFactor = request.radiusFactor > 0 ? request.radiusFactor : 1;
    const MatchOptions options{.mode = m.jobOpts.alignOption,
                               .setupOnly = request.setupOnly,
                               .bulk = true,
                               .mirror = m.runFlags3.has(RunFlag3::MatchEnantiomer),
                               .stop = [&m] { return stopRequested(m); }};
    if (const PharmError error = pharm.getMatches(m.cfdCentres->centres, options)) {
        const int result = -code(error.status);
        if (error.status == Status::Cancelled) {
            ZQ_printf(" Pharmacophore matching stopped on request\n");
            return {result};
        }
        // A setup-only call at print level 0 may find too few centres without a message; the
        // negative result still tells the caller.
        if (!(request.setupOnly && result == tooFewCentres && request.printLevel == 0))
            ZQ_printf(" Internal error in pharmacaphore matching: %s (%d)\n", error.text.c_str(),
                      code(error.status));
        return {result};
    }
    // Only the first matchCount alignments belong to this call's result.
    const auto matches = std::span(pharm.alignments).first(pharm.matchCount);
    printMatches(matches, request.printLevel);
    // The best match is copied out of the cache; among equal scores the first one wins.
    return {pharm.matchCount,
            matches.empty() ? CfdAlignment{} : *std::ranges::max_element(matches, {}, &CfdAlignment::score)};
}

Outcome matchAtoms(const MmMolecule& m, const Request& request)
{
    if (!m.cfdTemplate) {
        ZQ_printf("ERROR: no 'external strucure/pharmacaphore set\n");
        return {badTemplate};
    }
    // Must precede matchStructure, so that indices in the template are known to exist before they
    // are used.
    if (!isWellFormed(*m.cfdTemplate, m.natoms())) {
        ZQ_printf("ERROR: the structure template names a point or an atom that does not exist\n");
        return {badTemplate};
    }
    const auto [count, best] =
        matchStructure(*m.cfdTemplate, m.xyz, m.runFlags3.has(RunFlag3::MatchEnantiomer),
                       std::max(request.radiusFactor, 0.0), std::max(request.printLevel - 2, 0));
    return {count, best};
}

} // namespace

} // namespace zq

int testPharmacaphore(MmMolecule* m, double* bestScore, int setupOnly, int printLevel, int store,
                      double radiusFactor)
{
    if (!m)
        return badTemplate;
    const Request request{setupOnly != 0, store != 0, std::max(printLevel, 0), radiusFactor};
    const bool byAtoms = m->runFlags3.has(RunFlag3::StructureTemplate);
    // Declared outside the guarded call so that it survives an exception. If storing throws,
    // bestScore still gets the score found, although the return value is outOfMemory.
    Outcome outcome;
    const int thrown = guarded([&] {
        outcome = byAtoms ? matchAtoms(*m, request) : matchFeatures(*m, request);
        // An atom match is stored only with a positive score; a feature match is stored whatever
        // its score.
        if (request.store && outcome.matches > 0 && (outcome.best.score > 0 || !byAtoms))
            storeMatch(*m, outcome.best);
    });
    if (bestScore)
        *bestScore = outcome.best.score;
    if (thrown)
        ZQ_printf("DEBUG: internal memory error\n");
    return thrown ? outOfMemory : outcome.matches;
}

namespace zq {

} // namespace zq
