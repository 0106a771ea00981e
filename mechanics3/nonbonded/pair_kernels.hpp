// Van der Waals and electrostatic energy over a list of atom pairs. One loop serves every force field; the
// kernels differ in their potentials and in whether those are cut off.
#pragma once

#include <zqmin/records/force_field.hpp>

#include <span>

namespace zq {

/// Below this Hessian pair level the non-bonded terms add no blocks.
inline constexpr int lowestPairHessianLevel = 2;

/// The distances at which a pair leaves its class, and where it is then noted.
/// A positive bound is in Angstrom, a negative one a multiple of the pair's R*, and 0 is none.
struct ClassBounds {
    double lower = 0, upper = 0;
    PairList* downList = nullptr;
    PairList* upList = nullptr;
};

struct PairRequest {
    double elecScale = 1, vdwScale = 1;
    Derivatives derivatives = Derivatives::None;
    /// Whether the pairs have blocks in the Hessian. Otherwise only `midDiagBlocks` is added to.
    bool offDiagonal = true;
    ClassBounds bounds;
};

struct PairEnergy {
    double elec = 0, vdw = 0; ///< kcal/mol
    double virial = 0;        ///< the sum of r dE/dr; only with a gradient
};

/// Adds to `gradient` and to the record's Hessian, as the request asks.
using PairKernel = PairEnergy(const PairList& pairs, std::span<const Vec3> xyz, const PairRequest& request,
                              std::span<Vec3> gradient, _MMFFprops& ff);

PairKernel EGnb1; ///< 6-12 alone
PairKernel EGnb2; ///< MMFF: buffered 14-7 and buffered Coulomb

// The 6-12 family, which passes over pairs of frozen atoms.
PairKernel EGnbs6_12_se;
PairKernel EGnb6_12_es; ///< without cut-offs, for the 1-4 pairs

// The same with the bond dipoles; they also add to the field that calcPol reads.
PairKernel EGnbs6_12_sed;
PairKernel EGnbs6_12_seds;
PairKernel EGnb6_12_eds; ///< for the 1-4 pairs

} // namespace zq
