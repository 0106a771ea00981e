// The exported operations on pair lists. The engine itself uses PairList's members.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/pair_list.hpp>

namespace zq {

/// Makes the list empty, for atoms below `keyBase`. Answers 1, or 0 on failure.
ZQ_API int initPairList(PairList& list, int keyBase, int capacity);
ZQ_API int KO_initPairList(PairList& list, int keyBase, int capacity);
ZQ_API void freePairList(PairList& list);

// A list that cannot grow stays as it was, and the host is asked to stop the job.
ZQ_API void addPair(PairList& list, int i, int j);
ZQ_API void mergePairLists(PairList& list, const PairList& other);
/// Adds, then removes; a pair that is in both is removed.
ZQ_API void modifyPairLists(PairList& list, const PairList& add, const PairList& remove);

ZQ_API void delPair(PairList& list, int i, int j);
/// Answers the size that the list had.
ZQ_API int delPairs(PairList& list, const PairList& other);
ZQ_API int isPair(const PairList& list, int i, int j);
/// -1, 0 or 1: the shorter list comes first, and among equals the one with the first smaller key.
ZQ_API int cmp2PairLists(const PairList& list, const PairList& other);
/// Writes the partners above `atom` in rising order, and answers their number.
ZQ_API int pairings(const PairList& list, int atom, int* out);

// The operations by first atom. The keys are grouped that way already, so both families share them.
ZQ_API void addPair_v2(PairList& list, int i, int j);
ZQ_API void mergePairLists_v2(PairList& list, const PairList& other);
ZQ_API void modifyPairLists_v2(PairList& list, const PairList& add, const PairList& remove);
ZQ_API void delPair_v2(PairList& list, int i, int j);
ZQ_API int delPairs_v2(PairList& list, const PairList& other);
ZQ_API int isPair_v2(const PairList& list, int i, int j);
ZQ_API int cmp2PairLists_v2(const PairList& list, const PairList& other);
ZQ_API int pairings_v2(const PairList& list, int atom, int* out);

} // namespace zq
