// What a molecule keeps between the steps of a run, and between runs. Lengths are Angstrom, times ps, masses
// g/mol and energies kcal/mol; "mechanical" energies are g/mol A^2/ps^2, of which a kcal/mol holds 418.4.
#pragma once

#include <zqmin/dynamics.h>
#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

#include <array>
#include <span>
#include <vector>

namespace zq {

inline constexpr double mechanicalPerKcal = 418.4;
inline constexpr double joulesPerMechanical = 1.6605640535372847e-23;
inline constexpr double joulesPerAtmVolume = 1.01325e-25; ///< of one atm A^3
inline constexpr double mechanicalPerAtmVolume = joulesPerAtmVolume / joulesPerMechanical;
/// T = kelvinPerMechanical * sum(m v^2) / degrees of freedom.
inline constexpr double kelvinPerMechanical = 10 * 0.12022463251237142;

// How a step fails.
inline constexpr Status stepFailed{23}, shakeDeviationTooLarge{24}, velocityShakeFailed{25};

struct ShakeConstraint {
    int i = 0, j = 0;
    double length = 0;
};

/// Level 0 is the full evaluation, and the highest level the cheapest and most frequent.
struct MultiStepSchedule {
    static constexpr int maxLevels = 7;

    int msLevels = -1; ///< until the molecule's first step
    std::array<int, maxLevels> msCounters{}, msSteps{};
    std::array<CalcMode, maxLevels> msModes{};
};

/// The Nose-Hoover chain and the barostat.
struct ExtendedSystem {
    static constexpr int chainLength = 4;
    using Chain = std::array<double, chainLength>;

    Chain nhcPos{}, nhcVel{}, nhcForce{};
    Chain nhcMass{247846.6, 2478.466, 2478.466, 2478.466};
    double baroVel = 0;
    double baroMass = 247846.6;
};

/// Atm.
struct Pressure {
    double total = 0, wall = 0;
};

/// Since the target temperature last changed.
struct RunAverages {
    double target = 0;
    int count = 0;
    Pressure sum;

    double meanPressure() const { return count > 0 ? sum.total / count : 0; }
};

/// The host's memory.
struct OplsOverrides {
    const int* oplsTypes = nullptr;
    const OplsBond* oplsBondList = nullptr;
    const OplsAngle* oplsAngleList = nullptr;
    const OplsTorsion* oplsTorsionList = nullptr;
};

/// Passes of SHAKE in a run that met their constraints only after loosening the tolerance.
struct LoosenedShake {
    int positionPasses = 0, velocityPasses = 0;
    double loosest = 0; ///< the tolerance reached, on the scale of the setting
    int passes() const { return positionPasses + velocityPasses; }
};

struct DynamicsRun : MultiStepSchedule, OplsOverrides {
    int dynAtomCount = 0; ///< the atoms that move; the frozen ones follow them
    /// By molecule: whether its atoms lay on a line when the run was set up. Such a molecule turns about
    /// two axes only, and the turning of its bends about the line is part of their vibration.
    std::vector<bool> straightMolecules;
    std::vector<double> invMasses; ///< 0 for a frozen atom
    std::vector<Vec3> previousXyz; ///< before the latest drift

    std::vector<ShakeConstraint> constraints;
    /// The lengths held, in the order of `constraints`; without SHAKE, every bond's reference length.
    std::vector<double> shakeTargets;
    /// One for each bond and angle term, and a spare: minus the force constant of a held bond and -1 of a
    /// held angle; 10 otherwise, or 1 under SHAKE_H_ANGLE_BOND (its harmonic angles keep 10); without SHAKE
    /// a bond's force constant. Kept for a host; the run does not read them.
    std::vector<double> bondShakeMarks;
    std::vector<int> angleShakeMarks;
    double shakeVirial = 0; ///< mechanical
    LoosenedShake loosenedShake;

    ExtendedSystem extended;
    RunAverages averages;
    double basePotE = 0; ///< the zero of the step table
    double curTemp = 0, startTemp = 0;
    double molTotalE = 0, molKinE = 0, molPotE = 0; ///< kJ/mol for each molecule
    double lastTimingCpu = 0;
    int stoppedMoves = 0;           ///< stops by the speed limit in this run, one for each atom and step
    std::vector<bool> stoppedAtoms; ///< by atom: whether the speed limit stopped it in this run
    /// Kcal/mol: the kinetic energy that the stopped atoms had at the start of their steps.
    double stopHeat = 0;
    /// Kcal/mol that a velocity-scaling bath, with the removals of drift and turning that go with it, took
    /// out of the particles in this run: with it the total is conserved as without a bath.
    double bathHeat = 0;
    /// Kcal/mol of potential energy that scaling the box took out of the molecules in this run: with it and
    /// the bath's heat, the total of a barostat's run is conserved too.
    double boxHeat = 0;
    double latestBoxHeat = 0; ///< of the latest scaling, which follows the step's evaluation

    int shakeCount() const { return static_cast<int>(constraints.size()); }
    int freeCoordinates() const { return 3 * dynAtomCount - shakeCount(); }
    /// Without the translation and rotation of the whole.
    /// The one count of every temperature and bath of a run: the overall motions that a run keeps constant
    /// (`rigidMotions`, set up with the run) are no heat.
    int internalFreedom() const { return std::max(freeCoordinates() - rigidMotions, 0); }
    /// 6 in vacuum (5 for a linear system), 3 in a periodic box; more where the bath stops them, fewer where
    /// walls or frozen atoms free them.
    int rigidMotions = 6;
};

/// Whether the points lie on one line, within a thousandth of the distance of the first two.
inline bool onALine(std::span<const Vec3> points)
{
    if (points.size() < 2)
        return false;
    const Vec3 axis = points[1] - points[0];
    for (const Vec3& point : points.subspan(2))
        if (norm(cross(axis, point - points[0])) > 1e-3 * norm(axis))
            return false;
    return true;
}

inline double boxVolume(const Box& box)
{
    const Vec3& edges = box.boxEdges;
    return edges.x > 0 && edges.y > 0 && edges.z > 0 ? edges.x * edges.y * edges.z : 0;
}

inline double temperatureOf(double twiceKinetic, double freedom)
{
    return freedom > 0 ? kelvinPerMechanical * twiceKinetic / freedom : 0;
}

inline double kcalOf(double twiceKinetic)
{
    return twiceKinetic / (2 * mechanicalPerKcal);
}

/// The work of making room for the box against the target pressure, kcal/mol.
inline double pressureVolumeEnergy(const MmMolecule& m)
{
    return m.jobOpts.dynPressure * boxVolume(m) * mechanicalPerAtmVolume / mechanicalPerKcal;
}

constexpr bool scalesBox(Ensemble ensemble)
{
    return ensemble == Ensemble::Nph || ensemble == Ensemble::Npt;
}

} // namespace zq
