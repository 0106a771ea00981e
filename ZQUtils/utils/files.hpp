// An owning file handle, the line reader of every text file, and operations on whole files.
#pragma once

#include <zqmin/runtime/files.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zq {

/// Reads one line, without its end (LF, CR, CR LF or form feed). False at the end of the file.
bool readLine(std::FILE* stream, std::string& line);

/// fprintf with numbers as in the "C" locale.
void printTo(std::FILE* stream, const char* format, ...) ZQ_PRINTF_LIKE(2, 3);

/// A stream that closes itself and is not inherited by child programs. A writer need not check each
/// write: close() reports whether all of them reached the file.
class File {
public:
    File() = default;
    /// Opens with an fopen mode. The handle tests false if that failed, and then ignores writes.
    File(const std::string& path, const char* mode);
    /// Takes over an open stream.
    explicit File(std::FILE* stream) : stream_(stream) {}

    explicit operator bool() const { return stream_ != nullptr; }
    std::FILE* get() const { return stream_.get(); }
    std::FILE* release() { return stream_.release(); }

    bool readLine(std::string& line) { return stream_ && zq::readLine(get(), line); }
    void print(const char* format, ...) ZQ_PRINTF_LIKE(2, 3);
    void write(std::string_view bytes);

    /// False if the file was not open, or if any read, any write or the closing failed.
    [[nodiscard]] bool close();

private:
    struct Closer {
        void operator()(std::FILE* stream) const { std::fclose(stream); }
    };
    std::unique_ptr<std::FILE, Closer> stream_;
};

/// The bytes of a file, or nothing if it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);

// These follow symbolic links.
bool pathExists(const char* path);
bool isRegularFile(const char* path);
bool isDirectory(const char* path);
bool isSameFile(const char* first, const char* second);

/// Empty if it cannot be found out.
std::string workingDirectory();

enum class Keep {
    Nothing = 0,
    JobDescription = 1,
    DescriptionAndResults = 2,
};

/// Deletes the other files and the scratch directories of a molecule directory. Links are never followed.
void cleanMoleculeDirectory(const std::string& directory, Keep keep);

/// The last failure of this thread's last cleaning; empty if there was none.
extern thread_local char ZQ_io_errorstr[1024];

} // namespace zq
