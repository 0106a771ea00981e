// Starting and finishing a job by the method that the host chooses.
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/host/minimizer_thread.hpp"
#include "mechanics3/keywords/keyword_step.hpp"
#include "mechanics3/molecule/atoms.hpp"
#include "mechanics3/molecule/publish.hpp"
#include "mechanics3/optimize/optimize_driver.hpp"

#include <zqmin/run.h>

#include <atomic>
#include <utility>
#include <vector>

// The method of the last successful initShared() in the whole process, not of one molecule.
// MM_shm_exit() reads it.
int MM_shm_mode = 0;

namespace zq {
namespace {

// ResultAddresses hands out the address of the transform as a double pointer, which needs twelve
// doubles without padding.
static_assert(sizeof(HostTransform) == 12 * sizeof(double), "hosts read the transform as plain doubles");

/// The workers of a search start their candidates too.
std::atomic_ref<int> lastMethod()
{
    return std::atomic_ref(MM_shm_mode);
}

Status refuseSharedMemory()
{
    ZQ_printf("WARNING: can't do Shared-Memory\n");
    return Status::SharedMemoryRefused;
}

// Records the method in the molecule and, for a threaded run, starts the thread. Methods that run
// at once are only recorded here; start() does their job afterwards.
Status initShared(MmMolecule& m, RunMethod method)
{
    const int number = static_cast<int>(method);
    // Must come before the method is replaced: an interrupt is raised only while the record still
    // says Threaded, and without it the join would wait for the old job to end by itself.
    stopMinimizerThread(m.sharedMem);
    // Kept even if the method is refused below, so the finishing calls judge by the method last
    // asked for.
    m.sharedMem.shmMethod = method;
    if (method == RunMethod::SharedMemory)
        return refuseSharedMemory();
    if (!canPublish(method) && method != RunMethod::RecordOnly) {
        ZQ_printf("WARNING: unknown shared-memory method %d (init_shared)\n", number);
        return Status::SharedMemoryRefused;
    }
    if (method == RunMethod::Threaded)
        if (const Status status = startMinimizerThread(m, [](MmMolecule& job) { return doMinimize(job); });
            failed(status))
            return status;
    // Reached only on success, so a refused method leaves the previous value.
    lastMethod() = number;
    return Status::Ok;
}

struct StartRequest {
    RunMethod method = RunMethod::Direct;
    MmStepCallback callback = nullptr;
    void* userData = nullptr;
    bool wantsVelocities = false;
    bool wantsGradient = false;
};

bool isSupported(RunMethod method)
{
    // The host's integer is cast to the enum unchecked, so this is where numbers outside the range
    // are turned away.
    return method >= RunMethod::Direct && method <= RunMethod::Reentrant &&
           method != RunMethod::SharedMemory && method != RunMethod::Reserved4 &&
           method != RunMethod::Reserved5;
}

bool runsAtOnce(RunMethod method)
{
    return method == RunMethod::Direct || method == RunMethod::Buffered || method == RunMethod::Reentrant;
}

// Sizes the buffers before any address is handed out, because assign() may move their memory. A
// request without a callback also clears the one of an earlier start.
void prepareToPublish(MmMolecule& m, const StartRequest& request)
{
    MmSharedMem& shared = m.sharedMem;
    shared.stepCallback = request.callback;
    shared.stepUserData = request.userData;
    if (request.method == RunMethod::Threaded || request.method == RunMethod::Buffered)
        shared.hostXyz.assign(m.maxAtoms + 1, {});
    if (request.wantsVelocities)
        shared.velocityOut.assign(m.maxAtoms, {});
    if (request.wantsGradient)
        shared.gradientOut.assign(m.maxAtoms, {});
}

template <class Value>
void handOut(Value* out, Value value)
{
    if (out)
        *out = value;
}

double* addressOf(std::vector<double>& values)
{
    // An empty vector may still return a pointer that is not null, so emptiness is tested to give
    // the host a plain null.
    return values.empty() ? nullptr : values.data();
}

double* addressOf(std::vector<Vec3>& points)
{
    return points.empty() ? nullptr : flat(points).data();
}

/// `handOutAddresses` looks at the molecule while nothing else does: after a job in this thread, which
/// may have made a Hessian, but before the start of another thread.
template <class HandOut>
Status start(MmMolecule& m, const StartRequest& request, HandOut handOutAddresses)
{
    // Tested before anything is stopped or changed, so an unsupported method leaves a job that is
    // under way alone.
    if (!isSupported(request.method)) {
        if (request.method == RunMethod::SharedMemory)
            ignoreStatus(refuseSharedMemory(), "its warning is wanted; this start answers -1");
        return Status::Unsupported;
    }
    // The old thread has to be gone before its molecule is checked and its buffers are resized.
    stopMinimizerThread(m.sharedMem);
    // The thread runs the optimization alone, without the dispatcher's check of the molecule.
    const bool checkedByHost = std::exchange(m.checkedByHost, false);
    if (request.method == RunMethod::Threaded && !checkedByHost)
        if (const Status refusal = checkMolecule(m); failed(refusal))
            return refusal;
    prepareToPublish(m, request);
    if (!runsAtOnce(request.method)) {
        // The last moment at which this thread has the molecule to itself, as initShared() may
        // start the other one.
        handOutAddresses();
        return initShared(m, request.method);
    }
    if (const Status refusal = initShared(m, request.method); failed(refusal))
        return refusal;
    const Status status{mechWrapper(&m)};
    // Done whatever the status, so the host can read the step and state of a failed job too.
    handOutAddresses();
    return status;
}

// Where the host wants its addresses; a null entry is skipped. The addresses point into the
// molecule, so they end with it, and those of buffers may change at the next start.
struct ResultAddresses {
    int **step, **state;
    double **energy, **value2, **xyz, **transform, **hessian;

    void fillFrom(MmMolecule& m) const
    {
        handOut(step, &m.sharedMem.pubStep);
        handOut(state, &m.sharedMem.runStatus);
        handOut(energy, &m.sharedMem.pubEnergy);
        handOut(value2, &m.sharedMem.pubValue2);
        handOut(xyz, addressOf(m.sharedMem.hostXyz));
        handOut(transform, reinterpret_cast<double*>(&m.hostTransform));
        if (hessian) {
            // The reordered copy is kept in the shared record, because the host's pointer needs
            // memory that outlives this call. It is made only on request.
            m.sharedMem.hostHessian = atomMatrixInHostOrder(m, m.hessian);
            *hessian = addressOf(m.sharedMem.hostHessian);
        }
    }
};

void handOutCheckpoints(Checkpoints& store, int* count, double** coords, double** values)
{
    // Without checkpoints the host's variables are not written, so they keep what the caller put
    // there.
    if (store.checkpointEvery < 1 || store.maxCheckpoints < 1 || store.checkpointCount < 1)
        return;
    handOut(count, store.checkpointCount);
    handOut(coords, addressOf(store.checkpointCoords));
    handOut(values, addressOf(store.checkpointValues));
}

} // namespace
} // namespace zq

using namespace zq;

int startMmMinimize(MmMolecule* m, int method, int** step, int** state, double** energy, double** value2,
                    double** xyz, double** transform, double** hessian)
{
    const ResultAddresses results{step, state, energy, value2, xyz, transform, hessian};
    return guarded(m, [&] { return start(*m, {RunMethod{method}}, [&] { results.fillFrom(*m); }); });
}

int startMmMinimizeA(MmMolecule* m, int method, MmStepCallback callback, void* userData)
{
    // No addresses are handed out: the host learns of the steps through its callback alone.
    return guarded(m, [&] { return start(*m, {RunMethod{method}, callback, userData}, [] {}); });
}

int startMmMinimize3(MmMolecule* m, int method, int** step, int** state, double** energy, double** value2,
                     double** xyz, double** transform, double** hessian, double** velocities,
                     double** gradient, void* /*spare*/, double** solvation, int* checkpointCount,
                     double** checkpointCoords, double** checkpointValues, MmStepCallback callback,
                     void* userData)
{
    // Asking for the address of the velocities or the gradient is also what makes start() provide
    // the buffer.
    const StartRequest request{RunMethod{method}, callback, userData, velocities != nullptr,
                               gradient != nullptr};
    const auto handOutAddresses = [&] {
        ResultAddresses{step, state, energy, value2, xyz, transform, hessian}.fillFrom(*m);
        handOut(velocities, addressOf(m->sharedMem.velocityOut));
        handOut(gradient, addressOf(m->sharedMem.gradientOut));
        handOut(solvation, &m->sharedMem.pubSolvation);
        handOutCheckpoints(m->sharedMem, checkpointCount, checkpointCoords, checkpointValues);
    };
    return guarded(m, [&] { return start(*m, request, handOutAddresses); });
}

void interruptMmMinimizer(MmMolecule* m)
{
    if (m)
        interruptMinimizerThread(m->sharedMem);
}

int finishMmMinimize(MmMolecule* m)
{
    return guarded(m, [&] {
        // After a method that runs at once there is no thread to wait for, and its status was
        // already returned by the start. Only a threaded run has an outcome to collect here.
        const RunMethod method = m->sharedMem.shmMethod;
        if (!canPublish(method) || method == RunMethod::SharedMemory)
            return Status::Unsupported;
        joinMinimizerThread(m->sharedMem);
        return method == RunMethod::Threaded ? m->sharedMem.threadStatus : Status::Ok;
    });
}

int MM_init_shared(int method, MmMolecule* m, void* /*spare*/)
{
    // Goes past start(): the molecule is not checked, no buffers are sized, and a method that runs
    // at once does no job.
    return guarded(m, [&] { return initShared(*m, RunMethod{method}); });
}

int MM_finish_shared(MmMolecule* m)
{
    return guarded(m, [&] {
        // Waits without raising the flag, so a running job is allowed to finish.
        joinMinimizerThread(m->sharedMem);
        if (canPublish(m->sharedMem.shmMethod))
            return Status::Ok;
        ZQ_printf("WARNING: unknown shared-memory method %d (finished_shared)\n",
                  static_cast<int>(m->sharedMem.shmMethod));
        return Status::SharedMemoryRefused;
    });
}

int MM_destroy_shared(MmMolecule* m)
{
    return guarded(m, [&] {
        // Raises the flag before waiting, so the job is cut short. freeMmMolecule() calls this
        // first, which keeps the thread from outliving its molecule.
        stopMinimizerThread(m->sharedMem);
        if (!canPublish(m->sharedMem.shmMethod))
            ZQ_printf("WARNING: unknown shared-memory method (destroy_shared)\n");
    });
}

void MM_shm_exit()
{
    const RunMethod method{lastMethod().load()};
    // Only a warning: no thread is stopped here, and modes up to Threaded, as well as Reentrant,
    // pass in silence.
    if (method > RunMethod::Threaded && method != RunMethod::Reentrant)
        ZQ_printf("WARNING: Do not know how to correctly terminate from mode %d !\n",
                  static_cast<int>(method));
}

int MM_create_shared_mem(MmMolecule* /*m*/, void* /*out*/)
{
    // Nothing is created and neither argument is used, but the call answers success.
    return code(Status::Ok);
}

int launch_shm()
{
    return code(Status::SharedMemoryRefused);
}
