// Working space by atom or by term: on the stack for a molecule of the usual size, so that setting up a
// small molecule does not go to the heap for it.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

namespace zq {

/// Asks a `ScratchArray` to set none of its elements: each is written before it is read.
inline constexpr struct LeftUnset {
} leftUnset;

template <class T, std::size_t inline_>
class ScratchArray {
    static_assert(std::is_trivially_destructible_v<T>, "the elements on the stack are never destroyed");

public:
    /// `count` elements, each `value`.
    explicit ScratchArray(std::size_t count, const T& value = T{})
    {
        if (count > inline_) {
            many_.assign(count, value);
            items_ = many_;
        } else {
            items_ = std::span(few_.items).first(count);
            std::uninitialized_fill(items_.begin(), items_.end(), value);
        }
    }

    /// `count` elements, none set on the stack; those on the heap take their default.
    ScratchArray(std::size_t count, LeftUnset)
    {
        if (count > inline_) {
            many_.resize(count);
            items_ = many_;
        } else {
            items_ = std::span(few_.items).first(count);
        }
    }

    // items_ may point into few_, which a copy would not share.
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;

    T& operator[](std::size_t at) { return items_[at]; }
    const T& operator[](std::size_t at) const { return items_[at]; }
    std::size_t size() const { return items_.size(); }
    std::span<T> all() { return items_; }
    std::span<const T> all() const { return items_; }

private:
    // Only the elements in use are set, not the whole room.
    union Few {
        Few() {}
        T items[inline_];
    } few_;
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
