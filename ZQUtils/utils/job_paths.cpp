#include "ZQUtils/utils/job_paths.hpp"

#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/job_state.hpp"
#include "ZQUtils/utils/text.hpp"

#include <zqmin/runtime/startup.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace zq {
namespace {

constexpr std::size_t none = std::string_view::npos;

bool endsInSeparator(std::string_view path)
{
    return !path.empty() && isSeparator(path.back());
}

std::string_view withoutFinalSeparators(std::string_view path, std::size_t shortest)
{
    while (path.size() > shortest && endsInSeparator(path))
        path.remove_suffix(1);
    return path;
}

std::string absolute(std::string_view path)
{
    const bool isAbsolute = (!path.empty() && isSeparator(path[0])) || (path.size() > 1 && path[1] == ':');
    return isAbsolute ? std::string(path) : workingDirectory().append("/").append(path);
}

/// A last component of at most four characters, such as "bin", lies inside the installation.
void splitOffPlatformDirectory()
{
    constexpr std::size_t longestName = 4;
    const std::string_view directory = ZQ_BE_exePath;
    const std::size_t separator = directory.find_last_of("/\\ ");
    if (separator == none || separator < 2 || directory[separator] == ' ')
        return;
    const std::string_view name = directory.substr(separator + 1);
    if (name.size() > longestName || directory.substr(separator) == "\\bin")
        return;
    ZQ_BE_cpuPrefix = name;
    ZQ_BE_root = withoutFinalSeparators(directory.substr(0, separator), 2);
}

/// A Unix shell on Windows takes "C:\job" for a list of paths and passes "C;C:\<its own root>\job".
std::string withoutShellRoot(std::string_view path)
{
    constexpr std::size_t shellName = std::string_view("bin/sh").size();
    const std::string_view shell = textOf(std::getenv("SHELL"));
    if (shell.size() <= shellName + 1)
        return std::string(path);
    const std::string_view shellRoot = shell.substr(0, shell.size() - shellName);
    const std::string drive{shell[0], ':'};
    const std::string inserted = std::string{shell[0], ';'}.append(shellRoot);
    if (!shellRoot.starts_with(drive) || !path.starts_with(inserted))
        return std::string(path);
    return drive + std::string(path.substr(inserted.size() - 1));
}

/// Only the group "PC" has an effect: it withdraws the thread count.
void readGroups(std::string_view groups)
{
    groups = takeUntil(groups, ' ');
    while (!groups.empty()) {
        if (takePrefix(groups, "PC?"))
            ZQ_BE_parinfo[0] = '\0';
        else
            takeUntil(groups, '?');
        takeUntil(groups, '?');
    }
}

bool wantsPrefix()
{
    return ZQ_BE_fileNameMode == FileNameMode::MoleculePrefix && ZQ_BE_prefix.empty();
}

void adoptInputBesideUs(std::string_view name)
{
    ZQ_BE_Current_Dir = "";
    if (!isRegularFile(std::string(name).c_str()))
        return;
    ZQ_BE_input = name;
    const std::size_t dot = name.rfind('.');
    if (wantsPrefix())
        ZQ_BE_prefix = name.substr(0, dot >= 2 ? dot : none);
}

void adoptInputElsewhere(std::string_view directory, std::string_view name)
{
    constexpr std::size_t shortestExtension = 3; // with its dot
    ZQ_BE_Current_Dir = directory;
    ZQ_BE_input = name;
    const std::size_t dot = name.rfind('.');
    if (wantsPrefix() && dot != none && name.size() - dot >= shortestExtension)
        ZQ_BE_prefix = name.substr(0, dot > 0 ? dot : none);
}

/// "/x/benzene.1_Fld" is a folder of the molecule "benzene".
void adoptMoleculeName(std::string_view directory)
{
    const std::size_t mark = directory.rfind("_Fld");
    const std::size_t slash = mark != none ? directory.rfind('/', mark) : none;
    if (slash == none)
        return;
    std::string_view name = directory.substr(slash + 1, mark - slash - 1);
    if (name.size() < 2)
        return;
    if (name.size() > 2 && name.ends_with(".1"))
        name.remove_suffix(2);
    ZQ_BE_Mol_Name = name;
}

} // namespace

void locateExecutable(std::string_view path)
{
    path = path.substr(0, ZQ_BE_exe_Name.capacity);
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
        path = path.substr(1, path.size() - 2);
    const std::size_t separator = path.find_last_of("/\\ ");
    ZQ_BE_exe_Name = separator != none ? path.substr(separator + 1) : path;
    ZQ_BE_exePath = separator != none ? withoutFinalSeparators(path.substr(0, separator + 1), 2) : path;
    ZQ_BE_root = ZQ_BE_exePath;
    splitOffPlatformDirectory();
}

void adoptJobPath(std::string_view path)
{
    std::string given = withoutShellRoot(takeUntil(path, '?'));
    readGroups(path);
    std::ranges::replace(given, '*', ' ');
    const std::string_view trimmed = withoutFinalSeparators(given, 1);
    const std::string whole = absolute(trimmed) + (trimmed.size() < given.size() ? "/" : "");

    const std::size_t separator = whole.find_last_of(separators);
    const std::size_t prefixStart = separator != none ? separator + 1 : 0;
    ZQ_BE_Current_Dir = whole.substr(0, prefixStart);
    ZQ_BE_prefix = whole.substr(prefixStart);
    ZQ_BE_fileNameMode = ZQ_BE_prefix.empty() ? FileNameMode::JobDirectory : FileNameMode::MoleculePrefix;
    if (ZQ_BE_prefix.empty())
        ZQ_BE_output = "output";
}

void adoptInputPath(std::string_view path)
{
    if (path.size() > 4 && path.ends_with('/'))
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    if (slash == none || slash == 0 || (slash == 2 && path.starts_with("../")))
        return adoptInputBesideUs(path);
    adoptInputElsewhere(path.substr(0, slash + 1), path.substr(slash + 1));
    adoptMoleculeName(path.substr(0, slash));
}

void enterJobDirectory(std::string_view directory)
{
    ZQ_BE_Current_Dir = absolute(directory);
    changeDirectory(ZQ_BE_Current_Dir.c_str());
    if (!endsInSeparator(ZQ_BE_Current_Dir))
        ZQ_BE_Current_Dir += '/';
}

bool changeDirectory(const char* directory)
{
    if (!ZQ_BE_root.empty())
        ZQ_BE_root = absolute(ZQ_BE_root);
    return chdir(directory) == 0;
}

} // namespace zq
