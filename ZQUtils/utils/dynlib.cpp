// Loading other libraries, and sharing the start-up state with a copy of the runtime inside one.

#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/job_state.hpp"
#include "ZQUtils/utils/signals.hpp"
#include "ZQUtils/utils/text.hpp"

#include <zqmin/runtime/startup.h>

#include <dlfcn.h>

namespace zq {
namespace {

void* load(std::string_view prefix, std::string_view stem, std::string_view suffix)
{
    PathText name(prefix);
    name += stem;
    name += suffix;
    return dlopen(name.c_str(), RTLD_LAZY);
}

/// Callers name libraries the Windows way on every platform.
void* loadUnderNativeName(std::string_view name)
{
    constexpr std::string_view dll = ".dll";
    if (name.size() < dll.size() + 2 || isSeparator(name.front()) || !endsWithIgnoreCase(name, dll))
        return nullptr;
    const std::string_view stem = name.substr(0, name.size() - dll.size());
    if (void* library = load("", stem, ".so"))
        return library;
    if (void* library = load("lib", stem, ".so"))
        return library;
    return load(stem.starts_with("lib") ? "" : "lib", stem, ".dylib");
}

template <std::size_t bytes>
void adopt(FixedText<bytes>& setting, const char* given)
{
    if (given)
        setting = given;
}

} // namespace
} // namespace zq

using namespace zq;

void* LoadLibrar_ZQ(const char* name)
{
    if (!name)
        return nullptr;
    void* library = dlopen(name, RTLD_LAZY);
    if (!library)
        library = loadUnderNativeName(name);
    dlerror();
    return library;
}

void* GetProcAddress_ZQ(void* library, const char* entry)
{
    if (!library || !entry)
        return nullptr;
    dlerror();
    void* address = dlsym(library, entry);
    return dlerror() ? nullptr : address;
}

int syncZQUtilsGlobals(const char* library)
{
    constexpr int noName = 21, notLoaded = 22, noEntry = 23;
    if (textOf(library).empty())
        return noName;
    void* handle = LoadLibrar_ZQ(library);
    if (!handle)
        return notLoaded;
    auto* handOver =
        reinterpret_cast<decltype(&setZQInitGlobals)>(GetProcAddress_ZQ(handle, "setZQInitGlobals"));
    if (!handOver)
        return noEntry;

    const int exitMode = ZQ_BE_win32ID;
    const int fileNameMode = static_cast<int>(ZQ_BE_fileNameMode);
    return handOver(ZQ_BE_exe_Name.c_str(), ZQ_BE_exePath.c_str(), ZQ_BE_root.c_str(),
                    ZQ_BE_cpuPrefix.c_str(), ZQ_BE_prettyName.c_str(), &exitMode, &fileNameMode,
                    ZQ_BE_Current_Dir.c_str(), ZQ_BE_input.c_str(), ZQ_BE_output.c_str(),
                    ZQ_BE_Mol_Name.c_str(), ZQ_BE_prefix.c_str(), ZQ_BE_Monitor_Header.c_str(), ZQ_BE_parinfo,
                    signalTable());
}

int setZQInitGlobals(const char* exeName, const char* exePath, const char* root, const char* cpuPrefix,
                     const char* label, const int* exitMode, const int* fileNameMode,
                     const char* jobDirectory, const char* input, const char* output,
                     const char* moleculeName, const char* prefix, const char* jobHeader, const char* parinfo,
                     void* signalTable)
{
    adopt(ZQ_BE_exe_Name, exeName);
    adopt(ZQ_BE_exePath, exePath);
    adopt(ZQ_BE_root, root);
    adopt(ZQ_BE_cpuPrefix, cpuPrefix);
    adopt(ZQ_BE_prettyName, label);
    adopt(ZQ_BE_Current_Dir, jobDirectory);
    adopt(ZQ_BE_input, input);
    adopt(ZQ_BE_output, output);
    adopt(ZQ_BE_Mol_Name, moleculeName);
    adopt(ZQ_BE_prefix, prefix);
    adopt(ZQ_BE_Monitor_Header, jobHeader);
    if (exitMode)
        ZQ_BE_win32ID = *exitMode;
    if (exitMode && *exitMode > 0)
        ZQ_BE_jobProgram = true; // the state of a job program's runtime, which owns the process
    if (fileNameMode)
        ZQ_BE_fileNameMode = FileNameMode{*fileNameMode};
    if (parinfo)
        copyText(ZQ_BE_parinfo, sizeof ZQ_BE_parinfo, parinfo);
    if (signalTable)
        adoptSignalTable(signalTable);
    return 0;
}
