// The operations on bond tables that hosts have by handle. The engine itself uses BondTable's members.
// Names that end in "_" count atoms from 1, the others from 0.
#pragma once

#include <zqmin/export.h>
#include <zqmin/internals.h>
#include <zqmin/records/molecule.hpp>

namespace zq {

/// Both answer null after a message. Release the table with freeBondTable.
using ::mallocBondTable;
BondTable* dupBondTable(const BondTable& table);
using ::freeBondTable;
void clearBondTable(BondTable& table);

/// These answer 0 or 12.
int add_bondType_(BondTable& table, const int* i, const int* j, const int* type);
int add_bondTypeC(BondTable& table, int a, int b, int type);
int add1Bond_(BondTable& table, const int* i, const int* j, const int* type);

/// 1 if anything was removed, else 0.
int del_bond_(BondTable& table, const int* i, const int* j);

/// Writes up to 30 neighbours, followed by 0 if they are fewer. 12 if there are more, or no such atom.
int connected_atoms_(const BondTable& table, const int* i, int* count, int* list);

/// The bond's type, or 0.
int isConnc(const BondTable& table, int a, int b);
int isConn_(const BondTable& table, const int* i, const int* j);

int getBondOppAtom(const MmBond& bond, int atom);

} // namespace zq
