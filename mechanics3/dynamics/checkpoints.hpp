// The ring of geometries that a run stores for its host.
#pragma once

#include "mechanics3/dynamics/dynamics_state.hpp"

namespace zq {

class CheckpointWriter {
public:
    /// Empties the molecule's store, and makes it as large as its settings now ask.
    explicit CheckpointWriter(MmMolecule& molecule);

    bool isDue() const;
    Status write();

private:
    void writeAtoms();
    Status writeFrozenEnergy();

    MmMolecule& m;
    Checkpoints& store;
    const bool tracksFrozenEnergy;
    std::size_t slot = 0;
    int lastStep = 0;
};

} // namespace zq
