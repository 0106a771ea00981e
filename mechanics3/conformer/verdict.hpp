// What becomes of one candidate of a search. The numbers are those that `checkGeom` and `doMech` answer.
#pragma once

namespace zq {

enum class Verdict {
    Kept = 1,
    Sound = 0, ///< has passed the checks, and is yet to be offered to the list
    CentreInverted = -1,
    OutsideWindow = -2,
    Duplicate = -3,
    ChiralityChanged = -4,
    Strained = -5,
    Skipped = -6,
    BondStrain = -7,
    RingStrain = -8,
    AtomStrain = -9,
    Fatal = -10, ///< ends the search
    DoubleBondFlipped = -11,
    Failed = -12, ///< the minimization gave no energy
    NoMinimum = -33,
    SameMinimum = -34, ///< a walk has fallen back to where it stood
    SymmetricDuplicate = -35,
};

} // namespace zq
