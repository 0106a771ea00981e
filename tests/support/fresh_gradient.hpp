// The gradient of a geometry measured afresh, by a single point of its own, to check what a run reported.
#pragma once

#include "mechanics3/energy/evaluator.hpp"
#include "tests/support/job.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace zq::test {

/// The largest atom gradient of `molecule` at `xyz`, from a single point of its own, in kcal/(mol A).
inline double freshLargestGradient(TestMolecule molecule, std::span<const Vec3> xyz,
                                   const std::string& keywords)
{
    molecule.xyz.assign(xyz.begin(), xyz.end());
    Job job(molecule, keywords + " SOPT POSTSOLVENT=NONE");
    job.runForEnergy();
    std::vector<Vec3> gradient(molecule.atomCount());
    evaluateCartesian(*job->ff, job.xyz(), Derivatives::Gradient, gradient);
    double largest = 0;
    for (const Vec3& g : gradient)
        largest = std::max(largest, std::sqrt(dot(g, g)));
    return largest;
}

} // namespace zq::test
