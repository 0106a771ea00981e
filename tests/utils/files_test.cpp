/*
 * Exercises reading lines, copying, appending, replacing and cleaning up on real files in
 * temporary directories. The copying functions are judged by their answer, 0 for success, 1 for a
 * source that cannot be read and 2 for a target that cannot be written, and by what is left on
 * disk. Several cases plant symbolic links, because neither a write nor a cleanup may reach the
 * file or directory behind one. Cleaning also leaves its last failure in ZQ_io_errorstr, which a
 * later call resets.
 */
#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/replace_file.hpp"

#include "tests/support/scratch_files.hpp"

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace zq::test {
namespace {

using testing::ElementsAre;

TEST(Files, EveryKindOfLineEndEndsOneLine)
{
    const TemporaryDirectory directory;
    // CR LF counts as one line end, while a lone CR and a form feed each end a line too, so the
    // form feed before the last line end yields an empty line. The final line has no end at all
    // and must still come back.
    const std::string path = directory.write("text", "a\r\nb\rc\f\n01234567890123456789");
    File file(path, "r");
    std::vector<std::string> lines;
    for (std::string line; file.readLine(line);)
        lines.push_back(line);
    EXPECT_THAT(lines, ElementsAre("a", "b", "c", "", "01234567890123456789"));

    std::rewind(file.get());
    lines.clear();
    // Whatever the line end was, gFGETS hands it over as a single newline, and it adds one to the
    // unfinished last line. With 10 bytes it passes on at most 8 characters of a long line at a
    // time, so the 20 digits arrive as 8, 8 and 4.
    for (char buffer[10]; gFGETS(buffer, sizeof buffer, file.get());)
        lines.push_back(buffer);
    EXPECT_THAT(lines, ElementsAre("a\n", "b\n", "c\n", "\n", "01234567", "89012345", "6789\n"));
}

TEST(Files, CopyAndAppend)
{
    const TemporaryDirectory directory;
    // Null bytes, a byte above 127 and a CR LF show that the bytes pass through unchanged, without
    // any treatment as text.
    const std::string bytes = std::string(40000, '\0') + "\xff\r\n";
    const std::string source = directory.write("source", bytes), target = directory.write("target", "old");
    EXPECT_EQ(copyFile(source.c_str(), target.c_str()), 0);
    // The copy must have dropped the old content by now, since the final check expects the bytes
    // twice and nothing before them.
    EXPECT_EQ(append2File(source.c_str(), target.c_str()), 0);
    EXPECT_EQ(readWholeFile(target), bytes + bytes);
}

TEST(Files, AFailedCopySaysSoAndDestroysNothing)
{
    const TemporaryDirectory directory;
    const std::string file = directory.write("file", "text");
    std::filesystem::create_symlink(file, directory / "link");
    // A directory and /proc/self/mem can be opened but not read from the start, so the failure
    // shows up in reading, not in opening; /dev/full likewise fails at writing. The last row names
    // the source itself through a link, and emptying the target first would destroy the text.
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
    // A missing path is refused before anything is opened, even when the source could not be read either.
    for (const auto transfer : {copyFile, append2File}) {
        // With both a missing source and a null target the answer is 2, so the target pointer is
        // tested before the source is opened.
        EXPECT_EQ(transfer(file.c_str(), nullptr), 2);
        EXPECT_EQ(transfer((directory / "none").c_str(), nullptr), 2);
        EXPECT_EQ(transfer(nullptr, file.c_str()), 1);
    }
    // This file was the source or the target in nearly every case above, so one check at the end
    // covers them together.
    EXPECT_EQ(directory.read("file"), "text");
}

bool isLink(const std::string& path)
{
    // lstat describes the link itself, whereas stat would follow it and report the file behind.
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

TEST(ReplacedFiles, AreNeverWrittenThroughALink)
{
    const TemporaryDirectory directory;
    const std::string target = directory.write("target", "kept\n");
    const std::string source = directory.write("source", "copied\n");
    for (const char* name : {"replaced", "appended", "draft", "copied"})
        ASSERT_EQ(symlink(target.c_str(), (directory / name).c_str()), 0);

    EXPECT_TRUE(replaceFile(directory / "replaced", "new\n"));
    // Here the link leads to some other file, so the copy succeeds and takes the link's place; a
    // link that leads back to the source is refused with 2.
    EXPECT_EQ(copyFile(source.c_str(), (directory / "copied").c_str()), 0);
    // The old content is read through the link, so the new file begins with kept. As that content
    // is not empty, the header is left out.
    EXPECT_TRUE(appendByReplacing((directory / "appended").c_str(), "header\n", "more\n"));
    // A draft of that name may have been planted; it is made afresh.
    EXPECT_TRUE(replaceFile(directory / "named", "named\n", directory / "draft"));

    EXPECT_EQ(directory.read("target"), "kept\n");
    EXPECT_EQ(directory.read("replaced"), "new\n");
    EXPECT_EQ(directory.read("appended"), "kept\nmore\n");
    EXPECT_EQ(directory.read("named"), "named\n");
    EXPECT_EQ(directory.read("copied"), "copied\n");
    for (const char* name : {"replaced", "appended", "named", "copied"})
        EXPECT_FALSE(isLink(directory / name)) << name;
    // The draft ends up as the finished file, so nothing may remain under its own name.
    EXPECT_FALSE(directory.has("draft"));
}

TEST(ReplacedFiles, AnAppendStartsAMissingOrEmptyFileWithItsHeader)
{
    const TemporaryDirectory directory;
    directory.write("empty", "");
    for (const char* name : {"missing", "empty"}) {
        EXPECT_TRUE(appendByReplacing((directory / name).c_str(), "header\n", "line\n"));
        EXPECT_EQ(directory.read(name), "header\nline\n");
    }
    EXPECT_TRUE(appendByReplacing((directory / "missing").c_str(), "header\n", "again\n"));
    EXPECT_EQ(directory.read("missing"), "header\nline\nagain\n");
    // Two entries in the directory mean that the three appends left no draft behind.
    EXPECT_THAT(std::vector(std::filesystem::directory_iterator(directory.path()), {}), testing::SizeIs(2));
}

TEST(Cleaning, KeepsWhatTheModeSaysAndFollowsNoLink)
{
    // Each number is the lowest mode that keeps the file: 0 is kept in all the tested modes, and 3
    // lies above them, so such a file goes each time. For example, input is deleted in mode 0 and
    // kept in modes 1 and 2.
    const std::pair<const char*, int> keptFromMode[] = {
        {"other/junk", 0},   {"_korvane", 1},  {"input", 1},        {"output", 2},
        {"Graphics.txt", 2}, {"tarchive1", 3}, {"save.1/input", 3}, {"QmMm_scratch/scratch/x", 3},
    };
    for (const int mode : {0, 1, 2}) {
        const TemporaryDirectory job, outside;
        outside.write("precious", "");
        // The name scratch marks something to be cleaned away, but this one is a link to a
        // directory outside the job. Following it would delete precious.
        std::filesystem::create_symlink(outside.path(), job / "scratch");
        for (const auto& [name, from] : keptFromMode)
            job.write(name, "");

        clean_ko_dir(job.path().c_str(), mode);
        for (const auto& [name, from] : keptFromMode)
            EXPECT_EQ(job.has(name), mode >= from) << name << " in mode " << mode;
        // These two directories have to go themselves, not just the files in them.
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
    // A null directory is accepted and still clears the message of the call before.
    clean_ko_dir(nullptr, 0);
    EXPECT_STREQ(ZQ_io_errorstr, "");
}

} // namespace
} // namespace zq::test
