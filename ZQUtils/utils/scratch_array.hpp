// Working space by atom or by term: on the stack for a molecule of the usual size, so that setting up a
// small molecule does not go to the heap for it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace zq {

template <class T, std::size_t inline_>
class ScratchArray {
public:
    /// `count` elements, each `value`.
    explicit ScratchArray(std::size_t count, const T& value = T{})
    {
        if (count > few_.size()) {
            many_.assign(count, value);
            items_ = many_;
        } else {
            items_ = std::span(few_).first(count);
            std::ranges::fill(items_, value);
        }
    }

    // items_ may point into few_, which a copy would not share.
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;

    T& operator[](std::size_t at) { return items_[at]; }
    const T& operator[](std::size_t at) const { return items_[at]; }
    std::size_t size() const { return items_.size(); }
    std::span<T> all() { return items_; }

private:
    std::array<T, inline_> few_;
    std::vector<T> many_;
    std::span<T> items_;
};

/// A byte for each atom, as bits cost a shift and a mask at every test. All unmarked at first.
class AtomMarks : public ScratchArray<char, 256> {
public:
    explicit AtomMarks(int atomCount) : ScratchArray(atomCount > 0 ? static_cast<std::size_t>(atomCount) : 0)
    {
    }
};

} // namespace zq
