// What one asks of an energy evaluation and what it leaves behind: the energy by component and the
// gradient by group of terms. A group that an evaluation skips keeps its last energy and gradient, and
// they still count; the multi-step integrators rely on that.
#pragma once

#include <zqmin/records/flags.hpp>
#include <zqmin/records/status.hpp>
#include <zqmin/records/vec3.hpp>

#include <algorithm>
#include <vector>

namespace zq {

/// The class of a non-bonded pair: third neighbours, then the others by distance.
enum class NbClass { OneFour, Touch, Near, Mid, Far };
inline constexpr int nbClassCount = 5;

/// The places of the energy components, as hosts see them in MM_ENERGY.
enum class EnergySlot {
    Total = 0,
    Stretch = 1,
    Bend = 2,
    StretchBend = 3,
    OutOfPlane = 4,
    Torsion = 5,
    FirstPairClass = 6, ///< see elecSlot and vdwSlot
    Restraints = 17,
    Solvation = 18,
    WallAndField = 19,
    Polarisation = 21,
    FirstExpansion = 25, ///< see expansionSlot
};

constexpr EnergySlot elecSlot(NbClass c)
{
    return EnergySlot{static_cast<int>(EnergySlot::FirstPairClass) + 2 * static_cast<int>(c)};
}

constexpr EnergySlot vdwSlot(NbClass c)
{
    return EnergySlot{static_cast<int>(elecSlot(c)) + 1};
}

/// The correction to a class's saved energy when it is extrapolated instead of evaluated.
constexpr EnergySlot expansionSlot(NbClass c)
{
    return EnergySlot{static_cast<int>(EnergySlot::FirstExpansion) + static_cast<int>(c)};
}

using EnergyComponents = EnumArray<EnergySlot, double, 30>; ///< kcal/mol

enum class GradSlice { Valence, TorsionAnd14, Touch, Near, Mid, Far, Restraints, Solvation, WallAndField };
inline constexpr int gradSliceCount = 9;

constexpr GradSlice sliceOf(NbClass c)
{
    return GradSlice{static_cast<int>(GradSlice::TorsionAnd14) + static_cast<int>(c)};
}

enum class Derivatives { None, Gradient, Hessian };

enum class CalcFlag {
    Reclassify = 4,     ///< move the pairs that crossed a class bound
    UseSavedFar = 5,    ///< take the far class from its saved second-order expansion
    SaveFar = 6,        ///< save that expansion
    NoOuterHessian = 7, ///< no diagonal blocks for the classes whose pair blocks are not kept
    StretchApart = 8,   ///< the stretch gradient goes to the restraint slice
    SkipBends = 9,      ///< no bend, stretch-bend or out-of-plane terms
    SkipPairs = 10,     ///< without a pair level of its own, no torsions and no non-bonded terms
    SkipTorsions = 16,  ///< and, on the pair lists, the 1-4 class
    Extrapolate = 17,   ///< cut-off grid: take the classes above the pair level from their saved expansions
    SaveTouch = 20,     ///< cut-off grid: save this class's expansion; likewise the next three
    SaveNear = 21,
    SaveMid = 22,
    SaveFarClass = 23,
};

/// The request of one evaluation.
struct CalcMode : Flags<CalcFlag> {
    static constexpr int allPairClasses = 5;

    constexpr CalcMode() = default;
    constexpr CalcMode(Derivatives level, Flags<CalcFlag> flags = {}, int pairClassLevel = 0) : Flags(flags)
    {
        setDerivatives(level);
        setPairLevel(pairClassLevel);
    }

    constexpr Derivatives derivatives() const { return Derivatives{std::min(get(levelField), 2)}; }
    constexpr void setDerivatives(Derivatives level) { put(levelField, static_cast<int>(level)); }
    constexpr bool wantsGradient() const { return derivatives() >= Derivatives::Gradient; }
    constexpr bool wantsHessian() const { return derivatives() == Derivatives::Hessian; }
    /// Whether a caller of calceg_ also wants the Hessian copied into its own sparse matrix.
    constexpr bool wantsMatrixCopy() const { return get(levelField) > 2; }

    /// The classes below this number are evaluated; 0 also leaves out the torsions.
    constexpr int pairLevel() const
    {
        if (const int level = get(pairLevelField))
            return level;
        return hasAny({CalcFlag::SkipBends, CalcFlag::SkipPairs}) ? 0 : allPairClasses;
    }
    constexpr void setPairLevel(int level) { put(pairLevelField, level); }

private:
    static constexpr Field levelField{0, 4}, pairLevelField{12, 4};
};

enum class CalcEvent {
    ClassChanged = 0,     ///< a pair changed class, so the Hessian layout may have too
    TouchNearChanged = 1, ///< a pair moved between the touch and near classes
};
using CalcStatus = Flags<CalcEvent>;

/// A bond's current length, which the stretch terms leave for the terms after them.
struct BondLength {
    double r = 0, inverse = 0;
};

/// The results of the last evaluation.
struct Evaluation {
    EnergyComponents energy{};
    EnumArray<GradSlice, std::vector<Vec3>, gradSliceCount> gradSlices; ///< kcal/mol/A, each by atom
    std::vector<BondLength> termValues;                                 ///< by stretch
    EnumArray<NbClass, double, nbClassCount>
        pairVirial{}; ///< kcal/mol: the sum of r dE/dr over the pair lists

    /// A status that the non-bonded engine could not hand back. It stays until the next set-up,
    /// and whoever drives the evaluations ends the job with it.
    Status failure = Status::Ok;

    int nEnergyCalls = 0, nGradientCalls = 0, nHessianCalls = 0;
};

} // namespace zq
