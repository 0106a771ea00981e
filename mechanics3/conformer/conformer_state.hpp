// What a molecule keeps for conformer searches and energy profiles.
#pragma once

#include "mechanics3/conformer/equivalent_atoms.hpp"
#include "mechanics3/conformer/move_lists.hpp"

namespace zq {

struct ConformerState {
    MoveLists moves;             ///< outlives a search
    DegenMappings degenMappings; ///< dropped at the end of each
    int workerNumber = 0;        ///< a worker's slot, from 1; 0 for the job's own molecule
};

} // namespace zq
