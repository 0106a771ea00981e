// What the paths on a job program's command line say about its installation and its job.
// Each function sets the names in job_state.hpp that its path implies.
#pragma once

#include <string_view>

namespace zq {

/// argv[0] gives the executable's name and directory, the installation root and the platform subdirectory.
void locateExecutable(std::string_view path);

/// The path after "*PATH*": a job directory if it ends in a separator, else a directory and a molecule
/// prefix. A "*" stands for a blank, and "?name?value" groups may follow.
void adoptJobPath(std::string_view path);

/// The path of an input file gives the job directory, the input name and perhaps the molecule's name.
void adoptInputPath(std::string_view path);

/// Makes a directory both the job directory and the working directory.
void enterJobDirectory(std::string_view directory);

/// Changes the working directory without losing the installation.
bool changeDirectory(const char* directory);

} // namespace zq
