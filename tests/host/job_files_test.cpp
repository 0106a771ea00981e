// The files of a job that a host starts: in the molecule's job directory, or in none that outlives the job.

#include "tests/support/captured_output.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/job.hpp"
#include "tests/support/scratch_files.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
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
