#include "mechanics3/molecule/pair_list_api.hpp"

#include "ZQUtils/utils/output.hpp"

#include <zqmin/records/status.hpp>

#include <algorithm>
#include <memory>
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
} // namespace zq

using zq::PairList;

MmPairList* mallocPairList(int keyBase, int capacity)
{
    std::unique_ptr<PairList> list;
    try {
        list = std::make_unique<PairList>();
    } catch (const std::bad_alloc&) {
        ZQ_printf("Unable to allocate room for pair list\n");
        return nullptr;
    }
    return initPairList(list.get(), keyBase, capacity) ? list.release() : nullptr;
}

void releasePairList(MmPairList* list)
{
    delete list;
}

int pairListSize(const MmPairList* list)
{
    return list ? list->size() : -1;
}

int initPairList(MmPairList* list, int keyBase, int capacity)
{
    if (!list)
        return 0;
    *list = PairList(keyBase);
    if (keyBase > PairList::atomLimit) {
        ZQ_printf("ERROR: a pair list cannot hold more than %d atoms\n", PairList::atomLimit);
        return 0;
    }
    try {
        list->reserve(std::max(capacity, 0));
        return 1;
    } catch (const std::bad_alloc&) {
        ZQ_printf("Unable to allocate room for pair list\n");
        return 0;
    }
}

void freePairList(MmPairList* list)
{
    if (list)
        *list = PairList(list->keyBase());
}

void addPair(MmPairList* list, int i, int j)
{
    if (list)
        zq::growing([&] { list->add(i, j); });
}

void mergePairLists(MmPairList* list, const MmPairList* other)
{
    if (list && other)
        zq::growing([&] { list->merge(*other); });
}

void modifyPairLists(MmPairList* list, const MmPairList* add, const MmPairList* remove)
{
    if (!list)
        return;
    zq::growing([&] {
        if (add)
            list->merge(*add);
        if (remove)
            list->subtract(*remove);
    });
}

void delPair(MmPairList* list, int i, int j)
{
    if (list)
        list->remove(i, j);
}

int delPairs(MmPairList* list, const MmPairList* other)
{
    if (!list)
        return -1;
    const int sizeBefore = list->size();
    if (other)
        list->subtract(*other);
    return sizeBefore;
}

int isPair(const MmPairList* list, int i, int j)
{
    return list && list->contains(i, j);
}

int cmp2PairLists(const MmPairList* list, const MmPairList* other)
{
    if (!list || !other)
        return list == other ? 0 : list ? 1 : -1;
    if (list->size() != other->size())
        return list->size() < other->size() ? -1 : 1;
    const auto [ours, theirs] = std::ranges::mismatch(list->keys(), other->keys());
    return ours == list->keys().end() ? 0 : *ours < *theirs ? -1 : 1;
}

int pairings(const MmPairList* list, int atom, int* out)
{
    if (!list || !out)
        return -1;
    if (atom < 0 || atom >= list->keyBase())
        return 0;
    const PairList::Range pairs = list->pairsOf(atom);
    for (const zq::AtomPair pair : pairs)
        *out++ = pair.j;
    return pairs.size();
}

// Second names of the same code.
[[gnu::alias("initPairList")]] int KO_initPairList(MmPairList*, int, int);
[[gnu::alias("addPair")]] void addPair_v2(MmPairList*, int, int);
[[gnu::alias("mergePairLists")]] void mergePairLists_v2(MmPairList*, const MmPairList*);
[[gnu::alias("modifyPairLists")]] void modifyPairLists_v2(MmPairList*, const MmPairList*, const MmPairList*);
[[gnu::alias("delPair")]] void delPair_v2(MmPairList*, int, int);
[[gnu::alias("delPairs")]] int delPairs_v2(MmPairList*, const MmPairList*);
[[gnu::alias("isPair")]] int isPair_v2(const MmPairList*, int, int);
[[gnu::alias("cmp2PairLists")]] int cmp2PairLists_v2(const MmPairList*, const MmPairList*);
[[gnu::alias("pairings")]] int pairings_v2(const MmPairList*, int, int*);
