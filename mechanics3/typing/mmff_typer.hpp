// Gives every atom its MMFF94 type and formal charge (Halgren, J. Comput. Chem. 17, 490).
#pragma once

#include "mechanics3/typing/mmff_rules.hpp"
#include "mechanics3/typing/typing_input.hpp"

#include <zqmin/records/status.hpp>

struct _MMFFprops;

namespace zq {

/// A conformer search was asked of several fragments. It ends the job: no other force field is to be tried.
constexpr Status searchOfFragmentsRefused = Status::SearchOfFragments;

/// Replaces the record's AtomTyping and its ligand points.
/// Atoms that no rule fits get X types, which is a success: see `xTypedAtomCount`.
/// Fails with TypingFailed, OutOfMemory (no room for the eta bonds) or searchOfFragmentsRefused.
Status xtomerck_(const TypingInput& input, const MmffRules& rules, const TypeTable& aProps, _MMFFprops& ff);

/// The same for a molecule, whose properties get MM_KFORMAL_CHARGE and, if asked for, SMILE_KO.
Status typeForMmff(MmMolecule& molecule, const MmffRules& rules, const TypeTable& aProps, _MMFFprops& ff);

} // namespace zq
