/*
 * Turns an axis and angle, or a steady angular velocity, into a transposed rotation matrix.
 */
#include "ZQUtils/utils/rotation_matrices.hpp"

#include "ZQUtils/utils/geometry.hpp"

namespace zq {

void rotmat_rx(Mat3& matrix, const double& angle, const Vec3& axis)
{
    matrix = transposed(rotationAbout(axis, angle));
}

Mat3 getRmat(Vec3 angularVelocity, double time)
{
    Mat3 matrix = Mat3::identity();
    // Speeds up to 1e-16 leave the identity, having no usable axis.
    if (normSquared(angularVelocity) > 1e-32)
        rotmat_rx(matrix, norm(angularVelocity) * time, normalized(angularVelocity));
    return matrix;
}

} // namespace zq
