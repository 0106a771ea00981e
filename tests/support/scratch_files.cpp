/*
 * Reads and writes whole files as raw bytes and manages a scratch directory for a test. The
 * directory's constructor makes it under a unique name, its methods prefix entry names with that
 * path, and its destructor removes the tree in the process that made it.
 */
#include "tests/support/scratch_files.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zq::test {

namespace fs = std::filesystem;

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(file), {}};
}

void writeFile(const std::string& path, std::string_view bytes)
{
    // A bare name such as "a.txt" has an empty parent, so the path is made absolute first.
    fs::create_directories(fs::absolute(path).parent_path());
    std::ofstream file(path, std::ios::binary);
    // Flushing here brings a late write error to light; the stream's destructor would swallow it.
    if (!(file << bytes << std::flush))
        throw std::runtime_error("cannot write " + path);
}

TemporaryDirectory::TemporaryDirectory()
    : path_(fs::canonical(fs::temp_directory_path()) / "zqmin-XXXXXX"), owner_(getpid())
{
    if (!mkdtemp(path_.data()))
        throw std::runtime_error("cannot make " + path_);
}

TemporaryDirectory::~TemporaryDirectory()
{
    // A forked child that leaves through exit() must not take its parent's directory with it.
    if (getpid() != owner_)
        return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string TemporaryDirectory::write(std::string_view name, std::string_view bytes) const
{
    writeFile(*this / name, bytes);
    return *this / name;
}

bool TemporaryDirectory::has(std::string_view name) const
{
    // A symbolic link is not followed, so one that points nowhere still counts as present.
    return fs::exists(fs::symlink_status(*this / name));
}

} // namespace zq::test
