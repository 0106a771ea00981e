/*
 * Checks how a program ends through the exit functions: the process status, the printed text, and
 * the files ret_code and proparc. Each scenario runs in a child process, since an exit may end the
 * process and leaves state behind, and the parent then inspects the output and the job directory.
 * Most tests start the child as a job program through runJob. The last two leave out that setup
 * and act as a host, whose process must survive its exits.
 */
#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/prop_archive.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/scratch_files.hpp"

#include <zqmin/runtime.h>

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

namespace zq::test {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// Every test gets its own directory, but several runs within one test share it and find the files
// of the run before.
class JobExit : public testing::Test {
protected:
    /// Runs `body` in a job program of exit mode 1.
    ChildResult runJob(const std::function<void()>& body)
    {
        return runInChild([&] {
            // Both strings must outlive the call to body, because argv points into them. The
            // directory is joined first and the prefix put in front of the result.
            std::string program = "/opt/zq/bin/job", path = "*PATH*" + job / "";
            char* argv[] = {program.data(), path.data()};
            // The last argument is the name that the time lines print, as in "Mechanics CPU Time".
            initZQ6(2, argv, nullptr, nullptr, 1, "Mechanics");
            body();
        });
    }

    TemporaryDirectory job;
};

TEST_F(JobExit, SuccessLeavesOnlyTheReturnFile)
{
    const ChildResult child = runJob([] { exitZQc(0, nullptr); });
    EXPECT_EQ(child.exitStatus, 0);
    EXPECT_THAT(child.output, ContainsRegex("^\n  Reason for exit: Successful completion \n"
                                            "  Mechanics CPU Time : [ .0-9:]{12}\n"
                                            "  Mechanics Wall Time: [ .0-9:]{12}\n\n\n$"));
    EXPECT_EQ(job.read("ret_code"), "    0 0   1 job\nSuccessful completion\n");
    // A success adds nothing to the properties archive; only failures are recorded there.
    EXPECT_FALSE(job.has("proparc"));
}

// The return file is written as the other job files are, as a draft renamed into place: a link planted under
// its name is replaced, never written through, and no draft is left behind.
TEST_F(JobExit, TheReturnFileReplacesALinkAndLeavesNoDraft)
{
    const TemporaryDirectory outside;
    outside.write("target", "not to be touched\n");
    ASSERT_EQ(symlink((outside / "target").c_str(), (job / "ret_code").c_str()), 0);
    EXPECT_EQ(runJob([] { exitZQc(3, "x"); }).exitStatus, 3);
    EXPECT_EQ(outside.read("target"), "not to be touched\n");
    struct stat status {};
    // lstat looks at the entry itself. stat would follow a surviving link and report its target as
    // a regular file.
    ASSERT_EQ(lstat((job / "ret_code").c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(job.read("ret_code"), "    3 0   1 job\nx\n");
    for (const auto& entry : std::filesystem::directory_iterator(job.path()))
        EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr(".tmp")));
}

TEST_F(JobExit, AKilledJobLeavesTheProvisionalStatus)
{
    // SIGKILL cannot be caught, so nothing can be written at the end. What is read here was put
    // there before the body ran, in case the job died this way.
    EXPECT_EQ(runJob([] { raise(SIGKILL); }).signal, SIGKILL);
    EXPECT_EQ(job.read("ret_code"), " 125 0   1 job (This should be rewritten when task finishes)\n"
                                    " Job terminated via a system signal, see output.\n");
}

TEST_F(JobExit, EachWayOutGivesItsStatusAndMessage)
{
    // Static, so that lambdas without captures can take their addresses; a capture would keep them
    // from converting to plain function pointers.
    static constexpr int six = 6, minusOne = -1, stop = 1;
    // The status in the file and that of the process may differ, since the system keeps only the
    // low eight bits: 12345 is 48 · 256 + 57, so the parent sees 57. Messages given with a length
    // are cut to it, "ab  cd" with 4 becoming "ab  ". coreZQf_ prints its whole message but files
    // only the part before the colon.
    const struct {
        void (*body)();
        int exitStatus;
        const char* returnFile;
        const char* printed;
    } cases[] = {
        {[] { exitZQc(5, nullptr); }, 5, "    5 0   1 job\nError Occurred, see output for details\n",
         "Error Occurred,  see above for details"},
        {[] { exitZQc(5, ""); }, 5, "    5 0   1 job\nNo Message Returned\n", "No Message"},
        {[] { exitZQf(4, "atom %d", 7); }, 4, "    4 0   1 job\natom 7\n", "exit: atom 7 \n"},
        {[] { exitZQf(4, nullptr); }, 4, "    4 0   1 job\nError Occurred, see output for details\n",
         "Error"},
        {[] { exitzqs_(&six, "ab  cd", 4); }, 6, "    6 0   1 job\nab  \n", "exit: ab   \n"},
        {[] { exitZQ(3, "abcdef", 3, 9, 1, "Other"); }, 3, "    3 0   9 job\nabc\n", "Other CPU"},
        {[] { coreZQf_("a.cpp", 12, "bad atom: %d", 7); }, 1,
         "    1 0   1 job\nbad atom, see output for details\n",
         " \nEarly exit!\n  bad atom: 7\n  at line 12 of a.cpp.\n  Core dumped to '/"},
        {[] { memgrab_(&minusOne, "", &stop); }, 9, "    9 0   1 job\nMemory allocation failed\n", "Memory"},
        {[] { raise(SIGTERM); }, 57, " 12345 0   1 job\nUser Terminated Program\n", "User Terminated"},
        {[] { raise(SIGHUP); }, 57, " 12345 0   1 job\nUser Terminated Program (1)\n", "User Terminated"},
        {[] { raise(SIGQUIT); }, 57, " 12345 0   1 job\nUser Terminated Program (3)\n", "User Terminated"},
        {[] { raise(SIGUSR1); }, 57, " 12345 0   1 job\nUser Terminated Program (10)\n", "User Terminated"},
        {[] { raise(SIGSEGV); }, 111, "  111 0   1 job\nInternal error.  Invalid memory reference\n",
         "\n\nCorrupted  memory detected [0]\n"},
        {[] { raise(SIGFPE); }, 111, "  111 0   1 job\nInternal error.  FPERR signal generated\n",
         "\n\nTrapped Signal 'FPERR' [0] (8)\n"},
    };
    for (const auto& way : cases) {
        // Each run first puts the provisional status back, so a way out that wrote nothing could
        // not pass on the file of the case before.
        const ChildResult child = runJob(way.body);
        EXPECT_EQ(job.read("ret_code"), way.returnFile);
        EXPECT_EQ(child.exitStatus, way.exitStatus) << way.returnFile;
        EXPECT_THAT(child.output, HasSubstr(way.printed));
    }
}

TEST_F(JobExit, FailuresAreAppendedToTheArchiveUnderOneHeader)
{
    // The quotes and the line break each turn into one space in the archive, which keeps the
    // string on one line and its closing quote unambiguous.
    runJob([] { exitZQc(2, "say \"no\"\nagain"); });
    runJob([] { exitZQc(3, "x"); });
    EXPECT_EQ(job.read("proparc"),
              " Korvane Properties Archive 132\n    \n"
              "PROP VALUE  LASTERROR_RC = 2\nPROP STRING LASTERROR = \"say  no  again\"\n"
              "PROP VALUE  LASTERROR_RC = 3\nPROP STRING LASTERROR = \"x\"\n");
}

TEST_F(JobExit, ACrashCanBeReadBackFromTheArchive)
{
    runJob([] { raise(SIGSEGV); });
    expectInChild([&] { // reading would leave its header in this process
        PropDict dict;
        // The temporary File lasts until the whole call has ended, so the handle stays open while
        // it is read.
        readPropertyArchive(File(job / "proparc", "r").get(), dict);
        EXPECT_EQ(propertyNumber(dict, "LASTERROR_RC"), 111);
    });
}

TEST_F(JobExit, TheHostMayReplaceAFailureButNotASuccess)
{
    // The callback writes its message over the old one in the same buffer, and its return value
    // becomes the new status. After a success the 7 it returns has no effect.
    constexpr auto rewrite = [](int, char* message) {
        std::strcpy(message, "host says");
        return 7;
    };
    EXPECT_EQ(runJob([&] { ZQSetExitCB(rewrite, 1), exitZQc(2, nullptr); }).exitStatus, 7);
    EXPECT_EQ(job.read("ret_code"), "    7 0   1 job\nhost says\n");
    EXPECT_EQ(runJob([&] { ZQSetExitCB(rewrite, 1), exitZQc(0, nullptr); }).exitStatus, 0);
}

TEST_F(JobExit, TheSelectorChoosesPrintingAndWriting)
{
    // 1 prints and writes, 0 does neither, -2 only prints and -1 only writes. Where nothing is
    // written, the file still starts with the provisional 125.
    const struct {
        int selector;
        bool prints, writes;
    } cases[] = {{1, true, true}, {0, false, false}, {-2, true, false}, {-1, false, true}};
    for (const auto& c : cases) {
        const ChildResult child = runJob([&] { exitZQ(3, "why", 0, 0, c.selector, nullptr); });
        EXPECT_EQ(!child.output.empty(), c.prints) << c.selector;
        EXPECT_THAT(job.read("ret_code"), StartsWith(c.writes ? "    3 0   1" : " 125")) << c.selector;
    }
}

TEST_F(JobExit, AnExitInsideAnExitEndsTheProcess)
{
    const ChildResult child = runJob([] {
        // This callback runs in the course of the first exit, so its own exit is a nested one. Its
        // status 8 replaces the 2, and the process ends before the reason is printed.
        ZQSetPutkCB([] { exitZQc(8, "again"); });
        exitZQc(2, "first");
    });
    EXPECT_EQ(child.exitStatus, 8);
    EXPECT_THAT(child.output, Not(HasSubstr("Reason")));
}

TEST_F(JobExit, AJobProgramThatKeepsItsProcessSurvivesTwoExits)
{
    const ChildResult child = runJob([] {
        // Returns whatever ZQ_printf returns, and the process goes on after the exit.
        ZQSetExitCB([](int status, char* message) { return ZQ_printf("%d %s,", status, message); }, 0);
        for (const int status : {3, 4, 5}) {
            ZQ_printf("%d,", insideZQexit());
            exitZQc(status, "oops");
        }
    });
    // The first exit calls the callback, which prints "3 oops,". The second returns without
    // calling it, after which insideZQexit() has gone from 2 to 4. The third ends the process with
    // its own status, 5.
    EXPECT_EQ(child.output, "0,3 oops,2,4,");
    EXPECT_EQ(child.exitStatus, 5);
}

TEST_F(JobExit, AHostsProcessOutlivesEveryExit)
{
    const ChildResult child = runInChild(
        [] {
            // Repeated because a job program that keeps its process is ended by its third exit. A
            // host has to get past ten failures and a success.
            for (int round = 0; round < 10; ++round)
                exitZQc(3, "bad input");
            exitZQc(0, nullptr);
            ZQ_printf("alive");
        },
        job.path());
    EXPECT_EQ(child.exitStatus, 0);
    EXPECT_THAT(child.output, HasSubstr("Reason for exit: bad input \n  Korvane Back-end CPU Time"));
    EXPECT_THAT(child.output, HasSubstr("Reason for exit: Successful completion"));
    EXPECT_THAT(child.output, testing::EndsWith("alive"));
    // Without the job setup, no return file is written, not even a provisional one.
    EXPECT_FALSE(job.has("ret_code"));
}

TEST_F(JobExit, AHostSeesEachExitOnceAndNoneFromInsideIt)
{
    const ChildResult child = runInChild([] {
        // insideZQexit() is 1 during the callback and back to 0 once the exit has returned, so
        // every later exit is reported again. Had the nested one been seen, "9 nested" would
        // appear in the output.
        ZQSetExitCB(
            [](int status, char* message) {
                ZQ_printf("%d %s %d,", status, message, insideZQexit());
                exitZQc(9, "nested"); // returns at once, unseen
                return 0;
            },
            0);
        for (const int status : {3, 4, 5, 6, 7}) {
            exitZQc(status, "oops");
            ZQ_printf("%d,", insideZQexit());
        }
    });
    EXPECT_EQ(child.output, "3 oops 1,0,4 oops 1,0,5 oops 1,0,6 oops 1,0,7 oops 1,0,");
    EXPECT_EQ(child.exitStatus, 0);
}

} // namespace
} // namespace zq::test
