// What the benchmarks share.
#pragma once

#include "mechanics3/energy/evaluator.hpp"
#include "tests/support/job.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace zq::test {

/// MMFF94 as published, in the gas phase: the terms that other programs compute.
inline const std::string publishedMmff =
    "MMFF94 NOEXTEND LONGVDW MMFF_CN_TORSION_FIX POSTSOLVENT=NONE NOSYMTRY AROMOOPSUM=360 ";
inline const std::string minimization = publishedMmff + "OPT OPTCYCLE=1000";

/// A molecule that is set up once and then evaluated as a minimizer would.
struct Evaluated {
    Evaluated(const TestMolecule& molecule, const std::string& keywords)
        : job(molecule, keywords), gradient(molecule.atomCount())
    {
        job.runForEnergy();
    }

    double energyAndGradient()
    {
        return evaluateCartesian(*job->ff, job.xyz(), Derivatives::Gradient, gradient).energy;
    }

    Job job;
    std::vector<Vec3> gradient;
};

/// Reports the time of one of the `count` items that each iteration handles.
inline void reportEach(benchmark::State& state, std::size_t count)
{
    using benchmark::Counter;
    state.counters["each"] =
        Counter(static_cast<double>(count), Counter::kIsIterationInvariantRate | Counter::kInvert);
}

} // namespace zq::test
