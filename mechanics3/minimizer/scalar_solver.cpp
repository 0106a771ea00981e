/*
 * Solves sparse symmetric linear systems by factoring them into pivots and a unit triangle, behind
 * routines that take pointers and count from 1. Each off-diagonal entry is stored once. The path
 * is an elimination order (md_), a move of each entry to the row eliminated first (reorder), the
 * layout of the factor (ssf_), its numbers (factorRows) and the two substitutions; odrv_ drives
 * the first two steps and sdrvmd_ the rest. Two factor and solve pairs exist, snfmod_ with sns_
 * and snf2_ with sns2_, and they store pivots and multipliers differently, so they must not be
 * mixed.
 */
#include "mechanics3/minimizer/scalar_solver.hpp"

#include "ZQUtils/utils/guard.hpp"
#include "mechanics3/minimizer/minimum_degree.hpp"
#include "mechanics3/minimizer/modified_cholesky.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

using namespace zq;

namespace zq {
namespace {

// The numbers are multiplied by the order of the matrix in flagOf, so changing one changes the
// flags callers receive.
enum class Fault {
    Duplicate = 2,
    SymbolicStorage = 6,
    NumericStorage = 7,
    OrderingStorage = 9,
    DriverStorage = 10,
    IllegalPath = 11,
    WillNotFit = 12,
};

// Packs fault and detail into one number: a duplicate in row 3 of a matrix of order 10 gives 2 *
// 10 + 3 = 23. While the detail lies in 1..n, (flag - 1) / n gives the fault back.
int flagOf(Fault fault, int n, int detail = 1)
{
    return static_cast<int>(fault) * n + detail;
}

/// A caller's compressed rows, seen from 0.
struct Rows {
    int n;
    const int *IA, *JA;

    // IA has n + 1 numbers; the last is one past the final entry, counted from 1.
    int entryCount() const { return IA[n] - 1; }

    /// Calls visit(row, column, place).
    template <class Visit>
    void forEachEntry(Visit visit) const
    {
        for (int i = 0; i < n; ++i)
            for (int e = IA[i] - 1; e < IA[i + 1] - 1; ++e)
                visit(i, JA[e] - 1, e);
    }

    // Leaves out the diagonal, and lists an entry just in the row that stores it, not in its
    // mirror row. Empty rows are closed too, so row numbers stay in step.
    SparsePattern pattern() const
    {
        SparsePattern result;
        for (int i = 0; i < n; ++i) {
            for (int e = IA[i] - 1; e < IA[i + 1] - 1; ++e)
                if (JA[e] - 1 != i)
                    result.columns.push_back(JA[e] - 1);
            result.closeRow();
        }
        return result;
    }

    /// The first row, from 1, that holds a column twice; else 0.
    int rowWithDuplicate() const
    {
        std::vector<int> lastRow(n, -1);
        int found = 0;
        forEachEntry([&](int i, int j, int) {
            // The exchange yields the row that last held column j; if that is i itself, the column
            // has come twice in this row. Rows rise, so lastRow needs no clearing between them.
            // Later finds do not replace the first.
            if (std::exchange(lastRow[j], i) == i && found == 0)
                found = i + 1;
        });
        return found;
    }
};

/// The layout of a caller's factor, seen from 0.
struct FactorRows {
    const int *IJU, *JU, *IU;

    int first(int k) const { return IU[k] - 1; }
    int end(int k) const { return IU[k + 1] - 1; }
    // IU numbers the values and IJU the column lists, which rows may share, so a place in U has to
    // be carried over. With IU[k] = 7 and IJU[k] = 4, place 8 is the third of its row and reads
    // JU[5].
    int column(int k, int place) const { return JU[IJU[k] - 1 + place - first(k)] - 1; }
};

/// The factorization both pairs share. It leaves the pivots in D and the rows of DU in U.
template <class ChoosePivot>
int factorRows(const Rows& rows, const double* A, const int* P, const int* IP, const FactorRows& factor,
               double* D, double* U, ChoosePivot choosePivot)
{
    const int n = rows.n;
    double largestDiagonal = 0, largestOther = 0;
    rows.forEachEntry([&](int i, int j, int e) {
        double& largest = i == j ? largestDiagonal : largestOther;
        largest = std::max(largest, std::abs(A[e]));
    });
    PivotRule rule(largestDiagonal, largestOther, n);

    // One dense row indexed by elimination place. It must be zero at the columns of a row before
    // that row is gathered.
    std::vector<double> active(n);
    // By column: the earlier rows that reach it, and their places.
    std::vector<std::vector<std::pair<int, int>>> reaching(n);
    for (int k = 0; k < n; ++k) {
        // P[k] is the caller's row eliminated at step k. Entries whose column comes earlier in the
        // order are skipped, so the matrix must first have been through reorder with the same IP,
        // or their values would be lost.
        for (int e = rows.IA[P[k] - 1] - 1; e < rows.IA[P[k]] - 1; ++e)
            if (const int j = IP[rows.JA[e] - 1] - 1; j >= k)
                active[j] = A[e];
        // Each earlier row that holds column k is subtracted from there on, which covers the
        // diagonal as well. U still holds pivot times multiplier: with D[i] = 4 and U[from] = 2
        // the multiplier is 0.5, and the diagonal loses 0.5 * 2 = 1.
        for (const auto& [i, from] : reaching[k])
            for (int e = from; e < factor.end(i); ++e)
                active[factor.column(i, e)] -= U[from] / D[i] * U[e];

        double largestInRow = 0;
        for (int e = factor.first(k); e < factor.end(k); ++e) {
            // Taking the value also clears its slot, which keeps the dense row zero for later
            // steps.
            U[e] = std::exchange(active[factor.column(k, e)], 0);
            largestInRow = std::max(largestInRow, std::abs(U[e]));
            reaching[factor.column(k, e)].emplace_back(k, e);
        }
        // The pivot is settled after the whole row is known, because the rule weighs it against
        // the largest number in that row.
        D[k] = choosePivot(rule, active[k], largestInRow, P[k] - 1);
    }
    return rule.flag();
}

// Turns the rows of DU into multipliers. It needs the pivots themselves in D, not their
// reciprocals: DU = 2 with pivot 4 gives 0.5, or -0.5 for sign -1.
void divideRows(int n, const FactorRows& factor, const double* D, double* U, double sign)
{
    for (int k = 0; k < n; ++k)
        for (int e = factor.first(k); e < factor.end(k); ++e)
            U[e] *= sign / D[k];
}

/// Solves with multipliers stored times `sign`; `divide(t, k)` applies pivot k. Smaller terms than
/// `negligibleSquare` are not passed on.
template <class Divide>
void substitute(int n, const int* P, const FactorRows& factor, const double* U, double sign, Divide divide,
                double negligibleSquare, const double* B, double* Z, double* t)
{
    // B is read completely before the first write to Z, so the two may be one array; t must be
    // separate.
    for (int k = 0; k < n; ++k)
        t[k] = B[P[k] - 1];
    for (int k = 0; k < n; ++k) {
        // The skip leaves out the division too, so such a term stays in t as it is. A threshold of
        // 0 skips nothing, since no square lies below it.
        if (t[k] * t[k] < negligibleSquare)
            continue;
        // The columns take the value from before the division by the pivot, so this loop must
        // precede the next statement.
        for (int e = factor.first(k); e < factor.end(k); ++e)
            t[factor.column(k, e)] -= sign * U[e] * t[k];
        t[k] = divide(t[k], k);
    }
    // Runs backwards because the columns of row k lie later in the order and must already be
    // solved.
    for (int k = n - 1; k >= 0; --k) {
        for (int e = factor.first(k); e < factor.end(k); ++e)
            t[k] -= sign * U[e] * t[factor.column(k, e)];
        Z[P[k] - 1] = t[k];
    }
}

// Rows and columns keep the caller's numbering; just the side of the diagonal on which an entry is
// stored changes.
void reorder(int n, const int* IP, int* IA, int* JA, double* A, bool diagonalFirst)
{
    struct Entry {
        int row, column;
        double value;
    };
    std::vector<Entry> entries;
    Rows{n, IA, JA}.forEachEntry([&](int i, int j, int e) {
        // An entry at row 0, column 3 with IP[0] = 5 and IP[3] = 2 moves to row 3, column 0,
        // because 3 is eliminated first. The copy is needed as the arrays are overwritten below.
        entries.push_back(IP[j] < IP[i] ? Entry{j, i, A[e]} : Entry{i, j, A[e]});
    });
    // False sorts before true, so the diagonal leads its row when asked for. Stability keeps the
    // other entries in the order they were met.
    std::ranges::stable_sort(entries, {}, [&](const Entry& entry) {
        return std::pair(entry.row, diagonalFirst && entry.row != entry.column);
    });

    int place = 0;
    // The extra turn at i = n writes the closing row start; an empty row gets the same start as
    // the row after it.
    for (int i = 0; i <= n; ++i) {
        IA[i] = place + 1;
        for (; place < std::ssize(entries) && entries[place].row == i; ++place) {
            JA[place] = entries[place].column + 1;
            A[place] = entries[place].value;
        }
    }
}

/// Stores the factor's columns; a row that is the tail of the one before shares its list.
int compressColumns(const SparsePattern& factor, int room, int* IJU, int* JU, int* IU)
{
    const int n = factor.order();
    int used = 0;
    for (int k = 0; k <= n; ++k)
        IU[k] = static_cast<int>(factor.rowStart[k]) + 1;
    for (int k = 0; k < n; ++k) {
        const std::span<const int> row = factor.row(k);
        const std::span<const int> before = k > 0 ? factor.row(k - 1) : std::span<const int>{};
        // If row k - 1 lists 5, 7, 9 and row k lists 7, 9, nothing is added: with three columns
        // used, IJU becomes 1 and 2. The list of the row before always ends at `used`, which is
        // what makes the sharing work. The size test comes first because last() may not ask for
        // more than there is.
        if (row.size() > before.size() || !std::ranges::equal(row, before.last(row.size()))) {
            if (used + std::ssize(row) > room)
                return flagOf(Fault::SymbolicStorage, n, k + 1);
            for (int column : row)
                JU[used++] = column + 1;
        }
        IJU[k] = used - static_cast<int>(row.size()) + 1;
    }
    // Needs n of at least 1. sdrvmd_ reads this number to find where its doubles may begin.
    IJU[n - 1] = used; // the last row is empty, and tells the length of JU
    return 0;
}

/// The addresses a routine cannot do without. With one of them null it does nothing but set FLAG, when it
/// has one, to the fault given.
template <class... T>
bool given(const T*... addresses)
{
    return ((addresses != nullptr) && ...);
}

// Answers true when the caller must return. With `n` itself null an order of 1 stands in, so the
// flag becomes the fault plus 1.
bool refuseNull(bool present, int* FLAG, const int* n, Fault fault)
{
    if (!present && FLAG)
        *FLAG = flagOf(fault, n ? *n : 1);
    return !present;
}

} // namespace

} // namespace zq

void md_(const int* n, const int* IA, const int* JA, const int* MAX, int*, int*, int*, int* P, int* IP, int*,
         int* FLAG)
{
    if (refuseNull(given(n, IA, JA, MAX, P, IP, FLAG), FLAG, n, Fault::OrderingStorage))
        return;
    *FLAG = guardedOr(flagOf(Fault::OrderingStorage, *n), [&] {
        const SparsePattern pattern = Rows{*n, IA, JA}.pattern();
        // Every off-diagonal entry counts twice, once for each end: order 10 with 12 of them needs
        // a MAX of 34. The detail names the first row at which the room runs out, and the wide
        // type keeps the doubling from overflowing.
        for (int i = 0; i < *n; ++i)
            if (*n + 2 * static_cast<long long>(pattern.rowStart[i + 1]) > *MAX)
                return flagOf(Fault::OrderingStorage, *n, i + 1);

        const std::vector<int> order = minimumDegreeOrder(pattern);
        for (int k = 0; k < *n; ++k) {
            // P leads from step to row and IP from row to step; the later routines rely on the two
            // being inverses.
            P[k] = order[k] + 1;
            IP[order[k]] = k + 1;
        }
        return 0;
    });
}

// There is no flag here, so a caller gets no word of a null address or a failure.
void sro_(const int* n, const int* IP, int* IA, int* JA, double* A, int*, int*, const int* DFLAG)
{
    if (!given(n, IP, IA, JA, A, DFLAG))
        return;
    guarded([&] { reorder(*n, IP, IA, JA, A, *DFLAG != 0); });
}

void odrv_(const int* n, int* IA, int* JA, double* A, int* P, int* IP, const int* NSP, int*, const int* PATH,
           int* FLAG)
{
    if (refuseNull(given(n, IA, JA, A, P, IP, NSP, PATH, FLAG), FLAG, n, Fault::DriverStorage))
        return;
    *FLAG = guardedOr(flagOf(Fault::DriverStorage, *n), [&] {
        using enum OrderingPath;
        const OrderingPath path{*PATH};
        if (path < Order || path > ReorderDiagonalFirst)
            return flagOf(Fault::IllegalPath, *n);

        int flag = 0;
        // The two paths left out here take P and IP as input from an earlier ordering.
        if (path != Reorder && path != ReorderDiagonalFirst) {
            // At least 3n is asked for, since the room must reach n: order 10 with NSP = 74 leaves
            // md_ a MAX of 32.
            const int room = (*NSP - *n) / 2;
            if (room < *n)
                return flagOf(Fault::DriverStorage, *n);
            md_(n, IA, JA, &room, nullptr, nullptr, nullptr, P, IP, nullptr, &flag);
        }
        if (flag != 0 || path == Order)
            return flag;
        if (*NSP < *n + Rows{*n, IA, JA}.entryCount())
            return flagOf(Fault::DriverStorage, *n);
        // The comparison relies on the order of the path values, with those that put the diagonal
        // first at the end.
        reorder(*n, IP, IA, JA, A, path >= OrderDiagonalFirst);
        return 0;
    });
}

void ssf_(const int* n, const int*, const int* IP, const int* IA, const int* JA, int* IJU, int* JU, int* IU,
          const int* JUMAX, int*, int*, int*, int* FLAG)
{
    if (refuseNull(given(n, IP, IA, JA, IJU, JU, IU, JUMAX, FLAG), FLAG, n, Fault::SymbolicStorage))
        return;
    *FLAG = guardedOr(flagOf(Fault::SymbolicStorage, *n), [&] {
        const Rows rows{*n, IA, JA};
        // factorRows assigns entries to its dense row instead of adding them, so a repeated column
        // would silently drop a value.
        if (const int row = rows.rowWithDuplicate())
            return flagOf(Fault::Duplicate, *n, row);
        std::vector<int> place(IP, IP + *n);
        for (int& k : place)
            --k;
        // An empty matrix stops here, as compressColumns writes to place n - 1.
        return *n > 0 ? compressColumns(factorPattern(rows.pattern(), place), *JUMAX, IJU, JU, IU) : 0;
    });
}

void snfmod_(const int* n, const int* P, const int* IP, const int* IA, const int* JA, const double* A,
             double* D, const int* IJU, const int* JU, const int* IU, double* U, const int* UMAX, int*, int*,
             int* FLAG)
{
    if (refuseNull(given(n, P, IP, IA, JA, A, D, IJU, JU, IU, U, UMAX, FLAG), FLAG, n, Fault::NumericStorage))
        return;
    // IU[n] - 1 is the length of U, known from the symbolic step, so a lack of room shows before
    // any work is done.
    const int noRoom = flagOf(Fault::NumericStorage, *n);
    *FLAG = *UMAX < IU[*n] - 1 ? noRoom : guardedOr(noRoom, [&] {
        const FactorRows factor{IJU, JU, IU};
        const int flag = factorRows({*n, IA, JA}, A, P, IP, factor, D, U,
                                    [](PivotRule& rule, auto... row) { return rule.raise(row...); });
        // Must come before the reciprocals are taken, as it divides by the pivots. The negated
        // multipliers and inverted pivots let sns_ add and multiply.
        divideRows(*n, factor, D, U, -1);
        std::transform(D, D + *n, D, [](double pivot) { return 1 / pivot; });
        return flag;
    });
}

void sns_(const int* n, const int* P, const double* D, const int* IJU, const int* JU, const int* IU,
          const double* U, double* Z, const double* B, double* TMP)
{
    if (!given(n, P, D, IJU, JU, IU, U, Z, B, TMP))
        return;
    // D holds reciprocals after snfmod_, hence the product.
    const auto divide = [&](double t, int k) { return t * D[k]; };
    substitute(*n, P, {IJU, JU, IU}, U, -1, divide, 0, B, Z, TMP);
}

void snf2_(const int* n, const int* P, const int* IP, const int* IA, const int* JA, const double* A,
           double* D, const int* IJU, const int* JU, const int* IU, double* U, const int*, int*, int*,
           int* FLAG)
{
    if (refuseNull(given(n, P, IP, IA, JA, A, D, IJU, JU, IU, U, FLAG), FLAG, n, Fault::NumericStorage))
        return;
    *FLAG = guardedOr(flagOf(Fault::NumericStorage, *n), [&] {
        const FactorRows factor{IJU, JU, IU};
        factorRows({*n, IA, JA}, A, P, IP, factor, D, U, [](PivotRule& rule, double pivot, auto... row) {
            // Just pivots below the smallest allowed one, negative ones included, go through the
            // rule; the others stay as they are. The rule's flag is not passed on: a finished
            // factorization reports 0. U must have room for IU[n] - 1 numbers.
            return pivot < PivotRule::smallest ? rule.raise(pivot, row...) : pivot;
        });
        divideRows(*n, factor, D, U, 1);
        return 0;
    });
}

void sns2_(const int* n, const int* P, const double* D, const int* IJU, const int* JU, const int* IU,
           const double* U, double* Z, const double* B, double* TMP)
{
    if (!given(n, P, D, IJU, JU, IU, U, Z, B, TMP))
        return;
    const auto divide = [&](double t, int k) { return t / D[k]; };
    // Here D holds the pivots themselves and U plain multipliers. Terms smaller than about 1.1e-19
    // in size, the root of the smallest normal float, are not carried forward.
    substitute(*n, P, {IJU, JU, IU}, U, 1, divide, std::numeric_limits<float>::min(), B, Z, TMP);
}

// The storage begins with IJU, IU, N spare places and JU as ints. The doubles TMP, D and U follow, so no byte
// is read as both.
void sdrvmd_(const int* n, const int* P, const int* IP, const int* IA, const int* JA, const double* A,
             const double* B, double* Z, const int* NSP, int* ISP, double* RSP, int* ESP, const int* PATH,
             int* FLAG)
{
    if (refuseNull(given(n, P, IP, IA, JA, NSP, ISP, RSP, ESP, PATH, FLAG), FLAG, n, Fault::DriverStorage))
        return;
    using enum SolverPath;
    const SolverPath path{*PATH};
    const int N = *n, columnRoom = *NSP - 5 * N - 1;
    // The other paths read IJU, IU and JU from the storage, so it must be unchanged since an
    // analysis of the same pattern.
    const bool analyses = path == All || path == Symbolic || path == SymbolicAndFactor;
    *FLAG = path < All || path > Factor ? flagOf(Fault::IllegalPath, N)
            : columnRoom <= 0           ? flagOf(Fault::DriverStorage, N)
                                        : 0;
    if (*FLAG != 0 || N < 1)
        return;

    int *const IJU = ISP, *const IU = ISP + N, *const JU = ISP + 3 * N + 1;
    if (analyses)
        ssf_(n, P, IP, IA, JA, IJU, JU, IU, &columnRoom, nullptr, nullptr, nullptr, FLAG);
    if (*FLAG != 0)
        return;

    // Rounds the ints up to whole doubles. With N = 10 and 14 stored columns there are 31 + 14 =
    // 45 ints, and (32 + 14) / 2 = 23 doubles hold them; an NSP of 100 then leaves 100 - 23 - 20 =
    // 57 values for U.
    const int firstDouble = (3 * N + 2 + IJU[N - 1]) / 2, valueRoom = *NSP - firstDouble - 2 * N;
    *ESP = valueRoom - (IU[N] - 1);
    // ESP is the room to spare, negative when short: -25 at order 10 gives the detail 1 + 2 = 3
    // and the flag 123.
    if (path == Symbolic) {
        *FLAG = *ESP > 0 ? 0 : flagOf(Fault::WillNotFit, N, 1 - *ESP / N);
        return;
    }
    if (valueRoom <= 0 || (path == Solve && *ESP < 0)) {
        *FLAG = flagOf(Fault::DriverStorage, N);
        return;
    }

    double *const TMP = RSP + firstDouble, *const D = TMP + N, *const U = D + N;
    if (path != Solve)
        snfmod_(n, P, IP, IA, JA, A, D, IJU, JU, IU, U, &valueRoom, nullptr, nullptr, FLAG);
    // A flag of zero or less from the factorization still lets the solve go ahead. B and Z matter
    // on this path alone, and sns_ does nothing if either is null.
    if (*FLAG <= 0 && path <= Solve)
        sns_(n, P, D, IJU, JU, IU, U, Z, B, TMP);
}

void spmv_(const int* n, const int* IA, const int* JA, const double* A, const double* X, double* Y)
{
    if (!given(n, IA, JA, A, X, Y))
        return;
    // Y is cleared before X is read, so the two must not overlap.
    std::fill_n(Y, *n, 0.0);
    Rows{*n, IA, JA}.forEachEntry([&](int i, int j, int e) {
        Y[i] += A[e] * X[j];
        // Each stored entry also stands for its mirror image; the diagonal has none and must count
        // once.
        if (j != i)
            Y[j] += A[e] * X[i];
    });
}

namespace zq {

} // namespace zq
