/*
 * Turns file descriptors such as ARCHIVE or PREVARC into paths and compares them with the exact
 * text expected. The answer depends on the process-wide mode, on the context handed in, or,
 * without one, on process-wide directories and environment variables. Cases that change such state
 * run inside expectInChild, so the other tests here keep the state they started with. The rest
 * covers parameter file lookup, fixed-size buffers and a job directory whose making is put off
 * until it is needed.
 */
#include "ZQUtils/utils/file_names.hpp"

#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/job_state.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/scratch_files.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace zq::test {
namespace {

TEST(FileNames, FollowTheModeAndTheHostsContext)
{
    using enum FileNameMode;
    // Descriptors match in either case, may stand in ${...}, and end at the first character that
    // does not belong: ${prevarc}x gives parchive. An input name from the context is used as it
    // is, while an output name is put behind the job directory, except for a lone dash; a dash
    // with a blank after it counts as a name. Mode 7 has no enumerator here and must act as
    // JobDirectory. PREFS takes the molecule's name when the directory is ./ but not when it is
    // /j/.
    const struct {
        FileNameMode mode;
        FileNameContext context;
        const char *descriptor, *path;
    } cases[] = {
        {MoleculeDirectory, {""}, "RETURN", "./ret_code"},
        {MoleculeDirectory, {"/j/"}, "${prevarc}x", "/j/parchive"},
        {MoleculeDirectory, {"/j/", "", "C:in"}, "input  x", "C:in"},
        {MoleculeDirectory, {"/j/", "", "", "C:out"}, "OUT", "/j/C:out"},
        {MoleculeDirectory, {"/j/", "", "", "- "}, "OUT", "/j/- "},
        {MoleculeDirectory, {"/j/", "", "", "-"}, "OUT", "-"},
        {JobDirectory, {"/j/"}, "PREVARC", "/j/fort.11"},
        {FileNameMode{7}, {"/j/"}, "PREVARC", "/j/fort.11"},
        {MoleculePrefix, {"/j/", "mol"}, "ARCHIVE", "/j/mol.koarchive"},
        {MoleculePrefix, {"/j/", "mol"}, "QCGRAD", "/j/mol_g.xyz"},
        {MoleculePrefix, {"/j/", "mol"}, "BASE", "/j/mol"},
        {MoleculePrefix, {"/j/", "mol"}, "PREFS", "/j/preferences"},
        {MoleculePrefix, {"./", "mol"}, "PREFS", "./molpreferences"},
    };
    expectInChild([&] {
        for (const auto& c : cases) {
            // The mode is process-wide and not part of the context, so it has to be set before
            // each lookup.
            ZQ_BE_fileNameMode = c.mode;
            EXPECT_EQ(pathOf(c.descriptor, &c.context), c.path);
        }
        // The last row leaves MoleculePrefix in force, and the next two expectations rely on it:
        // with no context and an empty current directory, the word default stands where the
        // molecule's name would.
        ZQ_BE_Current_Dir = "";
        EXPECT_EQ(pathOf("ARCHIVE"), "default.koarchive");
        EXPECT_FALSE(molsInDirectoriesByDefault());
    });
}

TEST(FileNames, ParametersComeFromTheFirstRootThatIsSet)
{
    const TemporaryDirectory roots;
    // Each root holds a parameter file whose whole content is the root's own name, so the first
    // line read tells which root won.
    for (const std::string root : {"own", "root", "exec"})
        roots.write(root + "/params/params.MMFF94", root);
    expectInChild([&] {
        const auto firstLine = [] {
            std::string line;
            File(openCascadingFile("MMFF94")).readLine(line);
            return line;
        };
        // An inherited KORV_ROOT would win over ZQ_BE_root and spoil the first check. The roots
        // are then set from the weakest to the strongest, so each new one must take over from the
        // last.
        unsetenv("KORV_ROOT");
        ZQ_BE_root = roots / "own";
        EXPECT_EQ(firstLine(), "own");
        setenv("KORV_ROOT", (roots / "root").c_str(), 1);
        EXPECT_EQ(firstLine(), "root");
        setenv("KORV_EXEC", (roots / "exec").c_str(), 1);
        EXPECT_EQ(firstLine(), "exec");

        CapturedOutput output;
        // None of the roots has this file. The lookup still answers the bare name, and its message
        // gives the path tried under KORV_EXEC, the strongest root. The closing quote and line end
        // are simply part of the string joined to that root.
        EXPECT_EQ(pathOf("DFT99"), "BASIS.99au");
        EXPECT_EQ(output.text(), " Unable to find 'BASIS.99au' '" + roots / "exec/params/DFT99.kop'\n");
    });
}

TEST(FileNames, AnUnknownDescriptorWarns)
{
    CapturedOutput output;
    // The answer is an empty string, and the message shows the descriptor in capitals whatever
    // case it was given in.
    EXPECT_EQ(pathOf("nothing"), "");
    EXPECT_EQ(output.text(), "WARNING: Illegal file descriptor 'NOTHING'\n");
}

TEST(FileNames, NeverOverrunTheBuffer)
{
    // The filler shows any byte written past the size that is passed in.
    char path[16] = "###############";
    // The path ./archive needs 9 characters and a terminator, yet a size of 10 is refused and 11
    // accepted, so one byte more than the bare need is required. The refusal notice is itself cut
    // to 9 characters and a terminator, which leaves the # at index 10 untouched.
    getfilename3("ARCHIVE", path, nullptr, 10);
    EXPECT_EQ(std::string(path, 11), std::string("-name-to-\0#", 11));
    getfilename3("ARCHIVE", path, nullptr, 11);
    EXPECT_STREQ(path, "./archive");

    int length = 0;
    // The two trailing numbers are the lengths of the descriptor and of the buffer, as Fortran
    // passes them. The first cuts RETURNED to RETURN. The 10 characters of the path are padded
    // with blanks to 13 and get no terminator, so the old filler follows directly, and length
    // reports 10 without the padding.
    getfilename2_("RETURNED", path, &length, 6, 13);
    EXPECT_STREQ(path, "./ret_code   ##");
    EXPECT_EQ(length, 10);

    // A directory too long for the lookup gives the whole notice in place of a path cut short,
    // which could name some other file.
    const std::string deep(3000, 'd');
    const FileNameContext context{deep.c_str()};
    EXPECT_EQ(pathOf("ARCHIVE", &context), "-name-to-long-");
}

TEST(FileNames, InAGivenDirectory)
{
    expectInChild([] {
        // A path to an input file stands for its directory: input.cur is dropped from the end, and
        // mol.koinput gives the directory mol.
        EXPECT_STREQ(FileName("/j/mol/input.cur", "ARCHIVE"), "/j/mol/archive");
        EXPECT_EQ(pathIn("/j/mol.koinput", "tmparc"), "/j/mol/tmparc");
        // A null path answers null here, but once the mode is JobDirectory the INPUT lookup below
        // answers the bare name input.cur.
        EXPECT_EQ(FileName(nullptr, "tmparc"), nullptr);
        ZQ_BE_fileNameMode = FileNameMode::JobDirectory;
        EXPECT_EQ(pathIn("m", "OUT"), "m/output");
        EXPECT_STREQ(FileName(nullptr, "INPUT"), "input.cur");
    });
}

// A deferred job directory is made once, by the first of several threads that resolve a job file through its
// context, and its message is printed once; a parameter file leaves it unmade, as does a deferral that ends.
TEST(FileNames, ADeferredJobDirectoryIsMadeOnceByItsFirstJobFile)
{
    expectInChild([] {
        const CapturedOutput output;
        // The context keeps a bare pointer into this string, so the string must outlive each
        // lookup made through the context.
        const std::string directory = "/made/";
        FileNameContext context{}, unused{};
        // The counter is atomic because the callback runs on whichever thread resolves a job file
        // first.
        std::atomic<int> made = 0;
        // The callback has two duties: it puts the directory into the context and returns the
        // message to be printed.
        deferJobDirectory(context, [&] {
            ++made;
            context.jobDirectory = directory.c_str();
            return std::string("made it\n");
        });
        deferJobDirectory(unused, [&] { return std::string("never\n"); });
        EXPECT_TRUE(isDeferredJobDirectory(&context));
        static_cast<void>(pathOf("MMFF94", &context));
        EXPECT_EQ(made, 0);

        std::vector<std::string> paths(4);
        {
            // The inner block joins the threads at its end, so paths and made are read after all
            // writing is over. Each thread writes its own element, and the vector already has its
            // full size, so no element moves.
            std::vector<std::jthread> threads;
            for (std::string& path : paths)
                threads.emplace_back([&] { path = pathOf("ARCHIVE", &context); });
        }
        // A context given the same directory outright supplies the expected path, which shows that
        // no thread got an answer from before the directory was set.
        const FileNameContext given{directory.c_str()};
        for (const std::string& path : paths)
            EXPECT_EQ(path, pathOf("ARCHIVE", &given));
        EXPECT_EQ(made, 1);
        EXPECT_FALSE(isDeferredJobDirectory(&context));

        endJobDirectoryDeferral(unused);
        EXPECT_FALSE(isDeferredJobDirectory(&unused));
        // Once its deferral has ended, the context resolves as if none had been passed.
        EXPECT_EQ(pathOf("ARCHIVE", &unused), pathOf("ARCHIVE"));
        const std::string text = output.text();
        // Equal first and last positions rule out a second message, but they are also equal when
        // there is none, hence the next check.
        EXPECT_EQ(text.find("made it"), text.rfind("made it"));
        EXPECT_NE(text.find("made it"), std::string::npos);
        EXPECT_EQ(text.find("never"), std::string::npos);
    });
}

} // namespace
} // namespace zq::test
