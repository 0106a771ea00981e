/*
 * Lets a line search move a molecule along a path and measure energy and slope there, in the
 * record's variables or in Cartesian triples. A path settles its swing and calculation mode when
 * built; moves and slopes then share that swing, so a slope belongs to the curve being followed.
 * The pointer-based entry at the end builds such a path, runs the curved search on it and copies
 * the result out.
 */
#include "mechanics3/minimizer/molecule_path.hpp"
#include "ZQUtils/utils/guard.hpp"

#include "mechanics3/molecule/dev_flags.hpp"

using namespace zq;

namespace zq {

EnergyResult evaluateAt(_MMFFprops& ff, ConstVector x, CalcMode mode, Vector g)
{
    if (ff.variables.exists())
        return evaluateVariables(ff, triplesOf(x), mode, triplesOf(g));
    return evaluateCartesian(ff, triplesOf(x), mode, triplesOf(g));
}

// The flag is read once, here, so changing it later does not alter a path already built.
MoleculePath::MoleculePath(_MMFFprops& record, CalcMode trialMode)
    : ff(record), mode(trialMode), swing(devFlag(DevFlag::NewZmat) ? Swing::WithNeighbour : Swing::AboutStart)
{
}

void MoleculePath::move(Vector x, ConstVector x0, double step, ConstVector p)
{
    moveVariables(ff.variables, swing, triplesOf(x), triplesOf(x0), step, triplesOf(p));
}

double MoleculePath::evaluate(ConstVector x, Vector g)
{
    return evaluateAt(ff, x, mode, g).energy;
}

// Takes x0 and x besides p because the direction of travel along a curved path can change with the
// step.
double MoleculePath::slope(ConstVector g, ConstVector p, ConstVector x0, ConstVector x)
{
    return slopeAlongMove(ff.variables, swing, triplesOf(g), triplesOf(p), triplesOf(x0), triplesOf(x));
}

} // namespace zq

void linesearcht_(const int* n, double* x, double* f, double* g, double* p, const double* decreaseTol,
                  const double* curvatureTol, const int* maxEvals, double* step, double* maxStep,
                  int* lsStatus, double* x0, int* evalCount, const int* printLevel, const int* gradientOnly,
                  const int* relaxedNoise, _MMFFprops* ff)
{
    // The null test must come first, since `*n` is read after it. A refused call writes no output,
    // not even `lsStatus`; n = 0 passes.
    if (!allGiven(n, x, f, g, p, decreaseTol, curvatureTol, maxEvals, step, maxStep, lsStatus, x0, evalCount,
                  printLevel, gradientOnly, relaxedNoise, ff) ||
        *n < 0)
        return;
    CalcMode mode(Derivatives::Gradient);
    mode.set(CalcFlag::UseSavedFar, *gradientOnly == 0);
    MoleculePath path(*ff, mode);
    const LineSettings settings{.firstStep = *step,
                                .maxStep = *maxStep,
                                .decreaseTol = *decreaseTol,
                                .curvatureTol = *curvatureTol,
                                .noise = energyNoise(*relaxedNoise != 0),
                                .maxEvals = *maxEvals,
                                .printLevel = *printLevel};
    const LineVectors vectors{vectorAt(x, *n), vectorAt(g, *n), vectorAt(p, *n), vectorAt(x0, *n)};

    *evalCount = 0;
    // Without a result, `step`, `maxStep` and `lsStatus` are not assigned here, and `evalCount`
    // stays at 0.
    if (const std::optional<LineResult> result = searchCurved(path, vectors, *f, settings)) {
        *f = result->energy;
        *step = result->step;
        *maxStep = result->maxStep;
        *lsStatus = result->code;
        *evalCount = result->evaluations;
    }
}
