// The settings that keywords write, with the values a new molecule starts from.
// Energies are kcal/mol, lengths Angstrom, temperatures kelvin, times of dynamics picoseconds.
#pragma once

#include <zqmin/records/run_flags.hpp>

#include <array>
#include <string>

namespace zq {

enum class ForceField {
    NotChosen = 0, ///< the sanity check makes it MMFF94s with extension parameters
    XOnly = 1,
    Mmff = 10, ///< MMFF94, or MMFF94s under RunFlag2::Variant
    MmffUnbuffered = 11,
    MmffUnbufferedPlus = 12,
    Sybyl = 20,
    Charmm = 40,
    Amber98 = 50,
    Amber99 = 52,
    LastAmber = 55, ///< 51, 53, 54 and 55 have no keyword
    Mm4External = 128,
    Mm4Internal1 = 129,
    Mm4Internal2 = 130,
    Mm4Internal3 = 131,
    Sketch = 496, ///< 2DFF
};

constexpr int code(ForceField forceField)
{
    return static_cast<int>(forceField);
}

/// MMFF94 and its variants, which also stand in while none is chosen.
constexpr bool isMmff(ForceField f)
{
    return f == ForceField::NotChosen || (f >= ForceField::Mmff && f <= ForceField::MmffUnbufferedPlus);
}

constexpr bool isAmber(ForceField f)
{
    return f >= ForceField::Amber98 && f <= ForceField::LastAmber;
}

constexpr bool isMm4(ForceField f)
{
    return f >= ForceField::Mm4External && f <= ForceField::Mm4Internal3;
}

enum class JobKind {
    Minimize = 0,
    ConformerAnalysis = 1, ///< the search picks its own method
    Systematic = 2,
    MonteCarlo = 3,
    EnergyProfile = 4,
    ForceFieldFit = 5,
    Reread = 6,
    QuantumProperty = 7,
    RotationTest = 8,
};

enum class ProfileMethod {
    Sequential = 0,
    Grid = 1,
    Together = 2,
    Xxx = 3,
    Group = 4,
    PeriodicCube = 90, ///< to LastPeriodicCube: minimize the box, in the mode that the excess gives
    LastPeriodicCube = 110,
};

/// The rules by which rotatable bonds are selected.
enum class RuleSet { NotChosen = 0, NoH = 1, Normal10 = 2, Trim = 3, Thorough = 4, Normal12 = 5, Full = 6 };

/// What `refreshTime` stands for.
enum class TimeLimit { None = 0, OutOfTime = 1, Search = 2 };

/// Where the candidates of a search are computed.
enum class SubJobMode { QuantumOnly = -1, MechanicsOnly = 0, MechanicsThenQuantum = 1 };

enum class Ensemble {
    Nve = 0,
    Nvt = 1,
    Nph = 2,
    Npt = 3,
    SingleStep = 4, ///< set for one step at a time by the driver
    Tovi = 5,       ///< no keyword
    Nve2 = 10,
    Nvt2 = 11,
    NvtCollisions = 12,
};

enum class NoseHoover { Off = -1, Nve = 0, Nvt = 1, Nph = 2, Npt = 3 };

enum class ShakeMode {
    None = 0,
    Bonds = 1,
    BondsAndAngles = 2,
    HydrogenBonds = 3,
    HydrogenBondsAndAngles = 4
};

enum class FieldKind { None = 0, Gravity = 1, Electric = 2 };

enum class PinMode { None = 0, Pinned = 1, PinHeavy = 2, FirstIllegal = 100 };

/// The non-bonded ranges as the engine reads them.
struct RangeTable {
    double touch = 1.2; ///< a multiple of the van der Waals contact distance
    double near = 8.5;
    double far = 12.0;
    double hysteresis = 0.01 * 0.1; ///< BUFFER, as a fraction
    double vdw = 7.0;               ///< van der Waals smoothing starts here
    double vdw2 = 9.5;              ///< and ends here
    double farElect = 2e32;         ///< the same for electrostatics; from 1e32 on there is no cut-off
    double farElect2 = 4e32;
    double gridStep = 4.0;
    double gridAlpha = 0.5;

    friend constexpr bool operator==(const RangeTable&, const RangeTable&) = default;
};

struct MinimizerOptions {
    double tolB = 0.0005;  ///< displacement
    double tolE = 0;       ///< energy change; 0 is derived from tolB by the sanity check
    double tolG = 0;       ///< gradient; likewise
    double tolSym = 0.008; ///< negative asks for a symmetry search
    int optCycles = 25;
    int extraCycles = 0;  ///< granted for each secondary minimization and re-run
    int precondKind = 7;  ///< pair level of the block Hessian
    int precondLevel = 7; ///< pair level of the preconditioner, the Hessian's: mid pairs offset near ones
    int pcgMethod = 0;    ///< 0, or 100 to 199 with the two levels as its last digits
    int maxSymAtoms = 175;
    double initialEnergy = 0;
    double thawEnergyCeiling = 0; ///< a thaw gives up above this energy; 0 for none
    double tsoptMix = 0.5;
    int thawSteps = 0;
    int checkHess = 0;      ///< level of the derivative check
    double numGradStep = 0; ///< 0 is automatic
    PinMode pinMode = PinMode::None;
    double pinRadius = 0;
    /// A converged minimization goes on with Newton steps until its gradient is at the rounding floor, so
    /// that its end no longer depends on where it started. The steps of a profile ask for it.
    bool polishMinimum = false;
};

struct ForceFieldOptions {
    ForceField ffCode = ForceField::NotChosen;
    std::string ffVariant;               ///< at most 11 characters
    Solvent postSolvent = Solvent::None; ///< of the single point that ends a run
    bool maintainD0 = false;
    bool addFrozenLonePairs = false;
    double aromOopSum = 5.0;
    int maxRingSize = 8;
    double scale14ElecSetting = -1; ///< negative leaves the force field's own factor
    double scale14VdwSetting = -1;

    friend bool operator==(const ForceFieldOptions&, const ForceFieldOptions&) = default;
};

struct RangeOptions {
    double rangeTouch = 1.2;
    double rangeNear = 8.5;
    double rangeFar = 12.0;
    double rangeBuffer = 0.1; ///< per cent
    double rangeVdw = 7.0;
    double rangeVdw2 = 9.5;
    double rangeFarElect = 2e32;
    double rangeFarElect2 = 4e32;
    double gridStep = 4.0;
    double gridAlpha = 0.5;

    constexpr RangeTable ranges() const
    {
        return {rangeTouch, rangeNear,     rangeFar,       0.01 * rangeBuffer, rangeVdw,
                rangeVdw2,  rangeFarElect, rangeFarElect2, gridStep,           gridAlpha};
    }
};

struct DynamicsOptions {
    double dynStep = 0.001; ///< the time step
    double dynTemp = 300.0;
    double dynPressure = 0; ///< atm
    NoseHoover noseHooverMode = NoseHoover::Off;
    Ensemble ensemble = Ensemble::Nve;
    ShakeMode shakeMode = ShakeMode::None;
    double shakeTol = 1e-8;
    std::array<int, 2> multiStep{};
    /// Berendsen temperature coupling time, ps. Far shorter couplings rescale the velocities nearly every
    /// step, which drains or floods the stiff stretches of a lone molecule (aspirin's reads half the target).
    double tempCouplingTime = 0.1;
    double pressureCouplingTime = 100.0;
    double nhThermostatMass = -1; ///< negative is automatic
    double nhBarostatMass = -1;
    double wallSigma = 0.1;
    double wallEps = 0.0001;
    FieldKind fieldKind = FieldKind::None;
    double fieldStrength = 0;
};

struct AlignmentOptions {
    int alignMode = 0;   ///< how the molecule's centres are made
    int alignOption = 0; ///< how they are matched
    int alignTest = 0;
    std::array<double, 6> pharmScaleSteps{}; ///< score thresholds: the start, four thaw stages, the end
    double minScore = 0.7;
};

/// One block to its users: `m.jobOpts.tolB`, `m.jobOpts.ffCode`.
struct MmJobOpts : MinimizerOptions, ForceFieldOptions, RangeOptions, DynamicsOptions, AlignmentOptions {
    int printEvery = 10;                   ///< steps between progress lines
    double refreshTime = 0.25;             ///< seconds between publications, or a time limit: see TimeLimit
    int useOnlyFirst = 0, useOnlyLast = 0; ///< host atom numbers, from 1; 0 for no range
    int freezeFirst = 0, freezeLast = 0;   ///< likewise
    int saveFiles = 0;
    std::string qmMethod; ///< method and basis of quantum sub-jobs, at most 255 characters
};

/// Codes of PRUNEMETHOD=, in `SearchSettings::pruneMethod`.
namespace prune_method {
constexpr int byEnergy = 0;    ///< a final pass over the energy window
constexpr int lastBinning = 9; ///< 1 to 9 sort the conformers into bins
constexpr int dropHigherEnergy = 10, dropLessCentral = 11, bySurfaceArea = 12; ///< cluster analysis
constexpr int none = 99;
} // namespace prune_method

/// Codes of DISTANCEMEASURE=: the largest torsion difference, the RMS distance of heavy atoms in modes 1 to
/// 10, or above that the RMS distance of pharmacophore centres in the mode less 10.
namespace distance_measure {
constexpr int torsions = 0, lastHeavyAtomMeasure = 10;
constexpr int ofCentres(int mode)
{
    return lastHeavyAtomMeasure + mode;
}
} // namespace distance_measure

/// Levels of SAVEINPROPARC=: whether the kept conformers go to the property archive, and which hydrogens
/// they leave out there.
namespace saved_conformers {
constexpr int none = 0, withoutCarbonHydrogens = 1, withoutHeavyAtomHydrogens = 2;
} // namespace saved_conformers

/// The settings of conformer searches and energy profiles.
struct SearchSettings {
    bool searchRequested = false; ///< asked for as a task of its own, not as a step before another
    ProfileMethod dynconMethod = ProfileMethod::Together;
    RuleSet ruleSet = RuleSet::NotChosen;
    SubJobMode subJobMode = SubJobMode::MechanicsOnly;
    int maxKept = 500;
    int maxExamined = 0;                      ///< negative for a count of Monte Carlo steps
    int maxMatches = 0;                       ///< pharmacophore matches; 0 for all
    double energyWindow = 5.8556405353728485; ///< 24.5 kJ/mol
    double keptFraction = 0;                  ///< of the Boltzmann population; 0 when not set
    double startTemperature = 5000.0;
    double endTemperature = 300.0;
    int saveInPropArc = 0;
    double sparseCount = 0;    ///< a fraction up to 1, a number of conformers above
    double sparseFraction = 0; ///< the share of the systematic plan to try; 0 for all
    int pruneMethod = 0;
    int distanceMeasure = 0;
    double pruneTol = 0;
    std::array<double, 3> genSteps{}; ///< steps of a force-field fit: length, angle, torsion
};

} // namespace zq
