// The connection table that every graph walk reads: each atom's neighbours, in the order they were entered.
// All rows share one array, so a walk follows no pointers. Atoms count from 0.
#pragma once

#include <zqmin/records/slot_runs.hpp>
#include <zqmin/records/status.hpp>

#include <span>
#include <vector>

namespace zq {

/// A table holds whatever number it was given, so values without a name occur; negative ones are eta bonds.
enum class BondType : int {
    None = 0, ///< not bonded; in a table, the link from a ligand point to one of its atoms
    Single = 1,
    Double = 2,
    Triple = 3,
    Quadruple = 4,
    Aromatic = 5,
    TransitionState = 6, ///< only in a host's input: the table gets a triple bond and the atoms a hint
};

constexpr int code(BondType type)
{
    return static_cast<int>(type);
}

/// The bond from a metal to each of the `hapticity` atoms that one ligand point stands for.
constexpr BondType etaBond(int hapticity)
{
    return static_cast<BondType>(-hapticity);
}

constexpr bool isEta(BondType type)
{
    return code(type) < 0;
}

/// Neither a ligand-point link nor an eta bond.
constexpr bool isCovalent(BondType type)
{
    return code(type) > 0;
}

struct Neighbour {
    int atom = 0;
    BondType type = BondType::None;
    friend constexpr bool operator==(Neighbour, Neighbour) = default;
};

class BondTable {
public:
    static constexpr int minimumWidth = 4;

    BondTable() = default;
    /// Each atom has room for `width` neighbours; busier atoms share `factor` - 1 times as much again.
    explicit BondTable(int maxAtoms, int width = minimumWidth, float factor = 3.0f);
    /// As a table made new with these arguments, in the room that this one has.
    void reset(int maxAtoms, int width = minimumWidth, float factor = 3.0f);

    /// Valid until the table is next changed. `atom` must be one the table `holds`.
    std::span<const Neighbour> neighbours(int atom) const
    {
        const Row& row = rows_[atom];
        return {slots_.data() + row.first, static_cast<std::size_t>(row.count)};
    }

    int degree(int atom) const { return rows_[atom].count; }
    bool holds(int atom) const { return atom >= 0 && atom < maxAtoms(); }
    int maxAtoms() const { return static_cast<int>(rows_.size()); }

    /// Calls of `add` less successful calls of `remove`: entering a bond again counts it again.
    int bondCount() const { return bondCount_; }

    /// The entry for `b` in the row of `a`, or null. Any numbers may be asked for.
    const Neighbour* find(int a, int b) const
    {
        if (holds(a))
            for (const Neighbour& neighbour : neighbours(a))
                if (neighbour.atom == b)
                    return &neighbour;
        return nullptr;
    }

    BondType type(int a, int b) const
    {
        const Neighbour* entry = find(a, b);
        return entry ? entry->type : BondType::None;
    }

    /// True for every entry but a ligand-point link.
    bool bonded(int a, int b) const { return type(a, b) != BondType::None; }

    /// Enters the bond in both rows, or changes its type. OutOfMemory when the table is full or lacks an
    /// atom.
    Status add(int a, int b, BondType type);
    /// Enters `b` in the row of `a` only.
    Status addOneSided(int a, int b, BondType type);
    /// The last neighbour of each row takes the freed place. False when there was nothing to remove.
    bool remove(int a, int b);
    void clear();

private:
    using Row = SlotRun;

    bool canEnter(int a, int b, BondType type, int spareNeeded) const;
    int spareNeeded(int a, int b) const;
    /// What `find` answers, to be written.
    Neighbour* entry(int a, int b);
    void enter(int a, int b, BondType type);
    /// Puts `b` at the end of the row of `a`, which lacks it.
    void append(int a, int b, BondType type);
    bool removeOneSided(int a, int b);
    /// Gives every row its first room, empty, and leaves the spare slots as they stand.
    void emptyRows();

    std::vector<Row> rows_;
    std::vector<Neighbour> slots_;
    int width_ = minimumWidth;
    int spareSlots_ = 0; ///< how many more neighbours beyond an atom's `width_` may be entered
    int bondCount_ = 0;
};

} // namespace zq
