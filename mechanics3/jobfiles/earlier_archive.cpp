/*
 * Sets a file aside under a second name beside it and later either puts it back or drops it. The
 * state leaves Watching once, in keep(), and both restore() and release() move it to Settled, so
 * whichever comes first decides and the destructor's restore() then does nothing. If the file
 * cannot be kept, the state is Settled at once and the path is left alone.
 */
#include "mechanics3/jobfiles/earlier_archive.hpp"

#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/replace_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

namespace zq {
namespace {

enum class Kind { Absent, File, Link, Other };

Kind kindOf(const std::string& path)
{
    struct stat status {};
    // lstat looks at a link itself, so a dangling link counts as present.
    if (lstat(path.c_str(), &status) != 0)
        return Kind::Absent;
    if (S_ISLNK(status.st_mode))
        return Kind::Link;
    return S_ISREG(status.st_mode) ? Kind::File : Kind::Other;
}

bool isSameEntry(const std::string& first, const std::string& second)
{
    struct stat one {
    }, other{};
    return lstat(first.c_str(), &one) == 0 && lstat(second.c_str(), &other) == 0 &&
           one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

/// A second name for the same file or link costs no space; a copy serves where links are not allowed.
bool keepUnder(const std::string& path, const std::string& kept, Kind kind)
{
    // Without flags, linkat names a symbolic link itself, not its target. A hard link preserves
    // the old contents only if the job puts a new file at the path; writing into the existing one
    // would change both names.
    if (linkat(AT_FDCWD, path.c_str(), AT_FDCWD, kept.c_str(), 0) == 0)
        return true;
    if (kind != Kind::File)
        return false;
    const auto bytes = readWholeFile(path);
    return bytes && replaceFile(kept, *bytes);
}

} // namespace

EarlierArchive::EarlierArchive(std::string path) : path_(std::move(path)), kept_(path_ + ".earlier") {}

EarlierArchive::~EarlierArchive()
{
    restore();
}

void EarlierArchive::keep()
{
    if (state_ != State::Watching)
        return;
    // A leftover under the second name would make linkat fail.
    std::remove(kept_.c_str());
    switch (const Kind kind = kindOf(path_)) {
    case Kind::Absent:
        state_ = State::KeptNone;
        break;
    case Kind::Other: // no writer replaces a device or a pipe
        state_ = State::Settled;
        break;
    default:
        state_ = keepUnder(path_, kept_, kind) ? State::Kept : State::Settled;
    }
}

void EarlierArchive::restore()
{
    switch (std::exchange(state_, State::Settled)) {
    case State::Kept:
        // A rename between two names of one file would leave both.
        if (isSameEntry(kept_, path_))
            std::remove(kept_.c_str());
        else
            std::rename(kept_.c_str(), path_.c_str());
        break;
    case State::KeptNone:
        // Checked again because the job may have written nothing, or something that is not a file.
        if (const Kind kind = kindOf(path_); kind == Kind::File || kind == Kind::Link)
            std::remove(path_.c_str());
        break;
    default:
        break;
    }
}

void EarlierArchive::release()
{
    if (std::exchange(state_, State::Settled) == State::Kept)
        std::remove(kept_.c_str());
}

} // namespace zq
