#include "mechanics3/keywords/keyword_table.hpp"

#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/tokenizer.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zq {
namespace {

/// Up to the first eight characters of a word, packed so that two beginnings compare as one number.
class WordHead {
public:
    static constexpr std::size_t length = 8;

    explicit WordHead(std::string_view word)
    {
        for (std::size_t i = 0; i < std::min(word.size(), length); ++i)
            bits_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(word[i])) << (8 * i);
    }

    /// Whether `word` has this head's characters wherever `mask` keeps them.
    bool begins(WordHead word, std::uint64_t mask) const { return (word.bits_ & mask) == bits_; }

    /// The mask that keeps the first `count` characters of a head, or all of them.
    static std::uint64_t maskFor(std::size_t count)
    {
        return count >= length ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
    }

private:
    std::uint64_t bits_ = 0;
};

/// One alternative of a row's pattern.
struct Spelling {
    Spelling(std::string_view alternative, const Keyword* row)
        : pattern(alternative), stem(alternative.substr(0, alternative.find_first_of("*?"))), keyword(row),
          head(stem), headMask(WordHead::maskFor(stem.size()))
    {
    }

    std::string_view pattern;
    std::string_view stem; ///< up to the first wildcard
    const Keyword* keyword;
    WordHead head;          ///< of the stem, to turn most words away without reading them again
    std::uint64_t headMask; ///< the characters of `head` that the stem has

    /// `wordHead` is the head of `word`.
    bool accepts(std::string_view word, WordHead wordHead) const
    {
        if (word.size() < stem.size() || !head.begins(wordHead, headMask))
            return false;
        if (stem.size() > WordHead::length && !word.starts_with(stem))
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
                    buckets_[bucketOf(pattern)].emplace_back(pattern, &keyword);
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
    if (word.size() < SpellingIndex::keyLength)
        return nullptr;
    const WordHead head(word);
    for (const Spelling& spelling : index.candidatesFor(word))
        if (spelling.accepts(word, head))
            return spelling.keyword;
    return nullptr;
}

} // namespace zq
