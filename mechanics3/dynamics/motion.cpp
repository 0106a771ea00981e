/*
 * Supplies the force evaluation, the velocity updates and the shifts of whole molecules from which
 * an integrator builds its step. The accelerations serve two purposes: an evaluation leaves the
 * gradient in them, and a conversion in place then makes them accelerations, which must happen
 * once before a kick. Shifts of molecules act on the coordinates alone and leave the velocities as
 * they are.
 */
#include "mechanics3/dynamics/motion.hpp"

#include "ZQUtils/utils/geometry.hpp"
#include "mechanics3/energy/evaluator.hpp"
#include "mechanics3/nonbonded/verlet_list.hpp"

namespace zq {

Status evaluateGradient(MmMolecule& m, CalcMode mode)
{
    if (mode.has(CalcFlag::Reclassify)) {
        m.contacts.collisionPairs.clear();
        m.contacts.hbondPairs.clear();
    }
    std::ranges::fill(m.dynamics.atomEnergy, 0.0);
    const double energy = evaluateCartesian(*m.ff, m.xyz, mode, m.dynamics.accelerations).energy;
    // An energy that is not finite outranks whatever failure the evaluation itself recorded.
    return std::isfinite(energy) ? m.ff->eval.failure : stepFailed;
}

void gradientToAccelerations(MmMolecule& m)
{
    const std::vector<double>& invMasses = m.dynamicsRun.get().invMasses;
    // The minus sign turns a gradient into a force. An inverse mass of zero gives no acceleration,
    // so a kick leaves such an atom's velocity alone.
    for (int atom = 0; atom < m.natoms(); ++atom)
        m.dynamics.accelerations[atom] *= -mechanicalPerKcal * invMasses[atom];
}

Status evaluateAccelerations(MmMolecule& m, CalcMode mode)
{
    const Status status = evaluateGradient(m, mode);
    gradientToAccelerations(m);
    return status;
}

void kick(MmMolecule& m, double time)
{
    for (int atom = 0; atom < m.natoms(); ++atom)
        m.dynamics.velocities[atom] += time * m.dynamics.accelerations[atom];
}

double twiceKineticEnergy(const MmMolecule& m)
{
    double sum = 0;
    for (int atom = 0; atom < m.natoms(); ++atom)
        sum += m.dynamics.dynMasses[atom] * normSquared(m.dynamics.velocities[atom]);
    return sum;
}

void scaleVelocities(MmMolecule& m, double factor)
{
    for (Vec3& velocity : m.dynamics.velocities)
        velocity *= factor;
}

double removeDrift(MmMolecule& m)
{
    const auto moving = std::span(m.dynamics.velocities).first(m.dynamicsRun.get().dynAtomCount);
    double mass = 0;
    Vec3 momentum;
    for (std::size_t atom = 0; atom < moving.size(); ++atom) {
        mass += m.dynamics.dynMasses[atom];
        momentum += m.dynamics.dynMasses[atom] * moving[atom];
    }
    if (mass <= 0)
        return 0;
    for (Vec3& velocity : moving)
        velocity -= momentum / mass;
    // Masses 1 and 3 with speeds 4 and 0 have momentum 4 and drift at 1. The sum m v^2 falls from
    // 16 to 12, and 4 * 4 / 4 = 4 is answered.
    return normSquared(momentum) / mass;
}

void removeDriftKeepingEnergy(MmMolecule& m)
{
    const double removed = removeDrift(m), left = twiceKineticEnergy(m);
    // If nearly all the motion was drift, only rounding noise is left, and scaling it up would
    // invent motion. The test also keeps a system at rest from dividing by zero.
    if (left > 1e-12 * removed)
        scaleVelocities(m, std::sqrt(1 + removed / left));
}

void shiftMolecule(MmMolecule& m, int molecule, Vec3 shift)
{
    const AtomRange atoms = atomsOfMolecule(m, molecule);
    // Testing the last atom is enough because the moving atoms come first in the numbering.
    if (atoms.last < m.dynamicsRun.get().dynAtomCount)
        for (int atom = atoms.first; atom <= atoms.last; ++atom)
            m.xyz[atom] += shift;
}

Vec3 wrappingShift(const Box& box, Vec3 centre, Vec3 margin)
{
    Vec3 shift;
    // Each axis moves by one edge at most. With an edge of 20 and a margin of 1, a centre at 12
    // goes to -8, one at 10.5 stays, and one at 35 only reaches 15.
    for (int axis = 0; axis < 3; ++axis)
        if (std::abs(centre[axis]) > box.boxEdges[axis] / 2 + margin[axis])
            shift[axis] = -std::copysign(box.boxEdges[axis], centre[axis]);
    return shift;
}

void wrapMolecule(MmMolecule& m, Vec3 margin, int* moved)
{
    int count = 0;
    for (int molecule = 0; molecule < std::ssize(m.molGroups); ++molecule) {
        const AtomRange atoms = atomsOfMolecule(m, molecule);
        if (atoms.size() <= 0)
            continue;
        const Vec3 shift =
            wrappingShift(m, centroid(std::span(m.xyz).subspan(atoms.first, atoms.size())), margin);
        shiftMolecule(m, molecule, shift);
        count += shift != Vec3{};
    }
    if (moved)
        *moved = count;
}

} // namespace zq
