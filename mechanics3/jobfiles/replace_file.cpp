/*
 * Both overloads end in one routine, which picks between writing in place and renaming a finished
 * draft over the target.
 */
#include "mechanics3/jobfiles/replace_file.hpp"

#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/text.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace zq {
namespace {

// The process id keeps drafts of different processes apart, this counter those of threads within
// one.
constinit std::atomic<unsigned> draftCount{0};

bool writeInPlace(const std::string& path, const StreamWriter& write)
{
    File file(path, "w");
    if (file)
        write(file.get());
    return file.close();
}

} // namespace

bool replaceFile(const std::string& path, const StreamWriter& write, const std::string& draftName)
{
    // lstat looks at a link itself, where stat would follow it and report the target.
    if (struct stat status; lstat(path.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode))
            return writeInPlace(path, write);
        // A rename needs no write permission on the old file, so a read-only one would be replaced
        // without this test.
        if (access(path.c_str(), W_OK) != 0)
            return false;
    }
    const std::string draft =
        draftName.empty() ? strprintf("%s.%d.%u.tmp", path.c_str(), getpid(), ++draftCount) : draftName;
    if (writeInPlace(draft, write) && std::rename(draft.c_str(), path.c_str()) == 0)
        return true;
    // unlink may overwrite errno, which the caller reads for the reason.
    const int reason = errno;
    unlink(draft.c_str());
    errno = reason;
    return false;
}

bool replaceFile(const std::string& path, std::string_view text, const std::string& draft)
{
    const auto write = [&](std::FILE* stream) { std::fwrite(text.data(), 1, text.size(), stream); };
    return replaceFile(path, write, draft);
}

std::string lastSystemError()
{
    return std::generic_category().message(errno);
}

} // namespace zq
