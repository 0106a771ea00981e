// Editing bonds. A molecule has them twice: as records of what it was given, and as the table that the
// engine walks. Every edit marks the force field stale.
#pragma once

#include <zqmin/records/molecule.hpp>

namespace zq {

constexpr Status bondRecordsFull{11}; ///< the bond is in the table all the same
constexpr Status badBondAtoms{999};

/// Records a bond between two of our atoms and enters it in the table.
Status addBond(MmMolecule& m, int a, int b, BondType type);

/// 0 to 6, the wedges 11 and 12 of a sketch and -100, the link to a lone-pair point: the types that a host
/// or a file may give.
bool isHostBondType(BondType type);
/// The same, with a message for a type that is not one of them.
bool acceptsHostBondType(BondType type);

/// The same for atoms in the host's order (from 0). The first bond moves the FREEZE= range to the end;
/// a bond to an atom that was left out is skipped. Other types are refused with Status::Failed.
Status addHostBond(MmMolecule& m, int hostA, int hostB, BondType type);

/// Takes the bond out of the table; its record stays. False if it was not there.
bool removeBond(MmMolecule& m, int a, int b);

/// Changes record and table. False if the bond has no record.
bool changeBondType(MmMolecule& m, int a, int b, BondType type);

/// Empties records and table.
void clearBonds(MmMolecule& m);

/// The index in `bonds` of the newest record of a-b, or -1.
int findBond(const Structure& structure, int a, int b);

} // namespace zq
