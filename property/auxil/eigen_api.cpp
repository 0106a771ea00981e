#include <zqmin/vibrations.h>

#include "ZQUtils/utils/guard.hpp"
#include "property/auxil/eigen.hpp"
#include "property/auxil/host_arrays.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <numeric>

using namespace zq;

void ssqeig_ab_(const int* n, double* a, double* w)
{
    const std::size_t size = countOf(n);
    if (!guardedOr(false, [&] { return diagonalize({a, size * size}, {w, size}); }))
        std::fill_n(w, size, std::numeric_limits<double>::quiet_NaN());
}

void ssqeig_ab0_(const int*) {}

void ssqeig_ab1_(const int* n, double* a, double* w, double*)
{
    ssqeig_ab_(n, a, w);
}

void ssqeig_ab2_(const int* n, double* a, double* w, double*, double*, double*, int*, int*, int*, double*)
{
    ssqeig_ab_(n, a, w);
}

void ssqeig2_(const int* n, double* a, double* w)
{
    ssqeig_ab_(n, a, w);
}

void aclear_(const int* n, double* a)
{
    std::fill_n(a, countOf(n), 0.0);
}

void ascale_(const int* n, const double* s, const double* a, double* b)
{
    std::transform(a, a + countOf(n), b, [factor = *s](double value) { return factor * value; });
}

double sprod_(const int* n, const double* a, const double* b)
{
    return std::inner_product(a, a + countOf(n), b, 0.0);
}
