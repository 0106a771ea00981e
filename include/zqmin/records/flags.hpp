// Words of named bits, and arrays indexed by name. Both keep the layout that hosts and files see.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace zq {

/// A 32-bit word whose bits are the enumerators of `Flag`; an enumerator's value is its bit position.
template <class Flag>
struct Flags {
    std::uint32_t word = 0;

    constexpr Flags() = default;
    constexpr Flags(std::initializer_list<Flag> flags)
    {
        for (Flag flag : flags)
            set(flag);
    }

    constexpr bool has(Flag flag) const { return (word & mask(flag)) != 0; }
    constexpr bool hasAny(Flags flags) const { return (word & flags.word) != 0; }
    constexpr bool any() const { return word != 0; }
    constexpr void set(Flag flag, bool on = true) { word = on ? word | mask(flag) : word & ~mask(flag); }
    constexpr void clear(Flag flag) { set(flag, false); }
    friend constexpr bool operator==(Flags, Flags) = default;

protected:
    /// A number that takes up several bits of the word. Derived words give such fields their names.
    struct Field {
        int firstBit, width;
        constexpr std::uint32_t mask() const { return ((1u << width) - 1) << firstBit; }
    };

    constexpr int get(Field field) const { return static_cast<int>((word & field.mask()) >> field.firstBit); }
    constexpr void put(Field field, int value)
    {
        word = (word & ~field.mask()) | (static_cast<std::uint32_t>(value) << field.firstBit & field.mask());
    }

private:
    static constexpr std::uint32_t mask(Flag flag) { return 1u << static_cast<int>(flag); }
};

/// An array indexed by the enumerators of `Key`.
template <class Key, class Value, std::size_t count>
struct EnumArray : std::array<Value, count> {
    constexpr Value& operator[](Key key) { return this->data()[static_cast<std::size_t>(key)]; }
    constexpr const Value& operator[](Key key) const { return this->data()[static_cast<std::size_t>(key)]; }
};

} // namespace zq
