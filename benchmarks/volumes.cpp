// Van der Waals volume and area of the suite's molecules: the arcs and festoons of the library against the
// solid-angle method that tests keep as a reference.

#include "ZQUtils/utils/elements.hpp"
#include "benchmarks/common.hpp"
#include "property/volume/cpk_volume.hpp"
#include "tests/support/sd_file.hpp"
#include "tests/volume/solid_angle_share.hpp"

namespace zq::test {
namespace {

// One sphere list per record, built ahead of the timing loop so that reading the file is not
// measured.
std::vector<std::vector<Sphere>> suiteSpheres(benchmark::State& state)
{
    std::vector<std::vector<Sphere>> molecules;
    for (const SdRecord& record : validationSuite("MMFF94_dative.sdf")) {
        // The reference holds until the next emplace_back, which may move the lists.
        std::vector<Sphere>& spheres = molecules.emplace_back();
        for (int atom = 0; atom < record.molecule.atomCount(); ++atom)
            spheres.push_back({record.molecule.xyz[atom],
                               defaultVdwRadii()[tabulatedElement(record.molecule.atomicNumbers[atom])]});
    }
    // SkipWithError does not return from here: the caller goes on with an empty list and its
    // timing loop makes no pass.
    if (molecules.empty())
        state.SkipWithError("ZQ_VALIDATION_DIR is not set");
    return molecules;
}

// An iteration is one pass over the suite, and DoNotOptimize keeps the compiler from dropping the
// unused results.
template <class Measure>
void suiteVolumes(benchmark::State& state, Measure measure)
{
    const auto molecules = suiteSpheres(state);
    for (auto _ : state)
        for (const auto& spheres : molecules)
            benchmark::DoNotOptimize(measure(spheres));
    reportEach(state, molecules.size());
}

void arcsAndFestoons(benchmark::State& state)
{
    suiteVolumes(state, [](const std::vector<Sphere>& spheres) { return measureCpk(spheres)->volume; });
}

// Takes the same spheres as arcsAndFestoons, so the two times compare directly.
void solidAngles(benchmark::State& state)
{
    suiteVolumes(state,
                 [](const std::vector<Sphere>& spheres) { return solidAngleMeasures(spheres).volume; });
}

BENCHMARK(arcsAndFestoons)->Unit(benchmark::kMillisecond);
BENCHMARK(solidAngles)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zq::test
