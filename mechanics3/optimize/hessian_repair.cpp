/*
 * Raises the low and negative curvatures of a Cartesian Hessian, or moves the atoms off a saddle
 * point instead. Repair measures the curvature along the rigid motions, projects those motions out
 * of a copy, diagonalizes it and chooses new values for the modes below softLimit. These steps
 * feed one another through the members and must run in that order. The caller's matrix is written
 * only in rebuild, which is not reached when leaving a saddle was asked for; in that case only the
 * coordinates can change.
 */
#include "mechanics3/optimize/hessian_repair.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/minimizer/vector_algebra.hpp"
#include "property/auxil/eigen.hpp"
#include "property/auxil/rigid_motions.hpp"
#include "property/auxil/rotor.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

namespace zq {
namespace {

// kcal/mol/A^2
constexpr double softLimit = 2.0;
constexpr double liftedFloor = 1.8;
// Compared with squares, so a single eigenvalue counts as zero when its size is below about
// 3.2e-5.
constexpr double negligibleSquare = 1e-9;

using RigidValues = std::array<double, rigidMotionCount>; ///< the translations, then the rotations

/// About the principal axes, which makes them orthogonal.
std::vector<double> unweightedRigidMotions(std::span<const Vec3> xyz)
{
    // With unit weights the moments come out in A^2. Atoms on a line have one vanishing moment,
    // and the comparison passes that case on to rigidMotions.
    constexpr double leastMoment = 1e-4; // A^2
    const std::vector<double> ones(xyz.size(), 1.0);
    return rigidMotions(xyz, ones, inertiaOf(xyz, ones).moments.x < leastMoment);
}

/// Gives the soft modes, met in ascending order, new curvatures that keep them apart.
struct Lifter {
    int negative = 0, low = 0;
    int degenerateRun = 0;

    // Rises with each mode already lifted, so later modes land above earlier ones. After one
    // negative and one low mode it is 1.8 + 0.0025 + 0.01 = 1.8125.
    double threshold() const { return liftedFloor + 0.0025 * low + 0.01 * negative; }

    double lift(double value, bool repeatsPrevious)
    {
        // The new value ignores how negative the old one was: the first such mode gets 1.80, the
        // second 1.81. Ascending input matters here, because the threshold for the low modes
        // builds on the final count of negative ones.
        if (value < 0)
            return liftedFloor + 0.01 * negative++;
        if (value >= threshold()) {
            ++low;
            // Halfway to softLimit keeps the order and stays below the untouched modes: 1.9
            // becomes 1.95.
            return (value + softLimit) / 2;
        }
        // Repeats of a value are spread by steps of 0.001 above the current threshold without
        // raising low, so degenerate modes do not collapse onto one curvature.
        if (repeatsPrevious && low > 0)
            return threshold() + 0.001 * ++degenerateRun;
        ++low;
        degenerateRun = 0;
        return threshold();
    }
};

void printEigenvalues(std::span<const double> values, bool modified)
{
    constexpr std::size_t perLine = 6;
    for (std::size_t first = 0; first < values.size(); first += perLine) {
        ZQ_printf(modified ? "Modified Modes: %4d " : "Original Modes: %4d ",
                  static_cast<int>(first / perLine) + 1);
        for (double value : values.subspan(first, std::min(perLine, values.size() - first)))
            ZQ_printf(" %13.8f ", value);
        ZQ_printf("\n");
    }
}

class Repair {
public:
    Repair(std::span<double> matrix, std::span<Vec3> atoms, int level)
        : hessian(matrix), xyz(atoms), printLevel(level)
    {
    }

    Status run(bool leaveSaddle)
    {
        // Without this step the rigid motions could mix with soft vibrations in the eigenvectors,
        // and lifting those would give curvature to moving the whole molecule.
        removeRigidCurvature();
        if (!findSoftModes())
            return Status::Failed;
        liftSoftModes();
        // Leaving the saddle ends the repair before any rebuild. If that was asked for but no mode
        // is negative, the result is Ok and the matrix is untouched.
        if (leaveSaddle && lifter.negative > 0)
            return pushAlongLowestMode();
        if (!leaveSaddle && lifter.negative + lifter.low > 0)
            rebuild();
        return Status::Ok;
    }

private:
    std::span<const double> motion(int k) const { return std::span(motions).subspan(k * n, n); }
    std::span<const double> mode(std::size_t k) const { return std::span(modes).subspan(k * n, n); }

    void removeRigidCurvature()
    {
        // Sums the product of motion, matrix and motion, which is the curvature along each motion.
        // It has to use the original matrix, since the projection below removes what is being
        // measured.
        for (int k = 0; k < rigidMotionCount; ++k)
            for (std::size_t row = 0; row < n; ++row)
                rigid[k] += motion(k)[row] * dot(hessian.subspan(row * n, n), motion(k));

        const std::span<const double> translations = std::span(rigid).first(3);
        if (printLevel >= 2 && dot(translations, translations) > negligibleSquare)
            ZQ_printf("Translation symmetry violated: %e %e %e\n", rigid[0], rigid[1], rigid[2]);
        if (printLevel >= 1 && dot(rigid, rigid) > negligibleSquare)
            ZQ_printf("Cartesian rotational symmetry violated: %e %e %e [%d]\n", rigid[3], rigid[4], rigid[5],
                      1);
        projectOut(motions, projected);
    }

    bool findSoftModes()
    {
        // The eigenvectors replace the matrix they are computed from, and rebuild still needs
        // projected, so a copy is diagonalized.
        modes = projected;
        values.resize(n);
        if (!diagonalize(modes, values))
            return false;
        if (printLevel >= 1)
            ZQ_printf(" modify all modes with frequencies < %f [non-massweighted kcal/A2]\n", softLimit);
        if (printLevel >= 2)
            printEigenvalues(values, false);
        return true;
    }

    void liftSoftModes()
    {
        // Relies on ascending eigenvalues: the loop ends at the first one that is not soft, and
        // lifted then covers exactly the leading modes.
        for (std::size_t k = 0; k < values.size() && values[k] < softLimit; ++k) {
            const bool isZero = square(values[k]) < negligibleSquare;
            if (isZero)
                noteZeroMode(mode(k));
            // Zero modes also get an entry, which keeps lifted in step with values. They bypass
            // the lifter, so a rounding residue of -1e-5 is not counted as a negative mode.
            lifted.push_back(isZero ? 0 : lifter.lift(values[k], k >= 2 && values[k] - values[k - 1] < 1e-4));
        }
    }

    void noteZeroMode(std::span<const double> vector)
    {
        RigidValues p{};
        for (int k = 0; k < rigidMotionCount; ++k)
            p[k] = dot(vector, motion(k));
        ++zeroCount;
        // Adds the length of the mode's projection onto the rigid motions: 1 for a purely rigid
        // unit vector, less if some vibration is mixed in.
        zeroSpan += std::sqrt(dot(p, p));
        if (printLevel >= 2)
            ZQ_printf(" ..Found zero %2d [%9.1e %9.1e %9.1e; %9.1e %9.1e %9.1e ] %10.2e\n", zeroCount, p[0],
                      p[1], p[2], p[3], p[4], p[5], dot(std::span(p).last(3), std::span(rigid).last(3)));
    }

    Status pushAlongLowestMode()
    {
        constexpr double longestMove = 0.25; // Angstrom
        ZQ_printf("\n  Found a symmetric transition state. [%d imaginary modes]\n", lifter.negative);
        ZQ_printf("  Adjusting coordinates.\n\n");
        const std::span<const Vec3> moves = asPoints(mode(0).data(), xyz.size());
        // The atom that moves most sets the scale. If its part of the mode has length 0.5, the
        // factor is 0.5 and it travels 0.25 Angstrom while the others move in proportion.
        const double scale =
            longestMove / norm(std::ranges::max(moves, {}, [](Vec3 move) { return normSquared(move); }));
        for (std::size_t atom = 0; atom < xyz.size(); ++atom)
            xyz[atom] += scale * moves[atom];
        return pushedOffSaddle;
    }

    /// Only the soft modes change, so each is one update of rank one.
    void rebuild()
    {
        // Shared by all repairs in the process, so the message appears once. The level is tested
        // first, so a silent repair does not use it up.
        static std::atomic_flag adjustedOnce;
        if (printLevel >= -1 && !adjustedOnce.test_and_set())
            ZQ_printf("  Adjusted %d (out of %d) low frequency modes\n", lifter.negative + lifter.low,
                      static_cast<int>(n));

        for (std::size_t k = 0; k < lifted.size(); ++k)
            addCurvature(mode(k), lifted[k] - values[k]);
        // Holds only if there are exactly six zero modes and they span the rigid motions, giving a
        // sum of 6. Otherwise a vibration could be among them and the rotational terms stay out.
        if (zeroCount == rigidMotionCount && std::abs(zeroSpan - rigidMotionCount) < 1e-4)
            restoreRotationalCurvature();
        // addCurvature maintains the lower triangle alone, so the upper one is stale and must be
        // mirrored from it.
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j <= i; ++j)
                hessian[i * n + j] = hessian[j * n + i] = projected[i * n + j];

        if (printLevel >= 2) {
            // projected has served its purpose by now and becomes scratch space for the eigenvalue
            // check.
            std::ranges::copy(hessian, projected.begin());
            values.resize(n);
            findEigenvalues(projected, values);
            printEigenvalues(values, true);
        }
    }

    /// Away from a stationary point the rotations do have curvature.
    void restoreRotationalCurvature()
    {
        if (printLevel >= 2)
            ZQ_printf(" ..Replacing rotational terms: %9.1e %9.1e %9.1e (span=%10.8f ~6)\n", rigid[3],
                      rigid[4], rigid[5], zeroSpan);
        // Starts at 3 to skip the translations, whose curvature stays projected out.
        for (int k = 3; k < rigidMotionCount; ++k)
            addCurvature(motion(k), rigid[k]);
    }

    /// To the lower triangle only.
    void addCurvature(std::span<const double> direction, double curvature)
    {
        for (std::size_t i = 0; i < n; ++i) {
            const double weight = curvature * direction[i];
            for (std::size_t j = 0; j <= i; ++j)
                projected[i * n + j] += weight * direction[j];
        }
    }

    const std::span<double> hessian;
    const std::span<Vec3> xyz;
    const int printLevel;
    // The initializers here and below use hessian and xyz, so those two must remain declared
    // first.
    const std::size_t n = 3 * xyz.size();
    const std::vector<double> motions = unweightedRigidMotions(xyz);

    RigidValues rigid{}; ///< the curvatures along the motions, before the projection
    std::vector<double> projected{hessian.begin(), hessian.end()};
    std::vector<double> modes, values;
    std::vector<double> lifted; ///< for the first of the values
    Lifter lifter;
    int zeroCount = 0;
    double zeroSpan = 0; ///< equals the count when the zero modes are all rigid motions
};

} // namespace

// Expects a square matrix of 3 rows per atom. Repair allocates in its constructor as well as in
// run, and the handler covers both.
Status fixHessian(std::span<double> hessian, std::span<Vec3> xyz, bool leaveSaddle, int printLevel)
try {
    return Repair(hessian, xyz, printLevel).run(leaveSaddle);
} catch (const std::bad_alloc&) {
    ZQ_printf("ERROR: no memory to convert hessian\n");
    return Status::OutOfMemory;
}

} // namespace zq
