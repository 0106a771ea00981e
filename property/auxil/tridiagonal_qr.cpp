#include "property/auxil/tridiagonal_qr.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

namespace zq {
namespace {

/// Column-major access to the caller's matrix.
class Columns {
public:
    Columns(std::span<double> matrix, int order) : data(matrix), n(static_cast<std::size_t>(order)) {}

    double& operator()(int row, int column) const
    {
        return data[static_cast<std::size_t>(row) + n * static_cast<std::size_t>(column)];
    }
    std::span<double> column(int j) const { return data.subspan(n * static_cast<std::size_t>(j), n); }

private:
    std::span<double> data;
    std::size_t n;
};

/// The element of a symmetric matrix of which only the lower triangle is kept.
double lower(const Columns& a, int i, int j)
{
    return i >= j ? a(i, j) : a(j, i);
}

class Decomposition {
public:
    Decomposition(int order, std::span<double> matrix, std::span<double> eigenvalues,
                  const TridiagonalWork& space)
        : n(order), a(matrix, order), values(eigenvalues), work(space)
    {
    }

    bool run()
    {
        reduceToTridiagonal();
        accumulateReflections();
        if (!iterate())
            return false;
        sortAscending();
        return true;
    }

private:
    /// Column j: the reflection that clears it below the subdiagonal, stored in place, applied from both
    /// sides to the block behind it.
    void reduceToTridiagonal()
    {
        std::span<double> e = work.offDiagonal, d = work.diagonal, u = work.reflection;
        for (int j = 0; j + 2 < n; ++j) {
            const double first = a(j + 1, j);
            double rest = 0;
            for (int i = j + 2; i < n; ++i)
                rest += a(i, j) * a(i, j);
            d[j] = a(j, j);
            if (rest <= 0) {
                std::fill(u.begin() + j + 1, u.end(), 0.0);
                for (int i = j + 1; i < n; ++i)
                    a(i, j) = 0;
                e[j] = first;
            } else {
                const double length = std::sqrt(first * first + rest);
                const double sign = first >= 0 ? 1 : -1;
                u[j + 1] = std::sqrt(0.5 + std::abs(first) / (2 * length));
                for (int i = j + 2; i < n; ++i)
                    u[i] = a(i, j) * sign / (2 * length * u[j + 1]);
                for (int i = j + 1; i < n; ++i)
                    a(i, j) = u[i];
                e[j] = -sign * length;
                reflectTrailingBlock(j + 1);
            }
            work.squares[j] = e[j] * e[j];
        }
        if (n >= 2) {
            d[n - 2] = a(n - 2, n - 2);
            e[n - 2] = a(n - 1, n - 2);
            work.squares[n - 2] = e[n - 2] * e[n - 2];
        }
        d[n - 1] = a(n - 1, n - 1);
        if (n >= 1)
            e[n - 1] = 0;
    }

    /// B ← (I − 2uuᵀ) B (I − 2uuᵀ) on rows and columns from `start`, through p = Bu − (uᵀBu)u.
    void reflectTrailingBlock(int start)
    {
        std::span<double> u = work.reflection, p = work.squares;
        // p may use the squares from `start` on: they are written only behind the current column.
        double along = 0;
        for (int i = start; i < n; ++i) {
            double sum = 0;
            for (int k = start; k < n; ++k)
                sum += lower(a, i, k) * u[k];
            p[i] = sum;
            along += u[i] * sum;
        }
        for (int i = start; i < n; ++i)
            p[i] -= along * u[i];
        for (int j = start; j < n; ++j)
            for (int i = j; i < n; ++i)
                a(i, j) -= 2 * (u[i] * p[j] + p[i] * u[j]);
    }

    /// Q = H₀ H₁ … built in place from the last reflection to the first; each reflection is read from its
    /// column before that column becomes a column of the identity.
    void accumulateReflections()
    {
        for (int j = n - 1; j >= std::max(n - 2, 0); --j)
            makeIdentityLine(j);
        for (int j = n - 3; j >= 0; --j) {
            std::span<double> u = work.reflection;
            for (int i = j + 1; i < n; ++i)
                u[i] = a(i, j);
            makeIdentityLine(j + 1);
            for (int column = j + 1; column < n; ++column) {
                double along = 0;
                for (int i = j + 1; i < n; ++i)
                    along += u[i] * a(i, column);
                for (int i = j + 1; i < n; ++i)
                    a(i, column) -= 2 * along * u[i];
            }
        }
        if (n >= 3)
            makeIdentityLine(0);
    }

    /// Row and column k of the identity from the diagonal on; what lies before it still holds reflections.
    void makeIdentityLine(int k)
    {
        for (int i = k; i < n; ++i) {
            a(i, k) = i == k ? 1 : 0;
            a(k, i) = i == k ? 1 : 0;
        }
    }

    /// The eigenvalue of the trailing 2 x 2 block nearer to its last diagonal element; of two equally near
    /// the smaller.
    double shiftFor(int m) const
    {
        const std::span<const double> d = work.diagonal, e = work.offDiagonal;
        const double mean = 0.5 * (d[m - 1] + d[m]), half = 0.5 * (d[m - 1] - d[m]);
        const double radius = std::hypot(half, e[m - 1]);
        const double low = mean - radius, high = mean + radius;
        return std::abs(high - d[m]) < std::abs(low - d[m]) ? high : low;
    }

    /// One QR step on rows 0 to m of the shifted matrix, by plane rotations that chase the bulge down.
    void sweep(int m, bool& skipped)
    {
        std::span<double> d = work.diagonal, e = work.offDiagonal;
        double x = d[0], z = e[0], bulge = 0;
        skipped = false;
        for (int k = 0; k < m; ++k) {
            if (k > 0) {
                x = e[k - 1];
                z = bulge;
            }
            const double sum = x * x + z * z;
            if (sum == 0) {
                skipped = skipped || k == 0;
                continue;
            }
            const double root = std::sqrt(sum), c = x / root, s = z / root;
            if (k > 0)
                e[k - 1] = root;
            const double dk = d[k], dk1 = d[k + 1], f = e[k];
            d[k] = c * c * dk + 2 * c * s * f + s * s * dk1;
            d[k + 1] = s * s * dk - 2 * c * s * f + c * c * dk1;
            e[k] = c * s * (dk1 - dk) + (c * c - s * s) * f;
            if (k + 1 < m) {
                bulge = s * e[k + 1];
                e[k + 1] *= c;
            }
            rotateColumns(k, c, s);
        }
        for (int k = 0; k < m; ++k)
            work.squares[k] = e[k] * e[k];
    }

    void rotateColumns(int j, double c, double s) const
    {
        const std::span<double> left = a.column(j), right = a.column(j + 1);
        for (int i = 0; i < n; ++i) {
            const double l = left[i], r = right[i];
            left[i] = c * l + s * r;
            right[i] = -s * l + c * r;
        }
    }

    bool iterate()
    {
        constexpr double converged = 1e-18;
        const int mostSweeps = 60 * n + 60;
        std::span<double> d = work.diagonal, e = work.offDiagonal;
        double total = 0;
        int sweeps = 0;
        for (int m = n - 1; m > 0; --m) {
            while (work.squares[m - 1] > converged) {
                if (++sweeps > mostSweeps || !std::isfinite(work.squares[m - 1]))
                    return false;
                const double shift = shiftFor(m);
                for (int k = 0; k <= m; ++k)
                    d[k] -= shift;
                total += shift;
                bool stalled = false;
                sweep(m, stalled);
                if (stalled && work.squares[m - 1] > converged)
                    return false;
            }
            values[m] = d[m] + total;
            e[m - 1] = 0;
            work.squares[m - 1] = 0;
        }
        values[0] = d[0] + total;
        return true;
    }

    /// Neighbours are swapped only when the first is strictly greater, so equal values keep their order; the
    /// columns then follow along the cycles of the permutation.
    void sortAscending()
    {
        const bool ownInts = !work.order.empty();
        const auto at = [&](int i) -> double { return ownInts ? work.order[i] : work.offDiagonal[i]; };
        const auto put = [&](int i, int value) {
            if (ownInts)
                work.order[i] = value;
            else
                work.offDiagonal[i] = value;
        };
        const auto isPlaced = [&](int i) { return ownInts ? work.placed[i] != 0 : work.diagonal[i] != 0; };
        const auto markPlaced = [&](int i, bool placed) {
            if (ownInts)
                work.placed[i] = placed;
            else
                work.diagonal[i] = placed;
        };

        for (int i = 0; i < n; ++i) {
            put(i, i);
            markPlaced(i, false);
        }
        for (int pass = n - 1; pass > 0; --pass)
            for (int i = 0; i < pass; ++i)
                if (values[i] > values[i + 1]) {
                    std::swap(values[i], values[i + 1]);
                    const int first = static_cast<int>(at(i));
                    put(i, static_cast<int>(at(i + 1)));
                    put(i + 1, first);
                }

        // Column i of the result is column order[i] of the iteration's.
        std::span<double> hold = work.reflection;
        for (int start = 0; start < n; ++start) {
            if (isPlaced(start))
                continue;
            std::ranges::copy(a.column(start), hold.begin());
            int target = start;
            for (;;) {
                markPlaced(target, true);
                const int source = static_cast<int>(at(target));
                if (source == start)
                    break;
                std::ranges::copy(a.column(source), a.column(target).begin());
                target = source;
            }
            std::ranges::copy(hold, a.column(target).begin());
        }
    }

    const int n;
    const Columns a;
    const std::span<double> values;
    const TridiagonalWork& work;
};

bool hasFiniteLowerTriangle(const Columns& a, int n)
{
    for (int j = 0; j < n; ++j)
        for (int i = j; i < n; ++i)
            if (!std::isfinite(a(i, j)))
                return false;
    return true;
}

} // namespace

TridiagonalWork splitWork(std::span<double> block, int n)
{
    const std::size_t size = static_cast<std::size_t>(std::max(n, 0));
    return {block.subspan(0, size),
            block.subspan(size, size),
            block.subspan(2 * size, size),
            block.subspan(3 * size, size),
            {},
            {}};
}

bool householderQr(int n, std::span<double> matrix, std::span<double> values, const TridiagonalWork& work)
{
    if (n < 1)
        return true;
    const Columns a(matrix, n);
    if (hasFiniteLowerTriangle(a, n) && Decomposition(n, matrix, values, work).run())
        return true;
    std::fill_n(values.begin(), n, std::numeric_limits<double>::quiet_NaN());
    return false;
}

} // namespace zq
