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

StretchRoutine EGbond3; ///< MMFF's quartic stretch
StretchRoutine EGbond1; ///< harmonic
TermRoutine<LigandPoint> EGcent;
TermRoutine<PinRestraint> EGpin1;

struct BendEnergy {
    double bend = 0, stretchBend = 0;
};

/// MMFF's cubic bends with their coupling to the stretches, and its linear bends.
BendEnergy EGbend3(std::span<const Bend> bends, std::span<const Bend> linearBends, std::span<const Vec3> xyz,
                   Derivatives level, std::span<Vec3> gradient, _MMFFprops& ff);
TermRoutine<HarmonicBend> EGbend1;
TermRoutine<UffAngle> EGbendU;
TermRoutine<LimitBend> EGbendLim1;

TermRoutine<OutOfPlane> EGoopW;  ///< on the three Wilson angles of each centre
TermRoutine<OutOfPlane> EGoopPl; ///< on its height above the plane of its neighbours

enum class TorsionOffsets {
    None,
    PerTerm,
    HalfSum, ///< half the record's `torsionOffsetSum`, once
};

double EGtor3(std::span<const Torsion> terms, std::span<const Vec3> xyz, TorsionOffsets offsets,
              Derivatives level, std::span<Vec3> gradient, _MMFFprops& ff);
TermRoutine<TorsionRestraint> EGtor1;

} // namespace zq
