#include "mechanics3/keywords/keyword_table.hpp"

#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/tokenizer.hpp"

#include <vector>

namespace zq {
namespace {

/// One alternative of a row's pattern.
struct Spelling {
    std::string_view pattern;
    std::string_view stem; ///< up to the first wildcard
    const Keyword* keyword;

    bool accepts(std::string_view word) const
    {
        if (!word.starts_with(stem))
            return false;
        const std::string_view wildcards = pattern.substr(stem.size());
        if (wildcards.empty())
            return word.size() == stem.size();
        if (wildcards == "*")
            return word.size() > stem.size() || !stem.ends_with('=');
        return matches(pattern, word);
    }
};

/// The spellings by a hash of their first two characters, which leaves a word about four to try. Every
/// stem is at least that long, and a bucket keeps the order of the table.
class SpellingIndex {
public:
    static constexpr std::size_t keyLength = 2;

    SpellingIndex()
    {
        for (KeywordSection section : keywordTable())
            for (const Keyword& keyword : section)
                for (std::string_view pattern : split(keyword.pattern, '|'))
                    buckets_[bucketOf(pattern)].push_back(
                        {pattern, pattern.substr(0, pattern.find_first_of("*?")), &keyword});
    }

    std::span<const Spelling> candidatesFor(std::string_view word) const { return buckets_[bucketOf(word)]; }

private:
    static constexpr std::size_t bucketCount = 256;

    static std::size_t bucketOf(std::string_view word)
    {
        return static_cast<std::size_t>(word[0] * 26 + word[1]) % bucketCount;
    }

    std::array<std::vector<Spelling>, bucketCount> buckets_;
};

/// Words of the package's job lines that other programs read.
constexpr Keyword foreign[] = {
    {"FINDBEST=|FINDBEST=*|PREOPT=|PREOPT=*|GUESS=|GUESS=*|MSTATE=|MSTATE=*", acceptUnlogged},
    {"LIBCRC=|LIBCRC=*|BINARYDIR=|BINARYDIR=*|HESS=|HESS=*", acceptUnlogged},
    {"RERUN*|EXECUTE*|RESETICOO*|MEM_TOTAL*|KORVANE|ACCEPT|CONVERGE", acceptUnlogged},
    {"GASES|GAS|MOLECULE|PROTEINS|NUCLEIC|MONATOMIC_*|COMP_NAME=*", acceptUnlogged},
    {"LIQUID|LIQUIDS_SOL*|SOLID|SOLUTION|POLYMER|OPLSAA", acceptUnlogged},
    {"TEMP_MIN=*|TEMP_MAX=*|PRESS_INT=*|VOLUME_MAX=*|VOLUME_MIN=*", acceptUnlogged},
};

} // namespace

constinit const KeywordSection foreignKeywords = foreign;

std::array<KeywordSection, 6> keywordTable()
{
    return {jobKeywords,    forceFieldKeywords, dynamicsKeywords,
            searchKeywords, outputKeywords,     foreignKeywords};
}

const Keyword* findKeyword(std::string_view word)
{
    // Never destroyed: a worker may still read keywords while its process exits.
    static const SpellingIndex& index = *new SpellingIndex;
    if (word.size() >= SpellingIndex::keyLength)
        for (const Spelling& spelling : index.candidatesFor(word))
            if (spelling.accepts(word))
                return spelling.keyword;
    return nullptr;
}

} // namespace zq
