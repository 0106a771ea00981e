// Reading the axis, the angle and the scale of a rotation or rotation-reflection matrix.
#pragma once

#include <zqmin/records/vec3.hpp>

namespace zq {

struct AxisAngle {
    Vec3 axis;        ///< its largest component is positive
    double angle = 0; ///< radians, in (-π, π]
    double scale = 1; ///< negative for a rotation-reflection
};

/// Describes the action r -> `matrix * r`.
AxisAngle axisAngleOf(const Mat3& matrix);

/// The reading of a matrix that was negated because it is improper; it is not negated again.
AxisAngle axisAngleOfNegated(const Mat3& matrix);

/// True when axisAngleOf has to read the matrix through its negative.
bool readsAsImproper(const Mat3& matrix);

} // namespace zq
