// The bonded terms and the restraints, one routine for each family. Each answers its energy in kcal/mol and,
// as `level` asks, adds to `gradient` (by atom) and to the record's Hessian, whose map must be up to date.
// The stretches come first: the other terms read the bond lengths that they leave in `ff.eval.termValues`.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>

#include <span>

namespace zq {

template <class Term>
using TermRoutine = double(std::span<const Term> terms, std::span<const Vec3> xyz, Derivatives level,
                           std::span<Vec3> gradient, _MMFFprops& ff);

/// `lengths` receives one entry for each term, switched off or not.
using StretchRoutine = double(std::span<const Stretch> terms, std::span<const Vec3> xyz, Derivatives level,
                              std::span<BondLength> lengths, std::span<Vec3> gradient, _MMFFprops& ff);

ZQ_API StretchRoutine EGbond3; ///< MMFF's quartic stretch
ZQ_API StretchRoutine EGbond1; ///< harmonic
ZQ_API TermRoutine<LigandPoint> EGcent;
ZQ_API TermRoutine<PinRestraint> EGpin1;

struct BendEnergy {
    double bend = 0, stretchBend = 0;
};

/// MMFF's cubic bends with their coupling to the stretches, and its linear bends.
ZQ_API BendEnergy EGbend3(std::span<const Bend> bends, std::span<const Bend> linearBends,
                          std::span<const Vec3> xyz, Derivatives level, std::span<Vec3> gradient,
                          _MMFFprops& ff);
ZQ_API TermRoutine<HarmonicBend> EGbend1;
ZQ_API TermRoutine<UffAngle> EGbendU;
ZQ_API TermRoutine<LimitBend> EGbendLim1;

ZQ_API TermRoutine<OutOfPlane> EGoopW;  ///< on the three Wilson angles of each centre
ZQ_API TermRoutine<OutOfPlane> EGoopPl; ///< on its height above the plane of its neighbours

enum class TorsionOffsets {
    None,
    PerTerm,
    HalfSum, ///< half the record's `torsionOffsetSum`, once
};

ZQ_API double EGtor3(std::span<const Torsion> terms, std::span<const Vec3> xyz, TorsionOffsets offsets,
                     Derivatives level, std::span<Vec3> gradient, _MMFFprops& ff);
ZQ_API TermRoutine<TorsionRestraint> EGtor1;

} // namespace zq
