// Names, templates and alignments for hosts that work without a molecule.

#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/pharmacophore/centres.hpp"
#include "mechanics3/pharmacophore/template.hpp"

#include <zqmin/pharmacophore.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <memory>

namespace zq {
namespace {

/// The method's number without its sign; the lowest int has no positive twin and counts as the highest.
int magnitudeOf(int method)
{
    return method == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : std::abs(method);
}

// Text buffers arrive without a size, so a host has to provide this many characters for each.
constexpr std::size_t textSize = 256;
// setupOnlyMode is added to a mode: 102 asks for mode 2, setup only.
constexpr int setupOnlyMode = 100, noAlignment = -1;

void giveText(char* buffer, std::string_view text)
{
    if (buffer)
        copyText(buffer, textSize, text);
}

void giveTransform(double* transform, const Transform& motion)
{
    if (transform)
        std::ranges::copy(asColumns(motion), transform);
}

bool finiteCentres(int count, const genericCfdCenter_* given)
{
    // A null list or a negative count is read as no centres, and then the answer is true.
    // centresFrom reads its arguments the same way, so both see the same centres.
    for (const genericCfdCenter_& c : std::span(given, given ? std::max(count, 0) : 0))
        if (!allFinite(std::array{c.x, c.y, c.z}, "the coordinates of a centre"))
            return false;
    return true;
}

constexpr char nonFiniteCentre[] = "A centre's coordinates are not finite numbers";

std::vector<CfdCentre> centresFrom(int count, const genericCfdCenter_* given)
{
    std::vector<CfdCentre> centres;
    for (const genericCfdCenter_& c : std::span(given, given ? std::max(count, 0) : 0))
        centres.push_back({c.code, c.group, {c.x, c.y, c.z}, c.radius, c.second, CfdPriority{c.priority}});
    return centres;
}

// The places where a host wants its results, and the step that fills them. They are written for a
// refused alignment too, so the return value has to be checked before the numbers are used.
struct AlignOutputs {
    double *score, *other, *transform;
    int* closeCount;

    int operator()(const Alignment& result) const
    {
        setIfGiven(score, result.misfit);
        setIfGiven(other, result.otherMisfit);
        setIfGiven(closeCount, result.closeCount);
        giveTransform(transform, result.transform);
        return result.found ? 0 : noAlignment;
    }
};

template <class Record>
int alignRecords(const char* routine, int count, const Record* records, int method, int verbosity,
                 const AlignOutputs& outputs)
{
    // Refused before the guarded part, as is a missing list, so the outputs keep what the host had
    // in them. A count of 0 may come with a null list.
    if (count < 0)
        return refuseCall(routine, "a negative count of centre pairs");
    if (count > 0 && !records)
        return code(Status::Failed);
    return guardedOr(code(Status::Failed), [&] {
        std::vector<CentrePair> pairs;
        for (const Record& record : std::span(records, std::max(count, 0))) {
            const auto& c = reinterpret_cast<const alignCenter3&>(record); // either record begins with one
            // One bad point fails the whole call, before any output is written.
            if (!allFinite(c.fixed, "the fixed points") || !allFinite(c.mobile, "the mobile points"))
                return code(Status::Failed);
            pairs.push_back({asPoints(c.fixed, 1)[0], asPoints(c.mobile, 1)[0], c.radius, c.weight,
                             c.mustFit == 1, c.code});
        }
        // The sign of the method carries the orientation: 4 and -4 are both MustFitFirst, but with
        // -4 the first fit leaves the fixed set where it is. The must-fit count of 0 is a
        // placeholder that alignWithDefaults replaces for the methods that need it.
        return outputs(
            Aligner().alignWithDefaults(pairs, {AlignMethod{magnitudeOf(method)}, method > 0, 0, verbosity}));
    });
}

} // namespace
} // namespace zq

using namespace zq;

unsigned getCFDcode(const char* name)
{
    // 0 is the answer after a failure as well as for text that is neither a name nor a number.
    return guardedOr(0u, [&] { return featureCode(name ? name : ""); });
}

const char* getCFDstring(unsigned code, char* buffer)
{
    // Without a buffer there is nowhere to compose a name, so only those in the fixed tables can
    // be given. They are constants that the host must not free.
    if (!buffer)
        return ownFeatureName(code) ? ownFeatureName(code) : "UNKNOWN_CFD";
    guarded([&] { giveText(buffer, featureName(code)); });
    return buffer;
}

pharmacaphore* getPharm(int count, const genericCfdCenter_* centres, int verbosity, char* errorText)
{
    // Written first, so that it is what the host reads if the guarded part throws. The regular
    // text replaces it.
    giveText(errorText, "Unexpected exception in init");
    return guardedOr<pharmacaphore*>(nullptr, [&] {
        auto pharm = std::make_unique<pharmacaphore>();
        const PharmError error = pharm->initPharm(centresFrom(count, centres), verbosity);
        giveText(errorText, error.text);
        // On success the host becomes the owner and gives the object back through releasePharm. On
        // an error the unique_ptr still holds it and deletes it.
        return error ? nullptr : pharm.release();
    });
}

int modPharmRads(pharmacaphore* pharm, double factor)
{
    // Factors accumulate: 1.1 given twice makes 1.21 times the first value. A factor that is zero,
    // negative or NaN changes nothing, and the return value does not tell.
    if (pharm && factor > 0)
        pharm->radiusFactor *= factor;
    return 0;
}

int releasePharm(pharmacaphore* pharm)
{
    // A null pointer is fine here, as delete ignores it.
    delete pharm;
    return 0;
}

int getCfdMatches(pharmacaphore* pharm, int count, const genericCfdCenter_* centres, int mode, int bulk,
                  int mirror, int* matchCount, char* errorText)
{
    // Set before anything can fail, so an early return leaves no old count behind.
    setIfGiven(matchCount, 0);
    giveText(errorText, "Unexpected exception [A]");
    if (!finiteCentres(count, centres)) {
        giveText(errorText, nonFiniteCentre);
        return code(Status::Failed);
    }
    return guardedOr(-1, [&] {
        // Stands in when the host has no pharmacophore. Its matches vanish with it, and only the
        // count, the text and the status get out.
        pharmacaphore empty;
        pharmacaphore& target = pharm ? *pharm : empty;
        const bool setupOnly = mode >= setupOnlyMode;
        const PharmError error =
            target.getMatches(centresFrom(count, centres),
                              {setupOnly ? mode - setupOnlyMode : mode, setupOnly, bulk != 0, mirror != 0});
        setIfGiven(matchCount, target.matchCount);
        giveText(errorText, error.text);
        return code(error.status);
    });
}

int getAlignRotx3(const pharmacaphore* pharm, int index, double* score, double* dist2, int* matched,
                  double transform[16], int* map, double* penalty, int* mirrored)
{
    // ssize is signed, so the comparison with `index` is between signed numbers.
    if (!pharm || index < 0 || index >= std::ssize(pharm->alignments))
        return code(Status::Failed);
    const CfdAlignment& alignment = pharm->alignments[index];
    setIfGiven(score, alignment.score);
    setIfGiven(dist2, alignment.dist2);
    setIfGiven(matched, alignment.matched);
    setIfGiven(penalty, alignment.exclEnergy);
    setIfGiven(mirrored, alignment.mirrored);
    giveTransform(transform, alignment.transform);
    // The map is copied whole, with no size to check against, so the host's array has to hold all
    // its entries.
    if (map)
        std::ranges::copy(alignment.map, map);
    return code(Status::Ok);
}

int getAlignRotx(const pharmacaphore* pharm, int index, double* score, double* dist2, int* matched,
                 double transform[16], int* map)
{
    return getAlignRotx3(pharm, index, score, dist2, matched, transform, map, nullptr, nullptr);
}

int alignCoords3(int count, const alignCenter3* centres, int, int method, double* score, double* other,
                 double transform[16], int* closeCount)
{
    // The fixed verbosity of 1 prints a line for each fit and one for the result.
    return alignRecords("alignCoords3", count, centres, method, 1, {score, other, transform, closeCount});
}

int alignCoords4(int count, const alignCenter4* centres, int, int method, double* score, double* other,
                 double transform[16], int* closeCount, int verbosity)
{
    return alignRecords("alignCoords4", count, centres, method, verbosity,
                        {score, other, transform, closeCount});
}

// Works on plain arrays and leaves more to the host than alignRecords: the method is taken with
// its sign, the orientation is an argument of its own, and the must-fit count and weight factor
// are used as given.
int alignCoordsA(int count, int method, int orient, const double* fixed, const double* mobile,
                 const double* radii, double weightFactor, const int* mustFit, int mustFitCount, int,
                 const double* weights, double*, double*, char* marks, double* score, double* other,
                 double transform[16], int* closeCount, int verbosity)
{
    if (count < 0)
        return refuseCall("alignCoordsA", "a negative count of centre pairs");
    if (count > 0 && !(fixed && mobile && radii))
        return code(Status::Failed);
    // The count is widened before it is multiplied, so three times a large count does not overflow
    // an int.
    if (count > 0 && !(allFinite(std::span(fixed, 3 * std::size_t(count)), "the fixed points") &&
                       allFinite(std::span(mobile, 3 * std::size_t(count)), "the mobile points")))
        return code(Status::Failed);
    return guardedOr(code(Status::Failed), [&] {
        std::vector<CentrePair> pairs;
        // Radii that are not positive get the default, but weights are taken as they are, or as 1
        // when there is no list.
        for (int k = 0; k < count; ++k)
            pairs.push_back({asPoints(fixed, count)[k], asPoints(mobile, count)[k],
                             radii[k] > 0 ? radii[k] : cfd::defaultRadius, weights ? weights[k] : 1,
                             mustFit && mustFit[k] == 1});
        const Alignment result = Aligner().alignIfPossible(
            pairs, {AlignMethod{method}, orient != 0, mustFitCount, verbosity}, weightFactor);
        // Read after the alignment, which puts the marks into `pairs`. One character per pair is
        // written and no terminator, so the array needs `count` places.
        if (marks)
            std::ranges::transform(pairs, marks,
                                   [](const CentrePair& pair) { return static_cast<char>(pair.mark); });
        return AlignOutputs{score, other, transform, closeCount}(result);
    });
}

void SetAlignOutputCB(ZQOutputCallback callback)
{
    KOSetOutputCB(callback);
}

int isSetAlignOutputSet()
{
    return isKOOutputSet();
}
