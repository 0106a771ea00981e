// Writing a file so that a failure, or a reader who comes too early, never finds half of it.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace zq {

using StreamWriter = std::function<void(std::FILE*)>;

/// Writes a draft beside `path` and renames it into place. After a failure, whose reason is in errno, an
/// earlier file is as it was. A link, a device or a pipe is written in place, since a rename would destroy
/// it. A caller that names the draft must have that name to itself.
bool replaceFile(const std::string& path, const StreamWriter& write, const std::string& draft = {});

/// The same for a finished text.
bool replaceFile(const std::string& path, std::string_view text, const std::string& draft = {});

/// The text of the calling thread's errno.
std::string lastSystemError();

} // namespace zq
