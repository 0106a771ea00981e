// zqmin: runs the mechanics job of a directory from the command line.

#include "programs/job_runner.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr char usage[] = R"(Usage: zqmin [--threads N] JOB [options]

Runs the molecular-mechanics job that the keyword line of the input file asks for.
JOB is a directory that holds the file "input", or an input file. The results are
written beside it: "output", "archive", "proparc" and "ret_code".

  --threads N   worker threads for systematic searches and energy profiles (1 to 256)
  -i NAME       the name of the input file
  -o NAME       the name of the output file
  -d DIR        the job directory
  @FILE         read further options from a file
  --help        show this text
  --version     show the version
)";

// The usage text spells this limit out as "1 to 256", so the two must change together.
constexpr int mostThreads = 256;

using Words = std::vector<std::string>;

[[noreturn]] void refuse(const std::string& reason)
{
    std::fprintf(stderr, "zqmin: %s\n", reason.c_str());
    std::exit(EXIT_FAILURE);
}

bool has(const Words& words, const char* option)
{
    return std::ranges::find(words, option) != words.end();
}

/// Takes "--threads N" out of the command line; 0 without it.
int takeThreadCount(Words& words)
{
    const auto option = std::ranges::find(words, "--threads");
    if (option == words.end())
        return 0;
    // A trailing --threads yields an empty text, which leaves count at 0 and so fails the range
    // test below.
    const std::string text = option + 1 != words.end() ? option[1] : "";
    int count = 0;
    const char* const end = text.data() + text.size();
    // The whole word must be a number: "8x" stops at the x, short of the end. A number too large
    // for an int is read to its end but leaves count at 0, so the range test catches it.
    if (std::from_chars(text.data(), end, count).ptr != end || count < 1 || count > mostThreads)
        refuse("--threads needs a number from 1 to " + std::to_string(mostThreads));
    // Option and number leave together, so a job that stood behind them moves up to words[1],
    // where main looks for it.
    words.erase(option, option + 2);
    return count;
}

/// The runtime has ways of its own to name a job, which are left to it.
void resolveJob(std::string& job)
{
    if (job.starts_with('-') || job.starts_with('@') || job.starts_with("*PATH*"))
        return;
    // An error while looking counts as absence, because exists then answers false.
    if (std::error_code error; !std::filesystem::exists(job, error))
        refuse("no such job: " + job);
    job = zq::inputFileOf(job);
}

} // namespace

int main(int argc, char** argv)
{
    Words words(argv, argv + argc);
    // Looked for anywhere and before other checks, so either works without a job or beside a bad
    // thread count.
    if (has(words, "--help") || has(words, "--version")) {
        std::fputs(has(words, "--help") ? usage : "zqmin " ZQ_VERSION "\n", stdout);
        return EXIT_SUCCESS;
    }
    const int threads = takeThreadCount(words);
    if (words.size() < 2)
        refuse("no job given; try 'zqmin --help'");
    if (words[1].starts_with("--"))
        refuse("unknown option " + words[1] + "; try 'zqmin --help'");
    resolveJob(words[1]);
    zq::runJob(words, {.threads = threads});
}
