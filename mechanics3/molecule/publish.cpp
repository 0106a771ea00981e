/*
 * Copies what a run has reached at a step into the molecule's shared fields, and on two of the
 * paths then calls the host back. The entry points all end in copyStep and differ in who holds the
 * lock, whether a callback follows and which force-field record is read. A minimizer's variables
 * first pass through Expanded, which turns them into atom positions. The lock is taken only for a
 * Threaded run, and it is released before the callback.
 */
#include "mechanics3/molecule/publish.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/molecule/atoms.hpp"
#include "mechanics3/molecule/variable_map.hpp"

#include <zqmin/records/force_field.hpp>
#include <zqmin/run.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace zq {
namespace {

constinit std::atomic<MmMinimizeCallback> MinimizeCB{nullptr};

// Holds the publication lock for one scope. Both ends look at shmMethod afresh, so the method must
// not change while this lives, or the lock and unlock would not pair up.
class PublicationLock {
public:
    explicit PublicationLock(MmMolecule& m) : m_(m) { grab_sm(&m_); }
    ~PublicationLock() { release_sm(&m_); }
    PublicationLock(const PublicationLock&) = delete;
    PublicationLock& operator=(const PublicationLock&) = delete;

private:
    MmMolecule& m_;
};

// Expanded and copyStep both ask this, so variables left unexpanded are never copied out as if
// they were positions.
bool wantsCoordinates(const MmSharedMem& shared)
{
    const RunMethod method = shared.shmMethod;
    return !shared.hostXyz.empty() && canPublish(method) && method != RunMethod::Direct &&
           method != RunMethod::SharedMemory;
}

/// A minimizer's variables as the positions of all atoms, worked out only if the host will see them.
class Expanded {
public:
    Expanded(const MmMolecule& m, std::span<const Vec3> variables, const _MMFFprops* ff) : xyz_(variables)
    {
        if (variables.empty() || !ff || ff->variables.variableCount == 0 || !wantsCoordinates(m.sharedMem))
            return;
        const std::vector<Vec3>& last = ff->variables.cartWork;
        // The storage needs an entry for each atom before the conversion. The record's last
        // positions serve if their count matches; otherwise the molecule's own do. Working on a
        // copy leaves both untouched.
        storage_ = last.size() == m.xyz.size() ? last : m.xyz;
        intcrd2catm(variables, storage_, *ff);
        xyz_ = storage_;
    }

    // May point into this object's own storage, so it is valid only while the object lives. The
    // callers pass it on within one full expression, which keeps the temporary alive until the
    // copy is done.
    std::span<const Vec3> xyz() const { return xyz_; }

private:
    std::vector<Vec3> storage_;
    std::span<const Vec3> xyz_;
};

template <class Value>
std::optional<Value> valueAt(const Value* address)
{
    return address ? std::optional(*address) : std::nullopt;
}

StepValues valuesAt(const double* energy, const double* value2, const int* step)
{
    return {valueAt(energy), valueAt(value2), valueAt(step)};
}

void copyCoordinates(MmMolecule& m, std::span<const Vec3> xyz)
{
    if (m.runFlags.has(RunFlag::Unrotate))
        copyToHostOrder(m, xyz, std::span(m.sharedMem.hostXyz),
                        [&](const Vec3& at) { return m.hostTransform(at); });
    else
        copyToHostOrder(m, xyz, std::span(m.sharedMem.hostXyz));
}

void copyStep(MmMolecule& m, std::span<const Vec3> xyz, const StepValues& values, const _MMFFprops* ff)
{
    MmSharedMem& shared = m.sharedMem;
    shared.pubEnergy = values.energy.value_or(shared.pubEnergy);
    shared.pubValue2 = values.value2.value_or(shared.pubValue2);
    if (values.step)
        shared.pubStep = m.step = *values.step;
    if (wantsCoordinates(shared))
        copyCoordinates(m, xyz);
    copyToHostOrder(m, std::span<const Vec3>(m.dynamics.velocities), std::span(shared.velocityOut));
    if (!ff)
        return;
    // Without a solvent model the published solvation energy keeps its former value.
    if (m.runFlags2.solvent() != Solvent::None)
        shared.pubSolvation = ff->outcome.finalSolvEnergy;
    copyToHostOrder(m, std::span<const Vec3>(ff->eval.gradSlices[GradSlice::Valence]),
                    std::span(shared.gradientOut));
}

// Works on single components: (1, NaN, 3) becomes (1, 0, 3). Infinities pass unchanged.
void replaceNaNs(std::span<Vec3> points)
{
    std::ranges::replace_if(
        flat(points), [](double value) { return std::isnan(value); }, 0.0);
}

void spinIfAsked(const StepValues& values)
{
    constexpr double spinSeconds = 30;
    // An absent step never equals the number, so publishing without a step cannot start the spin.
    if (values.step == stepOfSpinTest)
        spin_and_watch(1, spinSeconds);
}

// The molecule's own callback goes before the process-wide one, which gets no user data. The
// latter is loaded once, so the pointer tested is the pointer called even if another thread
// replaces it meanwhile.
void callBack(MmSharedMem& shared)
{
    double* xyz = shared.hostXyz.empty() ? nullptr : flat(shared.hostXyz).data();
    if (shared.stepCallback)
        shared.stepCallback(xyz, &shared.pubEnergy, &shared.pubValue2, &shared.pubStep, shared.stepUserData);
    else if (const MmMinimizeCallback callback = MinimizeCB.load())
        callback(xyz, &shared.pubEnergy, &shared.pubValue2, &shared.pubStep);
}

void copyUnderLock(MmMolecule& m, std::span<const Vec3> xyz, const StepValues& values, const _MMFFprops* ff)
{
    {
        const PublicationLock lock(m);
        copyStep(m, xyz, values, ff);
    }
    spinIfAsked(values);
}

void publishAndCallBack(MmMolecule& m, std::span<const Vec3> xyz, const StepValues& values,
                        const _MMFFprops* ff)
{
    {
        // The inner scope ends the lock before the spin and the callback, so a callback that calls
        // grab_sm does not wait for a lock its own thread holds.
        const PublicationLock lock(m);
        copyStep(m, xyz, values, ff);
        replaceNaNs(m.sharedMem.hostXyz);
    }
    spinIfAsked(values);
    callBack(m.sharedMem);
}

} // namespace

void publishStep(MmMolecule& m, std::span<const Vec3> xyz, const StepValues& values)
{
    publishAndCallBack(m, xyz, values, m.ff.get());
}

void publishQuietly(MmMolecule& m, std::span<const Vec3> xyz, const StepValues& values)
{
    copyUnderLock(m, xyz, values, nullptr);
}

void update_shared_(std::span<const Vec3> variables, const double* energy, const double* value2,
                    const int* step, const _MMFFprops* ff)
{
    if (ff && ff->mol)
        publishAndCallBack(*ff->mol, Expanded(*ff->mol, variables, ff).xyz(), valuesAt(energy, value2, step),
                           ff);
}

void copyToShared(std::span<const Vec3> variables, const double* energy, const double* value2,
                  const int* step, MmMolecule& m, const _MMFFprops* ff)
{
    copyUnderLock(m, Expanded(m, variables, ff).xyz(), valuesAt(energy, value2, step), ff);
}

void copyToSharedProt(std::span<const Vec3> variables, const double* energy, const double* value2,
                      const int* step, MmMolecule& m, const _MMFFprops* ff)
{
    // Takes no lock, since the caller has it, and does not look for the spin-test step either.
    copyStep(m, Expanded(m, variables, ff).xyz(), valuesAt(energy, value2, step), ff);
}

} // namespace zq

void grab_sm(MmMolecule* m)
{
    if (m && m->sharedMem.shmMethod == zq::RunMethod::Threaded)
        m->sharedMem.pubLock.lock();
    else if (m && !zq::canPublish(m->sharedMem.shmMethod))
        ZQ_printf("WARNING: unknown shared-memory method (wait_to_write)\n");
}

void release_sm(MmMolecule* m)
{
    if (m && m->sharedMem.shmMethod == zq::RunMethod::Threaded)
        m->sharedMem.pubLock.unlock();
    else if (m && !zq::canPublish(m->sharedMem.shmMethod))
        ZQ_printf("WARNING: unknown shared-memory method (release_sm)\n");
}

void MM_SetMinimizeCB(MmMinimizeCallback callback)
{
    zq::MinimizeCB = callback;
}
