// A cloud of charged atoms of three sizes, with its record filled by hand.
#pragma once

#include "mechanics3/hessian/block_hessian.hpp"
#include "mechanics3/nonbonded/cutoff_smoothing.hpp"
#include "mechanics3/nonbonded/pair_classes.hpp"
#include "tests/support/bare_record.hpp"

#include <cmath>
#include <numeric>

namespace zq::test {

/// The first `count` places of a shaken cubic lattice with four places to an edge.
inline TestMolecule shakenLattice(int count, double spacing)
{
    // The place of an index is its remainder in x, then y, then whole layers in z: index 21 lies
    // at (1, 1, 1) spacings. The layer number has no upper limit, so a count above 64 stacks more
    // layers instead of landing on earlier places.
    TestMolecule cloud;
    for (int i = 0; i < count; ++i)
        cloud.addAtom(6, spacing * Vec3{1.0 * (i % 4), 1.0 * (i / 4 % 4), 1.0 * (i / 16)});
    return cloud.displaced(spacing / 6);
}

// Call setUp() once before evaluate() or gradient(). The pair lists keep the order they got there
// while slope() shifts a coordinate of m.xyz and puts it back.
struct PairSystem : BareRecord {
    PairSystem(const TestMolecule& cloud, ForceField forceField) : BareRecord(cloud)
    {
        m.jobOpts.ffCode = forceField;
        m.scale14Elec = 0.8;
        m.scale14Vdw = 0.5;
        ff.vdw.resize(3);
        // The parameters depend on a + b alone, so the class pairs (0, 2) and (1, 1) share 3.8 and
        // 0.15.
        for (int a = 0; a < 3; ++a)
            for (int b = a; b < 3; ++b)
                ff.vdw.set(a, b, {3.2 + 0.3 * (a + b), 0.05 * (1 + a + b)});
        for (int atom = 0; atom < ff.nAtoms; ++atom) {
            ff.vdw.vdwClassOfAtom.push_back(atom % 3);
            // The sine gives charges of mixed sign and size without a random generator: 0.42, 0.07
            // and -0.48 for the first three atoms.
            ff.partialCharges.push_back(0.5 * std::sin(2.0 * atom + 1));
        }
        for (auto& slice : ff.eval.gradSlices)
            slice.resize(ff.nAtoms);
    }

    void setUp()
    {
        // The 1-4 pairs join the short-range list first, so that the sort and getMatoms() work on
        // a record that already holds them.
        ff.topology.shortRangePairs.merge(ff.pairs14());
        prepareSmoothing(ff);
        sortPairLists(ff, m.xyz);
        EXPECT_EQ(getMatoms(ff), Status::Ok);
    }

    double evaluate(CalcMode mode = {})
    {
        std::ranges::fill(ff.eval.gradSlices[GradSlice::TorsionAnd14], Vec3{});
        if (mode.wantsHessian()) {
            EXPECT_EQ(getMatoms(ff), Status::Ok);
        }
        calcEGnbPairs(m.xyz, mode, ff);
        return std::accumulate(ff.eval.energy.begin(), ff.eval.energy.end(), 0.0);
    }

    std::vector<Vec3> gradient()
    {
        evaluate({Derivatives::Gradient});
        std::vector<Vec3> sum(ff.nAtoms);
        for (const auto& slice : ff.eval.gradSlices)
            for (int atom = 0; atom < ff.nAtoms; ++atom)
                sum[atom] += slice[atom];
        return sum;
    }

    /// The central difference of `measure` along one coordinate.
    template <class Measure>
    auto slope(int atom, int axis, Measure measure)
    {
        constexpr double step = 1e-5;
        const double start = m.xyz[atom][axis];
        m.xyz[atom][axis] = start + step;
        const auto ahead = measure();
        m.xyz[atom][axis] = start - step;
        const auto behind = measure();
        // Writing back the saved number, not adding the step again, leaves the coordinate free of
        // rounding drift.
        m.xyz[atom][axis] = start;
        return (ahead - behind) / (2 * step);
    }
};

} // namespace zq::test
