/*
 * Displaces one variable coordinate at a time both ways, takes the analytic gradient at both
 * points and stores the difference quotient as a row of the Hessian. calcNumHessian saves the
 * energy, gradient and coordinates around the work of CentralDifferences, whose constructor zeroes
 * the output and fixes the step before run makes the rows and symmetrises them. The rows share the
 * gradient buffers above and below, so a row is stored before the next displacement overwrites
 * them. The estimate of higher derivatives repeats the procedure at displaced geometries and needs
 * the finished Hessian.
 */
#include "mechanics3/optimize/numerical_hessian.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/saved_value.hpp"
#include "ZQUtils/utils/units.hpp"
#include "mechanics3/energy/evaluator.hpp"
#include "mechanics3/molecule/variable_map.hpp"
#include "mechanics3/optimize/dense_blocks.hpp"
#include "mechanics3/optimize/derivative_checks.hpp"
#include "property/auxil/dipole.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <vector>

namespace zq {
namespace {

/// Variables between two progress lines; 0 for none.
int progressInterval(const _MMFFprops& ff)
{
    if (ff.variables.nVar() <= 300 || ff.printLevel <= 2)
        return 0;
    int sixth = ff.variables.nVar() / 6;
    // Dividing a value over 25 by 10 leaves at least 2, so the interval cannot become zero here:
    // 3000 variables give 500, 50, then 5, and a line every 30 variables.
    while (sixth > 25)
        sixth /= 10;
    return 6 * sixth;
}

/// One Hessian, made row by row over the variables.
class CentralDifferences {
public:
    CentralDifferences(MmMolecule& molecule, _MMFFprops& record, DerivativeChecks wanted,
                       std::span<double> out)
        : m(molecule), ff(record), checks(wanted), hessian(out, molecule.natoms())
    {
        // takeRow writes only the blocks between variable atoms, so the zeros of all others come
        // from here.
        std::ranges::fill(out, 0.0);
        catm2intcrd(ff, m.xyz, variables);
        // Reads the variables, so it must follow their filling from the coordinates.
        baseStep = chooseStep();
    }

    double step() const { return baseStep; }

    Status run()
    {
        if (m.printLevel >= 2) {
            ZQ_printf("\n  Calculating 2nd Derivatives Using Central Differences.\n");
            ZQ_printf("  With a step size of %f\n\n", baseStep);
        }
        // Both checks compare against the undisplaced point: the gradient check takes its energy
        // and gradient, the Hessian check its gradient for the uncertainties.
        if (checks.gradient || checks.hessian)
            evaluateCentre();
        if (checks.gradient)
            gradientCheck.emplace(ff, centreEnergy, constFlat(centre), baseStep);

        const int n = ff.variables.nVar(), interval = progressInterval(ff);
        for (int i = 0; i < n; ++i) {
            if (interval != 0 && i % interval == 0)
                ZQ_printf("  Frequency calculation %%%5.1f\n", 100.0 * i / n);
            takeRow(i);
        }
        const bool agrees = !gradientCheck || gradientCheck->finish();
        // Comes before the analytic comparison, which is thus made with the averaged matrix.
        symmetriseRows();

        if (checks.hessian)
            checkAnalyticHessian(ff, m.xyz, hessian, statistics);
        // A failed evaluation outranks a disagreement, since differences taken from it prove
        // nothing about the gradient.
        return failed(ff.eval.failure) ? ff.eval.failure : agrees ? Status::Ok : gradientDisagrees;
    }

private:
    /// Grows with the coordinates, as their rounding errors do.
    double chooseStep() const
    {
        if (m.jobOpts.numGradStep != 0)
            return m.jobOpts.numGradStep;
        double sumOfSquares = 0;
        for (Vec3 point : variables)
            sumOfSquares += normSquared(point);
        // With 100 variables and a sum of squares of 1000 this gives 3e-10 * 10001, about 3e-6.
        // The cap of 5e-5 lies below the MM4 floor, so MM4 gets exactly 5e-4 unless the job sets a
        // step.
        const double step = std::min(5e-5, 3e-10 * (1 + std::sqrt(ff.variables.nVar()) * sumOfSquares));
        return isMm4(m.jobOpts.ffCode) ? std::max(step, 5e-4) : step;
    }

    void evaluateCentre()
    {
        centreEnergy = evaluateVariables(ff, variables, Derivatives::Gradient, centre).energy;
    }

    // Leaves the two gradients in above and below and returns both energies with the step used,
    // which the caller must divide by. Both points are set from the stored middle value, so the
    // second does not inherit the rounding of the first.
    EnergyPair displace(int i, double step)
    {
        double& x = flat(variables)[i];
        const SavedValue original(x);
        const double middle = x;
        x = middle + step;
        const double energyAbove = evaluateVariables(ff, variables, Derivatives::Gradient, above).energy;
        x = middle - step;
        return {energyAbove, evaluateVariables(ff, variables, Derivatives::Gradient, below).energy, step};
    }

    /// A check of the gradient alone may widen the step until the energies differ enough.
    EnergyPair displaceAndCheck(int i)
    {
        // Rows wanted for a Hessian check or for higher derivatives keep the base step. Otherwise
        // eight doublings can widen it to 256 times the base.
        const int mostResizes = checks.hessian || checks.higher ? 0 : 8;
        EnergyPair energies = displace(i, baseStep);
        int resizes = 0;
        for (; resizes < mostResizes && !gradientCheck->resolves(energies); ++resizes) {
            if (ff.printLevel >= 3)
                ZQ_printf("   Resize Step to %f\n", 2 * energies.step);
            energies = displace(i, 2 * energies.step);
        }
        gradientCheck->compare(i, energies, resizes);
        return energies;
    }

    void takeRow(int i)
    {
        const double step = (gradientCheck ? displaceAndCheck(i) : displace(i, baseStep)).step;
        const std::vector<CoordEntry>& entries = ff.variables.crdMap;
        // Variable i is axis i % 3 of entry i / 3, whose atom gives the row: i = 7 is the y axis
        // of entry 2, and if that is atom 5, the row is 16.
        const std::span<Vec3> row =
            asPoints(hessian.row(3 * entries[i / 3].atom + i % 3).data(), m.xyz.size());
        for (int j = 0; j < ff.variables.variableCount; ++j) {
            const Vec3 curvature = row[entries[j].atom] = (0.5 / step) * (above[j] - below[j]);
            if (!checks.hessian)
                continue;
            // Half the gap between the forward and backward quotients, zero for a linear gradient.
            // With gradients 3.1, 1 and -0.9 and a step of 0.5 these are 4.2 and 3.8, so the
            // curvature is 4.0 and the uncertainty 0.2.
            const Vec3 uncertainty = (above[j] + below[j] - 2 * centre[j]) / (2 * step);
            for (int axis = 0; axis < 3; ++axis) {
                (j == i / 3 ? statistics.sameAtom : statistics.otherAtoms).add(curvature[axis]);
                statistics.uncertainty.add(uncertainty[axis]);
            }
        }
    }

    void symmetriseRows()
    {
        constexpr double noise = 1e-6;
        for (int i = 0; i < 3 * m.natoms(); ++i)
            for (int j = 0; j <= i; ++j) {
                // The two elements come from displacements of different coordinates and differ by
                // rounding. Means under the noise level become exact zeros: 2e-6 and -1e-6 average
                // to 5e-7 and are dropped.
                const double mean = (hessian(i, j) + hessian(j, i)) / 2;
                hessian(i, j) = hessian(j, i) = std::abs(mean) < noise ? 0 : mean;
            }
    }

    MmMolecule& m;
    _MMFFprops& ff;
    const DerivativeChecks checks;
    const DenseBlocks hessian;
    // Members are initialized in declaration order, so ff has to stay declared before the buffers
    // sized from it.
    std::vector<Vec3> variables = std::vector<Vec3>(ff.variables.variableCount);
    std::vector<Vec3> above = variables, below = variables, centre = variables; ///< gradients
    double baseStep = 0, centreEnergy = 0;
    std::optional<GradientCheck> gradientCheck;
    HessianStatistics statistics;
};

void estimateHigherDerivatives(MmMolecule& m, _MMFFprops& ff, std::span<const double> hessian,
                               double hessianStep)
try {
    const int n = 3 * m.natoms();
    ZQ_printf(" Calculating Numerical 3rd Derivatives\n");
    // The differences run over all 3N Cartesian coordinates, so every one of them must be a
    // variable.
    if (ff.variables.nVar() != n) {
        ZQ_printf("Warning! nd3!=nat3, symmetry must be in place.\n");
        ZQ_printf("Unable to calculatate 3rd derivatives\n");
        return;
    }
    const double step = 5000 * hessianStep;
    ZQ_printf(" New delta = %g\n", step);

    std::vector<double> above(hessian.size()), below(hessian.size());
    HigherDerivatives derivatives;
    for (int done = 0; double& x : flat(m.xyz)) {
        for (int side : {1, -1}) {
            // Ends with each pass, so the second side starts from the original coordinate and not
            // from the first displacement.
            const SavedValue displaced(x, x + side * step);
            ignoreStatus(CentralDifferences(m, ff, {}, side > 0 ? above : below).run(),
                         "an estimate that is only printed");
        }
        derivatives.add(below, hessian, above, step);
        if (ff.printLevel >= 1) {
            ZQ_printf(".");
            if (++done % 75 == 0 || done == n)
                ZQ_printf(" (%d/%d)\n", done, n);
        }
    }
    derivatives.print(m.natoms());
} catch (const std::bad_alloc&) {
    // Caught here so that the Hessian already made, and its status, still reach the caller.
    ZQ_printf("Ran out of memory while calculating numerical 3rd derivatives\n");
}

/// The dipole of fixed charges is linear in the coordinates, so its derivatives need no differences.
void storeDipoleDerivatives(MmMolecule& m, const _MMFFprops& ff)
{
    constexpr double storedScale = angstromPerBohr / 1.889762; // no standard unit, but what archives hold
    std::vector<Vec3> rows(3 * m.xyz.size());
    for (const CoordEntry& entry : std::span(ff.variables.crdMap).first(ff.variables.variableCount))
        for (int axis = 0; axis < 3; ++axis) {
            // By that linearity, the derivative along an axis is the dipole of the atom's charge
            // placed at the unit vector; the scale is applied to the vector beforehand.
            const Vec3 move = storedScale * Mat3::identity()[axis];
            rows[3 * entry.atom + axis] =
                chargeMoments({&move, 1}, {&ff.partialCharges[entry.atom], 1}).dipole;
        }
    storeArray(m.propDict, "DIPDERIV", constFlat(rows), 3);
}

} // namespace

Status calcNumHessian(MmMolecule& m, _MMFFprops& ff, DerivativeChecks checks, std::span<double> hessian)
{
    // The displaced geometries are not what the run is to report.
    const SavedValue energy(ff.eval.energy);
    const SavedValue gradient(ff.eval.gradSlices);
    const SavedValue coordinates(ff.variables.cartWork, m.xyz);

    CentralDifferences differences(m, ff, checks, hessian);
    const Status status = differences.run();
    // Uses the base step, not one widened by a gradient check, and leaves the returned status as
    // it was.
    if (checks.higher)
        estimateHigherDerivatives(m, ff, hessian, differences.step());
    if (m.runFlags.has(RunFlag::Properties) && !ff.partialCharges.empty())
        storeDipoleDerivatives(m, ff);
    return status;
}

} // namespace zq
