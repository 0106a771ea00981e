/*
 * Checks that a molecule's energy does not change when it is turned or mirrored. Each trial lays
 * the starting coordinates out in another orientation, submits them as a conformer and compares
 * the resulting energy with that of trial 0, which the identity matrix makes the reference. The
 * first ten orientations come from a fixed table, the later ones from random numbers. One
 * disagreement fails the test, yet the trials go on; only a fatal verdict cuts them short.
 */
#include "mechanics3/conformer/invariance.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/units.hpp"
#include "mechanics3/conformer/random_numbers.hpp"
#include "mechanics3/conformer/search_report.hpp"
#include "mechanics3/conformer/stereo.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace zq {
namespace {

// Inclusive: trial 0 is the original and trials 1 to 30 are the copies, 1 to 9 from the table and
// 10 to 30 random.
constexpr int lastTrial = 30;
constexpr double s = 0.7071067811865476;

// clang-format off
constexpr Mat3 fixedOrientations[] = {
    {{{ 1,  0,  0}, {0,  1,  0}, {0, 0,  1}}},
    {{{-1,  0,  0}, {0,  1,  0}, {0, 0,  1}}},
    {{{ 1,  0,  0}, {0, -1,  0}, {0, 0,  1}}},
    {{{ 1,  0,  0}, {0,  1,  0}, {0, 0, -1}}},
    {{{ 0, -1,  0}, {1,  0,  0}, {0, 0,  1}}},
    {{{ s, -s,  0}, {s,  s,  0}, {0, 0,  1}}},
    {{{ 0,  0,  1}, {0,  1,  0}, {1, 0,  0}}},
    {{{ s,  0, -s}, {0,  1,  0}, {s, 0,  s}}},
    {{{ 1,  0,  0}, {0,  0,  1}, {0, 1,  0}}},
    {{{ 1,  0,  0}, {0,  s, -s}, {0, s,  s}}},
};
// clang-format on

Mat3 orientationOf(int trial)
{
    if (trial < std::ssize(fixedOrientations))
        return fixedOrientations[trial];
    // Equality makes the message appear once, at trial 10.
    if (trial == std::ssize(fixedOrientations))
        ZQ_printf(" ---- trying random rotations\n");
    const Vec3 axis{1 - 2 * Drand(), 1 - 2 * Drand(), 1 - 2 * Drand()};
    return rotationAbout(directionOf(axis), Drand() * pi);
}

bool agree(double a, double b)
{
    // The tolerance is a thousandth of the mean: -50.00 and -50.04 differ by 0.04, which is within
    // 0.05, so they agree. Two zeros agree as well; a NaN fails the comparison.
    return std::abs(a - b) <= 0.001 * std::abs((a + b) / 2);
}

} // namespace

Status doGlobalRotations(Search& search)
{
    MmMolecule& m = search.m;
    const double factor = unitFactors(m.runFlags2.energyUnit()).energy;
    initVerboseOutput(search, 0);
    search.table.clear(); // the copies go unlabelled
    ZQ_printf("\n  Testing rotational invarience \n");

    const std::vector<Vec3> start = m.xyz;
    double original = 0;
    bool isKept = true;
    for (int trial = 0; trial <= lastTrial; ++trial) {
        const Mat3 orientation = orientationOf(trial);
        // Turns the saved coordinates, not the last result, so that neither rounding nor a
        // minimization carries over from trial to trial.
        std::ranges::transform(start, m.xyz.begin(), [&](Vec3 position) { return orientation * position; });
        createRS(m, RsMode::BondOrder); // a reflection inverts every centre
        const GeometryCheck check = trial == 0 ? GeometryCheck::Record : GeometryCheck::Strict;
        if (submitConform(search, {.number = trial, .check = check, .held = 0}) == Verdict::Fatal)
            return searchFailed;

        if (trial == 0)
            original = m.finalEnergy;
        const bool agrees = agree(original, m.finalEnergy);
        isKept = isKept && agrees;
        ZQ_printf(" %s %2d   %12f %c\n", trial == 0 ? "Original  " : "Rotation #", trial,
                  m.finalEnergy * factor, agrees ? ' ' : '!');
    }

    if (isKept)
        ZQ_printf("\n Rotational invarience kept.\n\n");
    else
        ZQ_printf("\n !!! ERROR: Rotational invarience not kept !!!\n\n");
    return isKept ? Status::Ok : Status::Failed;
}

} // namespace zq
