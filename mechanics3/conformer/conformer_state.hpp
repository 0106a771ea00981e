// What a molecule keeps for conformer searches and energy profiles.
#pragma once

#include "mechanics3/conformer/equivalent_atoms.hpp"
#include "mechanics3/conformer/move_lists.hpp"
#include "mechanics3/jobfiles/earlier_archive.hpp"

#include <zqmin/records/molecule.hpp>

namespace zq {

struct ConformerState {
    MoveLists moves;                          ///< outlives a search
    DegenMappings degenMappings;              ///< dropped at the end of each
    int workerNumber = 0;                     ///< a worker's slot, from 1; 0 for the job's own molecule
    EarlierArchive* earlierArchive = nullptr; ///< while a search runs, the archive that it may not keep
};

/// To be called before a search writes the job's archive.
inline void keepEarlierArchive(const MmMolecule& m)
{
    if (const ConformerState* state = m.conformerState.find(); state && state->earlierArchive)
        state->earlierArchive->keep();
}

/// A search that ends the job from within leaves the archive of the job before it.
inline void restoreEarlierArchive(MmMolecule& m)
{
    if (EarlierArchive* earlier = m.conformerState.get().earlierArchive)
        earlier->restore();
}

} // namespace zq
