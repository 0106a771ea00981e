// The next trial of a line search, by safeguarded cubic and quadratic interpolation.
#pragma once

#include <zqmin/engine.h>
#include <zqmin/export.h>

namespace zq {

struct Trial {
    double step = 0, energy = 0, slope = 0;
};

/// Where the minimum is sought.
struct StepInterval {
    Trial low; ///< the end with the lowest energy so far
    Trial other;
    bool bracketed = false; ///< the minimum is known to lie between them
};

/// What the last trial showed, against the low end.
enum class StepKind { Refused, Higher, SlopeTurned, Flatter, Steeper };

struct NextStep {
    double step = 0;
    StepKind kind = StepKind::Refused;
};

/// Where the straight line through the slopes of two trials crosses zero.
inline double secantStep(const Trial& a, const Trial& b)
{
    return a.step + a.slope / (a.slope - b.slope) * (b.step - a.step);
}

/// Takes `trial` into the interval and proposes a step between `least` and `most`.
NextStep safeguardedStep(StepInterval& interval, const Trial& trial, double least, double most);

/// The same on loose numbers; `bracketed` is true when odd, and is set to -1.
using ::newstp_;

} // namespace zq
