// Fills a force-field record for the force field that the molecule asks for. Where extensions are allowed,
// one that cannot describe the molecule gives way to the next: AMBER to MMFF94, MMFF94 and CHARMM to SYBYL,
// SYBYL to the X rules. Any number of records may be filled at once.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>
#include <zqmin/records/status.hpp>

#include <span>

namespace zq {

/// Types the atoms, builds every term and applies the override rules. `ff` already holds `mol`, `nAtoms` and
/// its copies of the settings. A fallback to MMFF94 or SYBYL stays in the molecule's `ffCode`.
/// `nonStandard`, if given, tells whether parameters from outside the force field's own set were used.
Status fillFF(MmMolecule& mol, _MMFFprops& ff, std::span<const Vec3> xyz, bool* nonStandard);

/// The same without the closing pass over the override rules.
Status fillFF_(MmMolecule& mol, _MMFFprops& ff, std::span<const Vec3> xyz, bool* nonStandard);

struct FieldBuild;

/// Forgets the terms that an earlier fill of the record built, as each attempt of fillFF_ does first. The
/// typing stays.
void startAfresh(FieldBuild& build);

/// This library has no MM4: Failed, after a message.
Status fillMM4ext(FieldBuild& build);

} // namespace zq
