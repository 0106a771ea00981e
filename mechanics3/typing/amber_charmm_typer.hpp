// The AMBER and CHARMM typers. They share their phases, and part where no rule fits an atom: AMBER makes an
// X type for it, CHARMM gives up.
#pragma once

#include "mechanics3/typing/amber_charmm_rules.hpp"
#include "mechanics3/typing/typing_input.hpp"

#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>
#include <zqmin/records/status.hpp>

namespace zq {

/// Fills the typing of `ff` and its ligand points; all formal charges are 0. X types are numbered from the
/// end of `aProps`. TypingFailed after a message.
Status xtoAmber_(const TypingInput& input, const TypingRules& rules, const TypeTable& aProps, _MMFFprops& ff);

/// TypingFailed, after a message, at the first atom that no rule fits.
Status xtocharmm_(const TypingInput& input, const TypingRules& rules, _MMFFprops& ff);

} // namespace zq
