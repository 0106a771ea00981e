// Finding how far to go along a direction: the search of More and Thuente (ACM Trans. Math. Softw. 20, 286),
// which goes by slopes alone once the energy differences sink into the noise.
#pragma once

#include "mechanics3/minimizer/finite_difference.hpp"
#include "mechanics3/minimizer/vector_algebra.hpp"

#include <zqmin/engine.h>
#include <zqmin/export.h>
#include <zqmin/internals.h>
#include <zqmin/minimizers.h>

#include <optional>

namespace zq {

/// The codes of a search. 1 to 8 mean accepted and tell which rule made the step; 10 is added when the
/// direction had to be replaced by steepest descent. -2 to -6 mean stopped, and 10 is subtracted when the
/// search ended where it began.
namespace lineCode {
constexpr int noDescent = 7;
constexpr int stoppedEarly = -2;
constexpr int atLeastStep = -4;
constexpr int stuckOutOfTrials = -13;
constexpr int stuckAtLeastStep = -14;
constexpr int refused = -99;

/// Accepted at the first trial, which went past the minimum or stopped short of it.
constexpr int firstTrialPastMinimum = 7;
constexpr int firstTrialShortOfMinimum = 8;
constexpr int extrapolatedShift = 2; ///< added to the rule of a step beyond an unbracketed interval
constexpr int replacedShift = 10;    ///< added when the direction was replaced
constexpr int unmovedShift = 10;     ///< subtracted when the search ended where it began

constexpr bool isStuck(int code)
{
    return code <= -unmovedShift;
}
} // namespace lineCode

/// The relative uncertainty of a force field's energy.
constexpr double energyNoise(bool noisy)
{
    return noisy ? 5e-5 : 5e-9;
}

struct LineSettings {
    double firstStep = 1;
    double minStep = 1e-20, maxStep = 1;
    double widthTol = 0;     ///< straight searches: the relative width of the interval at which to stop
    double decreaseTol = 0;  ///< the least share of the promised decrease that a step must deliver
    double curvatureTol = 0; ///< the largest share of the first slope that may remain
    double noise = 0;        ///< the relative uncertainty of the energy
    int maxEvals = 0;
    int printLevel = 0;
};

struct LineResult {
    int code = 0;
    int evaluations = 0;
    double step = 0, energy = 0; ///< of the point where the search left x
    double maxStep = 0;          ///< as used, which differs after a repair of the direction
};

/// The vectors of a search. It moves x, overwrites g, copies the start to x0 and may repair p.
struct LineVectors {
    Vector x, g, p, x0;
};

/// An energy over variables in x, y, z triples, whose moves along a direction may be curved.
class CurvedPath {
public:
    virtual void move(Vector x, ConstVector x0, double step, ConstVector p) = 0;
    virtual double evaluate(ConstVector x, Vector g) = 0;
    /// dE/dstep at the point x of that move.
    virtual double slope(ConstVector g, ConstVector p, ConstVector x0, ConstVector x) = 0;

protected:
    ~CurvedPath() = default;
};

/// The search for molecules; nothing when the settings make no sense. It ends on its last trial, and spends
/// the last evaluation it is allowed on the best point met.
std::optional<LineResult> searchCurved(CurvedPath& path, const LineVectors& vectors, double energy,
                                       LineSettings settings);

/// The search for a few parameters, on a straight line. It ends on the lowest point met.
LineResult searchStraight(const BoundEvaluator& evaluator, const LineVectors& vectors, double energy,
                          LineSettings settings);

using ::linesearchg_;

/// Writes the eight characters " PASSED " for an odd `flag`, else "*FAILED*".
using ::passfail_;

} // namespace zq
