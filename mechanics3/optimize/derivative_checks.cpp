/*
 * Compares analytic derivatives with numerical ones and prints where they part. GradientCheck
 * takes one variable at a time through compare and ends with finish, which gives the overall
 * answer. checkAnalyticHessian evaluates the Hessian and then holds its stored blocks, the
 * minimizer's products and the preconditioner against one numerical matrix; the products are
 * checked only from print level 3. Each of these goes block by block through cmpDiffH, and a
 * BlockErrors gathers the result for a summary line. HigherDerivatives separately collects
 * differences between neighbouring second derivatives.
 */
#include "mechanics3/optimize/derivative_checks.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/format.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/energy/evaluator.hpp"
#include "mechanics3/hessian/block_hessian.hpp"
#include "mechanics3/hessian/preconditioner_matrix.hpp"
#include "mechanics3/minimizer/hessian_product.hpp"

#include <zqmin/records/molecule.hpp>

#include <cstddef>
#include <vector>

namespace zq {
namespace {

constexpr double allowedShare = 0.005;
constexpr int valuesPerLine = 6;

// An energy is a sum of many terms, good to some 1e-14 of its size. A difference of two is trusted when it
// stands well above that, and a numerical gradient is good to that round-off over the step: a gradient that
// is nearly 0, as by symmetry, or small beside the energy is compared no closer. A share of the energy itself
// would widen the step, and with it the error, far past what the analytic gradient is off by.
constexpr double resolvedShare = 1e-10, roundOffShare = 1e-12;

// The added 1 keeps the limit above zero when the energy is 0. An energy of -100 and a step of
// 1e-4 give 1e-12 * 101 / 1e-4, about 1e-6.
double roundOff(const EnergyPair& energies, double centre)
{
    return roundOffShare * (std::abs(centre) + 1) / energies.step;
}

// Printed with a block that is not one of the Hessian map.
constexpr int diagonalCode = 0, derivedCode = 8, absentCode = 9;

/// Keeps the roots of the summaries clear of zero.
constexpr double leastSquare = 1e-7;

// With all values at 0 this comes out as about 3.2e-4, the root of the padding, and not as 0.
double paddedMax(const Magnitudes& sizes)
{
    return std::sqrt(square(sizes.largest) + leastSquare);
}

double paddedAverage(const Magnitudes& sizes, double count)
{
    return std::sqrt((sizes.sumOfSquares + leastSquare) / std::max(count, 1.0));
}

bool disagrees(double numerical, double analytic)
{
    return !(std::abs(analytic - numerical) <= allowedShare * std::max(std::abs(numerical), 1.0));
}

void printBlockRow(Vec3 n, Vec3 a, bool first)
{
    const auto text = [&](int k) { return engineering(a[k] - n[k], -3); };
    const auto mark = [&](int k) { return disagrees(n[k], a[k]) ? '*' : ' '; };
    ZQ_printf(first ? "n [ %#12.6f %#12.6f %#12.6f ] A [ %#12.6f %#12.6f %#12.6f ]"
                    : "  [ %#12.6f %#12.6f %#12.6f ]   [ %#12.6f %#12.6f %#12.6f ]",
              n.x, n.y, n.z, a.x, a.y, a.z);
    ZQ_printf(first ? " e %s%c %s%c %s%c\n" : "   %s%c %s%c %s%c\n", text(0).c_str(), mark(0),
              text(1).c_str(), mark(1), text(2).c_str(), mark(2));
}

// Gathers one number per block, its largest deviation, so the averages are over blocks and not
// over matrix elements.
struct BlockErrors : Magnitudes {
    int bad = 0, zeros = 0;

    NumberText worst() const { return engineering(largest, 2); }
    NumberText average(double blocks) const
    {
        return engineering(std::sqrt(2 * sumOfSquares / std::max(blocks, 1.0)), 7);
    }

    void endLine() const
    {
        if (bad > 0)
            ZQ_printf(" [%d bad]", bad);
        ZQ_printf("\n");
    }
};

// Refers to the record, so the const methods can still change it, as checkPreconditioner does.
// `numerical` is a view of the caller's numbers and is indexed by atom.
struct HessianCheck {
    _MMFFprops& ff;
    std::span<const Vec3> xyz;
    DenseBlocks numerical;

    // `a` and `b` must be atoms even when the analytic block was found by variable. With `print`
    // false no warning appears, but the block still enters the errors.
    void compare(BlockErrors& errors, int blockCode, int a, int b, const Mat3& analytic,
                 bool print = true) const
    {
        double largest = 0;
        errors.bad += cmpDiffH(ff, xyz, blockCode, a, b, numerical.block(a, b), analytic, print, largest);
        errors.zeros += analytic == Mat3{};
        errors.add(largest);
    }

    /// Visits each pair of variables once, with their atoms.
    template <class Visit>
    void forEachPair(Visit visit) const
    {
        // j starts at i, so three variables give six pairs, the diagonal included. Visitors get
        // variables and atoms because the analytic matrices go by the former and the numerical one
        // by the latter.
        const VariableMap& map = ff.variables;
        for (int i = 0; i < map.variableCount; ++i)
            for (int j = i; j < map.variableCount; ++j)
                visit(i, j, map.crdMap[i].atom, map.crdMap[j].atom);
    }

    void checkBlocks() const
    {
        const BlockHessian& hessian = ff.hessian;
        BlockErrors errors;
        for (int a = 0; a < ff.nAtoms; ++a) {
            compare(errors, diagonalCode, a, a, wholeDiagonalBlock(hessian, a));
            for (int b = a + 1; b < ff.nAtoms; ++b) {
                // The coupling within groups is not part of the mapped block, so it is added
                // before comparing; a pair may have a coupling and no block.
                const Mat3 inGroup = groupCoupling(ff, a, b);
                // The scratch block is the answer for a pair that has none, and its content must
                // not be compared. Such a pair is checked only at print level 8 or when it has a
                // coupling.
                if (const int block = findBlock(hessian.map, a, b); block != hessian.map.scratchBlock())
                    compare(errors, static_cast<int>(hessian.map.hessPairClass[block]), a, b,
                            hessian.offDiagonal[block] + inGroup);
                else if (ff.printLevel >= 8 || inGroup != Mat3{})
                    compare(errors, absentCode, a, b, inGroup);
            }
        }
        // The average divides by the number of atom pairs with the diagonal, 10 for four atoms,
        // even when fewer blocks were compared.
        ZQ_printf(" Error in Analytical Hessian : worst = %10s, average = %10s (%d blocks, %d zeros)",
                  errors.worst().c_str(), errors.average(0.5 * ff.nAtoms * (ff.nAtoms + 1.0)).c_str(),
                  errors.count, errors.zeros);
        errors.endLine();
    }

    /// The Hessian over the variables, as the minimizer's products see it.
    std::vector<double> productsWithUnitVectors() const
    {
        // Multiplying by unit vector i gives column i, which is stored as row i; for a symmetric
        // matrix the two are equal. The cost is one product per variable and a full square of
        // numbers, 90,000 for 300 variables.
        const std::size_t n = ff.variables.nVar();
        std::vector<double> products(n * n), unit(n);
        HessianProduct hessian;
        hessian.prepare(ff);
        for (std::size_t i = 0; i < n; ++i) {
            unit[i] = 1;
            hessian.multiply(ff, unit, std::span(products).subspan(i * n, n));
            unit[i] = 0;
        }
        return products;
    }

    void checkProducts() const
    {
        std::vector<double> products = productsWithUnitVectors();
        // Only a view, so `products` must outlive it. Its indices are variables, and its rows fit
        // only if nVar is three times variableCount.
        const DenseBlocks analytic(products, ff.variables.variableCount);
        BlockErrors errors, ignored;
        // A block of zeros is one to which the products contribute nothing. Its deviation is then
        // the size of the numerical block, and goes to `ignored` without a warning.
        forEachPair([&](int i, int j, int a, int b) {
            if (const Mat3 block = analytic.block(i, j); block == Mat3{})
                compare(ignored, absentCode, a, b, block, false);
            else
                compare(errors, derivedCode, a, b, block);
        });
        ZQ_printf(" Error in Analytical HD-calc : worst = %10s, average = %10s (%d blocks)",
                  errors.worst().c_str(), errors.average(errors.count).c_str(), errors.count);
        errors.endLine();
        if (ignored.count == 0)
            ZQ_printf(" No ignored blocks in Analytical HD-calc.\n");
        else
            ZQ_printf(" Error in ignored Hess blocks: worst = %10s, average = %10s (%d blocks)\n",
                      ignored.worst().c_str(), ignored.average(ignored.count).c_str(), ignored.count);
    }

    void checkPreconditioner() const
    {
        generateSparseReverseMap(ff);
        fillPreconditioner(ff);
        BlockErrors errors;
        forEachPair([&](int i, int j, int a, int b) {
            // A pair for which get3x3MHess answers false is skipped, not compared as zero.
            if (Mat3 block; get3x3MHess(i, j, block, ff))
                compare(errors, derivedCode, a, b, block);
        });
        ZQ_printf(" Error in Analytical PCG-Hess: worst = %10s, average = %10s (%d blocks)",
                  errors.worst().c_str(), errors.average(errors.count).c_str(), errors.count);
        errors.endLine();
    }
};

void printStatistics(const HessianStatistics& statistics, double atoms)
{
    const auto print = [](const char* format, const Magnitudes& sizes, double count) {
        ZQ_printf(format, engineering(paddedMax(sizes), 2).c_str(),
                  engineering(paddedAverage(sizes, count), 2).c_str());
    };
    // The counts are matrix elements: for two atoms 18 in the diagonal blocks, 18 outside them and
    // 36 in all.
    print(" Block Diagonal Hessian      : Max   = %10s, average = %10s\n", statistics.sameAtom, 9 * atoms);
    print(" Off Diagonal Hessian        : Max   = %10s, average = %10s\n", statistics.otherAtoms,
          9 * atoms * (atoms - 1));
    print(" Unc. in Numerical Hessian   : Max   = %10s, average = %10s\n", statistics.uncertainty,
          9 * atoms * atoms);
    ZQ_printf("\n");
}

} // namespace

GradientCheck::GradientCheck(const _MMFFprops& record, double energy, std::span<const double> gradient,
                             double step)
    : ff(record), centreEnergy(energy), analytic(gradient)
{
    if (ff.printLevel < 4)
        return;
    ZQ_printf("\n\nAnalytical Gradient\n");
    for (int printed = 0; double component : analytic) {
        ZQ_printf("%14.8g ", component);
        if (++printed % valuesPerLine == 0)
            ZQ_printf("\n");
    }
    // This heading comes last because compare prints its rows beneath it.
    ZQ_printf("\n\nNumerical Gradient  (delta = %8.2e)\n", step);
}

bool GradientCheck::resolves(const EnergyPair& energies) const
{
    return std::abs(energies.above - energies.below) >= resolvedShare * (std::abs(centreEnergy) + 1);
}

void GradientCheck::compare(int variable, const EnergyPair& energies, int resizes)
{
    // Three variables share one map entry, so variable 7 is the y of entry 2.
    const char* label = ff.mol->labels[ff.variables.crdMap[variable / 3].atom].c_str();
    const char axis = "xyz"[variable % 3];
    if (ff.printLevel >= 6 && !resolves(energies))
        ZQ_printf(" ..Precision problems suspected with Energy %4s(%c) [%d]\n", label, axis, resizes);

    const double numerical = (energies.above - energies.below) / (2 * energies.step);
    if (ff.printLevel >= 4) {
        // Rows are collected in `line`, so that a warning falls between them and not into their
        // midst. A row ends by the number of the variable, so full rows need calls in ascending
        // order; finish prints what is left.
        line += strprintf("%14.8g ", numerical);
        if ((variable + 1) % valuesPerLine == 0) {
            ZQ_printf("%s\n", line.c_str());
            line.clear();
        }
    }

    const double exact = analytic[variable], error = numerical - exact;
    const bool vanishes = std::abs(exact) < allowedShare * std::abs(numerical);
    errors.add(error);
    // An analytic 2.0 against 2.008 is off by 0.008 and passes, as 0.01 is allowed. When the
    // analytic value all but vanishes, the error always exceeds its share of half the numerical
    // one, so round-off decides. A NaN passes neither test and is reported.
    if (std::abs(error) <= allowedShare * std::abs(vanishes ? numerical / 2 : exact) ||
        std::abs(error) <= roundOff(energies, centreEnergy))
        return;
    // The central slope less the forward one is half the gap between the forward and backward
    // slopes, a measure of how curved the energy is over the step.
    const double uncertainty = std::abs(numerical - (energies.above - centreEnergy) / energies.step);
    ZQ_printf(" GRADIENT WARNING: %4s (%c) %#14.8g +-%5.1e <-n|a-> %#14.8g   %8.2e\n", label, axis, numerical,
              uncertainty, exact, error);
    agrees = false;
}

bool GradientCheck::finish()
{
    if (!line.empty())
        ZQ_printf("%s\n", line.c_str());
    ZQ_printf("\n Error in Analytical Gradient: worst = %10s, average = %10s\n",
              engineering(errors.largest, 2).c_str(),
              engineering(std::sqrt(errors.sumOfSquares / std::max(errors.count, 1)), 2).c_str());
    return agrees;
}

void checkAnalyticHessian(_MMFFprops& ff, std::span<const Vec3> xyz, DenseBlocks numerical,
                          const HessianStatistics& statistics)
{
    if (failed(ensureHessianMap(ff)))
        return;
    if (!servesHessian(ff)) {
        ZQ_printf(" No analytical Hessian to check against: the group neighbour lists give none\n");
        return;
    }
    // Must come before the checks, which read the Hessian it leaves in the record. `xyz` has to be
    // the point at which `numerical` was taken, or the two differ for no fault of the formulas.
    evaluateCartesian(ff, xyz, Derivatives::Hessian);
    const HessianCheck check{ff, xyz, numerical};
    check.checkBlocks();
    if (ff.printLevel >= 3)
        check.checkProducts();
    check.checkPreconditioner();
    printStatistics(statistics, ff.nAtoms);
}

void HigherDerivatives::add(std::span<const double> below, std::span<const double> centre,
                            std::span<const double> above, double step)
{
    for (std::size_t k = 0; k < centre.size(); ++k) {
        // Values of 1.00, 1.02 and 1.06 at a step of 0.01 give a forward slope of 4 and a backward
        // one of 2, so `slope` is 3 and `spread` is 1.
        const double forward = (above[k] - centre[k]) / step, backward = (centre[k] - below[k]) / step;
        const double slope = (forward + backward) / 2, spread = (forward - backward) / 2;
        // Drops an entry whose spread is more than ten times its slope. Entries that are 0
        // throughout pass, since the comparison is strict.
        if (100 * square(slope) < square(spread)) // only noise
            continue;
        third.add(slope);
        uncertainty.add(spread);
        if (square(slope) >= 0.005)
            fourth.add(spread / step);
    }
}

void HigherDerivatives::print(int atomCount) const
{
    // Two atoms make 216 entries. Those dropped as noise still count here, and so weigh as 0 in
    // the averages. The power is taken in double, as 500 atoms would already overflow a 32-bit
    // integer.
    const double count = std::pow(3.0 * atomCount, 3);
    ZQ_printf(" Numerical 3rd Derivatives :   Max   = %15.7g, average = %15.7g\n", paddedMax(third),
              paddedAverage(third, count));
    ZQ_printf(" Uncertainty in 3rd Derivs :   Max   = %15.7g, average = %15.7g\n", paddedMax(uncertainty),
              paddedAverage(uncertainty, count));
    ZQ_printf(" Numerical 4th Derivatives :   Max   = %15.7g, average = %15.7g\n", paddedMax(fourth),
              paddedAverage(fourth, count));
}

int cmpDiffH(const _MMFFprops& ff, std::span<const Vec3> xyz, int blockCode, int a, int b,
             const Mat3& numerical, const Mat3& analytic, bool print, double& largest)
{
    bool bad = false;
    largest = 0;
    for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) {
            // There is no early exit, because `largest` needs all nine elements. A NaN makes the
            // block bad but leaves `largest` as it was, since std::max then keeps its first
            // argument.
            bad |= disagrees(numerical[p][q], analytic[p][q]);
            largest = std::max(largest, std::abs(analytic[p][q] - numerical[p][q]));
        }
    if (bad && print) {
        ZQ_printf(" HESSIAN WARNING: %4s x %4s  < %d > r= %8.4f ( %8.1e )\n", ff.mol->labels[a].c_str(),
                  ff.mol->labels[b].c_str(), blockCode, distance(xyz[a], xyz[b]), largest);
        for (int p = 0; p < 3; ++p)
            printBlockRow(numerical[p], analytic[p], p == 0);
        ZQ_printf("\n");
    }
    return bad;
}

} // namespace zq
