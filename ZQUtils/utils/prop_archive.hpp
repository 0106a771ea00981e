// The property archive: a dictionary as a text file, for the front end and for later jobs.
#pragma once

#include <zqmin/records/prop_dict.hpp>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace zq {

/// The first line of an archive, unless the process has read one that begins otherwise.
inline constexpr char defaultArchiveHeader[] = " Korvane Properties Archive 132";

/// Answers the number of entries written, or nothing after a write error. The stream stays open.
std::optional<int> writePropertyArchive(const PropDict& dict, std::FILE* stream);

/// The same into the job's "PROPARC" file, which is replaced only once the whole archive is written.
std::optional<int> writePropertyArchive(const PropDict& dict);

struct ArchiveRead {
    int entryCount = 0;
    bool understood = true; ///< false when a record was refused with a warning
};

/// Reads to the end of the stream, or through a line that begins with `terminator`. The new entries go
/// in front of the old ones and replace none, so a search finds the newer.
ArchiveRead readPropertyArchive(std::FILE* stream, PropDict& dict, std::string_view terminator = {});

/// The first line of the first archive that the process read, which heads all that it writes.
std::string archiveHeader();

/// The atom count that the latest archive with per-atom blocks revealed.
std::optional<int> archiveAtomCount();

/// The next text, quoted with " or ' or else a bare word; `rest` moves past it.
std::string takeArchiveText(std::string_view& rest);

/// Counts the numbers up to the next line that is blank or begins with a letter, without moving the stream.
int countComingNumbers(std::FILE* stream);

} // namespace zq
