// Writing a file so that a failure, a kill or a reader who comes too early never finds half of it.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace zq {

using StreamWriter = std::function<void(std::FILE*)>;

/// Writes a draft beside `path` and renames it into place. After a failure, whose reason is in errno, an
/// earlier file is as it was. A symbolic link is replaced, never the file it points to; a device or a pipe
/// is written in place, since a rename would destroy it. A caller that names the draft must have that
/// name to itself.
bool replaceFile(const std::string& path, const StreamWriter& write, const std::string& draft = {});

/// The same for a finished text.
bool replaceFile(const std::string& path, std::string_view text, const std::string& draft = {});

/// Appends `text` to a copy of the file, which starts with `header` if it was missing or empty, and renames
/// the copy into place, with the promises of replaceFile. Allocates nothing, for the exit path.
bool appendByReplacing(const char* path, std::string_view header, std::string_view text);

/// replaceFile for the exit path: writes `text` as a draft and renames it into place, allocating nothing.
bool replaceFileWithoutAllocating(const char* path, std::string_view text);

/// The text of the calling thread's errno.
std::string lastSystemError();

} // namespace zq
