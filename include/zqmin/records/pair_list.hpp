// A set of unordered atom pairs, kept as sorted integer keys: membership is a binary search, and
// union, difference and comparison are linear merges. Atoms count from 0.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

namespace zq {

/// As a PairList hands it out, `i` is not above `j`.
struct AtomPair {
    int i = 0, j = 0;
    friend constexpr auto operator<=>(AtomPair, AtomPair) = default;
};

/// `for (auto [i, j] : list)` visits the pairs by rising i, then rising j.
class PairList {
public:
    using Key = std::int32_t;

    /// Two atom numbers share one key, which is what limits the size of a molecule.
    static constexpr int atomBits = 15;
    static constexpr int atomLimit = 1 << atomBits;

    static constexpr Key keyOf(int i, int j) { return std::min(i, j) << atomBits | std::max(i, j); }
    static constexpr AtomPair pairOf(Key key) { return {key >> atomBits, key & (atomLimit - 1)}; }

    struct Iterator {
        using iterator_category = std::forward_iterator_tag;
        using value_type = AtomPair;
        using difference_type = std::ptrdiff_t;
        using reference = AtomPair;
        using pointer = void;

        const Key* at = nullptr;

        AtomPair operator*() const { return pairOf(*at); }
        Iterator& operator++() { return ++at, *this; }
        Iterator operator++(int) { return {at++}; }
        friend bool operator==(Iterator, Iterator) = default;
    };

    /// A run of consecutive pairs, valid until the list is next changed.
    struct Range {
        Iterator first, last;
        Iterator begin() const { return first; }
        Iterator end() const { return last; }
        int size() const { return static_cast<int>(last.at - first.at); }
    };

    PairList() = default;
    /// A list that ignores atoms from `keyBase` on; 0 or less stands for `atomLimit`.
    explicit PairList(int keyBase) : keyBase_(keyBase > 0 ? std::min(keyBase, atomLimit) : atomLimit) {}

    int keyBase() const { return keyBase_; }
    int size() const { return static_cast<int>(keys_.size()); }
    bool empty() const { return keys_.empty(); }
    Iterator begin() const { return {keys_.data()}; }
    Iterator end() const { return {keys_.data() + keys_.size()}; }
    AtomPair operator[](int position) const { return pairOf(keys_[position]); }
    std::span<const Key> keys() const { return keys_; }

    bool contains(int i, int j) const
    {
        return inRange(i, j) && std::binary_search(keys_.begin(), keys_.end(), keyOf(i, j));
    }

    /// Where the pair stands in the list, or -1.
    int indexOf(int i, int j) const;
    /// The pairs (atom, j) with j above `atom`.
    Range pairsOf(int atom) const;

    void clear() { keys_.clear(); }
    void reserve(std::size_t count) { keys_.reserve(count); }

    /// Constant time while pairs arrive in rising order, else linear: build large lists with `append`.
    void add(int i, int j)
    {
        if (!inRange(i, j))
            return;
        const Key key = keyOf(i, j);
        if (keys_.empty() || key > keys_.back())
            keys_.push_back(key);
        else
            insert(key);
    }

    /// Takes the key of a pair below the key base that is above every key held, as a writer that goes
    /// through the pairs in order hands them out.
    void appendInOrder(Key key) { keys_.push_back(key); }
    /// The same for a run of such keys, in rising order.
    void appendInOrder(std::span<const Key> keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }

    /// Takes pairs in any order, repeats too. Call `sort` before the list is used in any other way.
    void append(int i, int j)
    {
        if (inRange(i, j))
            keys_.push_back(keyOf(i, j));
    }

    /// Puts appended pairs in order and drops the repeats.
    void sort();

    void remove(int i, int j);
    /// Adds every pair of `other`.
    void merge(const PairList& other);
    /// Removes every pair of `other`.
    void subtract(const PairList& other);

    /// Removes the pairs for which `unwanted(i, j)` holds.
    template <class Predicate>
    void removeIf(Predicate unwanted)
    {
        std::erase_if(keys_, [&](Key key) { return unwanted(pairOf(key).i, pairOf(key).j); });
    }

    friend bool operator==(const PairList& a, const PairList& b) { return a.keys_ == b.keys_; }

private:
    bool inRange(int i, int j) const { return std::min(i, j) >= 0 && std::max(i, j) < keyBase_; }
    void insert(Key key);

    std::vector<Key> keys_;
    int keyBase_ = atomLimit;
};

} // namespace zq
