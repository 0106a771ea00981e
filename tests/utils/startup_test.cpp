#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/job_state.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/scratch_files.hpp"

#include <zqmin/runtime.h>

#include <gmock/gmock.h>

#include <csignal>
#include <cstdlib>

namespace zq::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using Words = std::vector<std::string>;

/// Starts a job that writes no return-code file, and answers the arguments left for the program.
Words start(Words commandLine)
{
    std::vector<char*> argv;
    for (std::string& word : commandLine)
        argv.push_back(word.data());
    int count = 0;
    char** rest = nullptr;
    initZQ6(argv.size(), argv.data(), &count, &rest, exitModeReturning, nullptr);
    return {rest, rest + count};
}

class Startup : public testing::Test {
protected:
    void inJobDirectory(const std::function<void()>& body) { expectInChild(body, here.path()); }

    TemporaryDirectory here;
};

TEST_F(Startup, TheCommandLineNamesTheJobsFiles)
{
    here.write("water.in", "");
    const struct {
        Words commandLine;
        std::string input, output, archive;
    } cases[] = {
        {{"job"}, "./input", "./output", "./archive"},
        {{"job", "*PATH*/a*b//"}, "/a b/input", "/a b/output", "/a b/archive"},
        {{"job", "*PATH*rel/?PC?4"}, here / "rel/input", here / "rel/output", here / "rel/archive"},
        {{"job", "'*PATH*/j/mol"}, "/j/molinput", "/j/moloutput", "/j/mol.koarchive"},
        {{"job", "*PATH*/j/mol", "-i", ".koinput", "-o", "-"}, "/j/mol.koinput", "-", "/j/mol.koarchive"},
        {{"job", "*PATH*/j/mol", "-u"}, "/j/mol/input", "/j/mol/output", "/j/mol/archive"},
        {{"job", "*PATH*C;C:/sh/j/"}, "C:/j/input", "C:/j/output", "C:/j/archive"},
        {{"job", "/x/m/in.cur/"}, "/x/m/in.cur", "/x/m/output", "/x/m/archive"},
        {{"job", "water.in"}, "water.in", "output", "archive"},
        {{"job", "missing.in"}, "input", "output", "archive"},
        {{"job", ".", "-u", "-i", "", "-o", ""}, "./input.cur", "-", "./archive"},
        {{"job", "-p", "m_", "-i", "/abs/in", "-o"}, "/abs/in", "./m_output", "./m_archive"},
    };
    for (const auto& c : cases)
        inJobDirectory([&] {
            SCOPED_TRACE(testing::PrintToString(c.commandLine));
            setenv("SHELL", "C:/sh/bin/sh", 1);
            start(c.commandLine);
            EXPECT_EQ(pathOf("INPUT"), c.input);
            EXPECT_EQ(pathOf("OUT"), c.output);
            EXPECT_EQ(pathOf("ARCHIVE"), c.archive);
        });
}

TEST_F(Startup, AnInputPathNamesTheMolecule)
{
    inJobDirectory([] {
        ZQ_BE_fileNameMode = FileNameMode::MoleculePrefix;
        start({"job", "/x/mol.1_Fld/benzene.koinput"});
        EXPECT_EQ(ZQ_BE_Mol_Name.view(), "mol");
        EXPECT_EQ(pathOf("RETURN"), "/x/mol.1_Fld/benzene.return");
    });
}

TEST_F(Startup, TheExecutableLocatesTheInstallation)
{
    const struct {
        const char *program, *name, *root, *cpu;
    } cases[] = {
        {"/opt/zq/bin/job", "job", "/opt/zq", "bin"},
        {"\"/opt/zq//x64//job\"", "job", "/opt/zq", "x64"},
        {"/opt/programs/job", "job", "/opt/programs", ""},
        {"C:\\zq\\bin\\job.exe", "job.exe", "C:\\zq\\bin", ""},
        {"./job", "job", "./", ""},
        {"job", "job", "job", ""},
    };
    for (const auto& c : cases)
        inJobDirectory([&] {
            start({c.program});
            char cpu[32];
            EXPECT_EQ(ZQ_BE_exe_Name.view(), c.name);
            EXPECT_EQ(ZQ_BE_root.view(), c.root);
            EXPECT_STREQ(getCpuDir(cpu), c.cpu);
        });
}

TEST_F(Startup, ARelativeJobDirectoryLosesNeitherInputNorParameters)
{
    here.write("rel/input", "water");
    here.write("zq/params/params.MASS", "masses");
    inJobDirectory([&] {
        unsetenv("KORV_ROOT");
        start({"zq/bin/job", "-d", "rel"});
        EXPECT_EQ(workingDirectory(), here / "rel");
        EXPECT_EQ(readWholeFile(pathOf("INPUT")), "water");
        EXPECT_EQ(readWholeFile(pathOf("MASS")), "masses");
    });
}

TEST_F(Startup, WhatIsNoOptionGoesToTheProgram)
{
    here.write("output", "old");
    inJobDirectory([] {
        EXPECT_THAT(
            start({"job", "-x", "-i", "in", "--rm", "word", "-input", "@none", "-O", "--", "-i", "@f"}),
            ElementsAre("job", "-x", "--rm", "word", "-input", "--", "-i", "@f"));
    });
    EXPECT_EQ(here.read("output"), "");
    EXPECT_FALSE(here.has("ret_code"));
}

TEST_F(Startup, WithoutArgumentsNothingIsInstalledOrWritten)
{
    const ChildResult child = runInChild([] { initZQ2(0, nullptr), raise(SIGTERM); }, here.path());
    EXPECT_EQ(child.signal, SIGTERM);
    EXPECT_FALSE(here.has("ret_code"));
}

TEST_F(Startup, AsksTheSystemForItsCommandLine)
{
    const ChildResult child = runInChild(
        [] {
            const int mode = 26;
            initzq_fort_(&mode, "Label!!", 5);
            dumpzqbeglobals_();
        },
        here.path());
    EXPECT_THAT(child.output, HasSubstr(" exec. name     : utils_tests\n"));
    EXPECT_THAT(child.output, HasSubstr(" proccesName    : 'Label' (0x1a)\n"));
}

TEST_F(Startup, ArgumentFilesHaveCommentsLabelsAndJumps)
{
    here.write("args", "# comment\na 'b c' # d\n#GOTO two\n@one e\n#GOTO end\n@two f\n#@EOF\n@end g\n");
    inJobDirectory([] {
        EXPECT_THAT(start({"job", "@args", "z"}), ElementsAre("job", "a", "b c", "f", "z"));
        EXPECT_THAT(start({"job", "@", "args@one", "@args@two"}), ElementsAre("job", "e", "g", "f"));

        char first[] = "job", last[] = "z";
        char* given[] = {first, last};
        char** argv = given;
        int argc = 2;
        EXPECT_EQ(insertArgv(&argv, &argc, 0, "none"), 1);
        ASSERT_EQ(insertArgv(&argv, &argc, 0, "args@end"), 0);
        EXPECT_THAT(Words(argv, argv + argc), ElementsAre("job", "g", "z"));
        EXPECT_EQ(argv[argc], nullptr);
    });
}

TEST_F(Startup, AnArgumentFileCannotNameItself)
{
    here.write("a", "x @b\n");
    here.write("b", "y @a\n");
    inJobDirectory([] { EXPECT_THAT(start({"job", "@a", "@a"}), ElementsAre("job", "x", "y", "x", "y")); });
}

TEST_F(Startup, FileCommandsRunAfterAnArgumentFile)
{
    here.write("args", "--cd sub --cp a b --rm a --rmdir old\n");
    here.write("sub/a", "text");
    here.write("sub/old/junk", "");
    inJobDirectory([] { start({"job", "@args"}); });
    EXPECT_EQ(here.read("sub/b"), "text");
    EXPECT_FALSE(here.has("sub/a") || here.has("sub/old"));
}

TEST_F(Startup, ABadFileCommandStopsTheOptions)
{
    const std::pair<std::string, std::string> cases[] = {
        {"--cp a", "DEBUG: Bad -- command\n"}, {"--rm", "DEBUG: Bad -- command\n"},
        {"--cd", "DEBUG: Bad -- command\n"},   {"--rmdir", "DEBUG: Bad -- command\n"},
        {"--mv a", "DEBUG: Bad -- command\n"}, {"--cd none a", "DEBUG: problem with cd 'none'\n"},
    };
    for (const auto& [command, message] : cases) {
        here.write("args", command);
        const auto body = [] { EXPECT_THAT(start({"job", "@args"}), ElementsAre("job")); };
        EXPECT_EQ(runInChild(body, here.path()).output, message);
    }
}

template <class Function>
Function* entryOf(void* library, const char* name)
{
    return reinterpret_cast<Function*>(GetProcAddress_ZQ(library, name));
}

// The tests link the library's objects, so the shared library is a second copy of the runtime.
TEST(SecondRuntime, ReceivesTheJobAndTheDeferredSignals)
{
    EXPECT_EQ(syncZQUtilsGlobals(nullptr), 21);
    EXPECT_EQ(syncZQUtilsGlobals("no-such-library.dll"), 22);
    EXPECT_EQ(syncZQUtilsGlobals("libm.so.6"), 23);

    const auto handOver = [] {
        start({"job", "*PATH*/j/mol"});
        safetySignal(SIGUSR1);
        ASSERT_EQ(syncZQUtilsGlobals("lib/libZQMin.DLL"), 0);
        void* second = LoadLibrar_ZQ("lib/libZQMin.so");
        char path[64];
        entryOf<decltype(getfilename3)>(second, "getfilename3")("RETURN", path, nullptr, sizeof path);
        EXPECT_STREQ(path, "/j/mol.return");
        EXPECT_TRUE(entryOf<decltype(isSignalSaftied)>(second, "isSignalSaftied")(SIGUSR1));
    };
    expectInChild(handOver, buildDirectory());
}

} // namespace
} // namespace zq::test
