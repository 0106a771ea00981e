#include "ZQUtils/utils/arg_files.hpp"

#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/tokenizer.hpp"

#include <zqmin/runtime/startup.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace zq {
namespace {

/// Empty at the end of the line.
std::string nextWord(std::string_view& rest)
{
    return takeQuotedWord(rest).value_or("");
}

/// A null-terminated array in which the host frees every word, and the array itself.
char** mallocArray(const std::vector<std::string>& words)
{
    auto** array = static_cast<char**>(std::calloc(words.size() + 1, sizeof(char*)));
    if (!array)
        throw std::bad_alloc();
    try {
        std::ranges::transform(words, array, mallocCopy);
    } catch (const std::bad_alloc&) {
        std::for_each(array, array + words.size(), [](char* word) { std::free(word); });
        std::free(array);
        throw;
    }
    return array;
}

} // namespace

ArgumentFile::ArgumentFile(std::string_view specification)
    : path(takeUntil(specification, '@')), label(specification)
{
}

std::optional<std::vector<std::string>> ArgumentFile::read() const
{
    File file(path, "r");
    if (!file)
        return std::nullopt;

    std::vector<std::string> arguments;
    std::string soughtLabel = label;
    for (std::string line; file.readLine(line);) {
        std::string_view rest = line;
        std::string word = nextWord(rest);
        const bool isLabel = word.starts_with('@');
        if (isLabel && word.substr(1) == soughtLabel)
            soughtLabel.clear();
        if (!soughtLabel.empty())
            continue;

        if (word == "#@EOF")
            break;
        if (word == "#GOTO")
            soughtLabel = nextWord(rest);
        if (isLabel)
            word = nextWord(rest);
        for (; !word.empty() && !word.starts_with('#'); word = nextWord(rest))
            arguments.push_back(word);
    }
    return arguments;
}

} // namespace zq

int insertArgv(char*** argv, int* argc, int index, const char* specification)
{
    using namespace zq;
    return guarded(argv && argc ? specification : nullptr, [&] {
        const auto inserted = ArgumentFile(specification).read();
        if (!inserted)
            return Status::Failed;
        std::vector<std::string> words;
        for (int i = 0; i < *argc; ++i)
            words.emplace_back(textOf((*argv)[i]));
        const auto position = std::clamp<std::ptrdiff_t>(index + 1L, 0, std::ssize(words));
        words.insert(words.begin() + position, inserted->begin(), inserted->end());
        *argv = mallocArray(words);
        *argc = static_cast<int>(words.size());
        return Status::Ok;
    });
}
