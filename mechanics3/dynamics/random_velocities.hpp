#pragma once

namespace zq {

/// Seeds `rand`, and forgets the deviate that was kept from the old sequence.
void seedVelocities(unsigned seed);

} // namespace zq
