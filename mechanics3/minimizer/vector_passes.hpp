// Fused passes over the conjugate-gradient vectors. Each sum is taken as `dot` takes it, so that a pass gives
// the bits of the separate loops it replaces.
#pragma once

#include "mechanics3/minimizer/vector_algebra.hpp"

namespace zq {

/// a b
double pairedDot(ConstVector a, ConstVector b);

/// a a
inline double pairedNormSquared(ConstVector a)
{
    return pairedDot(a, a);
}

/// x = 0, and b, r, z and p = sign `from`, which none of them may be.
void startIteration(ConstVector from, double sign, Vector x, Vector b, Vector r, Vector z, Vector p);

/// p = z + factor p
void turnDirection(Vector p, ConstVector z, double factor);

struct TwoSums {
    double pHp = 0, pp = 0;
};

/// p Hp and p p
TwoSums curvatureSums(ConstVector p, ConstVector Hp);

struct StepSums {
    double rr = 0, rx = 0, bx = 0;
};

/// x += step p and r += against Hp; answers r r, r x and b x of the new x and r.
StepSums takeStep(Vector x, Vector r, double step, double against, ConstVector p, ConstVector Hp,
                  ConstVector b);

} // namespace zq
