// ko_kod: the back-end driver that the library starts for a sub-job. This one knows molecular mechanics only.

#include "programs/job_runner.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace {

/// A parent job names its force field as it would display it. These names are not keywords as they stand.
constexpr std::pair<std::string_view, std::string_view> keywordsByDisplayName[] = {
    {"MMFF94aq", "MMFFAQ"},
    {"MMFF94saq", "MMFFAQ MMFF94S"},
    {"MMFF94/linear", "MMFF94 MMFFLIN"},
    {"MMFF94s/linear", "MMFF94S MMFFLIN"},
    {"MMFF94/linearaq", "MMFFAQ MMFFLIN"},
    {"MMFF94s/linearaq", "MMFFAQ MMFF94S MMFFLIN"},
    {"MMFFUB+", "MMFFUB=2"},
    {"XFORCE", "XONLY"},
};

std::string keywordsFor(const std::string& word)
{
    constexpr std::string_view amber = "Amber";
    for (const auto& [displayName, keywords] : keywordsByDisplayName)
        if (word == displayName)
            return std::string(keywords);
    const bool hasVariant =
        word.starts_with(amber) && word.size() > amber.size() && word[amber.size()] != '9';
    return hasVariant ? "AMBER99=" + word.substr(amber.size()) : word;
}

std::string withForceFieldKeywords(std::string input)
{
    const std::size_t lineEnd = std::min(input.find_first_of("\r\n"), input.size());
    std::istringstream line(input.substr(0, lineEnd));
    std::string translated;
    for (std::string word; std::getline(line, word, ' ');)
        translated += keywordsFor(word) + ' ';
    return input.replace(0, lineEnd, translated);
}

} // namespace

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
               {.keywords = "NOBADKEYWORDS DO_PROPARC PRINTLEV=1",
                .isSubJob = true,
                .adaptInput = withForceFieldKeywords});
}
