/*
 * Runs a function in a forked copy of the test and brings back its exit status or signal together
 * with what it printed. The child sends both output streams into a pipe and leaves through _exit.
 * The parent reads that pipe to its end before it waits, since a child facing a full pipe would
 * block and never finish. Running a program and checking a body are both built on this.
 */
#include "tests/support/child_process.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace zq::test {
namespace {

constexpr char reachedEnd[] = "[the child reached its end]";

int checksRecorded()
{
    return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

[[noreturn]] void beChild(const std::function<void()>& body, const std::string& directory, int output)
{
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    close(output);
    const rlimit noCoreFile{};
    setrlimit(RLIMIT_CORE, &noCoreFile);

    // The child inherits whatever the test had recorded before the fork, so only an increase
    // counts against the body.
    const int failuresBefore = checksRecorded();
    try {
        if (!directory.empty() && chdir(directory.c_str()) != 0)
            throw std::runtime_error("cannot enter " + directory);
        body();
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
    }
    // _exit does not flush the stdio buffers, so this has to happen first.
    std::fflush(nullptr);
    _exit(checksRecorded() > failuresBefore ? 1 : 0);
}

std::string drain(int input)
{
    std::string text;
    char block[4096];
    for (ssize_t count; (count = read(input, block, sizeof block)) != 0;) {
        if (count > 0)
            text.append(block, count);
        else if (errno != EINTR)
            break;
    }
    close(input);
    return text;
}

} // namespace

ChildResult runInChild(const std::function<void()>& body, const std::string& directory)
{
    // Text still buffered here would be copied by the fork and turn up in the child's output as
    // well.
    std::fflush(nullptr);
    int ends[2];
    const pid_t child = pipe(ends) == 0 ? fork() : -1;
    if (child < 0)
        throw std::runtime_error("cannot start a child process");
    if (child == 0) {
        close(ends[0]);
        beChild(body, directory, ends[1]);
    }
    // While the parent holds a writing end, the read in drain never reports the end of the pipe.
    close(ends[1]);

    ChildResult result{.output = drain(ends[0])};
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            throw std::runtime_error("cannot wait for the child process");
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else
        result.signal = WTERMSIG(status);
    return result;
}

ChildResult runProgram(const std::vector<std::string>& command, const std::string& directory)
{
    const auto execute = [&] {
        std::vector<char*> arguments;
        for (const std::string& word : command)
            arguments.push_back(const_cast<char*>(word.c_str()));
        arguments.push_back(nullptr);
        execv(arguments[0], arguments.data());
        throw std::runtime_error("cannot run " + command[0]);
    };
    return runInChild(execute, directory);
}

void expectInChild(const std::function<void()>& body, const std::string& directory)
{
    const auto bodyToItsEnd = [&] {
        body();
        // A body that calls exit(0) halfway also ends with status 0; only the missing marker gives
        // it away.
        std::fputs(reachedEnd, stdout);
    };
    const ChildResult child = runInChild(bodyToItsEnd, directory);
    EXPECT_TRUE(child.exitStatus == 0 && child.output.ends_with(reachedEnd))
        << "status " << child.exitStatus << ", signal " << child.signal << ":\n"
        << child.output;
}

} // namespace zq::test
