// One link of a chain of post-jobs, as the POSTJOB: keywords describe it.
#pragma once

#include <zqmin/records/energy_unit.hpp>
#include <zqmin/records/molecule.hpp>

#include <string>

namespace zq {

struct PostJobStep {
    std::string line;       ///< the keywords of every conformer's job
    std::string label;      ///< "HF/6-31G*"
    bool inProcess = false; ///< a force field needs no sub-job
    bool hasSequel = false; ///< the best `maxKept` conformers go on to another step
    EnergyUnit unit = EnergyUnit::Kcal;
};

/// Takes the step from the keywords that the molecule hands on, and leaves those of the next in their place.
/// Property keywords go to its `propInText`. Steps count from 0.
PostJobStep takePostJobStep(MmMolecule& m, int index);

} // namespace zq
