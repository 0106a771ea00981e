#include "mechanics3/minimizer/minimize.hpp"

#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/hessian/block_hessian.hpp"
#include "mechanics3/hessian/preconditioner_matrix.hpp"
#include "mechanics3/minimizer/hessian_product.hpp"
#include "mechanics3/minimizer/minimizer_report.hpp"
#include "mechanics3/minimizer/modified_cholesky.hpp"
#include "mechanics3/minimizer/molecule_path.hpp"
#include "mechanics3/minimizer/progress_monitor.hpp"
#include "mechanics3/molecule/atoms.hpp"
#include "mechanics3/molecule/dev_flags.hpp"
#include "mechanics3/molecule/soft_kill.hpp"
#include "mechanics3/molecule/variable_map.hpp"

#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>
#include <optional>
#include <tuple>

using namespace zq;

namespace zq {

/// Kept with the record, so that later stages and later runs allocate nothing.
struct MinimizerWork {
    NewtonWork newton;
    HessianProduct product;
    BlockCholesky cholesky;
    std::vector<double> displaced;
};

namespace {

/// Whether terms tie the atoms to places in space, so that moving or turning the whole molecule changes its
/// energy: pins to start positions, the soft wall of a box and an external field.
bool isAnchoredInSpace(const _MMFFprops& ff)
{
    return !ff.restraints.pins.empty() || ff.runFlags2.boundary() == Boundary::SoftWall ||
           ff.runFlags2.has(RunFlag2::ExternalField);
}

/// Rigid motion is taken out of the inner loop's directions only where the energy cannot feel it.
RigidMotion rigidMotionOf(const _MMFFprops& ff)
{
    if (ff.runFlags.has(RunFlag::Frozen) || isAnchoredInSpace(ff))
        return RigidMotion::HeldByFrozenAtoms;
    return ff.mol->symmetry.pointGroup.code == GroupCode::C1 ? RigidMotion::Free
                                                             : RigidMotion::HeldBySymmetry;
}

/// A failure inside the evaluator must not pass for the termination request, which shares its code.
Status statusOfEvaluation(const _MMFFprops& ff)
{
    return ff.eval.failure == terminationRequested ? lineSearchFailed : ff.eval.failure;
}

class MoleculeLandscape final : public Landscape {
public:
    MoleculeLandscape(_MMFFprops& record, ConstVector variables, ConstVector gradient,
                      bool usesPreconditioner, long long entryBound, ProgressMonitor& progress)
        : ff(record), x(variables), g(gradient), preconditioned(usesPreconditioner),
          storageBound(entryBound > 0 ? entryBound : estimateNZmax(ff)), monitor(progress),
          work(ff.minimizerWork.get()), pcg(ff.preconditioner.get()), moves(ff)
    {
    }

    /// Takes over the Hessian just evaluated; answers whether its layout is new. A layout that the solver
    /// cannot take leaves its status in `layoutStatus`.
    bool adoptHessian()
    {
        work.product.prepare(ff);
        if (!preconditioned)
            return false;
        const bool newLayout = layoutVersion != ff.hessian.map.version;
        if (newLayout && failed(layoutStatus = layOutPreconditioner()))
            return true;
        fillPreconditioner(ff, Folding::BySymmetry, work.product.wholeDiagonal());
        return newLayout;
    }

    Status layoutStatus = Status::Ok;

    Update renewHessian(ConstVector at, Vector gradient, bool reclassify) override
    {
        // A change of class changes the Hessian's layout, so it has to come first.
        if (reclassify)
            evaluateAt(ff, at, {Derivatives::Gradient, {CalcFlag::Reclassify}}, gradient);
        const double energy = evaluateAt(ff, at, Derivatives::Hessian, gradient).energy;
        const Status status = statusOfEvaluation(ff);
        const bool newPattern = !failed(status) && adoptHessian();
        return {energy, newPattern, failed(status) ? status : layoutStatus};
    }

    void multiply(ConstVector v, Vector product) override { work.product.multiply(ff, v, product); }

    void multiplyByDifference(ConstVector v, Vector product, double& baseStep) override
    {
        work.displaced.resize(x.size());
        numerhdp_(static_cast<int>(x.size()), v.data(), product.data(), x.data(), g.data(),
                  work.displaced.data(), &baseStep, &ff);
    }

    int factor() override { return work.cholesky.factor(pcg.matrix); }

    int solve(ConstVector r, Vector z) override
    {
        work.cholesky.solve(r, z);
        // Raised pivots know nothing of symmetry, and would lead atoms off a slanting axis or plane.
        for (std::size_t k = 0; k < pcg.freedom.size(); ++k)
            triplesOf(z)[k] = pcg.freedom[k] * triplesOf(z)[k];
        keepRigidGroupsRigid(ff.variables, ff.variables.cartWork, triplesOf(z));
        return 0;
    }

    CurvedPath& path() override { return moves; }
    void constrain(Vector direction) override
    {
        keepSpecialPositions(ff.variables, triplesOf(direction));
        keepRigidGroupsRigid(ff.variables, ff.variables.cartWork, triplesOf(direction));
    }

    GeometryChange measureChange(ConstVector at) override
    {
        GeometryChange change;
        getinternalpars_(cartesianOf(ff, at), change, ff);
        return change;
    }

    bool stopRequested() override { return immediateStopRequested() || ff.mol->sharedMem.cancelRequested; }
    bool report(ConstVector at, const CycleRecord& record) override { return monitor.afterCycle(at, record); }

private:
    Status layOutPreconditioner()
    {
        generateSparseReverseMap(ff);
        if (ff.printLevel >= 6)
            printScalarPattern(scalarPreconditioner(ff), ff);
        fitStorage();
        if (monitor.printLevel() >= 3)
            printFill(pcg.matrix);
        const int n = 3 * pcg.matrix.pattern.order();
        if (const int flag = symbolicFlag(pcg.matrix.pattern); flag == 11 * n + 1) {
            // The ordering has no place for a column outside the matrix.
            ZQ_printf(" Insufficient storage or duplicate entry in PCG [%d,%d,%d,%d]\n", flag, 0, 0, 0);
            return Status::OutOfMemory;
        } else if (flag != 0) {
            printSolverError(monitor.printLevel(), flag, n);
            return factorizationFailed;
        }
        work.cholesky.analyse(pcg.matrix.pattern, preconditionerLayout(), hostNumbering());
        layoutVersion = ff.hessian.map.version;
        return Status::Ok;
    }

    /// Each row's place in the order that the variable map would give the rows under the host's numbering
    /// of the atoms, which the oct-tree changes to keep charge groups together; empty where it is theirs.
    RowNumbering hostNumbering() const
    {
        const int rows = static_cast<int>(pcg.atoms.size());
        std::vector<int> byHost(rows);
        std::iota(byHost.begin(), byHost.end(), 0);
        const auto keyOf = [&](int row) {
            const int host = hostIndexOf(*ff.mol, pcg.atoms[row]);
            if (!ff.variables.exists() || row >= std::ssize(ff.variables.crdMap))
                return std::tuple{0, 0, host};
            const CoordEntry& entry = ff.variables.crdMap[row];
            switch (entry.kind) {
            case CoordKind::Terminal:
                return std::tuple{0, 0, host};
            case CoordKind::Free:
            case CoordKind::SymmetryUnique:
                return std::tuple{1, 0, host};
            case CoordKind::RigidGroup:
                return std::tuple{2, entry.partner, host};
            default:
                return std::tuple{3, 0, host};
            }
        };
        if (std::ranges::is_sorted(byHost, {}, keyOf) && keepsHostOrder())
            return {};
        std::ranges::stable_sort(byHost, {}, keyOf);
        RowNumbering numbering{inversePermutation(byHost), std::vector<int>(rows)};
        for (int row = 0; row < rows; ++row)
            numbering.atom[row] = hostIndexOf(*ff.mol, pcg.atoms[row]);
        return numbering;
    }

    /// Whether the atoms of the rows come in the order of their host numbers. The pattern puts a block in the
    /// row of its lower atom and orders each row's columns by atom, so rows in the host's order can still be
    /// laid out otherwise: the tree's groups interleave terminal and free atoms.
    bool keepsHostOrder() const
    {
        std::vector<int> atoms = pcg.atoms;
        std::ranges::sort(atoms);
        return std::ranges::is_sorted(atoms, {}, [&](int atom) { return hostIndexOf(*ff.mol, atom); });
    }

    /// The storage bound counts the entries of the scalar rows, and a pattern may pass it by one per row. A
    /// bound that falls short of the pattern is raised to it, once; under NEW_ORDER it is first estimated
    /// again from the pattern.
    void fitStorage()
    {
        const long long n = 3LL * pcg.matrix.pattern.order();
        const long long rowsEnd = scalarEntries(pcg.matrix) + 1;
        const bool recover = monitor.printLevel() >= 4;
        if (devFlag(DevFlag::NewOrder) && rowsEnd > storageBound + n) {
            if (recover)
                ZQ_printf("  Insufficient storage for sparse matrix(1)\n  ....Attempting to recover. \n");
            storageBound = estimateNZmax(ff);
        }
        if (rowsEnd <= storageBound + n)
            return;
        if (recover)
            ZQ_printf("  Insufficient storage for sparse matrix(2)\n  ....Attempting to recover. \n");
        storageBound = rowsEnd + n;
    }

    _MMFFprops& ff;
    const ConstVector x, g;
    const bool preconditioned;
    long long storageBound; ///< nzmax, entries of the scalar rows
    ProgressMonitor& monitor;
    MinimizerWork& work;
    const Preconditioner& pcg;
    MoleculePath moves;
    std::optional<unsigned> layoutVersion;
};

class Minimization {
public:
    Minimization(_MMFFprops& record, Vector variables, Vector gradient, const NewtonSettings& runSettings,
                 int& counter)
        : ff(record), x(variables), g(gradient), settings(runSettings), cycleCount(counter), monitor(ff)
    {
    }

    NewtonResult run()
    {
        CycleRecord start{.cycle = cycleCount, .energy = evaluateAt(ff, x, firstMode(), g).energy};
        start.progress.gradient = sizeOf(g);
        rememberStartGeometry(ff, cartesianOf(ff, x));
        monitor.printStart(start);

        if (failed(ff.eval.failure))
            return {statusOfEvaluation(ff), start.energy};
        if (!std::isfinite(start.energy) || !std::isfinite(start.progress.gradient.length))
            return {lineSearchFailed, start.energy};
        if (isSinglePoint())
            return {Status::Ok, start.energy};
        monitor.publish(x, start);
        return descend(start.energy);
    }

private:
    bool isSinglePoint() const { return settings.maxCycles == 0 && ff.mol->jobOpts.checkHess == 0; }

    CalcMode firstMode() const
    {
        using enum CalcFlag;
        if (settings.maxCycles == 0 && ff.runFlags.has(RunFlag::TrackFrozenEnergy))
            return {Derivatives::Hessian, {SaveTouch, SaveNear, SaveMid, SaveFarClass}};
        const bool hessianIsPrinted = ff.printLevel >= 6;
        return isSinglePoint() && !hessianIsPrinted ? Derivatives::Gradient : Derivatives::Hessian;
    }

    NewtonResult descend(double energy)
    {
        const int level = monitor.printLevel();
        MoleculeLandscape landscape(ff, x, g, settings.method > 0, settings.storageBound, monitor);
        TruncatedNewton newton(landscape, x, g, energy, settings,
                               {rigidMotionOf(ff), isMm4(ff.mol->jobOpts.ffCode), level},
                               ff.minimizerWork.get().newton);
        if (newton.startsAtMinimum()) {
            if (level != 0)
                ZQ_printf("Initial gradient sufficiently small. \n  Minimization done.\n");
            return {Status::Ok, energy};
        }

        landscape.measureChange(x);
        landscape.adoptHessian();
        if (failed(landscape.layoutStatus))
            return {landscape.layoutStatus, energy};
        const bool cycles = settings.maxCycles != 0 || ff.mol->jobOpts.checkHess > 0;
        const Status status = cycles ? newton.run(cycleCount) : Status::Ok;

        CycleRecord last = newton.lastCycle();
        last.cycle = cycleCount;
        const VectorSize& gradient = last.progress.gradient;
        last.marks.largestGradient = gradient.largest < newton.thresholds().largestGradient;
        last.marks.rmsGradient = gradient.rms < newton.thresholds().rmsGradient;
        const bool unconverged = settings.maxCycles != 0 && !last.marks.gradient();
        if (status == terminationRequested) {
            if (level != 0)
                ZQ_printf(" *** Termination request received. ***\n");
        } else if (status != Status::OutOfMemory && status != factorizationFailed) {
            monitor.printEnd(newton, last, status, settings);
            monitor.publish(x, last);
        }
        return {status, last.energy, unconverged};
    }

    _MMFFprops& ff;
    const Vector x, g;
    const NewtonSettings& settings;
    int& cycleCount;
    ProgressMonitor monitor;
};

} // namespace

NewtonResult minimizeMolecule(_MMFFprops& ff, std::span<Vec3> variables, std::span<Vec3> gradient,
                              const NewtonSettings& settings, int& cycleCount)
{
    try {
        return Minimization(ff, flat(variables), flat(gradient), settings, cycleCount).run();
    } catch (const std::bad_alloc&) {
        ZQ_printf("WARNING: out of memory in PCG-minimizer (1)\n");
        return {Status::OutOfMemory};
    }
}

} // namespace zq

void outer2_(int n, double* x, double* energy, double* grad, int* status, int nzmax, double TOLE, double TOLG,
             double TOLB, int method, int innerStopMode, int hessRefresh, int* cycleCount, int printSummary,
             int maxCycles, MmMolecule*, _MMFFprops* ff)
{
    if (!allGiven(x, energy, grad, status, cycleCount) || n < 0)
        return;
    const NewtonSettings settings{.tolerances = {TOLE, TOLG, TOLB},
                                  .maxCycles = maxCycles,
                                  .method = method,
                                  .truncation = Truncation{innerStopMode},
                                  .hessRefresh = hessRefresh,
                                  .printSummary = printSummary != 0,
                                  .storageBound = nzmax};
    *status = guarded(ff, [&] {
        const NewtonResult result = minimizeMolecule(*ff, triplesOf(vectorAt(x, n)),
                                                     triplesOf(vectorAt(grad, n)), settings, *cycleCount);
        if (result.status != terminationRequested && result.status != Status::OutOfMemory &&
            result.status != factorizationFailed)
            *energy = result.energy;
        return result.status;
    });
}
