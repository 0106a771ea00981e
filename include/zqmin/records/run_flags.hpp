// The switches of a job: the three words that keywords set, the developer word, and the word that
// tells how a run ended. Each bit is named for what it means when set.
#pragma once

#include <zqmin/records/energy_unit.hpp>
#include <zqmin/records/flags.hpp>
#include <zqmin/records/status.hpp>

#include <array>
#include <string_view>

namespace zq {

enum class OptimizerVariant {
    Plain = 0,
    TransitionState = 1, ///< TSOPT; runs like Stepped
    Thaw = 2,            ///< the constraints are released in stages
    TransitionStateThaw = 3,
    Stepped = 4,
    NoHugeHessian = 5,
    HydrogensOnly = 6, ///< THAW_NON_HS
    Simple = 7,        ///< the sanity check turns it into Plain
};

enum class FrequencyMode { None = 0, Numerical = 1, SparseAnalytic = 2, FullAnalytic = 3 };

enum class Solvent { None = 0, SasaFg = 1, Sm50r = 2, Sm50rCheap = 3, ExplicitWater = 4 };

/// The name by which SOLVENT=, ADDSOLVENT= and POSTSOLVENT= choose the model.
constexpr std::string_view solventKeyword(Solvent solvent)
{
    switch (solvent) {
    case Solvent::SasaFg:
        return "SASA_FG";
    case Solvent::Sm50r:
        return "SM50R";
    case Solvent::Sm50rCheap:
        return "SM50RCHEAP";
    case Solvent::ExplicitWater:
        return "EXPLICIT_WATER";
    case Solvent::None:
        break;
    }
    return "NONE";
}

enum class Boundary { Vacuum = 0, Periodic = 1, SoftWall = 2 };

enum class RunFlag {
    Second = 3, ///< minimize again in search of higher symmetry
    NoSymmetry = 4,
    IsomerCheck = 5,
    MaintainD0 = 6, ///< angles at centres of no known shape keep their starting values
    Properties = 7,
    EchoKeywords = 8,
    Optimize = 9,
    DefZero = 10, ///< missing terms get default parameters
    Constrain = 11,
    AcceptMissing = 12, ///< FMISSING
    Frozen = 13,        ///< frozen atoms are in use
    Interactive = 14,   ///< a job of the builder
    NoArchive = 19,
    NewVelocities = 20,
    TrackFrozenEnergy = 21,
    Replay = 22, ///< the text being read repeats the keyword log
    Extend = 23, ///< extension parameters and X types are allowed
    NoTermZmat = 26,
    OnlyPropIn = 27,
    Unrotate = 28, ///< publish coordinates in the host's frame
    IgnoreBadKeywords = 29,
    Smirc = 30, ///< typing writes the line notation
    Debug = 31,
};

/// From this message level on, a job also prints what only its developers read.
constexpr int developerMessageLevel = 6;

struct RunFlags : Flags<RunFlag> {
    using Flags::Flags;

    /// 0 (silent) to 7.
    constexpr int messageLevel() const { return get(messageLevelField); }
    constexpr void setMessageLevel(int level) { put(messageLevelField, level); }

    constexpr OptimizerVariant variant() const { return OptimizerVariant{get(variantField)}; }
    constexpr void setVariant(OptimizerVariant variant) { put(variantField, static_cast<int>(variant)); }
    /// Combines by bitwise or.
    constexpr void addVariant(OptimizerVariant more)
    {
        put(variantField, get(variantField) | static_cast<int>(more));
    }

    constexpr FrequencyMode frequencyMode() const { return FrequencyMode{get(frequencyField)}; }
    constexpr void setFrequencyMode(FrequencyMode mode) { put(frequencyField, static_cast<int>(mode)); }

private:
    static constexpr Field messageLevelField{0, 3}, variantField{16, 3}, frequencyField{24, 2};
};

enum class RunFlag2 {
    Dynamics = 3,
    KeepVerbose = 4,
    Tabulate = 5, ///< store non-bonded statistics after the run
    KeepSymmetry = 6,
    IgnoreWarnings = 7,
    TypeTable = 11,
    CnTorsionFix = 12,
    DumpExtra = 13,
    Variant = 14, ///< MMFF94s rather than MMFF94; AMBER99 rather than AMBER98
    Thermo = 15,
    ExternalField = 18,
    ForceAromatic = 19,
    ToviNonbonded = 22, ///< Verlet lists over molecule groups in place of the sorted pair classes
    LogP = 23,
    NoNegativeHessian = 24,
    HonorNoes = 25,
    TypingOnly = 26,
    AlignPharmacophore = 27,
};

struct RunFlags2 : Flags<RunFlag2> {
    using Flags::Flags;

    constexpr Solvent solvent() const { return Solvent{get(solventField)}; }
    constexpr void setSolvent(Solvent solvent) { put(solventField, static_cast<int>(solvent)); }

    /// FARMPM: the order of the far-field expansion, 0 for none.
    constexpr int multipoleOrder() const { return get(multipoleField); }
    constexpr void setMultipoleOrder(int order) { put(multipoleField, order); }

    constexpr Boundary boundary() const { return Boundary{get(boundaryField)}; }
    constexpr void setBoundary(Boundary boundary) { put(boundaryField, static_cast<int>(boundary)); }

    /// ADD_H1 to ADD_H3, 0 for none.
    constexpr int addHydrogens() const { return get(hydrogensField); }
    constexpr void setAddHydrogens(int mode) { put(hydrogensField, mode); }

    constexpr EnergyUnit energyUnit() const { return EnergyUnit{get(unitField)}; }
    constexpr void setEnergyUnit(EnergyUnit unit) { put(unitField, static_cast<int>(unit)); }

private:
    static constexpr Field solventField{0, 3}, multipoleField{8, 3}, boundaryField{16, 2},
        hydrogensField{20, 2}, unitField{28, 2};
};

/// Searches and job chains.
enum class RunFlag3 {
    NoStereoReference = 2, ///< the start geometry's stereo codes are not recorded; no keyword
    IgnoreStereoProblems = 3,
    TrackThreeCoordinate = 4,
    IgnoreChirality = 5,   ///< TRACK_CHIRAL=NO
    IgnoreDoubleBonds = 6, ///< TRACK_DOUBLE=NO
    PlanarLayout = 7,      ///< a search keeps symmetry on; no keyword
    NoPrintCopy = 8,       ///< Monte Carlo keeps no copy of a candidate for printing; no keyword
    KeepAll = 9,
    FindBoltzmannAverage = 10,
    SkipProperties = 11,
    IgnoreNoes = 12,
    Thorough = 14,
    NoMechPreopt = 16,
    DryRun = 17,
    FoldsConverted = 18, ///< the user's choice of rotatable bonds has been applied
    IgnoreUserSelection = 19,
    NoFinalJob = 20, ///< no keyword
    SparseByLimit = 21,
    Aqueous = 22, ///< MMFFAQ: solvation stays in the total energy
    PharmacophoreAlign = 23,
    PharmacophoreTest = 24,
    KeepDegenerate = 25,
    StructureTemplate = 26,
    MatchEnantiomer = 27,
    PostJob = 28,
    ParallelRun = 29,
};
using RunFlags3 = Flags<RunFlag3>;

/// DEVFLAG=. The word is process-wide: see `devFlag` in mechanics3/molecule/dev_flags.hpp.
enum class DevFlag { NewZmat = 0, NewOrder = 1, NewFar = 2, LogSubJobErrors = 3 };

enum class ResultFlag {
    SoftKilled = 15,
    Failed = 16,
    Succeeded = 17,
    Reserved = 19,            ///< cleared when a run begins
    GradientUnconverged = 24, ///< the last minimization ended short of TOLG, whatever its status
    SaddlePoint = 25,         ///< the final Hessian has an imaginary mode
    RetypedAtEnd = 26,        ///< the last minimization's end geometry types otherwise than its start
    SymmetryBroken = 27,
    SymmetryFailed = 28,
    SybylExtended = 29, ///< with the next: SYBYL needed extension parameters
    ParametersExtended = 30,
};

struct RunResult : Flags<ResultFlag> {
    using Flags::Flags;

    /// As much of the last run's status as fits below the flags.
    constexpr void setStatus(Status status) { put(statusField, code(status)); }

private:
    static constexpr Field statusField{0, 15};
};

/// The PRINT_ keywords.
enum class PrintTopic {
    None = 0,
    Symmetry = 1,
    Charges = 2,
    Simulation = 3,
    BondSelection = 4,
    Rings = 5,
    Pcg = 6,
    ForceField = 7,
    Geometry = 8,
};

/// Up to three topics of extra output, packed from the front.
struct PrintSlots {
    std::array<PrintTopic, 3> topics{};
    int argument = 0; ///< belongs to the first topic: the number given with its keyword, less 1

    /// 0 when the topic is off; else the number given with its keyword, or 1.
    constexpr int level(PrintTopic topic) const
    {
        return topic == topics[0] ? argument + 1 : topic == topics[1] || topic == topics[2];
    }

    constexpr bool has(PrintTopic topic) const { return level(topic) != 0; }
    friend constexpr bool operator==(const PrintSlots&, const PrintSlots&) = default;
};

} // namespace zq
