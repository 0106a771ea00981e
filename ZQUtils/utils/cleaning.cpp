// Emptying a molecule directory before it is reused or removed.

#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/text.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <span>
#include <system_error>

namespace zq {

thread_local char ZQ_io_errorstr[1024];

namespace {

constexpr std::string_view start_files[] = {"_korvanedir", "_korvane", "input", "info",
                                            "propin",      "display",  "cell"};
constexpr std::string_view final_files[] = {"output", "voutput", "archive", "proparc", "log", "ret_code"};
constexpr std::string_view scratchDirectories[] = {"scratch", "ko_conf_scratch", "QmMm_scratch"};

bool isScratch(std::string_view name)
{
    return isAmong(name, scratchDirectories) || name.starts_with("save.");
}

bool isKept(std::string_view name, Keep keep)
{
    if (isAmong(name, start_files))
        return keep >= Keep::JobDescription;
    const bool isResult =
        isAmong(name, final_files) || name.starts_with("gr_req") || name.starts_with("Graphi");
    return isResult && keep >= Keep::DescriptionAndResults;
}

void deleteFile(const std::string& path)
{
    if (unlink(path.c_str()) != 0)
        formatInto(ZQ_io_errorstr, "Unable to delete '%s' '%s'", path.c_str(),
                   std::generic_category().message(errno).c_str());
}

void clean(const std::string& directory, Keep keep)
{
    const auto closeListing = [](DIR* listing) { closedir(listing); };
    const std::unique_ptr<DIR, decltype(closeListing)> listing(opendir(directory.c_str()));
    if (!listing)
        return;
    while (const dirent* entry = readdir(listing.get())) {
        const std::string path = directory + '/' + entry->d_name;
        struct stat status;
        if (lstat(path.c_str(), &status) != 0)
            continue;
        if (S_ISDIR(status.st_mode) && isScratch(entry->d_name)) {
            clean(path, Keep::Nothing);
            rmdir(path.c_str());
        } else if (S_ISREG(status.st_mode) && !isKept(entry->d_name, keep)) {
            deleteFile(path);
        }
    }
}

} // namespace

void cleanMoleculeDirectory(const std::string& directory, Keep keep)
{
    ZQ_io_errorstr[0] = '\0';
    clean(directory, keep);
}

} // namespace zq

void clean_ko_dir(const char* directory, int mode)
{
    zq::guarded([&] { zq::cleanMoleculeDirectory(std::string(zq::textOf(directory)), zq::Keep{mode}); });
}
