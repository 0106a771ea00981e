#include "ZQUtils/utils/files.hpp"

#include "tests/support/scratch_files.hpp"

#include <gmock/gmock.h>

#include <filesystem>
#include <vector>

namespace zq::test {
namespace {

using testing::ElementsAre;

TEST(Files, EveryKindOfLineEndEndsOneLine)
{
    const TemporaryDirectory directory;
    const std::string path = directory.write("text", "a\r\nb\rc\f\n01234567890123456789");
    File file(path, "r");
    std::vector<std::string> lines;
    for (std::string line; file.readLine(line);)
        lines.push_back(line);
    EXPECT_THAT(lines, ElementsAre("a", "b", "c", "", "01234567890123456789"));

    std::rewind(file.get());
    lines.clear();
    for (char buffer[10]; gFGETS(buffer, sizeof buffer, file.get());)
        lines.push_back(buffer);
    EXPECT_THAT(lines, ElementsAre("a\n", "b\n", "c\n", "\n", "01234567", "89012345", "6789\n"));
}

TEST(Files, CopyAndAppend)
{
    const TemporaryDirectory directory;
    const std::string bytes = std::string(40000, '\0') + "\xff\r\n";
    const std::string source = directory.write("source", bytes), target = directory.write("target", "old");
    EXPECT_EQ(copyFile(source.c_str(), target.c_str()), 0);
    EXPECT_EQ(append2File(source.c_str(), target.c_str()), 0);
    EXPECT_EQ(readWholeFile(target), bytes + bytes);
}

TEST(Files, AFailedCopySaysSoAndDestroysNothing)
{
    const TemporaryDirectory directory;
    const std::string file = directory.write("file", "text");
    std::filesystem::create_symlink(file, directory / "link");
    const struct {
        std::string source, target;
        int answer;
    } cases[] = {
        {directory / "none", file, 1},
        {directory.path(), file, 1},
        {"/proc/self/mem", directory / "new", 1},
        {file, directory / "none/x", 2},
        {file, "/dev/full", 2},
        {file, directory / "link", 2},
    };
    for (const auto& c : cases)
        for (const auto transfer : {copyFile, append2File})
            EXPECT_EQ(transfer(c.source.c_str(), c.target.c_str()), c.answer) << c.source << " " << c.target;
    EXPECT_EQ(directory.read("file"), "text");
}

TEST(Cleaning, KeepsWhatTheModeSaysAndFollowsNoLink)
{
    const std::pair<const char*, int> keptFromMode[] = {
        {"other/junk", 0},   {"_korvane", 1},  {"input", 1},        {"output", 2},
        {"Graphics.txt", 2}, {"tarchive1", 3}, {"save.1/input", 3}, {"QmMm_scratch/scratch/x", 3},
    };
    for (const int mode : {0, 1, 2}) {
        const TemporaryDirectory job, outside;
        outside.write("precious", "");
        std::filesystem::create_symlink(outside.path(), job / "scratch");
        for (const auto& [name, from] : keptFromMode)
            job.write(name, "");

        clean_ko_dir(job.path().c_str(), mode);
        for (const auto& [name, from] : keptFromMode)
            EXPECT_EQ(job.has(name), mode >= from) << name << " in mode " << mode;
        EXPECT_FALSE(job.has("save.1") || job.has("QmMm_scratch"));
        EXPECT_TRUE(outside.has("precious"));
        EXPECT_STREQ(ZQ_io_errorstr, "");
    }
}

TEST(Cleaning, RemembersItsLastFailure)
{
    // Not even the superuser can delete from /proc.
    clean_ko_dir("/proc/self/fdinfo", 0);
    EXPECT_THAT(ZQ_io_errorstr, testing::StartsWith("Unable to delete '/proc/self/fdinfo/"));
    clean_ko_dir(nullptr, 0);
    EXPECT_STREQ(ZQ_io_errorstr, "");
}

} // namespace
} // namespace zq::test
