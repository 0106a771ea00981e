#include "ZQUtils/utils/replace_file.hpp"

#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <system_error>

namespace zq {
namespace {

constinit std::atomic<unsigned> draftCount{0};

enum class Target {
    Absent,
    Replaceable, ///< a regular file or a symbolic link
    InPlace,     ///< a device, a pipe or a socket
};

Target targetOf(const char* path)
{
    struct stat status {};
    if (lstat(path, &status) != 0)
        return Target::Absent;
    return S_ISREG(status.st_mode) || S_ISLNK(status.st_mode) ? Target::Replaceable : Target::InPlace;
}

bool writeTo(const std::string& path, const char* mode, const StreamWriter& write)
{
    File file(path, mode);
    if (file)
        write(file.get());
    return file.close();
}

/// Undoes a draft after a failure, keeping the failure's errno.
bool discard(const char* draft)
{
    const int reason = errno;
    unlink(draft);
    errno = reason;
    return false;
}

/// A file that the user may not write is not replaced either, although its directory would allow it.
bool mayReplace(const char* path)
{
    struct stat status {};
    return lstat(path, &status) != 0 || S_ISLNK(status.st_mode) || access(path, W_OK) == 0;
}

bool writeAll(int handle, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = write(handle, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

/// Copies what can be read of `path` into `handle`; answers whether anything was.
bool copyInto(int handle, const char* path, bool& copiedAny)
{
    copiedAny = false;
    const int source = open(path, O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return errno == ENOENT;
    char buffer[4096];
    ssize_t count = 0;
    bool sound = true;
    while (sound && ((count = read(source, buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR)))
        if (count > 0) {
            sound = writeAll(handle, std::string_view(buffer, static_cast<std::size_t>(count)));
            copiedAny = true;
        }
    sound = sound && count == 0;
    close(source);
    return sound;
}

} // namespace

bool replaceFile(const std::string& path, const StreamWriter& write, const std::string& draftName)
{
    switch (targetOf(path.c_str())) {
    case Target::InPlace:
        return writeTo(path, "w", write);
    case Target::Replaceable:
        if (!mayReplace(path.c_str()))
            return false;
        break;
    case Target::Absent:
        break;
    }
    const std::string draft =
        draftName.empty() ? strprintf("%s.%d.%u.tmp", path.c_str(), getpid(), ++draftCount) : draftName;
    // The draft is made afresh, so that nothing planted under its name is written through.
    unlink(draft.c_str());
    if (writeTo(draft, "wx", write) && std::rename(draft.c_str(), path.c_str()) == 0)
        return true;
    return discard(draft.c_str());
}

bool replaceFile(const std::string& path, std::string_view text, const std::string& draft)
{
    const auto write = [&](std::FILE* stream) { std::fwrite(text.data(), 1, text.size(), stream); };
    return replaceFile(path, write, draft);
}

namespace {

/// The draft and rename of the exit path, which allocates nothing: the new file is `text`, after a copy of
/// the old one (or `header` where there was none) when `append` is set.
bool replaceWithoutAllocating(const char* path, bool append, std::string_view header, std::string_view text)
{
    const Target target = targetOf(path);
    if (target == Target::InPlace) {
        const int handle = open(path, O_WRONLY | O_CLOEXEC | (append ? O_APPEND : O_TRUNC));
        const bool written = handle >= 0 && writeAll(handle, text);
        if (handle >= 0)
            close(handle);
        return written;
    }
    if (target == Target::Replaceable && !mayReplace(path))
        return false;

    char draft[PATH_MAX + 32];
    if (std::snprintf(draft, sizeof draft, "%s.%d.%u.tmp", path, getpid(), ++draftCount) >=
        static_cast<int>(sizeof draft))
        return false;
    unlink(draft);
    const int handle = open(draft, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle < 0)
        return false;
    bool copiedAny = false;
    bool sound = !append || copyInto(handle, path, copiedAny);
    sound = sound && (!append || copiedAny || writeAll(handle, header)) && writeAll(handle, text);
    sound = close(handle) == 0 && sound;
    if (sound && std::rename(draft, path) == 0)
        return true;
    return discard(draft);
}

} // namespace

bool appendByReplacing(const char* path, std::string_view header, std::string_view text)
{
    return replaceWithoutAllocating(path, true, header, text);
}

bool replaceFileWithoutAllocating(const char* path, std::string_view text)
{
    return replaceWithoutAllocating(path, false, {}, text);
}

std::string lastSystemError()
{
    return std::generic_category().message(errno);
}

} // namespace zq
