// Rotation matrices stored column by column: read as a Mat3, `v * matrix` turns v by the angle.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/vec3.hpp>

namespace zq {

/// `angle` is in radians and `axis` a unit vector.
void rotmat_rx(Mat3& matrix, const double& angle, const Vec3& axis);

/// The rotation that a steady angular velocity makes in `time`.
Mat3 getRmat(Vec3 angularVelocity, double time);

} // namespace zq
