// No part of the engine spells a file name: it gives a descriptor ("ARCHIVE", "MMFF94") and gets a path.
#pragma once

#include "ZQUtils/utils/fixed_text.hpp"

#include <zqmin/runtime/files.h>

#include <functional>
#include <string>
#include <string_view>

namespace zq {

using PathText = FixedText<2048>;

/// Job paths may have been written on Windows.
inline constexpr std::string_view separators = "/\\";

constexpr bool isSeparator(char c)
{
    return separators.find(c) != std::string_view::npos;
}

constexpr bool isStandardOutput(std::string_view path)
{
    return path == "-" || path == "--";
}

/// The path of a job file or parameter file; "-" is standard output. An unknown descriptor gives a warning
/// and an empty path, a missing parameter file a message and its bare name.
std::string pathOf(std::string_view descriptor, const FileNameContext* context = nullptr);
/// The same without allocating.
PathText resolveDescriptor(std::string_view descriptor, const FileNameContext* context = nullptr);

/// Lets `context`, which has no job directory, stand for one that `make` makes when a job file is first
/// resolved through the context, from any thread; `make` gives the context its `jobDirectory` and answers a
/// message to print, empty if there is none. The context must outlive the deferral.
void deferJobDirectory(FileNameContext& context, std::function<std::string()> make);
/// True while `context` stands for a deferred job directory that is not made yet.
bool isDeferredJobDirectory(const FileNameContext* context);
/// Ends the deferral of `context`; later paths resolve as the context then stands.
void endJobDirectoryDeferral(const FileNameContext& context);

/// The path of a descriptor's file in a given molecule directory. An unknown descriptor is a file name.
std::string pathIn(std::string_view directory, std::string_view descriptor);

/// $KORV_EXEC, else $KORV_ROOT, else the directory that the job program was installed under, else the one
/// that this library was installed under.
std::string_view installationRoot();

} // namespace zq
