// What start-up learns about the program and its job. It is written before any other thread runs and only
// read afterwards, and it needs no constructor, since the library starts while it is being loaded.
#pragma once

#include "ZQUtils/utils/fixed_text.hpp"

#include <atomic>

namespace zq {

enum class FileNameMode : int {
    JobDirectory = 0,      ///< fixed names, the input being "input.cur"; any unknown mode acts like this
    MoleculePrefix = 1,    ///< the molecule's name and a suffix
    MoleculeDirectory = 2, ///< fixed names
};

/// The exit mode of a library inside a host. Job programs have 1 and above.
inline constexpr int exitModeHosted = -2;
/// Asks start-up for exit calls that return.
inline constexpr int exitModeReturning = -1;

inline constinit FixedText<2048> ZQ_BE_Current_Dir{"./"}; ///< the job directory, normally ending in "/"
inline constinit FixedText<2048> ZQ_BE_prefix;
inline constinit FixedText<2048> ZQ_BE_input{"input"};
inline constinit FixedText<2048> ZQ_BE_output{"output"};
inline constinit FixedText<2048> ZQ_BE_Mol_Name{"tempMol"};
inline constinit FixedText<1024> ZQ_BE_Monitor_Header;
inline constinit FileNameMode ZQ_BE_fileNameMode = FileNameMode::MoleculeDirectory;

inline constinit FixedText<512> ZQ_BE_exe_Name;
inline constinit FixedText<2048> ZQ_BE_exePath; ///< the executable's directory
inline constinit FixedText<2048> ZQ_BE_root;    ///< the installation, which holds params/
inline constinit FixedText<32> ZQ_BE_cpuPrefix; ///< the directory between the two, such as "bin"
inline constinit FixedText<128> ZQ_BE_prettyName{"Korvane Back-end"};
inline constinit std::atomic<int> ZQ_BE_win32ID{exitModeHosted}; ///< the exit mode
/// Set by the start-up of a job program, which owns its process. Until then the process is a host's, and
/// no exit call ends it.
inline constinit std::atomic<bool> ZQ_BE_jobProgram{false};

} // namespace zq
