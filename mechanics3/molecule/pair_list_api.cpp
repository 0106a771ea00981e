#include "mechanics3/molecule/pair_list_api.hpp"

#include "ZQUtils/utils/output.hpp"

#include <zqmin/records/status.hpp>

#include <algorithm>
#include <new>

namespace zq {
namespace {

template <class Edit>
void growing(Edit edit)
{
    try {
        edit();
    } catch (const std::bad_alloc&) {
        ZQ_printf("Unable to expand list of atoms pairs\n");
        KO_GLB_EXIT(code(Status::OutOfMemory));
    }
}

} // namespace

int initPairList(PairList& list, int keyBase, int capacity)
{
    list = PairList(keyBase);
    if (keyBase > PairList::atomLimit) {
        ZQ_printf("ERROR: a pair list cannot hold more than %d atoms\n", PairList::atomLimit);
        return 0;
    }
    try {
        list.reserve(std::max(capacity, 0));
        return 1;
    } catch (const std::bad_alloc&) {
        ZQ_printf("Unable to allocate room for pair list\n");
        return 0;
    }
}

void freePairList(PairList& list)
{
    list = PairList(list.keyBase());
}

void addPair(PairList& list, int i, int j)
{
    growing([&] { list.add(i, j); });
}

void mergePairLists(PairList& list, const PairList& other)
{
    growing([&] { list.merge(other); });
}

void modifyPairLists(PairList& list, const PairList& add, const PairList& remove)
{
    growing([&] {
        list.merge(add);
        list.subtract(remove);
    });
}

void delPair(PairList& list, int i, int j)
{
    list.remove(i, j);
}

int delPairs(PairList& list, const PairList& other)
{
    const int sizeBefore = list.size();
    list.subtract(other);
    return sizeBefore;
}

int isPair(const PairList& list, int i, int j)
{
    return list.contains(i, j);
}

int cmp2PairLists(const PairList& list, const PairList& other)
{
    if (list.size() != other.size())
        return list.size() < other.size() ? -1 : 1;
    const auto [ours, theirs] = std::ranges::mismatch(list.keys(), other.keys());
    return ours == list.keys().end() ? 0 : *ours < *theirs ? -1 : 1;
}

int pairings(const PairList& list, int atom, int* out)
{
    const PairList::Range pairs = list.pairsOf(atom);
    for (const AtomPair pair : pairs)
        *out++ = pair.j;
    return pairs.size();
}

// Second names of the same code.
[[gnu::alias("initPairList")]] int KO_initPairList(PairList&, int, int);
[[gnu::alias("addPair")]] void addPair_v2(PairList&, int, int);
[[gnu::alias("mergePairLists")]] void mergePairLists_v2(PairList&, const PairList&);
[[gnu::alias("modifyPairLists")]] void modifyPairLists_v2(PairList&, const PairList&, const PairList&);
[[gnu::alias("delPair")]] void delPair_v2(PairList&, int, int);
[[gnu::alias("delPairs")]] int delPairs_v2(PairList&, const PairList&);
[[gnu::alias("isPair")]] int isPair_v2(const PairList&, int, int);
[[gnu::alias("cmp2PairLists")]] int cmp2PairLists_v2(const PairList&, const PairList&);
[[gnu::alias("pairings")]] int pairings_v2(const PairList&, int, int*);

} // namespace zq
