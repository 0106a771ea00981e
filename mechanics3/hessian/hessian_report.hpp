// Debugging printouts of the block Hessian and its map.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>

namespace zq {

void DumpPCGatomPairs(const _MMFFprops& ff);
void dumpPairList(const char* name, const PairList& list);

/// The pairs, and the map as it would index packed upper-triangle rows.
void printHessMap(const _MMFFprops& ff);

/// The blocks, atom by atom. Answers the atom count.
int printSparse(const BlockHessian& hessian);

/// Also, from print level 4, the blocks kept beside the map and the 1-based matrix `IA`, `JA`, `A`
/// (`IA` may be null).
void printSparseHessian(const int* IA, const int* JA, const double* A, const _MMFFprops& ff);

} // namespace zq
