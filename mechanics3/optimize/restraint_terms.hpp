// The restraint that stands for each kind of constraint. A positive weight is its force constant; any
// other weight w gives the kind's base value times 1 - w, so that more negative means stiffer.
#pragma once

#include <zqmin/records/constraint.hpp>
#include <zqmin/records/force_field.hpp>

#include <span>

namespace zq {

/// Adds the restraints of `constraints` and `pins` to the record, and switches off the terms and pairs that
/// they replace. They are listed from `printLevel` 3.
void addRestraints(_MMFFprops& ff, std::span<const MmConstraint> constraints, std::span<Pin> pins,
                   int printLevel);

/// What an angle-limit constraint asks of a-b-c, and in its cis or trans form of b-c-d too.
struct AngleLimits {
    LimitBend::Mode mode = LimitBend::Mode::OneAngle;
    double lower = 0, upper = 0; ///< degrees; 0 is no limit

    int angleCount() const { return mode == LimitBend::Mode::OneAngle ? 1 : 2; }
};
AngleLimits angleLimitsOf(const MmConstraint& constraint);

} // namespace zq
