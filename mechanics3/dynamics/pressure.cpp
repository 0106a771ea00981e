/*
 * Turns the gradients and pair virials of the last energy evaluation into pressures and virials,
 * so that evaluation must belong to the present coordinates. The pressure is molecular: moments
 * about each molecule's centre take the internal part out of the pair virial, and a kinetic term
 * is added. pressureOfVirial does the final conversion, and notePressure gathers the results into
 * the run's averages and leaves the latest virials in joules.
 */
#include "mechanics3/dynamics/pressure.hpp"

#include "mechanics3/dynamics/motion.hpp"
#include "mechanics3/nonbonded/verlet_list.hpp"

namespace zq {
namespace {

constexpr NbClass distanceClasses[] = {NbClass::Touch, NbClass::Near, NbClass::Mid, NbClass::Far};

/// The sum of lever(atom) . gradient over some atoms; a slice that was never evaluated is empty.
template <class Lever>
double moment(const MmMolecule& m, GradSlice slice, AtomRange atoms, Lever lever)
{
    const std::vector<Vec3>& gradient = m.ff->eval.gradSlices[slice];
    double sum = 0;
    // The range includes its last atom.
    for (int atom = atoms.first; !gradient.empty() && atom <= atoms.last; ++atom)
        sum += dot(lever(atom), gradient[atom]);
    return sum;
}

/// The sum of r dE/dr over the nearest images.
double pairVirial(const MmMolecule& m)
{
    double sum = 0;
    for (NbClass pairClass : distanceClasses)
        sum += m.ff->eval.pairVirial[pairClass];
    return sum;
}

} // namespace

double pressureOfVirial(const MmMolecule& m, double virial)
{
    const double volume = boxVolume(m);
    return volume > 0 ? virial / (3 * volume * mechanicalPerAtmVolume) : 0;
}

Pressure pressure(MmMolecule& m, int freedom)
{
    // The levers below are measured from these centres, so they must be fresh before the loop.
    findMoleculeCentres(m, m.xyz);
    const int moleculeCount = static_cast<int>(m.molGroups.size());
    // Force is minus the gradient, hence the sign. Adding (x - centre) . gradient for each atom
    // then leaves only the forces acting at the centres.
    double virial = -pairVirial(m), wallVirial = 0;
    for (int molecule = 0; molecule < moleculeCount; ++molecule) {
        const AtomRange atoms = atomsOfMolecule(m, molecule);
        const Vec3 centre = m.dynamics.molCentres[molecule];
        for (NbClass pairClass : distanceClasses)
            virial += moment(m, sliceOf(pairClass), atoms, [&](int atom) { return m.xyz[atom] - centre; });
        // The lever here is the centre itself, so a wall pushing inwards, with its gradient
        // pointing outwards, counts as positive.
        if (m.runFlags2.boundary() == Boundary::SoftWall)
            wallVirial += moment(m, GradSlice::WallAndField, atoms, [&](int) { return centre; });
    }
    // Rescales the kinetic energy to three degrees of freedom per molecule: with 100 molecules and
    // 600 degrees, 300/600 of the doubled energy counts.
    const double kinetic = freedom > 0 ? 3 * moleculeCount * twiceKineticEnergy(m) / freedom : 0;
    return {pressureOfVirial(m, kinetic + mechanicalPerKcal * virial),
            pressureOfVirial(m, mechanicalPerKcal * wallVirial)};
}

double atomicVirial(const MmMolecule& m)
{
    // Pair terms come from the nearest images, since plain positions would give wrong separations
    // across a periodic boundary; the bonded slices use positions directly.
    double sum = pairVirial(m);
    for (GradSlice slice : {GradSlice::Valence, GradSlice::TorsionAnd14})
        sum += moment(m, slice, {0, m.natoms() - 1}, [&](int atom) { return m.xyz[atom]; });
    return -mechanicalPerKcal * sum;
}

double startVirial(const MmMolecule& m)
{
    const std::vector<Vec3>& touching = m.ff->eval.gradSlices[GradSlice::Touch];
    double sum = 0;
    for (int molecule = 0; molecule < std::ssize(m.molGroups); ++molecule) {
        const AtomRange atoms = atomsOfMolecule(m, molecule);
        double mass = 0;
        Vec3 momentum, force;
        for (int atom = atoms.first; atom <= atoms.last; ++atom) {
            mass += m.dynamics.dynMasses[atom];
            momentum += m.dynamics.dynMasses[atom] * m.dynamics.velocities[atom];
            if (!touching.empty())
                force -= mechanicalPerKcal * touching[atom];
        }
        // This is twice the kinetic energy of the molecule's centre; a molecule without mass would
        // divide by zero.
        if (mass > 0)
            sum += normSquared(momentum) / mass;
        // Unlike pressure(), this reads the centres as they stand, so they must have been found
        // beforehand.
        sum += dot(force, m.dynamics.molCentres[molecule]);
    }
    return joulesPerMechanical * sum;
}

void notePressure(MmMolecule& m, Pressure now, bool restart)
{
    RunAverages& averages = m.dynamicsRun.get().averages;
    if (restart || averages.target != m.jobOpts.dynTemp)
        averages = {m.jobOpts.dynTemp, 0, {}};
    // Only sums and a count are kept; the mean is their quotient.
    ++averages.count;
    averages.sum.total += now.total;
    averages.sum.wall += now.wall;
    // The inverse of pressureOfVirial, virial = 3PV, for this step alone and not averaged.
    m.dynamics.virialSum = 3 * joulesPerAtmVolume * boxVolume(m) * now.total;
    m.dynamics.wallVirial = 3 * joulesPerAtmVolume * boxVolume(m) * now.wall;
}

} // namespace zq
