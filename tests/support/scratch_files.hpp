// Files for tests. A failure to read or write one throws, which fails the test.
#pragma once

#include <string>
#include <string_view>

namespace zq::test {

std::string readFile(const std::string& path);
/// Also makes the directories that lead to the file.
void writeFile(const std::string& path, std::string_view bytes);

/// A new, empty directory that disappears with all it holds.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    /// Absolute, without a final "/".
    const std::string& path() const { return path_; }
    /// The path of an entry; `directory / ""` is the form that a job directory takes.
    std::string operator/(std::string_view name) const { return path_ + '/' + std::string(name); }

    /// Answers the file's path.
    std::string write(std::string_view name, std::string_view bytes) const;
    std::string read(std::string_view name) const { return readFile(*this / name); }
    bool has(std::string_view name) const;

private:
    std::string path_;
    long owner_; ///< the process that made the directory, and alone removes it
};

} // namespace zq::test
