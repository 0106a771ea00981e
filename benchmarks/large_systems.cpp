// How time and memory grow, on cubes of water. The argument is the number of molecules along an edge.

#include "benchmarks/common.hpp"
#include "mechanics3/nonbonded/far_pairs.hpp"

#include <sys/resource.h>

namespace zq::test {
namespace {

const std::string gasPhase = "MMFF94 POSTSOLVENT=NONE NOSYMTRY ";

void farCoulomb(benchmark::State& state)
{
    Evaluated water(waterBox(10), gasPhase + "SOPT");
    for (auto _ : state)
        benchmark::DoNotOptimize(
            EGnbFar(water.job.xyz(), Derivatives::Gradient, 0, nullptr, water.gradient, *water.job->ff));
}

/// The same pairs and the same sum, written the obvious way.
void farCoulombPlainLoop(benchmark::State& state)
{
    Evaluated water(waterBox(10), gasPhase + "SOPT");
    const auto xyz = water.job.xyz();
    const _MMFFprops& ff = *water.job->ff;
    for (auto _ : state) {
        double energy = 0;
        for (int i = 0; i < ff.nAtoms; ++i) {
            for (int j = i + 1; j < ff.nAtoms; ++j) {
                const Vec3 d = xyz[i] - xyz[j];
                if (normSquared(d) < ff.ranges.far * ff.ranges.far)
                    continue;
                const double r = norm(d),
                             e = 332.0716 * ff.partialCharges[i] * ff.partialCharges[j] / (r + 0.05);
                const Vec3 pull = e / ((r + 0.05) * r) * d;
                energy += e;
                water.gradient[i] -= pull;
                water.gradient[j] += pull;
            }
        }
        benchmark::DoNotOptimize(energy);
    }
}

BENCHMARK(farCoulomb)->Unit(benchmark::kMillisecond);
BENCHMARK(farCoulombPlainLoop)->Unit(benchmark::kMillisecond);

void cutOffSetUp(benchmark::State& state)
{
    const TestMolecule box = waterBox(static_cast<int>(state.range()));
    for (auto _ : state)
        Job(box, gasPhase + "SOPT FARELECT=8").runForEnergy();
}

void cutOffGradient(benchmark::State& state)
{
    Evaluated water(waterBox(static_cast<int>(state.range())), gasPhase + "SOPT FARELECT=8");
    for (auto _ : state)
        benchmark::DoNotOptimize(water.energyAndGradient());
}

/// 3,000 atoms on the oct-tree: one evaluation with the Hessian, and the number of blocks in its map.
void treeHessian(benchmark::State& state)
{
    Evaluated water(waterBox(10), gasPhase + "SOPT FARMPM=1");
    _MMFFprops& ff = *water.job->ff;
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluateCartesian(ff, water.job.xyz(),
                                                   {Derivatives::Hessian, {CalcFlag::Reclassify}},
                                                   water.gradient)
                                     .energy);
    state.counters["blocks"] = ff.hessian.map.hessBlockCount();
}

BENCHMARK(treeHessian)->Unit(benchmark::kMillisecond);
BENCHMARK(cutOffSetUp)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(cutOffGradient)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

/// The peak is that of the whole process, so each of these tells the truth only when it is run alone.
void peakMemory(benchmark::State& state, int edge, const std::string& keywords)
{
    for (auto _ : state)
        Job(waterBox(edge), gasPhase + keywords).run();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

BENCHMARK_CAPTURE(peakMemory, minimizing3000, 10, "OPT OPTCYCLE=20")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(peakMemory, singlePoint32000, 22, "SOPT")->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace zq::test
