// The modified Cholesky solver for a caller's own matrix and storage, number by number. Rows and places count
// from 1, and a symmetric pair is stored once. The minimizer itself uses the faster BlockCholesky.
//
// FLAG, for order N: 0 done; -k done, with the pivot of row k raised the most; 2N+k a duplicate entry in row
// k; 6N+k, 7N+1, 9N+k and 10N+1 too little storage; 11N+1 no such PATH; 12N+1+s the factor will not fit, by
// about s N places.
#pragma once

#include <zqmin/engine.h>
#include <zqmin/export.h>

namespace zq {

enum class OrderingPath { Order = 1, OrderAndReorder, Reorder, OrderDiagonalFirst, ReorderDiagonalFirst };
enum class SolverPath { All = 1, FactorAndSolve, Solve, Symbolic, SymbolicAndFactor, Factor };

/// Finds the minimum-degree order P and its inverse IP, and moves each entry into the row that comes first.
using ::odrv_;
/// The ordering alone. It needs MAX to hold two places for each entry, but leaves the work arrays untouched.
using ::md_;
/// The reordering alone; a nonzero DFLAG puts the diagonal at the front of each row.
using ::sro_;

/// Solves for Z. The factor is kept in NSP doubles, which ISP and RSP both point to; ESP is the room to
/// spare.
using ::sdrvmd_;
/// Row k of the factor has the values IU(k) to IU(k+1)-1, with the columns from JU(IJU(k)) on.
using ::ssf_;
/// Leaves the negated multipliers in U and the reciprocal pivots in D, as sns_ reads them.
using ::snfmod_;
using ::sns_;

/// A second pair, which raises only pivots below 1e-6 and keeps multipliers and pivots as they are.
using ::snf2_;
using ::sns2_;

/// Y = M X
using ::spmv_;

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
