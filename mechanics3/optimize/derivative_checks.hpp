// CHECK_HESS: the analytic derivatives of a force-field record against finite differences, as printed
// reports.
#pragma once

#include "mechanics3/optimize/dense_blocks.hpp"

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

namespace zq {

/// The largest and the typical size of some numbers.
struct Magnitudes {
    double largest = 0; ///< with its sign
    double sumOfSquares = 0;
    int count = 0;

    void add(double value)
    {
        if (std::abs(value) > std::abs(largest))
            largest = value;
        sumOfSquares += value * value;
        ++count;
    }
};

/// The energies on both sides of one variable.
struct EnergyPair {
    double above = 0, below = 0;
    double step = 0;
};

/// Takes the variables one by one, in their order.
class GradientCheck {
public:
    /// `gradient` is by variable, and must outlive the check.
    GradientCheck(const _MMFFprops& record, double energy, std::span<const double> gradient, double step);

    /// Whether the energies differ enough for their difference to be trusted.
    bool resolves(const EnergyPair& energies) const;
    void compare(int variable, const EnergyPair& energies, int resizes);
    /// Prints the summary, and answers whether all components agreed.
    bool finish();

private:
    const _MMFFprops& ff;
    double centreEnergy;
    std::span<const double> analytic;
    Magnitudes errors;
    std::string line;
    bool agrees = true;
};

/// What was seen while the numerical Hessian was made.
struct HessianStatistics {
    Magnitudes sameAtom, otherAtoms, uncertainty;
};

/// Compares the block Hessian, its products and the preconditioner with `numerical`, which is by atom.
void checkAnalyticHessian(_MMFFprops& ff, std::span<const Vec3> xyz, DenseBlocks numerical,
                          const HessianStatistics& statistics);

/// Gathers third and fourth derivatives from the Hessians on both sides of each coordinate.
class HigherDerivatives {
public:
    void add(std::span<const double> below, std::span<const double> centre, std::span<const double> above,
             double step);
    void print(int atomCount) const;

private:
    Magnitudes third, uncertainty, fourth;
};

/// Answers 1, and with `print` reports it, when an element of the two blocks differs by over half a per cent
/// (0.005 for elements below 1). `largest` receives the greatest difference.
int cmpDiffH(const _MMFFprops& ff, std::span<const Vec3> xyz, int blockCode, int a, int b,
             const Mat3& numerical, const Mat3& analytic, bool print, double& largest);

} // namespace zq
