// The steps of a dynamics run that a host may take on its own.
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/dynamics/dynamics_state.hpp"
#include "mechanics3/dynamics/integrators.hpp"
#include "mechanics3/dynamics/kinetic_energy.hpp"
#include "mechanics3/dynamics/motion.hpp"
#include "mechanics3/dynamics/shake.hpp"
#include "mechanics3/nonbonded/verlet_list.hpp"

#include <zqmin/dynamics.h>
#include <zqmin/engine_steps.h>
#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

namespace {

/// The host's start of a run: its own coordinates and velocities stand in for the molecule's, and the
/// accelerations go to its own array, converted with its own inverse masses.
struct HostStart {
    // Three values for each atom, in the order x, y, z; read but not written.
    double* xyz;
    // Read at the start and overwritten with the constrained velocities.
    double* velocities;
    // One for each atom, not one for each coordinate.
    const double* invMasses;
    double* accelerations;
    double dt;
    // Numbers of values, not of atoms, with 0 <= nCopy <= nCoord <= 3 * atoms. The first nCopy
    // accelerations are computed, and those from there to nCoord are set to zero.
    int nCoord, nCopy;
};

void startForces(MmMolecule& m, const HostStart& host)
{
    const int atoms = m.natoms();
    const std::span<const zq::Vec3> hostXyz = zq::asPoints(static_cast<const double*>(host.xyz), atoms);
    const std::span<const zq::Vec3> hostVelocities =
        zq::asPoints(static_cast<const double*>(host.velocities), atoms);
    std::vector<zq::Vec3> xyz(hostXyz.begin(), hostXyz.end());
    std::vector<zq::Vec3> velocities(hostVelocities.begin(), hostVelocities.end());
    // From here to the swaps at the end the molecule holds the host's state, and the local vectors
    // keep its own.
    std::swap(xyz, m.xyz);
    std::swap(velocities, m.dynamics.velocities);
    // Built after the swap, so that the neighbours are those of the host's coordinates.
    if (m.runFlags2.has(zq::RunFlag2::ToviNonbonded))
        zq::buildVerletList(*m.ff, m.xyz);
    if (m.printLevel >= 3)
        ZQ_printf("Generating initial forces\n");

    // The set-up left the start gradient in the molecule's accelerations.
    const std::vector<zq::Vec3>& gradient = m.dynamics.accelerations;
    // Turns a gradient in kcal/mol/A into A/ps^2: a gradient of 2 with an inverse mass of 0.0625
    // gives -418.4 * 0.0625 * 2 = -52.3. Value 7 belongs to atom 2, axis 1. Anything beyond nCoord
    // is left untouched.
    for (int value = 0; value < host.nCoord; ++value)
        host.accelerations[value] = value < host.nCopy ? -zq::mechanicalPerKcal * host.invMasses[value / 3] *
                                                             gradient[value / 3][value % 3]
                                                       : 0.0;
    zq::ignoreStatus(zq::shake2(m, host.dt), "the start-up entry answers 0 whatever the velocity pass found");

    // Must come before the swaps below, while the molecule still holds the host's velocities as
    // the constraint pass left them.
    std::ranges::copy(m.dynamics.velocities, zq::asPoints(host.velocities, atoms).begin());
    std::swap(xyz, m.xyz);
    std::swap(velocities, m.dynamics.velocities);
}

} // namespace

int initForces(MmMolecule* m, double* molCenters, double* xyz, double* velocities, const double* invMasses,
               double* accelerations, double dt, int nCoord, int nCopy)
{
    (void)molCenters; // the thermostat's, which the start does not run
    // Without a set-up there is no gradient to start from.
    if (!m || !m->dynamicsRun.find() || !zq::allGiven(xyz, velocities, invMasses, accelerations))
        return zq::code(zq::Status::Failed);
    const int values = 3 * m->natoms();
    // These bounds keep every index in startForces inside the host's arrays and the stored
    // gradient.
    if (nCoord < 0 || nCoord > values || nCopy < 0 || nCopy > nCoord) {
        ZQ_printf("ERROR: initForces: %d values to copy and %d to write, for %d coordinates\n", nCopy, nCoord,
                  values);
        return zq::code(zq::Status::Failed);
    }
    // Checked before anything is swapped or written, so a refused call leaves both the molecule
    // and the host's arrays as they were.
    if (!zq::allFinite({&dt, 1}, "initForces time step") ||
        !zq::allFinite({xyz, std::size_t(values)}, "initForces coordinates") ||
        !zq::allFinite({velocities, std::size_t(values)}, "initForces velocities") ||
        !zq::allFinite({invMasses, std::size_t(m->natoms())}, "initForces inverse masses"))
        return zq::code(zq::Status::Failed);
    const int status = zq::guarded([&] {
        startForces(*m, {xyz, velocities, invMasses, accelerations, dt, nCoord, nCopy});
    });
    return status == zq::code(zq::Status::Ok) ? 0 : status;
}

// Wraps the host's coordinates if they are given, and the molecule's own otherwise. There is no
// return value, so a refused call shows only in unchanged coordinates.
void wrapMolecule(MmMolecule* m, double* xyz, const double margin[3], int* moved)
{
    if (!m || !margin || !zq::allFinite({margin, 3}, "wrapMolecule margins"))
        return;
    const zq::Vec3 margins{margin[0], margin[1], margin[2]};
    zq::guarded([&] {
        if (!xyz) {
            zq::wrapMolecule(*m, margins, moved);
            return;
        }
        // The host's coordinates take the molecule's place for the while.
        const std::span<zq::Vec3> host = zq::asPoints(xyz, m->xyz.size());
        if (!zq::allFinite({xyz, 3 * host.size()}, "wrapMolecule coordinates"))
            return;
        // The vector changes its role: it starts as a copy of the host's points and after the swap
        // keeps the molecule's own, which the last line moves back.
        std::vector<zq::Vec3> own(host.begin(), host.end());
        std::swap(own, m->xyz);
        zq::wrapMolecule(*m, margins, moved);
        std::ranges::copy(m->xyz, host.begin());
        m->xyz = std::move(own);
    });
}

// The two switches come as integers, and any value other than 0 turns them on.
void berendsenMod2(MmMolecule* m, int mode, int removeSystemMotion, int scale, double dt, double target)
{
    // The parts of the motion are those of a run's set-up.
    if (!m || !m->dynamicsRun.find() || !std::isfinite(dt) || !std::isfinite(target))
        return;
    zq::guarded([&] { zq::berendsenMod2(*m, mode, removeSystemMotion != 0, scale != 0, dt, target); });
}

int summarizeEs2(MmMolecule* m, MmDynamicsSummary* summary)
{
    if (!m || !summary)
        return zq::code(zq::Status::Failed);
    const zq::DynamicsRun* run = m->dynamicsRun.find();
    // The summary reads the velocity of every moving atom, so there must be at least that many,
    // and a run that counts more moving atoms than the molecule has is refused.
    if (!run || std::ssize(m->dynamics.velocities) < std::min(run->dynAtomCount, m->natoms()) ||
        run->dynAtomCount > m->natoms()) {
        ZQ_printf("ERROR: summarizeEs2: the molecule has no dynamics set-up\n");
        return zq::code(zq::Status::Failed);
    }
    return zq::guarded([&] {
        // Measured into a local record first, so the host's summary is filled only once the
        // measurement is complete.
        zq::EnergySummary measured;
        zq::summarizeEs2(*m, measured);
        // The number of a motion serves directly as its place in the host's arrays, so the
        // numbering of the kinds has to match the layout of the host's record.
        for (int kind = 0; kind < 8; ++kind) {
            const auto motion = static_cast<zq::Motion>(kind);
            summary->kinetic[kind] = measured.kinetic[motion];
            summary->temperature[kind] = measured.temperature[motion];
            summary->variance[kind] = measured.variance[motion];
        }
        summary->potential = measured.potential;
        summary->potentialTotal = measured.split.total;
        summary->bonded = measured.split.bonded;
        summary->nonbonded = measured.split.nonbonded;
        summary->external = measured.split.external;
        for (int axis = 0; axis < 3; ++axis) {
            summary->centre[axis] = measured.system.centre[axis];
            summary->velocity[axis] = measured.system.velocity[axis];
            summary->spin[axis] = measured.system.spin[axis];
        }
    });
}

namespace {

/// Hands a neighbour list to the host: `start` (rows + 1 entries) always, the neighbours when they fit.
int handOver(const zq::VerletList& list, int* start, int* neighbours, int capacity)
{
    std::ranges::copy(list.verletStart, start);
    // The full count is returned even when the neighbours do not fit, so a host can ask with a
    // capacity of 0, make room and call again. With 500 neighbours and a capacity of 200, the
    // starts are written, the neighbours are not, and the answer is 500.
    const int count = static_cast<int>(list.verletNbr.size());
    if (count <= capacity)
        std::ranges::copy(list.verletNbr, neighbours);
    return count;
}

/// The record's coordinates, or an empty span after a message when they are missing or not all finite.
std::span<const zq::Vec3> recordPoints(const MmForceField& ff, const double* xyz, const char* routine)
{
    // A negative atom count is raised to 0 before the conversion, which would otherwise make it a
    // huge unsigned number.
    const std::size_t values = 3 * static_cast<std::size_t>(std::max(ff.nAtoms, 0));
    if (!xyz || !ff.mol || ff.nAtoms <= 0 || !zq::allFinite({xyz, values}, routine))
        return {};
    return zq::asPoints(xyz, ff.nAtoms);
}

// The shared path of the list entries that take atom coordinates: check the arguments, build a
// list of its own, hand it over. The builder is the only part that differs.
template <class Build>
int verletFor(const MmForceField* ff, const double* xyz, int* start, int* neighbours, int capacity,
              const char* routine, Build build)
{
    // A null neighbour array is accepted only together with a capacity of 0. The answer -1 cannot
    // be mistaken for a count, which is 0 or more.
    if (!ff || !start || (!neighbours && capacity > 0) || capacity < 0)
        return -1;
    const std::span<const zq::Vec3> points = recordPoints(*ff, xyz, routine);
    if (points.empty())
        return -1;
    return zq::guardedOr(-1, [&] {
        zq::VerletList list;
        build(points, list);
        return handOver(list, start, neighbours, capacity);
    });
}

} // namespace

// Works by molecule where the entries below work by atom: the centres, if given, must hold three
// values for each molecule.
int verletlist(MmForceField* ff, const double* centres, int* start, int* neighbours, int capacity)
{
    if (!ff || !ff->mol || !start || (!neighbours && capacity > 0) || capacity < 0)
        return -1;
    const std::size_t molecules = ff->mol->molGroups.size();
    if (centres && !zq::allFinite({centres, 3 * molecules}, "verletlist centres"))
        return -1;
    return zq::guardedOr(-1, [&] {
        zq::VerletList list;
        // Without centres from the host the builder receives an empty span.
        zq::verletlist(*ff, centres ? zq::asPoints(centres, molecules) : std::span<const zq::Vec3>(), list);
        return handOver(list, start, neighbours, capacity);
    });
}

// The start array needs one entry more than the list has rows, here as in the other list entries.
int verletlist1(const MmForceField* ff, const double* xyz, int* start, int* neighbours, int capacity)
{
    return verletFor(
        ff, xyz, start, neighbours, capacity, "verletlist1 coordinates",
        [&](std::span<const zq::Vec3> points, zq::VerletList& list) { zq::verletlist1(*ff, points, list); });
}

int verletlist1_new(const MmForceField* ff, const double* xyz, int* start, int* neighbours, int capacity)
{
    return verletFor(ff, xyz, start, neighbours, capacity, "verletlist1_new coordinates",
                     [&](std::span<const zq::Vec3> points, zq::VerletList& list) {
                         zq::verletlist1_new(*ff, points, list);
                     });
}
