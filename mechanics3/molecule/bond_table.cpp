/*
 * Stores bonds as one row of neighbours per atom, with all rows sharing a single slot array. Each
 * row starts with the same width; neighbours beyond it draw on a spare allowance common to the
 * whole table, which gets them back when they are removed or the table is cleared. A bond normally
 * has an entry in both atoms' rows, though one-sided entries are possible. Additions check atoms
 * and allowance before they write, so a refused bond leaves the rows as they were.
 */
#include <zqmin/records/bond_table.hpp>

#include "ZQUtils/utils/output.hpp"

#include <algorithm>
#include <climits>

namespace zq {
namespace {

/// An atom's number from 1, for messages; the largest index keeps its own, having none above it.
int shownNumber(int atom)
{
    return atom < INT_MAX ? atom + 1 : atom;
}

} // namespace

BondTable::BondTable(int maxAtoms, int width, float factor)
{
    reset(maxAtoms, width, factor);
}

void BondTable::reset(int maxAtoms, int width, float factor)
{
    // Every row is written anew below, so those kept need no clearing first.
    rows_.resize(static_cast<std::size_t>(std::max(maxAtoms, 0)));
    width_ = std::max(width, minimumWidth);
    // The allowance for neighbours beyond the width: 96 atoms, width 4 and factor 1.5 give (96 +
    // 4) * 0.5 * 4 = 200 slots. A factor below 1 gives none, and the clamp keeps the cast to int
    // in range.
    const double spare = (rows_.size() + 4.0) * (factor - 1.0) * width_;
    spareSlots_ = static_cast<int>(std::clamp(spare, 0.0, 1e9));
    emptyRows();
}

void BondTable::clear()
{
    // Has to run before the rows are emptied, as their counts tell what to pay back: 6 neighbours
    // at width 4 return 2.
    for (const Row& row : rows_)
        spareSlots_ += std::max(row.count - width_, 0);
    emptyRows();
}

void BondTable::emptyRows()
{
    slots_.assign(rows_.size() * width_, {});
    int first = 0;
    for (Row& row : rows_) {
        row = {first, 0, width_};
        first += width_;
    }
    bondCount_ = 0;
}

int BondTable::spareNeeded(int a, int b) const
{
    return holds(a) && degree(a) >= width_ && !find(a, b) ? 1 : 0;
}

bool BondTable::canEnter(int a, int b, BondType type, int spareNeeded) const
{
    if (!holds(a) || !holds(b)) {
        ZQ_printf("Didn't add bond %d %d %d (IC data overwritten?)\n", shownNumber(a), shownNumber(b),
                  code(type));
        return false;
    }
    if (spareNeeded > spareSlots_) {
        ZQ_printf("Too Many Bonds In Molecule\n");
        return false;
    }
    return true;
}

Neighbour* BondTable::entry(int a, int b)
{
    const Neighbour* found = find(a, b);
    return found ? slots_.data() + (found - slots_.data()) : nullptr;
}

void BondTable::enter(int a, int b, BondType type)
{
    if (Neighbour* found = entry(a, b))
        found->type = type;
    else
        append(a, b, type);
}

void BondTable::append(int a, int b, BondType type)
{
    Row& row = rows_[a];
    makeRoomForOne(slots_, row);
    // Tested before the count goes up: at width 4 the fifth neighbour, added at count 4, is the
    // first to use a spare slot.
    if (row.count >= width_)
        --spareSlots_;
    slots_[row.first + row.count++] = {b, type};
}

Status BondTable::add(int a, int b, BondType type)
{
    // canEnter reports atoms outside the table. An atom bound to itself gets a single entry,
    // because the second enter finds the first.
    if (a == b || !holds(a) || !holds(b)) {
        if (!canEnter(a, b, type, spareNeeded(a, b) + spareNeeded(b, a)))
            return Status::OutOfMemory;
        enter(a, b, type);
        enter(b, a, type);
        ++bondCount_;
        return Status::Ok;
    }
    // Two atoms of the table: each row is searched once, and a new bond is appended to both.
    const auto entryIn = [&](int row, int atom) -> Neighbour* {
        Neighbour* const first = slots_.data() + rows_[row].first;
        for (Neighbour* neighbour = first; neighbour != first + rows_[row].count; ++neighbour)
            if (neighbour->atom == atom)
                return neighbour;
        return nullptr;
    };
    Neighbour* forward = entryIn(a, b);
    Neighbour* backward = entryIn(b, a);
    const int spare = (!forward && degree(a) >= width_) + (!backward && degree(b) >= width_);
    if (spare > spareSlots_) {
        ZQ_printf("Too Many Bonds In Molecule\n");
        return Status::OutOfMemory;
    }
    if (forward)
        forward->type = type;
    if (backward)
        backward->type = type;
    // Appending may move the slots, so the entries found are written first.
    if (!forward)
        append(a, b, type);
    if (!backward)
        append(b, a, type);
    ++bondCount_;
    return Status::Ok;
}

Status BondTable::addOneSided(int a, int b, BondType type)
{
    if (!canEnter(a, b, type, spareNeeded(a, b)))
        return Status::OutOfMemory;
    enter(a, b, type);
    return Status::Ok;
}

bool BondTable::removeOneSided(int a, int b)
{
    const Neighbour* entry = find(a, b);
    if (!entry)
        return false;
    Row& row = rows_[a];
    // The last neighbour fills the gap, so a removal can change the order of the row.
    slots_[entry - slots_.data()] = slots_[row.first + --row.count];
    // At width 4, going from 5 to 4 frees a spare slot, while going from 4 to 3 frees one of the
    // row's own.
    if (row.count >= width_)
        ++spareSlots_;
    return true;
}

bool BondTable::remove(int a, int b)
{
    const bool forward = removeOneSided(a, b);
    const bool backward = removeOneSided(b, a);
    // One-sided entries are not counted when added, so the count may already be 0 here.
    if ((forward || backward) && bondCount_ > 0)
        --bondCount_;
    return forward || backward;
}

} // namespace zq
