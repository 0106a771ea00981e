// Lower bounds, over every rigid motion, on how closely paired points can be laid onto each other. The
// matcher uses them to leave out assignments that no superposition could make good enough.
#pragma once

#include <zqmin/records/vec3.hpp>

#include <span>

namespace zq {

struct WeightedPair {
    Vec3 mobile, fixed;
    double weight = 0;
};

/// The least weighted sum of squared distances between the pairs over all rotations, reflections and
/// shifts of the mobile points, rounded down so that it never exceeds the true least.
double leastSquaresOverMotions(std::span<const WeightedPair> pairs);

/// A lower bound on the squared distance between the points of `loose` over the motions that keep the
/// weighted sum of squared distances of the `held` pairs at most `allowance`. Each pair of `held` whose
/// points must lie within r of each other may take the weight 1 / r^2 and add 1 to the allowance. The weight
/// of `loose` is not used.
double leastSquaredDistanceWhileHeld(std::span<const WeightedPair> held, double allowance,
                                     const WeightedPair& loose);

} // namespace zq
