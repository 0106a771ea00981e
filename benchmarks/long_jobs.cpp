// What searches, profiles and dynamics add to the minimizations and gradients they are made of.

#include "ZQUtils/utils/properties.hpp"
#include "benchmarks/common.hpp"
#include "programs/worker_pool.hpp"

#include <ctime>
#include <string>

namespace zq::test {
namespace {

const std::string gasPhase = "MMFF94 POSTSOLVENT=NONE ";

/// A systematic search of one molecule, timed for each candidate it examines.
void systematicSearch(benchmark::State& state, const char* smiles)
{
    const TestMolecule molecule = fromSmiles(smiles);
    double candidates = 0;
    for (auto _ : state) {
        Job job(molecule, gasPhase + "SCONFANAL SEARCHMETHOD=SYSTEMATIC SAVEINPROPARC");
        job.runForEnergy();
        // The search itself says how many candidates it examined. Every iteration repeats the same
        // search, so the last count serves as the number of items per iteration.
        candidates = propertyNumber(job->propDict, "SYSTEMATIC_CONFORMERS").value();
    }
    reportEach(state, static_cast<std::size_t>(candidates));
}

/// All staggered chains, each minimized as a job of its own.
void octaneOneByOne(benchmark::State& state)
{
    std::vector<TestMolecule> starts{fromSmiles("CCCCCCCC")};
    for (int bond = 0; bond < 5; ++bond) {
        // Loops over a copy, because push_back changes the vector. Each pass keeps the chains it
        // found and adds two variants of each, so five bonds give 3, 9, 27, 81 and finally 243
        // starts.
        for (TestMolecule start : std::vector(starts)) {
            for (double torsion : {60, -60}) {
                const auto carbon = [&](int place) { return start.heavyAtom(bond + place); };
                start.setTorsion(carbon(0), carbon(1), carbon(2), carbon(3), torsion);
                starts.push_back(start);
            }
        }
    }
    for (auto _ : state)
        for (const TestMolecule& start : starts)
            Job(start, gasPhase + "OPT NOSYMTRY").run();
    reportEach(state, starts.size());
}

BENCHMARK_CAPTURE(systematicSearch, octaneSearch, "CCCCCCCC")->Unit(benchmark::kMillisecond);
// A drug-like molecule with five rotatable bonds.
BENCHMARK_CAPTURE(systematicSearch, drugSearch, "CC(C)CC1=CC=C(C=C1)C(C)C(=O)O")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(octaneOneByOne)->Unit(benchmark::kMillisecond);

/// The argument is the number of workers.
void parallelProfile(benchmark::State& state)
{
    const TestMolecule chain = fromSmiles("CCCCCCCCCCCCCCCC");
    const auto makeJob = [&] {
        Job job(chain, gasPhase + "SDYNCON PARALLELRUN");
        // heavyAtom counts from 0, while the numbers passed to setMmDynCons are one higher.
        const auto id = [&](int carbon) { return chain.heavyAtom(carbon) + 1; };
        require(setMmDynCons(job.get(), id(6), id(7), id(8), id(9), 0, 180, 180, 0, 71), "setMmDynCons");
        return job;
    };
    const int count = static_cast<int>(state.range());
    for (auto _ : state) {
        // Owns the jobs to which the pool holds plain pointers. It is declared before the pool and
        // so destroyed after it. As the vector grows it may move its jobs, so the pointer from
        // get() has to survive the move of a Job.
        std::vector<Job> workers;
        WorkerPool pool(count);
        for (int slot = 0; slot < count; ++slot) {
            pool.info.workers[slot] = workers.emplace_back(makeJob()).get();
            require(checkMmSanity(pool.info.workers[slot]), "checkMmSanity");
        }
        // The job that drives the profile comes on top of the workers, so even one worker means
        // two jobs. Setting them all up is part of the measured time.
        Job job = makeJob();
        job->threadText = std::to_string(count);
        setMmParLoop(job.get(), &pool.info);
        job.runForEnergy();
    }
}

// Wall-clock time is used because the CPU time of the benchmark's own thread would leave out what
// the workers do.
BENCHMARK(parallelProfile)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

double cpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

/// The arguments are the number of workers (0 runs the search in its own thread alone) and of carbons in
/// the chain. The share is that of the search's own thread in the CPU time of the process.
void parallelSearch(benchmark::State& state)
{
    // A string of n letters C is the SMILES of an unbranched chain of n carbons.
    const TestMolecule chain = fromSmiles(std::string(static_cast<std::size_t>(state.range(1)), 'C'));
    const std::string keywords = gasPhase + "SCONFANAL SEARCHMETHOD=SYSTEMATIC SAVEINPROPARC";
    const int count = static_cast<int>(state.range());
    double candidates = 0;
    for (auto _ : state) {
        std::vector<Job> workers;
        WorkerPool pool(count);
        for (int slot = 0; slot < count; ++slot) {
            pool.info.workers[slot] = workers.emplace_back(chain, keywords).get();
            require(checkMmSanity(pool.info.workers[slot]), "checkMmSanity");
        }
        Job job(chain, keywords);
        // Without workers no parallel loop is installed, and the search does everything in its own
        // thread.
        if (count > 0) {
            job->threadText = std::to_string(count);
            setMmParLoop(job.get(), &pool.info);
        }
        // Both clocks are read after the workers are set up, so the share covers the run alone. If
        // the search's thread uses 1 of 4 CPU seconds, the share is 0.25.
        const double own = cpuSeconds(CLOCK_THREAD_CPUTIME_ID), all = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        job.runForEnergy();
        state.counters["share"] =
            (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - own) / (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - all);
        candidates = propertyNumber(job->propDict, "SYSTEMATIC_CONFORMERS").value();
    }
    reportEach(state, static_cast<std::size_t>(candidates));
}

// Four runs: 0 and 4 workers, each with 8 and with 10 carbons. A single iteration suffices for the
// share, which each iteration would overwrite.
BENCHMARK(parallelSearch)
    ->ArgsProduct({{0, 4}, {8, 10}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The trailing space matters, since further keywords are appended directly. The cut-off of 8.5 is
// below half the box edge, 9.31, so an atom finds at most one periodic image of another within it.
const std::string waterBoxKeywords = gasPhase + "PBC CUBE=18.62 CUT_OFF=8.5 FARELECT ";

void waterDynamicsStep(benchmark::State& state)
{
    const std::string dynamics =
        "DYNAMICS RAND_SEED=1 DYN_TEMP=300 NVT SHAKE_ANGLE_BOND TIME_STEP=1 SIM_TIME=0.5";
    for (auto _ : state)
        require(doDynamics(Job(waterBox(6), waterBoxKeywords + dynamics).get()), "doDynamics");
    // Has to follow SIM_TIME and TIME_STEP above: 0.5 ps in steps of 1 fs makes 500 steps.
    reportEach(state, 500);
}

// The same box as in waterDynamicsStep, so the difference between the two times per item is what a
// step costs beyond its gradient. Here the set-up stays outside the timed loop, while there it is
// spread over the 500 steps.
void waterGradient(benchmark::State& state)
{
    Evaluated water(waterBox(6), waterBoxKeywords + "SOPT NOSYMTRY");
    for (auto _ : state)
        benchmark::DoNotOptimize(water.energyAndGradient());
    reportEach(state, 1);
}

BENCHMARK(waterDynamicsStep)->Unit(benchmark::kMillisecond);
BENCHMARK(waterGradient)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zq::test
