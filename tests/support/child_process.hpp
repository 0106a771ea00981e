// Whatever exits, raises signals, changes directory or alters process-wide state runs in a child process.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zq::test {

struct ChildResult {
    int exitStatus = -1; ///< -1 if a signal ended the process
    int signal = 0;
    std::string output; ///< standard output and standard error
};

/// Runs `body` in a forked copy of the test, in `directory` if one is given. If `body` returns, the exit
/// status is 0, or 1 after a failed EXPECT or an exception.
ChildResult runInChild(const std::function<void()>& body, const std::string& directory = {});

/// Runs a program, whose path is the first word of `command`.
ChildResult runProgram(const std::vector<std::string>& command, const std::string& directory = {});

/// Runs `body` in a child, and fails the test with the child's output unless it passes there.
void expectInChild(const std::function<void()>& body, const std::string& directory = {});

} // namespace zq::test
