// Where an angle of a sketch lies: in which rings, and at which corner of a ring drawn in perspective.
#pragma once

#include "mechanics3/forcefield/sketch/drawing.hpp"

namespace zq::sketch {

/// Positive for an angle of the ring itself, negative for that between a ring bond and a substituent.
/// The listings show the numbers.
enum class Corner : int {
    None = 0,

    Peak = 1,
    Obtuse = 2,
    Side = 3,

    BridgedPeak = 10,
    BesideSecondPeak = 11,
    BesideFirstPeak = 12,
    BridgeSideOfSecondPeak = 13,
    BridgeSideOfFirstPeak = 14,

    OffPeak = -1,
    OffPeakByObtuse = -2,
    OffObtuse = -3,
    OffObtuseByPeak = -4,
    OffSide = -5,
    OffSideByPeak = -6,
};

/// For an angle outside all rings: the smallest ring that one of its bonds is in.
enum class RingBeside { None, Three, Four, Larger };

struct AnglePlace {
    PathRings rings; ///< `ring6` prefers a chair or boat, and is dropped within three- and four-rings
    RingBeside ringBeside = RingBeside::None;
    Corner r6Hint = Corner::None;
    bool axial = false; ///< of a substituent
};

/// May make the bond from the centre to the last atom a wedge, if that is an axial substituent.
AnglePlace classifyAngle(const Drawing& drawing, const AngleAtoms& angle);

} // namespace zq::sketch
