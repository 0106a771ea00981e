// ISOMERCHECK: the isomer fingerprint is taken before and after a job, to tell whether the job turned the
// molecule into another stereoisomer.
#pragma once

#include <zqmin/records/molecule.hpp>

#include <span>
#include <vector>

namespace zq {

/// The fingerprint of the present geometry, by the bonds that the molecule had at its first check.
std::vector<int> takeFingerprint(MmMolecule& m);

/// Reports the differences as far as `printLevel` asks. True if an atom has changed its chirality.
bool compareFingerprints(const MmMolecule& m, std::span<const int> before, std::span<const int> after);

} // namespace zq
