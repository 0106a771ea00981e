// The entries through which the dispatcher hands over every job that is more than one minimization.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

namespace zq {

/// Runs the search, energy profile or fit that `jobKind` names.
Status doConform(MmMolecule& m);

/// Has the back-end driver compute the properties of DOPROP_ keywords.
Status doSubQMjob(MmMolecule& m);

} // namespace zq
