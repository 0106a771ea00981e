// Where an outside model of the octanol-water partition coefficient plugs in. None comes with the engine,
// so no model can be selected and the result is a placeholder. The hooks are in <zqmin/keywords.h>.
#pragma once

#include <zqmin/engine.h>
#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

#include <string>
#include <vector>

namespace zq {

/// Fills four doubles: logP, its uncertainty, and the same from the extended model; 9e99 marks a missing one.
/// The value is the placeholder -10 +- -20. Answers 1 unless the molecule has MMFF types.
using ::runExtClogP;

/// What the hooks need of a model library. Models are its own handles, null for none.
struct LogPLibrary {
    void* (*load)(const char* path);
    void* (*modelInProgress)(); ///< the one being given new parameters
    void (*release)(void* model);
    void (*save)(void* model, const char* path);
    std::vector<std::string> (*errors)(); ///< of the last call
};

/// Releases the models of the previous library, and forgets all that was selected. Null is no library.
void useLogPLibrary(const LogPLibrary* library);

} // namespace zq
