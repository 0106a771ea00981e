/*
 * Turns a valid job input into a slightly broken one, and reads the environment variables that set
 * how many cases run and from which seed. mutated picks the changes and passes one Random through
 * them, so the sequence of draws decides the case. Adding, dropping or reordering a draw, or an
 * entry in a list drawn from, changes what a known seed reproduces.
 */
#include "tests/support/mutator.hpp"

#include "ZQUtils/utils/text.hpp"
#include "mechanics3/keywords/keyword_table.hpp"

#include <algorithm>
#include <cstdlib>

namespace zq::test {
namespace {

std::vector<std::string> linesOf(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty())
        lines.emplace_back(takeLine(text));
    return lines;
}

// Ends each line with a newline, so a text whose last line had none gains one.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text.append(line).push_back('\n');
    return text;
}

bool isNumberCharacter(char c)
{
    return isDigit(c) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
}

/// Replaces one run of digits, with its sign, point and exponent, by an awkward number.
void replaceNumber(std::string& text, Random& random)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (isDigit(text[i]) && (i == 0 || !isNumberCharacter(text[i - 1])))
            starts.push_back(i > 0 && text[i - 1] == '-' ? i - 1 : i);
    // Without a number the text stays as it is and nothing is drawn.
    if (starts.empty())
        return;
    const std::size_t start = starts[random.below(static_cast<int>(starts.size()))];
    std::size_t end = start + 1;
    while (end < text.size() && isNumberCharacter(text[end]))
        ++end;
    text.replace(start, end - start, awkwardNumbers[random.below(static_cast<int>(awkwardNumbers.size()))]);
}

void changeLines(std::string& text, Random& random)
{
    std::vector<std::string> lines = linesOf(text);
    if (lines.empty())
        return;
    // Both places are drawn whichever change follows. They may coincide, and then the swap alters
    // no line.
    const int count = static_cast<int>(lines.size()), at = random.below(count), other = random.below(count);
    switch (random.below(3)) {
    case 0:
        lines.erase(lines.begin() + at);
        break;
    case 1:
        // The inserted line is an element of the same vector, which insert by const reference
        // allows.
        lines.insert(lines.begin() + at, lines[other]);
        break;
    default:
        std::swap(lines[at], lines[other]);
    }
    text = joined(lines);
}

void replaceCharacter(std::string& text, Random& random)
{
    constexpr std::string_view characters = " \t\n\r\"\\#@=,-.0123456789eEAZaz\x01\x7f\xff";
    // The right side of an assignment is evaluated first, so the character is drawn before its
    // place. Overwriting a newline joins two lines.
    if (!text.empty())
        text[random.below(static_cast<int>(text.size()))] =
            characters[random.below(static_cast<int>(characters.size()))];
}

void addKeyword(std::string& text, Random& random)
{
    // Without a newline find answers npos, the largest size_t, and min turns it into the end of
    // the text.
    const std::size_t lineEnd = std::min(text.find('\n'), text.size());
    text.insert(lineEnd, " " + randomKeyword(random));
}

} // namespace

// No entry may hold * or ?, or the loop in randomKeyword would find wildcards in its own
// replacements.
const std::vector<std::string> awkwardNumbers = {
    "0",
    "-0",
    "-1",
    "1",
    "2",
    "7",
    "255",
    "0.5",
    "1e-300",
    "1e300",
    "-1e300",
    "1e8",
    "999999",
    "2147483647",
    "2147483648",
    "-2147483649",
    "nan",
    "inf",
    "-inf",
    "1e",
    "0x10",
    "1.5.5",
    "123456789012345678901234567890",
};

std::string randomKeyword(Random& random)
{
    constexpr std::string_view leftOut[] = {"XXX", "SPIN_AND_WATCH", "READKEYS", "READX"};
    // Each alternative between bars counts as a pattern of its own, so a keyword with three
    // spellings is three times as likely as one with a single spelling.
    std::vector<std::string_view> patterns;
    for (KeywordSection section : keywordTable())
        for (const Keyword& keyword : section)
            for (std::string_view pattern : split(keyword.pattern, '|'))
                if (std::ranges::none_of(leftOut,
                                         [&](std::string_view start) { return pattern.starts_with(start); }))
                    patterns.push_back(pattern);
    std::string word(patterns[random.below(static_cast<int>(patterns.size()))]);
    for (std::size_t wildcard; (wildcard = word.find_first_of("*?")) != std::string::npos;)
        word.replace(wildcard, 1, awkwardNumbers[random.below(static_cast<int>(awkwardNumbers.size()))]);
    return word;
}

std::string mutated(std::string text, Random& random)
{
    // One to four rounds. A round may change nothing, as when a number is replaced by itself, so
    // the result can equal the input.
    for (int changes = 1 + random.below(4); changes > 0; --changes) {
        switch (random.below(6)) {
        case 0:
        case 1:
            replaceNumber(text, random);
            break;
        case 2:
            changeLines(text, random);
            break;
        case 3:
            replaceCharacter(text, random);
            break;
        case 4:
            addKeyword(text, random);
            break;
        default:
            // Cutting is kept rare, 1/6 * 1/4 = 1 round in 24 for a text that is not empty. The
            // new length is below the old one and may be 0.
            if (random.below(4) == 0 && !text.empty())
                text.resize(random.below(static_cast<int>(text.size())));
            else
                addKeyword(text, random);
        }
    }
    return text;
}

int fuzzCaseCount(int shortCount, int longCount)
{
    // A count that is not a number reads as 0 and is raised to 1. ZQ_LONG_TESTS counts as set
    // whatever its value, even 0.
    if (const char* count = std::getenv("ZQ_FUZZ_CASES"))
        return std::max(1, std::atoi(count));
    return std::getenv("ZQ_LONG_TESTS") ? longCount : shortCount;
}

std::uint64_t firstFuzzSeed()
{
    const char* seed = std::getenv("ZQ_FUZZ_SEED");
    return seed ? std::strtoull(seed, nullptr, 10) : 1;
}

std::string_view sanitizerReport(std::string_view output)
{
    // Marks are tried in list order, not by their place in the output. The answer is a view of at
    // most 400 characters into the caller's text, which must outlive it.
    for (std::string_view mark : {"AddressSanitizer", "LeakSanitizer", "ThreadSanitizer", "runtime error:"})
        if (const std::size_t at = output.find(mark); at != std::string_view::npos)
            return output.substr(at, 400);
    return {};
}

} // namespace zq::test
