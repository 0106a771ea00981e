// The rigid motion that lays one set of weighted points onto another, found by Newton's method over three
// angles and three shifts. Nothing here allocates.
#pragma once

#include <zqmin/records/molecule.hpp>
#include <zqmin/records/vec3.hpp>

#include <array>
#include <span>

namespace zq {

/// A rotation followed by a translation: `transform(point)`.
using Transform = HostTransform;

/// The motion that applies `first`, then `second`.
Transform followedBy(const Transform& first, const Transform& second);
Transform inverseOf(const Transform& motion);
/// As hosts see it: a 4 x 4 matrix stored by columns.
std::array<double, 16> asColumns(const Transform& motion);

/// The angles a, b, c of Rx(a) Ry(b) Rz(c), in radians, then the translation.
using Pose = std::array<double, 6>;
Transform Trans4(const Pose& pose);

/// Moves a point by `shift`, then turns it by `angles`.
struct Frame {
    Vec3 shift, angles;

    Transform motion() const;
};

/// The frame that puts `origin` at the origin, `onAxis` on the x axis and `inPlane` in the x-y plane.
Frame orientMol(Vec3 origin, Vec3 onAxis, Vec3 inPlane);

/// Close is within 0.6 sqrt(3) radii of its partner, near within twice that.
enum class Nearness : char { Close, Near, Far };

struct CentrePair {
    Vec3 fixed, mobile;
    double radius = 0; ///< A
    double weight = 0;
    bool mustFit = false;
    int code = 0;                    ///< an atomic number, from which defaults are taken
    Nearness mark = Nearness::Close; ///< as of the last evaluation of the misfit

    bool isClose() const { return mark == Nearness::Close; }
};

/// Of a pair at the squared distance s, with f = (0.6 radius)^2.
enum class MisfitForm {
    Squares = 1, ///< s / f
    Bounded = 2, ///< s / 3f up to s = f, then levelling off towards 1
};

struct Misfit {
    double value = 0;
    int farCount = 0; ///< pairs that are not close
    Pose gradient{};
    std::array<Pose, 6> hessian{};
};

/// What one pair of weight 1 adds to the misfit when its points lie `d` apart; it grows with `d`.
double pairMisfitAt(double d, double radius, MisfitForm form);

/// The weighted misfit with the mobile points moved by `pose`, and `order` derivatives. Marks the pairs.
Misfit calcFGH_R(int order, const Pose& pose, std::span<CentrePair> pairs, MisfitForm form);

struct Superposition {
    Pose pose{};
    double misfit = 0, gradientNorm = 0, stepLength = 0;
};

struct SuperposeOptions {
    MisfitForm form = MisfitForm::Squares;
    bool watchMustFit = false; ///< give up early when must-fit pairs stay apart
    int verbosity = 0;
    Frame mobileFrame; ///< only printed
};

/// Minimizes the misfit, starting from no motion, and leaves the marks of the result.
Superposition doSuperR(std::span<CentrePair> pairs, const SuperposeOptions& options);

} // namespace zq
