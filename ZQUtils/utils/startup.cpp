// The start of a job program: its options, its signal handlers and its provisional result.

#include "ZQUtils/utils/arg_files.hpp"
#include "ZQUtils/utils/exit.hpp"
#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/job_paths.hpp"
#include "ZQUtils/utils/job_state.hpp"
#include "ZQUtils/utils/signals.hpp"
#include "ZQUtils/utils/text.hpp"

#include <zqmin/runtime/startup.h>
#include <zqmin/runtime/system.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

char ZQ_BE_parinfo[2048] = "0";

namespace zq {
namespace {

using Words = std::vector<std::string>;

constexpr std::string_view jobPathMark = "*PATH*";

/// Carries out the options of a command line and collects the arguments that are the program's own.
class OptionReader {
public:
    explicit OptionReader(Words commandLine) : words_(std::move(commandLine)), unused_{words_.front()}
    {
        if (remaining() > 0)
            readFirstArgument();
        while (remaining() > 0)
            readOption(take());
    }

    const Words& unused() const { return unused_; }
    bool emptiesOutput() const { return emptiesOutput_; }

private:
    /// An argument file whose words are not all read yet.
    struct OpenFile {
        ArgumentFile file;
        std::size_t wordsBehind; ///< on the command line, after the file's own
    };

    std::size_t remaining() const { return words_.size() - next_; }
    std::string take() { return words_[next_++]; }
    void stop() { next_ = words_.size(); }

    void readFirstArgument();
    void readOption(const std::string& option);
    void takeName(PathText& name);
    void useFixedNames();
    void insertArgumentFile(const ArgumentFile& file);
    void runFileCommand(const std::string& command);

    Words words_, unused_;
    std::size_t next_ = 1;
    std::vector<OpenFile> openFiles_;
    bool obeysFileCommands_ = false;
    bool emptiesOutput_ = false;
};

void OptionReader::readFirstArgument()
{
    std::string_view first = words_[next_];
    if (first.starts_with('-') || first.starts_with('@'))
        return;
    ++next_;
    if (takePrefix(first, jobPathMark) || takePrefix(first, "'*PATH*"))
        adoptJobPath(first);
    else if (first != ".")
        adoptInputPath(first);
}

void OptionReader::readOption(const std::string& option)
{
    if (option == "--" || option.starts_with("##")) {
        unused_.insert(unused_.end(), words_.end() - remaining() - 1, words_.end());
        stop();
    } else if (option.starts_with("--") && obeysFileCommands_) {
        runFileCommand(option);
    } else if (option == "-O") {
        emptiesOutput_ = true;
    } else if (option == "-d") {
        takeName(ZQ_BE_Current_Dir);
        enterJobDirectory(ZQ_BE_Current_Dir);
    } else if (option == "-i") {
        takeName(ZQ_BE_input);
    } else if (option == "-o") {
        takeName(ZQ_BE_output);
    } else if (option == "-p") {
        takeName(ZQ_BE_prefix);
    } else if (option == "-u") {
        useFixedNames();
    } else if (option.starts_with('@')) {
        insertArgumentFile(ArgumentFile(option == "@" && remaining() > 0 ? take() : option.substr(1)));
    } else {
        unused_.push_back(option);
    }
}

void OptionReader::takeName(PathText& name)
{
    if (remaining() > 0)
        name = take();
}

/// After a job path, the molecule's name becomes that of its directory.
void OptionReader::useFixedNames()
{
    if (words_[1].starts_with(jobPathMark)) {
        if (ZQ_BE_Current_Dir.empty() || ZQ_BE_prefix.empty())
            return;
        ZQ_BE_Current_Dir += ZQ_BE_prefix;
        ZQ_BE_Current_Dir += '/';
        ZQ_BE_prefix = "";
        ZQ_BE_output = "output";
    }
    ZQ_BE_fileNameMode = FileNameMode::JobDirectory;
}

void OptionReader::insertArgumentFile(const ArgumentFile& file)
{
    std::erase_if(openFiles_, [&](const OpenFile& open) { return remaining() < open.wordsBehind; });
    const auto isThisOne = [&](const OpenFile& open) {
        return open.file.label == file.label && open.file.path == file.path;
    };
    if (std::ranges::any_of(openFiles_, isThisOne)) {
        std::printf("DEBUG: argument file '%s' names itself\n", file.path.c_str());
        return;
    }
    if (const auto inserted = file.read()) {
        openFiles_.push_back({file, remaining()});
        words_.insert(words_.end() - remaining(), inserted->begin(), inserted->end());
        obeysFileCommands_ = true;
    }
}

void OptionReader::runFileCommand(const std::string& command)
{
    if (command == "--cp" && remaining() >= 2) {
        const std::string source = take();
        copyFile(source.c_str(), take().c_str());
    } else if (command == "--rm" && remaining() >= 1) {
        unlink(take().c_str());
    } else if (command == "--rmdir" && remaining() >= 1) {
        const std::string directory = take();
        cleanMoleculeDirectory(directory, Keep::DescriptionAndResults);
        rmdir(directory.c_str());
    } else if (command == "--cd" && remaining() >= 1) {
        if (const std::string directory = take(); !changeDirectory(directory.c_str())) {
            std::printf("DEBUG: problem with cd '%s'\n", directory.c_str());
            stop();
        }
    } else {
        std::printf("DEBUG: Bad -- command\n");
        stop();
    }
}

void emptyOutputFile()
{
    if (const std::string path = pathOf("OUT"); !isStandardOutput(path))
        const File emptied(path, "w");
}

/// Answers argv[0] and the arguments that start-up has no use for.
Words startJob(const Words& commandLine, int mode, const char* label)
{
    locateExecutable(commandLine.front());
    if (const char* header = std::getenv("KORVANE_MACX_JOB_HEADER"))
        ZQ_BE_Monitor_Header = header;
    const OptionReader options(commandLine);

    setPrettyExitCodes(label, mode);
    ZQ_BE_jobProgram = true;
    installJobSignalHandlers();
    if (mode == exitModeReturning)
        ZQSetExitCB(nullptr, 0);
    else
        writeProvisionalReturnFile();
    if (options.emptiesOutput())
        emptyOutputFile();
    return options.unused();
}

/// The arguments of the latest start-up.
struct Arguments {
    int orig_argc = -1;
    Words orig_argv;
    Words unused;
    std::vector<char*> ZQargv2; ///< `unused`, as the program gets it
};

Arguments& arguments()
{
    static Arguments latest;
    return latest;
}

void start(int argc, const Words& commandLine, int mode, const char* label)
{
    elaptime_();
    Arguments& latest = arguments();
    latest = {argc, commandLine, commandLine.empty() ? Words{} : startJob(commandLine, mode, label)};
    for (std::string& word : latest.unused)
        latest.ZQargv2.push_back(word.data());
    latest.ZQargv2.push_back(nullptr);
}

void startFromOwnCommandLine(int mode, const char* label)
{
    const std::string terminatedWords = readWholeFile("/proc/self/cmdline").value_or("");
    Words commandLine;
    for (std::string_view rest = terminatedWords; !rest.empty();)
        commandLine.emplace_back(takeUntil(rest, '\0'));
    start(static_cast<int>(commandLine.size()), commandLine, mode, label);
}

void listStartupState(std::FILE* stream)
{
    printTo(stream, " original argument list (argc == %d)\n", arguments().orig_argc);
    for (int i = 0; const std::string& word : arguments().orig_argv)
        printTo(stream, " argv[%d] '%s' \n", i++, word.c_str());
    printTo(stream, " ---\n");
    printTo(stream, " Current_Dir    : %s\n", ZQ_BE_Current_Dir.c_str());
    printTo(stream, " _Mol_Name      : %s\n", ZQ_BE_Mol_Name.c_str());
    printTo(stream, " molPrefix      : %s\n", ZQ_BE_prefix.c_str());
    printTo(stream, " input file     : '%s' (%d %d)\n", ZQ_BE_input.c_str(),
            static_cast<int>(ZQ_BE_input.size()), static_cast<int>(ZQ_BE_input.capacity + 1));
    printTo(stream, " monitor header : **%s**\n", ZQ_BE_Monitor_Header.c_str());
    printTo(stream, " output file    : %s\n", ZQ_BE_output.c_str());
    printTo(stream, " exec. name     : %s\n", ZQ_BE_exe_Name.c_str());
    printTo(stream, " bin directory  : %s\n", ZQ_BE_exePath.c_str());
    printTo(stream, " cpu subdir     : %s\n", ZQ_BE_cpuPrefix.c_str());
    printTo(stream, " exe root       : %s\n", ZQ_BE_root.c_str());
    printTo(stream, " file name mode : %d\n", static_cast<int>(ZQ_BE_fileNameMode));
    printTo(stream, " proccesName    : '%s' (0x%x)\n", ZQ_BE_prettyName.c_str(),
            static_cast<unsigned>(ZQ_BE_win32ID));
    printTo(stream, " current dir/pwd: %s\n", workingDirectory().c_str());
}

} // namespace
} // namespace zq

using namespace zq;

void initZQ6(int argc, char** argv, int* restCount, char*** rest, int mode, const char* label)
{
    guarded([&] {
        Words commandLine;
        for (int i = 0; argv && i < argc && argv[i]; ++i)
            commandLine.emplace_back(argv[i]);
        start(argc, commandLine, mode, label);
    });
    // The program's name always has its place, even if it is null.
    if (restCount)
        *restCount = std::max(static_cast<int>(arguments().unused.size()), 1);
    if (rest)
        *rest = arguments().ZQargv2.data();
}

void initZQ4(int argc, char** argv, int* restCount, char*** rest)
{
    initZQ6(argc, argv, restCount, rest, 0, nullptr);
}

void initZQ2(int argc, char** argv)
{
    initZQ4(argc, argv, nullptr, nullptr);
}

void initzq_()
{
    initzq_fort_(nullptr, nullptr, 0);
}

void initzq_fort_(const int* mode, const char* label, int labelLength)
{
    const FixedText<256> terminated(labelLength > 0 ? textOf(label, labelLength) : "");
    guarded([&] { startFromOwnCommandLine(mode ? *mode : 0, terminated.c_str()); });
}

char* getCpuDir(char* buffer)
{
    if (!buffer)
        return ZQ_BE_cpuPrefix.empty() ? nullptr : const_cast<char*>(ZQ_BE_cpuPrefix.c_str());
    copyText(buffer, ZQ_BE_cpuPrefix.capacity + 1, ZQ_BE_cpuPrefix);
    return buffer;
}

void dumpZQ_BE_globals(FILE* stream)
{
    guarded([&] { listStartupState(stream ? stream : stderr); });
}

void dumpzqbeglobals_()
{
    dumpZQ_BE_globals(stdout);
}
