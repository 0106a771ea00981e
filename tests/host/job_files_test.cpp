// The files of a job that a host starts: in the molecule's job directory, or in none that outlives the job.

#include "tests/support/captured_output.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/job.hpp"
#include "tests/support/scratch_files.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace zq::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

std::vector<std::string> namesIn(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
}

// A search writes its best conformer so far, and tells a job monitor how far it has come.
const std::string search = "MMFF94 SCONFANAL SEARCHMETHOD=SYSTEMATIC";

TEST(HostJobFiles, GoNowhereWithoutAJobDirectory)
{
    const TemporaryDirectory working, temporary;
    working.write("archive", "the host's own\n");
    working.write("_inuse", "the host's own\n");
    expectInChild(
        [&] {
            const CapturedOutput quiet;
            setenv("TMPDIR", temporary.path().c_str(), 1);
            for (const char* keywords : {"MMFF94 OPT", search.c_str()}) {
                Job job(fromSmiles("CCCC").displaced(0.1), keywords);
                EXPECT_EQ(job.run(), 0) << keywords;
                EXPECT_EQ(job.run(MM_RUN_THREADED), 0) << keywords;
            }
        },
        working.path());
    EXPECT_THAT(namesIn(working.path()), ElementsAre("_inuse", "archive"));
    EXPECT_EQ(working.read("archive"), "the host's own\n");
    EXPECT_EQ(working.read("_inuse"), "the host's own\n");
    EXPECT_THAT(namesIn(temporary.path()), IsEmpty());
}

// A job's private directory is made only once a file is to go there: a single point writes none, and so
// leaves the temporary directory untouched, while a search makes it.
TEST(HostJobFiles, GetAPrivateDirectoryOnlyWhenTheyAreWritten)
{
    const TemporaryDirectory working, temporary;
    using std::filesystem::last_write_time;
    expectInChild(
        [&] {
            const CapturedOutput quiet;
            setenv("TMPDIR", temporary.path().c_str(), 1);
            // Past the coarse clock of the file system's time stamps.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const auto untouched = last_write_time(temporary.path());
            Job single(fromSmiles("CCCC"), "MMFF94 SOPT");
            EXPECT_EQ(single.run(), 0);
            EXPECT_EQ(last_write_time(temporary.path()), untouched);

            Job searched(fromSmiles("CCCC").displaced(0.1), search);
            EXPECT_EQ(searched.run(), 0);
            EXPECT_NE(last_write_time(temporary.path()), untouched);
            EXPECT_THAT(quiet.text(), testing::Not(testing::HasSubstr("scratch directory")));
        },
        working.path());
    EXPECT_THAT(namesIn(working.path()), IsEmpty());
    EXPECT_THAT(namesIn(temporary.path()), IsEmpty());
}

TEST(HostJobFiles, AreRefusedWhereNoPrivateDirectoryCanBeMade)
{
    const TemporaryDirectory working, temporary;
    const std::string absent = temporary.path() + "/absent";
    expectInChild(
        [&] {
            const CapturedOutput output;
            setenv("TMPDIR", absent.c_str(), 1);
            Job single(fromSmiles("CCCC"), "MMFF94 SOPT");
            EXPECT_NE(single.run(), 0);
            EXPECT_THAT(output.text(),
                        testing::HasSubstr("ERROR: Unable to make a scratch directory in '" + absent + "'"));
        },
        working.path());
    EXPECT_THAT(namesIn(working.path()), IsEmpty());
}

TEST(HostJobFiles, GoToTheJobDirectoryOfTheMolecule)
{
    const TemporaryDirectory working, own;
    const std::string directory = own.path() + "/";
    const FileNameContext context{directory.c_str(), nullptr, nullptr, nullptr};
    expectInChild(
        [&] {
            const CapturedOutput quiet;
            Job job(fromSmiles("CCCC").displaced(0.1), search);
            ASSERT_EQ(setMmFileNames(job.get(), &context), 0);
            EXPECT_EQ(job.run(), 0);
            EXPECT_EQ(job->fileNameContext, &context);
        },
        working.path());
    EXPECT_THAT(namesIn(working.path()), IsEmpty());
    EXPECT_THAT(namesIn(own.path()), ElementsAre("_inuse", "archive"));
    EXPECT_THAT(own.read("archive"), testing::HasSubstr(" best at iter "));
}

} // namespace
} // namespace zq::test
