// Moves that swing the first atom of a ring record, with all that hangs on it, about the line through its
// two ring neighbours. Angles are radians.
#pragma once

#include "mechanics3/conformer/conformer_rings.hpp"

namespace zq {

/// Whether the ring angles at both neighbours are wider than 70 degrees.
bool checkRing(const Structure& structure, const ConformerRing& ring);

/// Takes the atom to the other side of the ring. False, with nothing moved, if checkRing would then fail.
bool flipRing(Structure& structure, const ConformerRing& ring);

/// The same by any angle; with `noCheck` the result always stands.
bool twistRing(Structure& structure, const ConformerRing& ring, bool noCheck, double angle);

/// Turns the atom's one or two substituents back into tetrahedral positions.
void fixRing(Structure& structure, const ConformerRing& ring);

} // namespace zq
