// A single-point job whose force-field record can then be evaluated again and again.
#pragma once

#include "mechanics3/energy/evaluator.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/job.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace zq::test {

// The constructor runs the job once, which sets up the record. The methods then evaluate the copy
// xyz, so a test can move atoms there without touching the job's own coordinates.
struct LiveRecord {
    // Declared before the job, so that it exists while the job is built and run and is destroyed
    // after it.
    CapturedOutput output;
    Job job;
    std::vector<Vec3> xyz;

    LiveRecord(const TestMolecule& molecule, const std::string& keywords)
        : job(molecule, "SOPT NOSYMTRY POSTSOLVENT=NONE DEFUNITS=KCAL " + keywords)
    {
        job.runForEnergy();
        xyz = job->xyz;
    }

    _MMFFprops& ff() const { return *job->ff; }
    double energy(CalcMode mode = {}) { return evaluateCartesian(ff(), xyz, mode).energy; }

    std::vector<Vec3> gradient(CalcMode mode = {Derivatives::Gradient})
    {
        std::vector<Vec3> result(xyz.size());
        evaluateCartesian(ff(), xyz, mode, result);
        return result;
    }

    /// Of the last evaluation, over all classes: `slotOf` is elecSlot or vdwSlot.
    double sumOf(EnergySlot slotOf(NbClass)) const
    {
        double sum = 0;
        for (int c = 0; c < nbClassCount; ++c)
            sum += ff().eval.energy[slotOf(NbClass{c})];
        return sum;
    }

    /// The central difference of `measure` when the atoms move along `direction`.
    template <class Measure>
    auto slopeAlong(std::span<const Vec3> direction, Measure measure)
    {
        // Each displacement is taken from the start and not from the last position. The result has
        // the type that measure gives, a number or a Vec3. The start is put back at the end, but
        // the record's energies stay those of the last displaced evaluation.
        constexpr double step = 1e-5;
        const std::vector<Vec3> start = xyz;
        const auto at = [&](double t) {
            for (std::size_t atom = 0; atom < xyz.size(); ++atom)
                xyz[atom] = start[atom] + t * direction[atom];
            return measure();
        };
        const auto slope = (at(step) - at(-step)) / (2 * step);
        xyz = start;
        return slope;
    }
};

inline std::vector<Vec3> randomDirection(std::size_t atoms)
{
    // The atoms start at the origin, so their displaced positions are themselves the
    // displacements.
    return TestMolecule{.xyz = std::vector<Vec3>(atoms)}.displaced(1.0).xyz;
}

inline double dotAll(std::span<const Vec3> a, std::span<const Vec3> b)
{
    double sum = 0;
    for (std::size_t atom = 0; atom < a.size(); ++atom)
        sum += dot(a[atom], b[atom]);
    return sum;
}

inline double largestDifference(std::span<const Vec3> a, std::span<const Vec3> b)
{
    double largest = 0;
    // Runs over components and not over lengths: (1, 1, 1) against zero gives 1.
    for (std::size_t k = 0; k < 3 * a.size(); ++k)
        largest = std::max(largest, std::abs(constFlat(a)[k] - constFlat(b)[k]));
    return largest;
}

} // namespace zq::test
