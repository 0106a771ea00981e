/*
 * Gives hosts the bond table operations in two layers. The functions in zq take references, turn
 * ids that count from 1 into indices from 0 and call the table's members. The global functions
 * take pointers, answer for null ones and for 1-based ids below 1 themselves, and pass the rest on
 * to the first layer. A table made here belongs to the caller until freeBondTable deletes it.
 */
#include "mechanics3/molecule/bond_table_api.hpp"

#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/molecule/atoms.hpp"

#include <zqmin/internals.h>

#include <new>

using namespace zq;

namespace zq {
namespace {

template <class... Arguments>
BondTable* newTable(const Arguments&... arguments)
{
    // A bad_alloc from the table's vectors becomes a message and null; other exceptions pass
    // through.
    try {
        return new BondTable(arguments...);
    } catch (const std::bad_alloc&) {
        ZQ_printf("Unable to allocate memory for bond table\n");
        return nullptr;
    }
}

} // namespace

} // namespace zq

BondTable* mallocBondTable(int maxAtoms, int width, float factor)
{
    // The constructor would quietly raise a smaller width to the minimum, so the refusal has to
    // come before it.
    if (width < BondTable::minimumWidth) {
        ZQ_printf("Bond Connection Table (ic) must have at least 4 bonds/atoms\n");
        return nullptr;
    }
    return newTable(maxAtoms, width, factor);
}

namespace zq {

BondTable* dupBondTable(const BondTable& table)
{
    return newTable(table);
}

} // namespace zq

void freeBondTable(BondTable* table)
{
    delete table;
}

namespace zq {

void clearBondTable(BondTable& table)
{
    table.clear();
}

int add_bondType_(BondTable& table, const int* i, const int* j, const int* type)
{
    return add_bondTypeC(table, fromHostId(*i), fromHostId(*j), *type);
}

int add_bondTypeC(BondTable& table, int a, int b, int type)
{
    // Storing a neighbour can allocate and so throw, which is why additions run inside guarded;
    // removal only rewrites existing slots.
    return guarded([&] { return table.add(a, b, BondType{type}); });
}

int add1Bond_(BondTable& table, const int* i, const int* j, const int* type)
{
    return guarded([&] { return table.addOneSided(fromHostId(*i), fromHostId(*j), BondType{*type}); });
}

int del_bond_(BondTable& table, const int* i, const int* j)
{
    return table.remove(fromHostId(*i), fromHostId(*j));
}

int connected_atoms_(const BondTable& table, const int* i, int* count, int* list)
{
    constexpr int room = 30;
    *count = list[0] = 0;
    if (!table.holds(fromHostId(*i)))
        return code(Status::OutOfMemory);
    for (const Neighbour& neighbour : table.neighbours(fromHostId(*i))) {
        // Tested before writing, so the list never gets more than 30 entries: at the 31st
        // neighbour the first 30 stay in the list and count remains 30.
        if (*count == room) {
            ZQ_printf("Atom number %d is connected by more than %d atoms\n", *i, room);
            ZQ_printf("         Possibly too many ligand points.\n");
            ZQ_printf("         Ignoring bond %d-%d (maybe others)\n", *i, toHostId(neighbour.atom));
            return code(Status::OutOfMemory);
        }
        list[(*count)++] = toHostId(neighbour.atom);
    }
    // Exactly 30 neighbours leave no place for the closing 0, so callers must go by count.
    if (*count < room)
        list[*count] = 0;
    return code(Status::Ok);
}

int isConnc(const BondTable& table, int a, int b)
{
    return code(table.type(a, b));
}

int isConn_(const BondTable& table, const int* i, const int* j)
{
    return isConnc(table, fromHostId(*i), fromHostId(*j));
}

int getBondOppAtom(const MmBond& bond, int atom)
{
    return bond.otherAtom(atom);
}

} // namespace zq

// The same by handle, for hosts. A missing table or address changes nothing, and an id below 1 names no
// atom.

namespace {

// Reads through both addresses, so allGiven has to come first.
bool atomIds(const int* i, const int* j)
{
    return *i >= 1 && *j >= 1;
}

} // namespace

MmBondTable* dupBondTable(const MmBondTable* table)
{
    return table ? zq::dupBondTable(*table) : nullptr;
}

void clearBondTable(MmBondTable* table)
{
    if (table)
        zq::clearBondTable(*table);
}

int add_bondType_(MmBondTable* table, const int* i, const int* j, const int* type)
{
    // A null argument answers Failed, an id below 1 the same code as an atom that the table does
    // not hold.
    if (!allGiven(table, i, j, type))
        return code(Status::Failed);
    return atomIds(i, j) ? zq::add_bondType_(*table, i, j, type) : code(Status::OutOfMemory);
}

int add_bondTypeC(MmBondTable* table, int a, int b, int type)
{
    // Ids count from 0 here and need no check of their own: add refuses those the table does not
    // hold.
    return table ? zq::add_bondTypeC(*table, a, b, type) : code(Status::Failed);
}

int add1Bond_(MmBondTable* table, const int* i, const int* j, const int* type)
{
    if (!allGiven(table, i, j, type))
        return code(Status::Failed);
    return atomIds(i, j) ? zq::add1Bond_(*table, i, j, type) : code(Status::OutOfMemory);
}

int del_bond_(MmBondTable* table, const int* i, const int* j)
{
    return allGiven(table, i, j) && atomIds(i, j) ? zq::del_bond_(*table, i, j) : 0;
}

int connected_atoms_(const MmBondTable* table, const int* i, int* count, int* list)
{
    // Returns without touching the outputs, since either of them may be the null one.
    if (!allGiven(table, i, count, list))
        return code(Status::Failed);
    // Gives the same empty answer as an atom outside the table, so count and list can be read
    // after both.
    if (*i < 1) {
        *count = list[0] = 0;
        return code(Status::OutOfMemory);
    }
    return zq::connected_atoms_(*table, i, count, list);
}

int isConnc(const MmBondTable* table, int a, int b)
{
    // 0 means no bond and no table alike.
    return table ? zq::isConnc(*table, a, b) : 0;
}

int isConn_(const MmBondTable* table, const int* i, const int* j)
{
    return allGiven(table, i, j) && atomIds(i, j) ? zq::isConn_(*table, i, j) : 0;
}
