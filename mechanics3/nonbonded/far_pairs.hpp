// The far class: every pair that is in no list. It carries electrostatics only, and of the Hessian only
// the diagonal blocks.
#pragma once

#include "mechanics3/nonbonded/pair_kernels.hpp"

namespace zq {

/// Adds to `gradient` and to `farDiagBlocks`. With `farToMid`, notes there the pairs closer than `bound`.
using FarKernel = PairEnergy(std::span<const Vec3> xyz, Derivatives derivatives, double bound,
                             PairList* farToMid, std::span<Vec3> gradient, _MMFFprops& ff);

FarKernel EGnbFar;  ///< buffered Coulomb
FarKernel EGnbFar2; ///< plain Coulomb

/// Only notes the far pairs that are closer than `bound`.
void EGtrackFar(std::span<const Vec3> xyz, PairList& farToMid, _MMFFprops& ff, double bound);

long long farPairCount(const _MMFFprops& ff);

} // namespace zq
