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
    if (other.empty() || &other == this)
        return;
    if (keys_.empty() || other.keys_.front() > keys_.back()) {
        keys_.insert(keys_.end(), other.keys_.begin(), other.keys_.end());
        return;
    }
    // Room for every new key. From the back, the larger of the two next keys goes to the end, and a key that
    // both hold goes once; the old keys below the lowest new one stay where they are. The room that the
    // repeats leave lies between those and the rest, and closes at the end.
    const auto oldEnd = static_cast<std::ptrdiff_t>(keys_.size());
    keys_.resize(keys_.size() + other.keys_.size());
    auto kept = keys_.begin() + oldEnd, out = keys_.end();
    for (auto from = other.keys_.rbegin(); from != other.keys_.rend(); ++from) {
        while (kept != keys_.begin() && *std::prev(kept) > *from)
            *--out = *--kept;
        if (kept == keys_.begin() || *std::prev(kept) != *from)
            *--out = *from;
    }
    if (out != kept)
        keys_.erase(kept, out);
}

void PairList::subtract(const PairList& other)
{
    if (&other == this)
        return clear();
    if (other.empty() || empty())
        return;
    // Only the runs between removed pairs move, each once.
    auto kept = std::ranges::lower_bound(keys_, other.keys_.front()), read = kept;
    for (Key unwanted : other.keys_) {
        const auto at = std::lower_bound(read, keys_.end(), unwanted);
        if (at == keys_.end())
            break;
        kept = kept == read ? at : std::move(read, at, kept);
        read = *at == unwanted ? std::next(at) : at;
    }
    kept = kept == read ? keys_.end() : std::move(read, keys_.end(), kept);
    keys_.erase(kept, keys_.end());
}

} // namespace zq
