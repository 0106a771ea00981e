// The truncated-Newton method. Each cycle finds a rough Newton direction, searches along it, tests for
// convergence and renews the Hessian. What is minimized, and who hears of it, is the Landscape's affair.
#pragma once

#include "mechanics3/minimizer/convergence.hpp"
#include "mechanics3/minimizer/line_search.hpp"
#include "mechanics3/minimizer/newton_direction.hpp"

#include <zqmin/records/status.hpp>

#include <optional>
#include <vector>

namespace zq {

constexpr Status terminationRequested{1};
constexpr Status lineSearchFailed{-5}; ///< also an energy or gradient that is not finite
constexpr Status cycleLimitReached{-6};
constexpr Status factorizationFailed{111}; ///< the solver refused the preconditioner's pattern

struct NewtonSettings {
    Tolerances tolerances;
    int maxCycles = -1; ///< negative: twice the variables; 0: a single point
    int method = 3;     ///< the word of an InnerMethod; not above 0: no preconditioner
    Truncation truncation = Truncation::ModelOrResidual;
    int hessRefresh = 10; ///< when the pairs are classified anew: 0 never, 1 every cycle, else by distance
    bool printSummary = true;
    long long storageBound =
        0; ///< nzmax, entries of the preconditioner's scalar rows; 0: the record's estimate
};

/// Where a cycle has led.
struct CycleRecord {
    int cycle = 0;
    double energy = 0;
    Progress progress;
    InnerResult inner;
    LineResult line;
    TestMarks marks;
    int score = 0;
    bool newPattern = false; ///< the first cycle with this preconditioner
};

struct NewtonResult {
    Status status = Status::Ok;
    double energy = 0;                ///< kcal/mol
    bool gradientUnconverged = false; ///< cycles ran, and the last failed the gradient test
};

class Landscape : public NewtonSystem {
public:
    struct Update {
        double energy = 0;
        bool newPattern = false; ///< the preconditioner's pattern has changed
        Status status = Status::Ok;
    };

    virtual CurvedPath& path() = 0;
    /// Evaluates the energy, the gradient and the Hessian, after sorting the pairs anew if asked to.
    virtual Update renewHessian(ConstVector x, Vector g, bool reclassify) = 0;
    /// Removes from a direction what the variables may not do.
    virtual void constrain(Vector direction) = 0;
    /// The change since the previous call, at the point last evaluated.
    virtual GeometryChange measureChange(ConstVector x) = 0;
    virtual bool stopRequested() = 0;
    /// Hears of every cycle, and answers whether the time is up.
    virtual bool report(ConstVector x, const CycleRecord& record) = 0;

protected:
    ~Landscape() = default;
};

struct NewtonWork {
    std::vector<double> direction, lineStart;
    InnerWork inner;
};

/// One run from a point `x` where the landscape's Hessian, the gradient `g` and `energy` are current.
class TruncatedNewton {
public:
    /// What the landscape asks of the method.
    struct Conditions {
        RigidMotion rigidMotion = RigidMotion::Free;
        bool noisyEnergy = false;
        int printLevel = 0;
    };

    TruncatedNewton(Landscape& landscape, Vector x, Vector g, double energy, const NewtonSettings& settings,
                    const Conditions& conditions, NewtonWork& work);

    /// Whether the start is so flat that there is nothing to do.
    bool startsAtMinimum() const;
    /// Runs cycles, counting them on in `cycleCount`, until it converges or cannot go on.
    Status run(int& cycleCount);

    const CycleRecord& lastCycle() const { return record; }
    int innerIterations() const { return innerTotal; }
    const Thresholds& thresholds() const { return convergence.thresholds(); }

private:
    std::optional<Status> cycle();
    void findDirection();
    void searchLine();
    void measure();
    bool keepsFailing();
    Status renewHessian();
    bool isFinite() const;

    Landscape& landscape;
    Vector x, g;
    NewtonSettings settings;
    Conditions conditions;
    NewtonWork& work;

    ConvergenceTest convergence;
    CycleRecord record;
    double previousEnergy;
    double movedSinceRefresh = 0; ///< A
    int innerTotal = 0;
    int failures = 0;
    bool lastSearchFailed = false;
};

} // namespace zq
