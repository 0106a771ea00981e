// The modified Cholesky solver for a caller's own matrix and storage, number by number. Rows and places count
// from 1, and a symmetric pair is stored once. The minimizer itself uses the faster BlockCholesky.
//
// FLAG, for order N: 0 done; -k done, with the pivot of row k raised the most; 2N+k a duplicate entry in row
// k; 6N+k, 7N+1, 9N+k and 10N+1 too little storage; 11N+1 no such PATH; 12N+1+s the factor will not fit, by
// about s N places.
#pragma once

#include <zqmin/export.h>

namespace zq {

enum class OrderingPath { Order = 1, OrderAndReorder, Reorder, OrderDiagonalFirst, ReorderDiagonalFirst };
enum class SolverPath { All = 1, FactorAndSolve, Solve, Symbolic, SymbolicAndFactor, Factor };

/// Finds the minimum-degree order P and its inverse IP, and moves each entry into the row that comes first.
ZQ_API void odrv_(const int* n, int* IA, int* JA, double* A, int* P, int* IP, const int* NSP, int* ISP,
                  const int* PATH, int* FLAG);
/// The ordering alone. It needs MAX to hold two places for each entry, but leaves the work arrays untouched.
ZQ_API void md_(const int* n, const int* IA, const int* JA, const int* MAX, int* V, int* L, int* HEAD, int* P,
                int* IP, int* MARK, int* FLAG);
/// The reordering alone; a nonzero DFLAG puts the diagonal at the front of each row.
ZQ_API void sro_(const int* n, const int* IP, int* IA, int* JA, double* A, int* Q, int* R, const int* DFLAG);

/// Solves for Z. The factor is kept in NSP doubles, which ISP and RSP both point to; ESP is the room to
/// spare.
ZQ_API void sdrvmd_(const int* n, const int* P, const int* IP, const int* IA, const int* JA, const double* A,
                    const double* B, double* Z, const int* NSP, int* ISP, double* RSP, int* ESP,
                    const int* PATH, int* FLAG);
/// Row k of the factor has the values IU(k) to IU(k+1)-1, with the columns from JU(IJU(k)) on.
ZQ_API void ssf_(const int* n, const int* P, const int* IP, const int* IA, const int* JA, int* IJU, int* JU,
                 int* IU, const int* JUMAX, int* Q, int* MARK, int* JL, int* FLAG);
/// Leaves the negated multipliers in U and the reciprocal pivots in D, as sns_ reads them.
ZQ_API void snfmod_(const int* n, const int* P, const int* IP, const int* IA, const int* JA, const double* A,
                    double* D, const int* IJU, const int* JU, const int* IU, double* U, const int* UMAX,
                    int* IL, int* JL, int* FLAG);
ZQ_API void sns_(const int* n, const int* P, const double* D, const int* IJU, const int* JU, const int* IU,
                 const double* U, double* Z, const double* B, double* TMP);

/// A second pair, which raises only pivots below 1e-6 and keeps multipliers and pivots as they are.
ZQ_API void snf2_(const int* n, const int* P, const int* IP, const int* IA, const int* JA, const double* A,
                  double* D, const int* IJU, const int* JU, const int* IU, double* U, const int* UMAX,
                  int* IL, int* JL, int* FLAG);
ZQ_API void sns2_(const int* n, const int* P, const double* D, const int* IJU, const int* JU, const int* IU,
                  const double* U, double* Z, const double* B, double* TMP);

/// Y = M X
ZQ_API void spmv_(const int* n, const int* IA, const int* JA, const double* A, const double* X, double* Y);

/// A caller's matrix and factor storage, gathered for the inner loops that take them as loose arguments.
struct ScalarSolver {
    int n = 0;
    const int *P = nullptr, *IP = nullptr, *IA = nullptr, *JA = nullptr;
    const double* A = nullptr;
    int NSP = 0;
    int* ISP = nullptr;
    double* RSP = nullptr;

    /// Answers FLAG.
    int operator()(SolverPath path, const double* B = nullptr, double* Z = nullptr) const
    {
        const int pathCode = static_cast<int>(path);
        int spare = 0, flag = 0;
        sdrvmd_(&n, P, IP, IA, JA, A, B, Z, &NSP, ISP, RSP, &spare, &pathCode, &flag);
        return flag;
    }
};

} // namespace zq
