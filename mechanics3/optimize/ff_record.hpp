// The life of a molecule's force-field record: built from the atoms, bonds and settings when they have
// changed, and released with the molecule or at the host's request.
#pragma once

#include <zqmin/engine.h>
#include <zqmin/export.h>
#include <zqmin/internals.h>
#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

#include <span>

namespace zq {

/// Replaces the record by one with the atom types, terms and topology pairs for the molecule at `xyz`, and
/// prints the run summary. It stays stale after a failure, and when only the typing was asked for.
Status rebuildRecord(MmMolecule& m, std::span<const Vec3> xyz, int consCount, RunResult& runResult);

/// Copies the molecule's flags and print settings, and forgets the last evaluation.
void renewSettings(_MMFFprops& ff);

/// Zeroes the energy components and the gradient slices.
void clearEvaluation(_MMFFprops& ff);

/// Empties the record, which may be null, and keeps its link to the molecule.
using ::freeMerckPars;

/// Releases the record, the results of past runs and the block shared with the host.
Status destroy_FF(MmMolecule& m);

/// Writes "C1", "H2" and so on, one label for every `width` characters.
using ::load_old_fashion_labels;

} // namespace zq
