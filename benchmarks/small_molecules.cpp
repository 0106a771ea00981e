// The everyday work: drug-sized molecules from the MMFF94 validation suite, and two peptides.

#include "benchmarks/allocation_count.hpp"
#include "benchmarks/common.hpp"
#include "mechanics3/pharmacophore/template.hpp"
#include "mechanics3/typing/rings.hpp"
#include "tests/support/hydrophobe_cloud.hpp"
#include "tests/support/sd_file.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace zq::test {
namespace {

enum class Pick { All, Neutral, Charged };

/// Empty, with the benchmark skipped, when the suite is not at hand.
std::vector<TestMolecule> suite(benchmark::State& state, double displacement, Pick pick = Pick::All)
{
    std::vector<TestMolecule> molecules;
    for (const SdRecord& record : validationSuite("MMFF94_hypervalent.sdf")) {
        const bool charged =
            std::ranges::any_of(record.formalCharges, [](int charge) { return charge != 0; });
        if (pick == Pick::All || charged == (pick == Pick::Charged))
            molecules.push_back(record.molecule.displaced(displacement));
    }
    if (molecules.empty())
        state.SkipWithError("ZQ_VALIDATION_DIR is not set");
    return molecules;
}

/// Creates, runs and frees every molecule.
void wholeJobs(benchmark::State& state, const std::string& keywords, double displacement, Pick pick)
{
    const auto molecules = suite(state, displacement, pick);
    int failures = 0;
    for (auto _ : state) {
        failures = 0;
        for (const TestMolecule& molecule : molecules)
            failures += Job(molecule, keywords).run() != 0;
    }
    reportEach(state, molecules.size());
    state.counters["failed"] = failures;
}

/// Allocations through operator new for each molecule of the suite, from its creation to its end.
void allocations(benchmark::State& state, const std::string& keywords, double displacement)
{
    const auto molecules = suite(state, displacement);
    AllocationCount before, after;
    // The parameter tables are read once for the process.
    if (!molecules.empty())
        Job(molecules.front(), keywords).run();
    for (auto _ : state) {
        before = allocationsSoFar();
        for (const TestMolecule& molecule : molecules)
            Job(molecule, keywords).run();
        after = allocationsSoFar();
    }
    const double count = std::max<std::size_t>(molecules.size(), 1);
    state.counters["allocations"] = static_cast<double>(after.allocations - before.allocations) / count;
    state.counters["kB"] = static_cast<double>(after.bytes - before.bytes) / count / 1024;
}

BENCHMARK_CAPTURE(allocations, singlePoint, publishedMmff + "SOPT", 0)->Iterations(1);
BENCHMARK_CAPTURE(allocations, minimization, minimization, 0.1)->Iterations(1);

BENCHMARK_CAPTURE(wholeJobs, singlePoint, publishedMmff + "SOPT", 0, Pick::All);
BENCHMARK_CAPTURE(wholeJobs, minimization, minimization, 0.1, Pick::All);
BENCHMARK_CAPTURE(wholeJobs, neutralMinimization, minimization, 0.1, Pick::Neutral);
BENCHMARK_CAPTURE(wholeJobs, neutralDefaults, "OPT", 0.1, Pick::Neutral);
BENCHMARK_CAPTURE(wholeJobs, chargedMinimization, minimization, 0.1, Pick::Charged);
BENCHMARK_CAPTURE(wholeJobs, chargedDefaults, "OPT", 0.1, Pick::Charged);

/// The largest atom gradient at `xyz`, evaluated afresh, in kcal/mol/A.
double freshLargestGradient(TestMolecule molecule, std::span<const Vec3> xyz, const std::string& keywords)
{
    molecule.xyz.assign(xyz.begin(), xyz.end());
    Evaluated fresh(molecule, keywords + " SOPT");
    fresh.energyAndGradient();
    double largest = 0;
    for (const Vec3& g : fresh.gradient)
        largest = std::max(largest, std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z));
    return largest;
}

/// Whether a status 0 means a minimum: the worst fresh gradient of a converged run, in units of TOLG.
void suiteConvergence(benchmark::State& state)
{
    const auto molecules = suite(state, 0.1);
    for (auto _ : state) {
        int converged = 0, farFromMinimum = 0, cycles = 0;
        double worst = 0;
        for (const TestMolecule& molecule : molecules) {
            Job job(molecule, minimization);
            const int status = job.run();
            cycles += job->step;
            if (status != 0)
                continue;
            ++converged;
            const double ratio = freshLargestGradient(molecule, job.xyz(), publishedMmff) / job->jobOpts.tolG;
            worst = std::max(worst, ratio);
            farFromMinimum += ratio >= 10;
        }
        state.counters["converged"] = converged;
        state.counters["above10TOLG"] = farFromMinimum;
        state.counters["worstTOLG"] = worst;
        state.counters["cycles"] = cycles;
    }
    reportEach(state, molecules.size());
}

BENCHMARK(suiteConvergence)->Iterations(1)->Unit(benchmark::kMillisecond);

/// Water clusters under the default keywords: the end energy and how far its gradient is from TOLG.
void waterCluster(benchmark::State& state, int edge, double spacing, const std::string& keywords)
{
    const TestMolecule cluster = waterBox(edge, spacing);
    for (auto _ : state) {
        Job job(cluster, keywords);
        state.counters["status"] = job.run();
        state.counters["energy"] = job.energy();
        state.counters["cycles"] = job->step;
        state.counters["GmaxTOLG"] =
            freshLargestGradient(cluster, job.xyz(),
                                 keywords.substr(0, keywords.find(" OPT")) + " POSTSOLVENT=NONE") /
            job->jobOpts.tolG;
    }
}

BENCHMARK_CAPTURE(waterCluster, eightApart, 2, 9.0, "MMFF94 OPT")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(waterCluster, twentySevenUb, 3, 3.1, "MMFFUB OPT")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

/// Each molecule is evaluated many times in a row, as in a minimization.
void energyAndGradient(benchmark::State& state)
{
    constexpr int repeats = 20;
    std::vector<Evaluated> molecules;
    for (const TestMolecule& molecule : suite(state, 0))
        molecules.emplace_back(molecule, publishedMmff + "SOPT");
    for (auto _ : state)
        for (Evaluated& molecule : molecules)
            for (int i = 0; i < repeats; ++i)
                benchmark::DoNotOptimize(molecule.energyAndGradient());
    reportEach(state, repeats * molecules.size());
}

BENCHMARK(energyAndGradient);

void peptide(benchmark::State& state, const std::string& file)
{
    const SdRecord record = readSdFile(ZQ_SOURCE_DIR "/tests/data/" + file).front();
    for (auto _ : state) {
        Job job(record.molecule, minimization);
        state.counters["error"] = job.runForEnergy() - record.number("MINIMUM");
        state.counters["cycles"] = job->step;
    }
}

BENCHMARK_CAPTURE(peptide, ala10, "ala10.sdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(peptide, ala30, "ala30.sdf")->Unit(benchmark::kMillisecond);

/// Six hydrophobe sites against a cloud of hydrophobes that holds a shaken copy of them (or, with the third
/// argument 0, against another cloud); the second argument set asks for every assignment to be fitted.
void hydrophobeMatch(benchmark::State& state)
{
    const int centres = static_cast<int>(state.range(0));
    PlantedMatch cloud = hydrophobeCloud(6, centres);
    if (state.range(2) == 0)
        cloud.sites = hydrophobeCloud(6, centres, 7).sites;
    for (auto _ : state) {
        pharmacaphore pharm;
        pharm.initPharm(cloud.sites, 0);
        pharm.getMatches(cloud.molecule, {.exhaustive = state.range(1) != 0});
        const auto counted = std::span(pharm.alignments).first(pharm.matchCount);
        state.counters["kept"] = static_cast<double>(pharm.alignments.size());
        state.counters["best"] =
            counted.empty() ? 0 : std::ranges::max(counted, {}, &CfdAlignment::score).score;
    }
}

BENCHMARK(hydrophobeMatch)
    ->Args({14, 0, 1})
    ->Args({20, 0, 1})
    ->Args({20, 0, 0})
    ->Args({10, 1, 1})
    ->Unit(benchmark::kMillisecond);

/// Six hydrophobe sites cut from one random cloud against another cloud of hydrophobes: nothing matches
/// well, so the best alignment brings only three or four sites close and most bounds are weak. The third
/// argument is the verbosity of the template.
void unmatchedTemplate(benchmark::State& state)
{
    const auto seed = static_cast<unsigned>(state.range(1));
    const auto verbosity = static_cast<int>(state.range(2));
    const PlantedMatch cloud = hydrophobeCloud(6, static_cast<int>(state.range(0)), seed);
    const PlantedMatch other = hydrophobeCloud(6, 20, seed + 100);
    for (auto _ : state) {
        pharmacaphore pharm;
        pharm.initPharm(other.sites, verbosity);
        pharm.getMatches(cloud.molecule, {});
        const auto counted = std::span(pharm.alignments).first(pharm.matchCount);
        state.counters["kept"] = static_cast<double>(pharm.alignments.size());
        state.counters["best"] =
            counted.empty() ? 0 : std::ranges::max(counted, {}, &CfdAlignment::score).score;
    }
}

BENCHMARK(unmatchedTemplate)
    ->ArgsProduct({{14, 20}, {1, 2, 3}, {0}})
    ->Args({20, 3, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

/// The rings of a graph in which every atom is bonded to every other, up to eight atoms a ring.
void ringsOfACompleteGraph(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    BondTable bonds(n);
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < a; ++b)
            zq::ignoreStatus(bonds.add(a, b, BondType::Single),
                             "a full row leaves the graph sparser; the ring search is what is timed");
    const std::vector<int> elements(n, 6);
    for (auto _ : state)
        state.counters["rings"] = static_cast<double>(find_rings(elements, bonds, 8).rings.size());
}

BENCHMARK(ringsOfACompleteGraph)->Arg(8)->Arg(9)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zq::test
