// A molecule directory hands one molecule to another job: a marker file, the job input file and the archive.
#pragma once

#include <zqmin/records/molecule.hpp>

#include <zqmin/runtime/system.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zq {

/// Why this thread's last removal of a directory failed; empty if it did not.
extern thread_local char ZQ_staticErrStr[1024];

/// How a molecule is to appear in a directory.
struct Handover {
    std::span<const Vec3> xyz = {};                   ///< empty for the molecule's own
    std::optional<std::string_view> keywordLine = {}; ///< none for a single point in its force field
    const double* hessian = nullptr;                  ///< 3N x 3N
    int number = 0;                                   ///< from 1 on, the title is "Molecule<number>"
};

using Pause = void (*)(int hundredths);

/// Replaces the directory by a fresh one. If it cannot be made at once, as happens on network drives, that is
/// tried again for 13 seconds. False after a message.
bool writeMoleculeDirectory(const MmMolecule& m, const std::string& directory, const Handover& handover,
                            Pause pause = ZQsleep);

bool removeMoleculeDirectory(const std::string& directory);

} // namespace zq
