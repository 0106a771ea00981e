// What both programs do with a job directory. The library computes; its host opens the input, collects the
// output, writes the archives and ends the process.
#pragma once

#include <string>
#include <vector>

namespace zq {

struct JobProgram {
    /// Applied before the file's own keywords.
    const char* keywords = nullptr;
    /// Whether another job waits for the result: it then gets an archive in any case, and no text of ours.
    bool isSubJob = false;
    /// Worker threads for searches and profiles; 0 for none.
    int threads = 0;
};

/// Starts the runtime with `commandLine`, runs the job that it names and exits with the job's status.
[[noreturn]] void runJob(std::vector<std::string> commandLine, const JobProgram& program);

/// The absolute path of the input file of a job, which is given by that file or by its directory.
std::string inputFileOf(const std::string& job);

} // namespace zq
