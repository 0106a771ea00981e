// The search direction of one Newton cycle: H d = -g, solved only roughly by preconditioned conjugate
// gradients (Schlick and Fogelson, ACM Trans. Math. Softw. 18, 46).
#pragma once

#include "mechanics3/minimizer/rigid_motion.hpp"
#include "mechanics3/minimizer/vector_algebra.hpp"

#include <zqmin/records/flags.hpp>

#include <vector>

namespace zq {

/// A Hessian and its preconditioner, at the point and gradient of the current cycle.
class NewtonSystem {
public:
    virtual void multiply(ConstVector v, Vector product) = 0;
    /// The same from a difference of gradients. A `baseStep` that is not positive is chosen and kept.
    virtual void multiplyByDifference(ConstVector v, Vector product, double& baseStep) = 0;
    /// Both answer 0, a negative flag when pivots were raised, or a positive one when storage ran out.
    virtual int factor() = 0;
    virtual int solve(ConstVector r, Vector z) = 0;

protected:
    ~NewtonSystem() = default;
};

enum class Preconditioning { None, EveryIteration, NestedSolve, EveryOtherIteration };
enum class InnerFlag { DifferenceProducts = 4, Krylov = 5 };

struct InnerMethod : Flags<InnerFlag> {
    /// One step of steepest descent, for when the line search could make nothing of a direction.
    static constexpr int singlePlainStep = -1;
    /// The factor applied in every iteration, and nothing else.
    static constexpr int plainPreconditioned = 1;

    constexpr explicit InnerMethod(int methodWord) { word = methodWord < 0 ? 0 : methodWord; }
    constexpr Preconditioning preconditioning() const { return Preconditioning{get(preconditioningField)}; }

private:
    static constexpr Field preconditioningField{0, 2};
};

/// When the solution is good enough.
enum class Truncation { Residual, Model, ModelOrResidual };

/// What the molecule's rigid motions are: 1 free, and removed from directions; the others have none.
enum class RigidMotion { Free = 1, HeldBySymmetry = 2, HeldByFrozenAtoms = 3 };

/// Why the iteration ended.
namespace innerCode {
constexpr int negativeCurvature = -1; ///< reported as 1 or 2, plus 10 or 20 by the remedy taken
constexpr int truncated = 0;
constexpr int iterationLimit = 3;
constexpr int diverging = 4;
constexpr int enoughDecrease = 5;
constexpr int smallResidual = 6;
constexpr int outOfStorage = 7;
constexpr int smallDirection = 8;
constexpr int krylovSingular = 55;
constexpr int krylovExhausted = 56;
} // namespace innerCode

struct InnerSettings {
    int method = 0; ///< the word of an InnerMethod, or singlePlainStep
    int maxIterations = 0;
    Truncation truncation = Truncation::ModelOrResidual;
    double forcing = 0;          ///< the share of the gradient's norm that may remain as residual
    double lastEnergyChange = 0; ///< of the previous cycle
    RigidMotion rigidMotion = RigidMotion::Free;
    int printLevel = 0;
};

struct InnerResult {
    int code = innerCode::iterationLimit;
    int iterations = 0, nestedIterations = 0;
    double relativeResidual = 0;
    double modelValue = 0;         ///< the decrease of energy expected of the last iterate
    double lengthSquared = 0;      ///< of the solution
    double largestMoveSquared = 0; ///< of its longest triple
};

/// The scratch of one conjugate-gradient solve.
struct CgVectors {
    std::vector<double> b, residual, preconditioned, direction, product;
};

struct InnerWork {
    CgVectors main, nested;
    RigidProjector::ArmSpace arms; ///< of the projector of rigid motions
    /// How often in a row negative curvature was met; each time takes another remedy.
    int negativeCurvatures = 0;
};

/// Fills `d` with a descent direction at `x`, where the gradient is `g`.
InnerResult findNewtonDirection(NewtonSystem& system, ConstVector x, ConstVector g, Vector d,
                                const InnerSettings& settings, InnerWork& work);

/// A plainer solve of H z = b, which can serve the other as its preconditioner. Any method above 0 uses
/// the factor as it stands, and `forcing` bounds the squared residual.
InnerResult solveNested(NewtonSystem& system, ConstVector b, Vector z, const InnerSettings& settings,
                        CgVectors& work);

} // namespace zq
