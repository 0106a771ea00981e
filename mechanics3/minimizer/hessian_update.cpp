/*
 * Corrects a dense symmetric Hessian in place from one step s and the gradient change y along it.
 * updateHessian checks the caller's arrays, forms y and passes on to correctHessian. That takes
 * the BFGS formula where the curvature along s is positive, Powell's otherwise, as far as the mode
 * allows; None means that H is untouched.
 */
#include "mechanics3/minimizer/hessian_update.hpp"
#include "ZQUtils/utils/guard.hpp"

#include "ZQUtils/utils/output.hpp"

#include <zqmin/minimizers.h>

namespace zq {
namespace {

/// Adds `change(i, j)` to the lower triangle and mirrors it.
template <class Change>
void addSymmetric(Vector H, std::size_t n, Change change)
{
    // The change must be symmetric in i and j and must not read H, which is overwritten as the
    // loops go.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j <= i; ++j)
            H[j * n + i] = H[i * n + j] += change(i, j);
}

bool showsPositiveCurvature(ConstVector s, ConstVector y)
{
    // Keeps a tiny ys from becoming a divisor: if the largest component of y is 2, ys must exceed
    // 2e-9.
    const double ys = dot(y, s), largest = largestMagnitude(y);
    return ys > 0 && ys * ys > 1e-18 * (largest * largest);
}

} // namespace

HessianUpdate correctHessian(DenseMode mode, Vector H, ConstVector s, ConstVector y, Vector work)
{
    if (mode < DenseMode::BfgsOrPowell || mode == DenseMode::FreshHessian ||
        mode > DenseMode::SteepestDescent) {
        ZQ_printf(" ERROR: Must be powel or bfgs");
        return HessianUpdate::None;
    }
    const std::size_t n = s.size();
    const double ss = normSquared(s);
    if (ss < 1e-20)
        return HessianUpdate::None;

    const Vector Hs = work;
    for (std::size_t i = 0; i < n; ++i)
        Hs[i] = dot(H.subspan(i * n, n), s);
    const double ys = dot(y, s), sHs = dot(Hs, s);
    if (mode != DenseMode::Powell && sHs != 0 && showsPositiveCurvature(s, y)) {
        addSymmetric(H, n, [&](auto i, auto j) { return y[i] * y[j] / ys - Hs[i] * Hs[j] / sHs; });
        return HessianUpdate::Bfgs;
    }
    if (mode == DenseMode::Bfgs)
        return HessianUpdate::None;

    // r takes over the storage of Hs, which is not needed once this difference is formed.
    const Vector r = work;
    assignStep(r, y, -1, Hs);
    const double rs = dot(r, s);
    addSymmetric(H, n, [&](auto i, auto j) { return ((r[i] - rs / ss * s[i]) * s[j] + s[i] * r[j]) / ss; });
    return HessianUpdate::Powell;
}

} // namespace zq

void updateHessian(int n, int method, double* H, const double* s, const double* g, const double* gOld,
                   double scale, double* work, int* info)
{
    if (!zq::allGiven(H, s, g, gOld, work, info)) {
        if (info)
            *info = 0;
        return;
    }
    // A Hessian of more than 46340 rows would have more elements than an int counts.
    if (n < 1 || n > 46340) {
        *info = 0;
        return;
    }
    using namespace zq;
    // work must hold 2n numbers: correctHessian uses the first n as scratch, so y lies behind
    // them.
    const Vector y = vectorAt(work + n, n);
    for (int j = 0; j < n; ++j)
        y[j] = (g[j] - gOld[j]) / scale;
    *info = static_cast<int>(
        correctHessian(DenseMode{method}, vectorAt(H, n * n), vectorAt(s, n), y, vectorAt(work, n)));
}
