// The CHARMM force field, as far as its stretch and van der Waals terms.
#pragma once

#include "mechanics3/forcefield/field_build.hpp"

#include <zqmin/engine.h>
#include <zqmin/export.h>
#include <zqmin/records/status.hpp>

namespace zq {

/// Reads the parameter file if need be, types the atoms and builds the terms. TypingFailed after a message;
/// Failed for a job that would move the atoms of a molecule with angles, which nothing here holds.
Status fillCharmm(FieldBuild& build);

struct CharmmParameters;

/// The builder: quartic stretches and the van der Waals table. All partial charges are 0.
Status fcharmm2(const CharmmParameters& parameters, FieldBuild& build);

/// Lets go of the parameter tables; the next build reads the file again.
using ::freeCharmms;

} // namespace zq
