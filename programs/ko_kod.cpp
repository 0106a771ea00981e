// ko_kod: the back-end driver that the library starts for a sub-job. This one knows molecular mechanics only.

#include "programs/job_runner.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> words(argv, argv + argc);
    if (words.size() < 4 || words[1] != "--run-molecule" || words.end()[-2] != "-m") {
        std::fputs("Usage: ko_kod --run-molecule [--threads N] -m DIRECTORY\n", stderr);
        return EXIT_FAILURE;
    }
    const std::string& directory = words.back();
    if (std::error_code error; !std::filesystem::is_directory(directory, error)) {
        std::fprintf(stderr, "ko_kod: no such directory: %s\n", directory.c_str());
        return EXIT_FAILURE;
    }
    // The runtime must not see the options: it would take the parent's directory for the job's.
    zq::runJob({words.front(), zq::inputFileOf(directory)},
               {.keywords = "NOBADKEYWORDS DO_PROPARC PRINTLEV=1", .isSubJob = true});
}
