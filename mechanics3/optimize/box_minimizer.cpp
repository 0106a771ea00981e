#include "mechanics3/optimize/box_minimizer.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/keywords/keyword_step.hpp"
#include "mechanics3/keywords/range_check.hpp"

#include <zqmin/conformers.h>
#include <zqmin/minimizers.h>
#include <zqmin/runtime/exit.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace zq {
namespace {

constexpr int firstTestMode = 10, lastTestMode = 19;
constexpr int highestPrintLevel = 7;

/// What a minimization told the conformer searches, in the statuses of a job.
Status jobStatusOf(int mechanicsStatus)
{
    constexpr int notConverged = -33, keywordsRefused = -10;
    switch (mechanicsStatus) {
    case notConverged:
        return Status::NotConverged;
    case keywordsRefused:
        return Status::BadKeyword;
    default:
        return mechanicsStatus > 0 ? Status{mechanicsStatus} : Status::Failed;
    }
}

Status minimizeAtoms(MmMolecule& m)
{
    const int status = doMech(&m, 0, nullptr);
    if (std::isnan(m.finalEnergy)) // which the searches tell by a code that a job reads as a keyword's
        return Status::Failed;
    return status == 0 ? Status::Ok : jobStatusOf(status);
}

/// An energy that came out of a minimization is of use even when it did not quite converge.
bool gaveEnergy(Status status)
{
    return status == Status::Ok || status == Status::NotConverged;
}

/// The energy as a function of the box edge. Each value is a whole minimization, so the last accepted one and
/// the last trial are kept, and a small change of the edge starts where its centre did.
class BoxEnergy {
public:
    explicit BoxEnergy(MmMolecule& molecule) : m(molecule) {}

    /// `kind` is that of energyFn.
    double at(double edge, int kind)
    {
        if (kind > 0)
            return besideCentre(edge);
        if (accepted && accepted->edge == edge && kind != acceptedPoint)
            trial = accepted;
        else if (trial && trial->edge == edge && kind == acceptedPoint)
            accepted = trial;

        std::optional<Minimum>& slot = kind == acceptedPoint ? accepted : trial;
        if (!slot || slot->edge != edge)
            slot = minimumAt(edge, kind);
        centre = &*slot;
        moveTo(centre->end);
        return centre->energy;
    }

    /// The edge of the last point the search accepted, if any.
    std::optional<double> acceptedEdge() const
    {
        return accepted && !std::isnan(accepted->energy) ? std::optional(accepted->edge) : std::nullopt;
    }

private:
    static constexpr int acceptedPoint = 0;

    struct Minimum {
        double edge = 0, energy = 0;
        std::vector<Vec3> start, end; ///< of the second of its two minimizations
    };

    void moveTo(const std::vector<Vec3>& xyz) { std::ranges::copy(xyz, m.xyz.begin()); }

    /// A failed minimization has no energy, which the search takes as a refusal of the edge.
    double minimizeWithEdge(double edge)
    {
        ignoreStatus(applyKeywords(m, strprintf("CUBE=%g", edge)), "a fixed word");
        return gaveEnergy(minimizeAtoms(m)) ? m.finalEnergy : std::numeric_limits<double>::quiet_NaN();
    }

    Minimum minimumAt(double edge, int kind)
    {
        if (kind != acceptedPoint && accepted) {
            const bool trialIsNearer =
                trial && centre == &*trial && std::abs(edge - trial->edge) <= std::abs(edge - accepted->edge);
            moveTo(trialIsNearer ? trial->end : accepted->end);
        }
        if (std::isnan(minimizeWithEdge(edge)))
            return {edge, std::numeric_limits<double>::quiet_NaN(), m.xyz, m.xyz};
        std::vector<Vec3> start = m.xyz;
        const double energy = minimizeWithEdge(edge);
        return {edge, energy, std::move(start), m.xyz};
    }

    double besideCentre(double edge)
    {
        if (centre)
            moveTo(centre->start);
        const double energy = minimizeWithEdge(edge);
        if (accepted)
            moveTo(accepted->end);
        return energy;
    }

    MmMolecule& m;
    std::optional<Minimum> accepted, trial;
    const Minimum* centre = nullptr; ///< the one of them asked for last
};

void calcEGHpbcMM(const int* n, const double* x, const double*, double* energy, const int* kind,
                  void* boxEnergy)
{
    *energy = std::numeric_limits<double>::quiet_NaN();
    if (*n == 1)
        *energy = static_cast<BoxEnergy*>(boxEnergy)->at(*x, *kind);
    else
        exitZQf(1, "3-D PBC minimizations not yet implmented");
}

constexpr int testDimension = 8;

/// A smooth bowl with coupled walls, whose only minimum is 0 at `Xcen`.
void f_fooW(const int* n, const double* x, const double*, double* energy, const int*, void*)
{
    constexpr std::array<double, testDimension> Xcen{0.1, -0.2, 0.3, -0.4, 0.5, -0.6, 0.7, -0.8};
    *energy = 0;
    if (*n != testDimension)
        return exitZQf(1, "Problem with assert Dimension %d!=%d", *n, testDimension);
    for (int i = 0; i < testDimension; ++i) {
        const double d = x[i] - Xcen[i];
        *energy += (i + 2) * d * d;
        for (int j = 0; j < i; ++j) {
            const double e = x[j] - Xcen[j];
            *energy += 0.02 * (i + j) * std::sin(d) * std::sin(e) + 0.01 * (2 * i + j) * square(d * e);
        }
    }
}

Status minimizeTestFunction(int mode, int printLevel)
{
    constexpr int order = 6;
    constexpr double step = 0.0005;
    ZQ_printf("\n\n!!! Testing silly function in %d-space, order=%d\n\n", testDimension, order);
    std::array<double, testDimension> x{};
    for (int i = 0; i < testDimension; ++i)
        x[i] = 0.01 * (i + 1);
    std::array<paramBounds, testDimension> bounds{};
    bounds.fill({-100, 100, step, 1});
    return Status{
        doEonlyMin(mode, testDimension, x.data(), bounds.data(), printLevel, f_fooW, step, nullptr)};
}

Status minimizeBox(MmMolecule& m, int mode)
{
    const int printLevel = m.printLevel, raisedLevel = std::min(printLevel + 2, highestPrintLevel);
    ignoreStatus(applyKeywords(m, strprintf("POSTSOLVENT=NONE PRINTLEV=%d", raisedLevel)), "fixed words");
    ZQ_printf("\n Initial minimization\n");
    const Status initial = minimizeAtoms(m);
    ignoreStatus(applyKeywords(m, strprintf("PRINTLEV=%d", std::max(printLevel - 1, 1))), "a fixed word");
    if (m.runFlags2.boundary() != Boundary::Periodic) {
        ZQ_printf("PBC must be on for PBC minimizer, xyz not implemented\n");
        return Status::Failed;
    }
    if (!gaveEnergy(initial))
        return initial; // every other edge would fail alike

    // The box may not shrink below what the cut-off needs. The differences of the search reach one
    // difference step beyond a bound, and the margin covers the rounding of "CUBE=%g".
    constexpr double step = 0.05, differenceStep = step * step, roundingMargin = 1e-5;
    double edge = m.boxEdges.x;
    const double shortest = (1 + roundingMargin) * shortestBoxEdge(m.rangeTable) + differenceStep;
    const paramBounds bounds{std::max(0.25 * edge, shortest), 5 * edge, step, 1.0 / m.natoms()};
    BoxEnergy energy(m);
    const double start = edge;
    const Status searched{doEonlyMin(mode, 1, &edge, &bounds, printLevel, calcEGHpbcMM, step, &energy)};
    if (searched == Status::Failed)
        edge = energy.acceptedEdge().value_or(start);

    ZQ_printf("\n Final Box Size = %f \n", edge);
    storeScalar(m.propDict, "MM_FINAL_BOX_SIZE:STATIC", edge);
    ignoreStatus(applyKeywords(m, strprintf("PRINTLEV=%d CUBE=%g", raisedLevel, edge)), "fixed words");
    const Status minimized = minimizeAtoms(m);
    return failed(searched) ? searched : minimized;
}

} // namespace

Status doPBCminWrapper(MmMolecule& m, int mode)
{
    const bool valid = mode >= 0 && mode <= lastTestMode;
    if (!valid)
        ZQ_printf("Warning Bad xMode in pbcMinWrapper()\n");
    const int method = valid ? mode % firstTestMode : 0;
    return mode < firstTestMode ? minimizeBox(m, method) : minimizeTestFunction(method, m.printLevel);
}

} // namespace zq
