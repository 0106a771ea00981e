/*
 * Offers the eigenvalue solvers and a few vector helpers to hosts that pass counts by address.
 * Each solver checks its pointers and order, then works in place on `a` and `w`; they differ in
 * where the scratch memory comes from. ssqeig_ab_ and ssqeig2_ use one shared block under a mutex,
 * while ssqeig_ab1_ and ssqeig_ab2_ use arrays of the caller and take no lock. Calling ssqeig_ab0_
 * first is optional, since the shared block grows on demand.
 */
#include <zqmin/vibrations.h>

#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/lapack.hpp"
#include "property/auxil/eigen.hpp"
#include "property/auxil/host_arrays.hpp"
#include "property/auxil/tridiagonal_qr.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <mutex>
#include <numeric>
#include <vector>

using namespace zq;

namespace {

/// The work block of the solvers that take none from their caller. It only grows, except through
/// ssqeig_ab0_, which sets its size outright.
struct SharedScratch {
    std::vector<double> block;
    // The largest order that the block can serve at present; grow compares against it.
    int capacity = 0;
    // The length of the block in doubles, kept as an int because dsyev_ takes its address.
    int size = 0;

    void replace(int n)
    {
        n = std::max(n, 0);
        block.assign(static_cast<std::size_t>(tridiagonalWorkSize(n)), 0.0);
        capacity = n;
        size = tridiagonalWorkSize(n);
    }
    void grow(int n)
    {
        if (n > capacity)
            replace(n);
    }
};

std::mutex scratchLock;
SharedScratch scratch;

void solve(int n, double* a, double* w, const TridiagonalWork& work)
{
    const std::size_t size = countOf(&n);
    householderQr(n, {a, size * size}, {w, size}, work);
}

/// The order of the matrix, or 0 when there is nothing to work on.
int orderOf(const int* n, const double* a, const double* w)
{
    return n && a && w ? std::max(*n, 0) : 0;
}

} // namespace

int zq::sharedEigenScratchCapacity()
{
    const std::lock_guard lock(scratchLock);
    return scratch.capacity;
}

void ssqeig_ab0_(const int* n)
{
    guarded([&] {
        const std::lock_guard lock(scratchLock);
        // A null count resets the capacity to 0, after which the next solve in the shared block
        // grows it again.
        scratch.replace(n ? *n : 0);
    });
}

namespace {

/// Runs `work` with the shared scratch grown to `order` and held for it alone.
template <class Work>
void inSharedScratch(int order, Work work)
{
    guarded([&] {
        // Held through the whole solve, not just the growth, because the block is in use until
        // `work` returns. The mutex is not recursive, so `work` must not call anything here that
        // locks it.
        const std::lock_guard lock(scratchLock);
        scratch.grow(order);
        work();
    });
}

} // namespace

void ssqeig_ab_(const int* n, double* a, double* w)
{
    const int order = orderOf(n, a, w);
    if (order < 1)
        return;
    // The block is split inside the callback because growing it may move its storage.
    inSharedScratch(order, [&] { solve(order, a, w, splitWork(scratch.block, order)); });
}

void ssqeig_ab1_(const int* n, double* a, double* w, double* work)
{
    const int order = orderOf(n, a, w);
    if (order < 1 || !work)
        return;
    guarded([&] {
        solve(order, a, w, splitWork({work, static_cast<std::size_t>(tridiagonalWorkSize(order))}, order));
    });
}

void ssqeig_ab2_(const int* n, double* a, double* w, double* e, double* d, double* e2, int* p1, int* p2, int*,
                 double* u)
{
    const int order = orderOf(n, a, w);
    if (order < 1 || !allGiven(e, d, e2, p1, p2, u))
        return;
    const std::size_t size = countOf(n);
    guarded([&] {
        solve(order, a, w, {{e, size}, {d, size}, {e2, size}, {u, size}, {p1, size}, {p2, size}});
    });
}

/// LAPACK in the same shared block; its status is not looked at.
void ssqeig2_(const int* n, double* a, double* w)
{
    const int order = orderOf(n, a, w);
    if (order < 1)
        return;
    inSharedScratch(order, [&] {
        int info = 0;
        dsyev_("V", "L", &order, a, &order, w, scratch.block.data(), &scratch.size, &info, 1, 1);
    });
}

void aclear_(const int* n, double* a)
{
    if (a)
        std::fill_n(a, countOf(n), 0.0);
}

void ascale_(const int* n, const double* s, const double* a, double* b)
{
    if (!allGiven(n, s, a, b))
        return;
    std::transform(a, a + countOf(n), b, [factor = *s](double value) { return factor * value; });
}

double sprod_(const int* n, const double* a, const double* b)
{
    // NaN marks a missing array; a null or negative count is an empty sum and gives 0.
    if (!allGiven(a, b))
        return std::numeric_limits<double>::quiet_NaN();
    return std::inner_product(a, a + countOf(n), b, 0.0);
}
