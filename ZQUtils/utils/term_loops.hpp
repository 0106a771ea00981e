// The choice between the vector loops and the plain ones that they are checked against.
#pragma once

namespace zq {

/// Which loops the bonded terms, the pair kernels and the Hessian-vector product take. The plain ones
/// handle one term, pair or block at a time; they are the reference that the batched ones must agree with
/// to rounding.
enum class TermLoops { Batched, Plain };

TermLoops termLoops();
/// For comparisons; the choice holds for the whole process.
void setTermLoops(TermLoops loops);

} // namespace zq
