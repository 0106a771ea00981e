#include <zqmin/records/pair_list.hpp>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace zq {

int PairList::indexOf(int i, int j) const
{
    if (!inRange(i, j))
        return -1;
    const auto at = std::ranges::lower_bound(keys_, keyOf(i, j));
    return at != keys_.end() && *at == keyOf(i, j) ? static_cast<int>(at - keys_.begin()) : -1;
}

PairList::Range PairList::pairsOf(int atom) const
{
    if (!inRange(atom, atom))
        return {};
    const Key* first = std::upper_bound(begin().at, end().at, keyOf(atom, atom));
    return {{first}, {std::upper_bound(first, end().at, keyOf(atom, atomLimit - 1))}};
}

void PairList::insert(Key key)
{
    const auto at = std::ranges::lower_bound(keys_, key);
    if (*at != key)
        keys_.insert(at, key);
}

void PairList::sort()
{
    if (!std::ranges::is_sorted(keys_))
        std::ranges::sort(keys_);
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
}

void PairList::remove(int i, int j)
{
    if (const int position = indexOf(i, j); position >= 0)
        keys_.erase(keys_.begin() + position);
}

void PairList::merge(const PairList& other)
{
    if (other.empty())
        return;
    std::vector<Key> both;
    both.reserve(keys_.size() + other.keys_.size());
    std::ranges::set_union(keys_, other.keys_, std::back_inserter(both));
    keys_ = std::move(both);
}

void PairList::subtract(const PairList& other)
{
    if (&other == this)
        return clear();
    auto unwanted = other.keys_.begin();
    auto kept = keys_.begin();
    for (Key key : keys_) {
        while (unwanted != other.keys_.end() && *unwanted < key)
            ++unwanted;
        if (unwanted == other.keys_.end() || *unwanted != key)
            *kept++ = key;
    }
    keys_.erase(kept, keys_.end());
}

} // namespace zq
