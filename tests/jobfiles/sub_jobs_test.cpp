/*
 * Starts sub-jobs through ExecSubmit, copies job directories, and reads and updates the _inuse
 * file by which a running job is watched. The launch tests write a shell script in place of the
 * driver and run in a child process, so their environment stays out of the other tests. The
 * monitor tests check the text of _inuse after a series of calls, then whether concurrent
 * additions from threads and processes all arrive. The last test reads job limits from environment
 * variables.
 */
#include "tests/support/captured_output.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/scratch_files.hpp"

#include <zqmin/zqmin.h>

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace zq::test {
namespace {

using testing::HasSubstr;

/// A shell script stands in for the driver. It finds its molecule directory in $dir.
class Launch : public testing::Test {
protected:
    void withDriver(const std::string& script, const std::function<void()>& body)
    {
        // The empty loop walks through the arguments and leaves the last one in dir, which is
        // where the driver gets its molecule directory. ExecSubmit runs the script as a program,
        // so it needs its execute bit.
        chmod(root.write("ko_kod", "#!/bin/sh\nfor dir; do :; done\n" + script + "\n").c_str(), 0755);
        expectInChild(
            [&] {
                // Set inside the child only, so no later test inherits this driver directory.
                setenv("KORV_SUBMIT", root.path().c_str(), 1);
                body();
            },
            root.path());
    }

    const TemporaryDirectory root;
};

TEST_F(Launch, AnswersByExitStatusAndReturnFile)
{
    // A return file decides the answer when there is one, and its second line is the message.
    // Without one, the exit status decides: 13 gives -33, like a code of 2 in the file, and 5
    // gives -10. Success without a file is a case of its own, 502.
    const struct {
        const char* script;
        int answer;
        const char* message = "";
    } cases[] = {
        {"echo 0 0 > mol/ret_code", 0},
        {"echo 2 0 > mol/ret_code", -33},
        {"exit 13", -33},
        {"exit 5", -10},
        {"true", 502, "DEBUG: could not find return code\n"},
        {"printf '7 0\\nno luck\\n' > mol/ret_code", -10, " Error: no luck\n"},
        {"echo 0 > mol/ret_code", -10, "DEBUG: badly formed return file: 'mol/ret_code'\n"},
        {"kill -9 $$", -10, "ALERT: uncaught signal #9\n"},
    };
    for (const auto& c : cases) {
        // This stale file reports success. The scripts that write none, such as "true", would
        // answer 0 if ExecSubmit did not disregard it.
        root.write("mol/ret_code", "0 0 left by an earlier job\n");
        withDriver(c.script, [&] {
            EXPECT_EQ(outputOf([&] { EXPECT_EQ(ExecSubmit("mol", 0, nullptr), c.answer) << c.script; }),
                      c.message);
        });
    }
}

TEST_F(Launch, PassesOddNamesIntactAndCollectsTheCpuTime)
{
    // The odd directory holds only CPU time, while its parent x holds propin, so the test can tell
    // what is handed down and what is collected.
    root.write("x/a\" b/_inuse", "CpuTime: 1.500000\n");
    root.write("x/propin", "inherited");
    withDriver(R"(printf '[%s]' "$@" > arguments; echo 0 0 > "$dir/ret_code")",
               [] { EXPECT_EQ(ExecSubmit(".//x/.//a\" b", 1, "2 -m y"), 0); });
    // printf repeats its format for each argument, so the brackets show where each one begins and
    // ends. "2 -m y" stays a single argument despite its blanks, and the path arrives without its
    // ./ and doubled slashes.
    EXPECT_EQ(root.read("arguments"), "[--run-molecule][--threads][2 -m y][-m][x/a\" b]");
    EXPECT_EQ(root.read("x/a\" b/propin"), "inherited");
    // The time has moved from the sub-job's _inuse to the one in the working directory, and the
    // sub-job's file is gone.
    EXPECT_EQ(root.read("_inuse"), "CpuTime: 1.500000\n");
    EXPECT_FALSE(root.has("x/a\" b/_inuse"));
}

TEST_F(Launch, FailsWithoutADriver)
{
    withDriver("", [] {
        CapturedOutput output;
        // Replaces the directory set by withDriver with one that does not exist; the message must
        // name the full path that was tried. With both variables unset there is no path to try,
        // hence the other message.
        setenv("KORV_SUBMIT", "/no/such", 1);
        EXPECT_EQ(ExecSubmit("mol", 0, nullptr), -10);
        EXPECT_THAT(output.take(), HasSubstr("/no/such/ko_kod"));
        unsetenv("KORV_SUBMIT");
        unsetenv("KORV_ROOT");
        EXPECT_EQ(ExecSubmit("mol", 0, nullptr), -10);
        EXPECT_EQ(output.take(), "Unable to find submit logic\n");
    });
}

using LaunchThreads = Launch;

TEST_F(LaunchThreads, RunningDriversCanBeStopped)
{
    // With exec, sleep takes over the shell's process, so a signal sent to the driver ends the
    // sleep itself.
    withDriver("exec sleep 60", [] {
        auto answer = std::async(std::launch::async, ExecSubmit, "mol", 0, nullptr);
        // The first call may come before the other thread has started its driver, so the stop is
        // repeated every 10 ms until the answer is there.
        while (answer.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            killKODs();
        EXPECT_EQ(answer.get(), -10);
    });
}

TEST(ShallowCopy, TakesRegularFilesOnly)
{
    const TemporaryDirectory source, target;
    for (const char* name : {"kept", "excluded", "inner/file"})
        source.write(name, name);
    // Opening a pipe for reading would wait for a writer, so the copy has to look at the kind of a
    // file before opening it. The link is left out although it points to a regular file.
    ASSERT_EQ(mkfifo((source / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink("kept", (source / "link").c_str()), 0);
    // The name kept is listed and its file is copied all the same, because the list ends before
    // it.
    const char* const exclude[] = {"excluded", "", "kept"};
    EXPECT_EQ(shallowDirCopy(source.path().c_str(), target.path().c_str(), exclude), 0);
    EXPECT_EQ(target.read("kept"), "kept");
    for (const char* name : {"excluded", "inner", "pipe", "link"})
        EXPECT_FALSE(target.has(name)) << name;
}

TEST(Monitor, RewritesOneLineAndKeepsTheRest)
{
    const TemporaryDirectory job;
    const char* directory = job.path().c_str();
    EXPECT_STREQ(checkInuseName(directory), "");
    // The first key differs in case and spacing, and appears again at the end. The update rewrites
    // the first line in place and drops the second, and the blank line comes out as NULL.
    job.write("_inuse", " analysis: old \n\nCpuTime: 5.600000\nStartTime: 12.000034\nAnalysis: twice\n");

    timeval time{0, 700000};
    EXPECT_EQ(updateInuseAnalysis(directory, "step 2"), 0);
    // 5.6 s and 0.7 s make 6.3 s in the file, and the new total is also returned in time, hence 6
    // whole seconds below.
    EXPECT_EQ(updateInuseCpuTimeTV(directory, &time, 1), 0);
    // A start time that is already there is kept.
    EXPECT_EQ(appendInuseStartTime(directory), 0);
    EXPECT_EQ(appendInuseName(directory, " "), 0);
    EXPECT_EQ(updateInuseKeyValue(directory, "Host", "here"), 0);
    EXPECT_EQ(job.read("_inuse"),
              "Analysis: step 2\nNULL\nCpuTime: 6.300000\nStartTime: 12.000034\nName:\nHost: here\n");
    EXPECT_EQ(time.tv_sec, 6);
    EXPECT_STREQ(checkInuseAnalysis(directory), "step 2");
    // A name without a value reads as NULL, unlike a file that is not there, which was asked for
    // at the start.
    EXPECT_STREQ(checkInuseName(directory), "NULL");
    EXPECT_TRUE(checkInuseStartTime(directory, &time) == 1 && time.tv_usec == 34);

    EXPECT_EQ(clearInuseAnalysis(directory), 0);
    EXPECT_STREQ(checkInuseAnalysis(directory), "");
    EXPECT_EQ(updateInuseAnalysis((job / "missing").c_str(), "x"), -1);
}

// A host may read the monitor from a static destructor, after the thread's own copy of the last answer was
// destroyed: the answer is still whole, and the heap too.
TEST(Monitor, AnswersAsTheProcessEnds)
{
    const TemporaryDirectory job;
    // Sixty characters are more than the usual string implementations hold in the object itself,
    // so the answers lie on the heap, where use after release can show.
    const std::string first(60, 'a'), second(60, 'b');
    job.write("_inuse", "Name: " + first + "\nAnalysis: " + second + "\n");
    const std::string directory = job.path();
    const ChildResult child = runInChild([&] {
        struct AtExit {
            const std::string &directory, &name, &analysis;
            ~AtExit()
            {
                const std::string late = checkInuseName(directory.c_str());
                // Blocks the size of the answer, as the heap hands them out after the late read.
                std::vector<std::string> taken;
                for (int i = 0; i < 8; ++i)
                    taken.emplace_back(60, 'c');
                // std::exit must not be called again while the process is already exiting, so the
                // failure leaves through std::_Exit.
                if (late != name || std::string(checkInuseAnalysis(directory.c_str())) != analysis)
                    std::_Exit(3);
            }
        };
        // The references stay valid in the destructor because std::exit does not unwind the stack
        // that holds the strings.
        static AtExit atExit{directory, first, second};
        // This read gives the thread its own copy of an answer, which is destroyed before the
        // static object. Status 2 means that the early read was wrong, 3 a late one.
        if (std::string(checkInuseAnalysis(directory.c_str())) != second)
            std::exit(2);
        std::exit(0);
    });
    EXPECT_EQ(child.signal, 0) << child.output;
    EXPECT_EQ(child.exitStatus, 0) << child.output;
}

void addTimeFromFourThreads(const std::string& directory)
{
    // The vector joins its threads when it is destroyed, so all additions are done on return. Each
    // adds 4000 + 6000 microseconds; 4 threads times 50 additions make 2 seconds.
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < 4; ++thread)
        threads.emplace_back([&] {
            const rusage usage{.ru_utime = {0, 4000}, .ru_stime = {0, 6000}};
            for (int addition = 0; addition < 50; ++addition)
                updateInuseCpuTime(directory.c_str(), &usage);
        });
}

TEST(MonitorThreads, LoseNoAdditionWithoutASemaphore)
{
    const TemporaryDirectory job;
    addTimeFromFourThreads(job.path());
    EXPECT_EQ(job.read("_inuse"), "CpuTime: 2.000000\n");
}

TEST(MonitorThreads, OfSeveralProcessesLoseNoAddition)
{
    const TemporaryDirectory job;
    expectInChild([&] {
        ASSERT_EQ(createInuseSemaphore(), 0);
        EXPECT_EQ(createInuseSemaphore(), -1);
        for (int process = 0; process < 4; ++process) {
            if (fork() == 0) {
                zq_inuse_semid = -1; // as after an exec: only the environment knows it
                addTimeFromFourThreads(job.path());
                // _exit ends the copy at once, without the test framework's clean-up or a second
                // flush of inherited buffers.
                _exit(0);
            }
        }
        // The semaphore may go only after all four processes have finished, as they still lock it.
        // They add 4 times 2 seconds.
        while (wait(nullptr) > 0) {
        }
        EXPECT_EQ(removeInuseSemaphore(), 0);
        // Once the semaphore is removed, locking still answers 0 instead of failing.
        EXPECT_EQ(lockInuseSemaphore(), 0);
    });
    EXPECT_EQ(job.read("_inuse"), "CpuTime: 8.000000\n");
}

TEST(JobLimits, ComeFromTheEnvironment)
{
    expectInChild([] {
        // A limit may be hexadecimal, 0x100 being 256, and a word that is not a number counts as
        // 0.
        setenv("KORV_TOTAL_MEMORY", "0x100", 1);
        setenv("KORV_TOTAL_DISK", "lots", 1);
        EXPECT_EQ(getZQParameter("JobMaxMemoryMB"), 256);
        EXPECT_EQ(getZQParameter("JobMaxDiskGB"), 0);
    });
}

} // namespace
} // namespace zq::test
