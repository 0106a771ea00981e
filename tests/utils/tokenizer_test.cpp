#include "ZQUtils/utils/tokenizer.hpp"

#include <gmock/gmock.h>

#include <random>
#include <vector>

namespace zq {
namespace {

TEST(Tokenizer, CutsKeysAndValues)
{
    const struct {
        const char* line;
        int size;
        const char *token, *value, *rest;
    } cases[] = {
        {"  opt=Abc next", 64, "OPT=ABC", "ABC", " next"},
        {"key", 64, "KEY", "", ""},
        {"a=b=c", 64, "A=B=C", "B=C", ""},
        {"title=\"a b\"c d", 64, "TITLE=\"a b\"C", "a bC", " d"},
        {R"(t='a\'b\\c\d')", 64, R"(T='a\'b\\c\d')", R"(a'b\c\d)", ""},
        {"t=x'a b'", 64, "T=X'A", "X'A", " b'"},
        {"'a b'", 64, "'A", "", " b'"},
        {"t='open end", 64, "T='open end", "open end", ""},
        {"abcdef", 5, "ABCD", "", "ef"},
        {" \t\n", 64, "", "", nullptr},
        {nullptr, 64, "", "", nullptr},
    };
    for (const auto& c : cases) {
        char token[64] = "old", value[64] = "old";
        EXPECT_STREQ(nextKeyToken(c.line, token, value, c.size), c.rest) << c.token;
        EXPECT_STREQ(token, c.token);
        EXPECT_STREQ(value, c.value);
    }
}

TEST(Tokenizer, ServesARangeLoop)
{
    std::vector<std::string> tokens;
    for (const KeyToken& token : KeyTokens(" opt\nnear=8 t='a b' "))
        tokens.push_back(token.text);
    EXPECT_THAT(tokens, testing::ElementsAre("OPT", "NEAR=8", "T='a b'"));
}

TEST(Tokenizer, CutsPlainWords)
{
    const struct {
        const char *source, *word, *rest;
    } cases[] = {
        {" aB'c d'\"e\" f", "aBc de", " f"},
        {R"(it\'s x)", "it's", " x"},
        {"\"\" x", "", " x"},
        {"  ", "", nullptr},
    };
    for (const auto& c : cases) {
        char word[64] = "old";
        EXPECT_STREQ(nextTWord(c.source, word, sizeof word), c.rest);
        EXPECT_STREQ(word, c.word);
    }
}

TEST(Tokenizer, ReadsBackWhateverWasQuoted)
{
    std::mt19937 random(1);
    for (int trial = 0; trial < 2000; ++trial) {
        std::string text(random() % 12, ' ');
        for (char& c : text)
            c = "ab \\\"'=\t"[random() % 8];
        char quoted[40] = "K=", token[40], word[40];
        ASSERT_EQ(zqQuoteStr(text.c_str(), quoted + 2, trial % 2 ? '"' : '\'', 38), 0);
        nextTWord(quoted + 2, word, sizeof word);
        ASSERT_EQ(word, text);
        nextKeyToken(quoted, token, word, sizeof word);
        ASSERT_EQ(word, text);
    }
}

TEST(Tokenizer, ACutQuotationIsStillClosed)
{
    char buffer[6];
    EXPECT_EQ(zqQuoteStr("abc", buffer, '\'', sizeof buffer), 0);
    EXPECT_EQ(zqQuoteStr("ab'", buffer, '\'', sizeof buffer), 1);
    EXPECT_STREQ(buffer, "'ab'");
}

TEST(Tokenizer, MatchesPatterns)
{
    const struct {
        const char *pattern, *word;
        bool expected;
    } cases[] = {
        {"OPT", "opt", true},       {"opt", "OPT", false},
        {"OPT", "OPTS", false},     {"PRINT*", "PRINTLEV", true},
        {"PRINT*", "PRINT", false}, {"PR*T", "print", true},
        {"PR*T", "PRT", true},      {"PR*T", "PRIN", false},
        {"*A", "BAA", false},       {"*A", "BA", true},
        {"A?", "AB", true},         {"A?", "A", false},
        {"A|B|X*", "B", true},      {"A|B|X*", "XY", true},
        {"A*|B", "A", false},       {"A\\*B", "A*B", true},
        {"A\\*B", "AXB", false},    {"A\\B", "A\\B", true},
        {"A|", "", false},          {"|A", "", true},
        {"A\\|B|C", "A\\", true},   {"A\\|B|C", "B", false},
        {"A\\|B|C", "C", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tokcmp(c.pattern, c.word), c.expected) << c.pattern << " against " << c.word;
}

} // namespace
} // namespace zq
