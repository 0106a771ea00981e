// The settings from which a force-field record is built. A search applies keywords for every candidate,
// so the record is marked stale only when one of these has really changed.
#pragma once

#include <zqmin/records/molecule.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace zq {

class RebuildInputs {
public:
    explicit RebuildInputs(const MmMolecule& m);

    /// Sets `ffStale` if `m` is no longer what it was at construction.
    void markIfChanged(MmMolecule& m) const { m.ffStale = m.ffStale || *this != RebuildInputs(m); }

private:
    friend bool operator==(const RebuildInputs&, const RebuildInputs&) = default;

    ForceFieldOptions forceField_;
    RunFlags flags_;
    RunFlags2 flags2_;
    std::size_t overrideCount_, hintTextCount_; ///< both lists only grow
    int freezeFirst_, freezeLast_;
    std::vector<int> elements_, hintCodes_, movable_;
};

} // namespace zq
