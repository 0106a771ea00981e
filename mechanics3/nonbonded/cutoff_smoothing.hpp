// The constants with which both non-bonded potentials reach zero at their outer range, together with their
// first and second derivatives.
#pragma once

#include <zqmin/engine.h>
#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>

namespace zq {

/// Brings `ff.elecSmoothing` and the van der Waals tails up to date with `ff.ranges`.
void prepareSmoothing(_MMFFprops& ff);

/// Sets `ff.elecSmoothing` for the buffered Coulomb term, or with `_ub` for the unbuffered one.
void seteqsm_(_MMFFprops& ff, double inner, double outer);
void seteqsm_ub(_MMFFprops& ff, double inner, double outer);

/// Fits the tail of every pair in `table` to the van der Waals form of the record's force field.
void calculate_vdw_smooth(VdwTable& table, const _MMFFprops& ff, double inner, double outer);

/// A step from 0 at a = 0 to 1 at a = b whose first four derivatives vanish at both ends.
using ::fswitching;

} // namespace zq
