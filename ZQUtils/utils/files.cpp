/*
 * Reads, writes, copies and examines files through C streams. Lines are read through one character
 * routine that makes the different line ends alike. Failed reads and writes are not reported at
 * once but stay recorded in the stream until File::close looks for them, so a caller has to check
 * close to know that the data arrived. A plain copy is read into memory and then replaces the
 * target as a whole, while an append goes block by block.
 */
#include "ZQUtils/utils/files.hpp"

#include "ZQUtils/utils/c_locale.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/replace_file.hpp"
#include "ZQUtils/utils/text.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdarg>
#include <optional>
#include <utility>

namespace zq {
namespace {

using FileStatus = struct stat;

constexpr int lineEnd = '\n';

/// The next character, with every kind of line end read as `lineEnd`.
int nextCharacter(std::FILE* stream)
{
    // Reads without locking the stream, so two threads must not read the same one at once.
    const int c = getc_unlocked(stream);
    // A lone CR is a line end too, so the character after it is put back; for EOF, ungetc does
    // nothing. "a\r\nb\rc" therefore reads as three lines.
    if (c == '\r')
        if (const int next = getc_unlocked(stream); next != '\n')
            std::ungetc(next, stream);
    return c == '\r' || c == '\f' ? lineEnd : c;
}

void vprintTo(std::FILE* stream, const char* format, std::va_list values)
{
    const CLocale locale;
    if (stream)
        std::vfprintf(stream, format, values);
}

/// Hands the rest of a file to `consume`, block by block.
template <class Consume>
void readBlocks(File& file, Consume consume)
{
    char block[1 << 14];
    // fread answers 0 both at the end and on an error, so callers learn of a failed read only from
    // close().
    while (const std::size_t count = std::fread(block, 1, sizeof block, file.get()))
        consume(std::string_view(block, count));
}

std::optional<FileStatus> statusOf(const char* path)
{
    FileStatus status;
    // Any failure of stat, such as a directory that may not be searched, looks the same as a
    // missing file.
    return path && stat(path, &status) == 0 ? std::optional(status) : std::nullopt;
}

// C callers of copyFile and append2File see these numbers, so they have to keep their values.
enum class CopyResult { Done = 0, SourceUnreadable = 1, TargetUnwritable = 2 };

/// A copy that fails half-way leaves the earlier target, and a link in its place is replaced.
CopyResult replaceWithCopy(File& source, const char* targetPath)
{
    std::string bytes;
    readBlocks(source, [&](std::string_view block) { bytes += block; });
    // Checked before the target is touched, so that a failed read cannot replace it with part of
    // the source.
    if (!source.close())
        return CopyResult::SourceUnreadable;
    return replaceFile(std::string(textOf(targetPath)), bytes) ? CopyResult::Done
                                                               : CopyResult::TargetUnwritable;
}

CopyResult copyBytes(const char* sourcePath, const char* targetPath, const char* targetMode)
{
    File source(std::string(textOf(sourcePath)), "rb");
    // Opening a directory for reading can succeed and fail only at the first read, so it is
    // refused here.
    if (!source || isDirectory(sourcePath))
        return CopyResult::SourceUnreadable;
    // A file appended to itself would keep finding the bytes just added. Links and other spellings
    // of the path are caught too, as device and inode are compared.
    if (isSameFile(sourcePath, targetPath))
        return CopyResult::TargetUnwritable;
    if (targetMode == std::string_view("wb"))
        return replaceWithCopy(source, targetPath);
    File target(std::string(textOf(targetPath)), targetMode);
    if (!target)
        return CopyResult::TargetUnwritable;

    // Goes straight into the target, so a failure part way leaves the blocks written so far.
    readBlocks(source, [&](std::string_view block) { target.write(block); });
    if (!target.close())
        return CopyResult::TargetUnwritable;
    return source.close() ? CopyResult::Done : CopyResult::SourceUnreadable;
}

} // namespace

bool readLine(std::FILE* stream, std::string& line)
{
    line.clear();
    int c = nextCharacter(stream);
    for (; c != lineEnd && c != EOF; c = nextCharacter(stream))
        line += static_cast<char>(c);
    // A last line without an end still counts: "a\n\nb" gives a, an empty line and b, and only
    // then false.
    return c != EOF || !line.empty();
}

void printTo(std::FILE* stream, const char* format, ...)
{
    std::va_list values;
    va_start(values, format);
    vprintTo(stream, format, values);
    va_end(values);
}

File::File(const std::string& path, const char* mode)
    : stream_(std::fopen(path.c_str(), (std::string(mode) + 'e').c_str()))
{
}

void File::print(const char* format, ...)
{
    std::va_list values;
    va_start(values, format);
    vprintTo(get(), format, values);
    va_end(values);
}

void File::write(std::string_view bytes)
{
    if (stream_ && !bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), get());
}

bool File::close()
{
    if (!stream_)
        return false;
    // Asked before fclose, after which the stream may no longer be used.
    const bool sound = !std::ferror(get());
    // Ownership is given up first, so the destructor cannot close the stream again and a second
    // close() answers false. fclose runs even after an earlier error, and can itself fail while
    // flushing the last bytes.
    return std::fclose(release()) == 0 && sound;
}

std::optional<std::string> readWholeFile(const std::string& path)
{
    File file(path, "rb");
    std::string bytes;
    if (file)
        readBlocks(file, [&](std::string_view block) { bytes += block; });
    // close() is also false for a file that did not open, so that needs no check of its own. An
    // empty file gives an empty string, not nothing.
    return file.close() ? std::optional(std::move(bytes)) : std::nullopt;
}

bool pathExists(const char* path)
{
    return statusOf(path).has_value();
}

bool isRegularFile(const char* path)
{
    const auto status = statusOf(path);
    return status && S_ISREG(status->st_mode);
}

bool isDirectory(const char* path)
{
    const auto status = statusOf(path);
    return status && S_ISDIR(status->st_mode);
}

bool isSameFile(const char* first, const char* second)
{
    const auto a = statusOf(first), b = statusOf(second);
    return a && b && a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

std::string workingDirectory()
{
    char path[PATH_MAX];
    return getcwd(path, sizeof path) ? path : "";
}

} // namespace zq

using namespace zq;

char* gFGETS(char* buffer, int size, FILE* stream)
{
    if (!buffer || !stream || size < 3)
        return nullptr;
    int length = 0;
    // Stores at most size - 2 characters, the line end included: with a size of 5, "abcdef\n"
    // arrives as "abc", "def" and "\n".
    for (int c = 0; c != lineEnd && length < size - 2; buffer[length++] = static_cast<char>(c)) {
        c = nextCharacter(stream);
        if (c == EOF && length == 0)
            break;
        // A last line without an end is given one if there is room, so callers can look for it as
        // on other lines.
        if (c == EOF)
            c = lineEnd;
    }
    buffer[length] = '\0';
    return length > 0 ? buffer : nullptr;
}

long gFTELL(FILE* stream)
{
    return stream ? std::ftell(stream) : -1;
}

namespace {

/// A missing path is refused before any file is opened, with the answer that copyBytes gives for it.
std::optional<int> refusedPaths(const char* routine, const char* source, const char* target)
{
    if (!source)
        return (refuseCall(routine, "no source path"), static_cast<int>(CopyResult::SourceUnreadable));
    if (!target)
        return (refuseCall(routine, "no target path"), static_cast<int>(CopyResult::TargetUnwritable));
    return std::nullopt;
}

} // namespace

int copyFile(const char* source, const char* target)
{
    if (const auto refused = refusedPaths("copyFile", source, target))
        return *refused;
    // The mode "wb" makes copyBytes replace the target as a whole; the target is not opened with
    // it.
    return guarded([&] { return copyBytes(source, target, "wb"); });
}

int append2File(const char* source, const char* target)
{
    if (const auto refused = refusedPaths("append2File", source, target))
        return *refused;
    return guarded([&] { return copyBytes(source, target, "ab"); });
}
