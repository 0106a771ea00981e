// A seeded mutator of job inputs and keyword lines, for fuzzing in the ordinary test build: the same seed
// gives the same case on every machine, so a failure names the seed that reproduces it.
#pragma once

#include "tests/support/random.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace zq::test {

/// Numbers that stress a reader: zeros, extremes, non-numbers, integers at the edges of their types.
extern const std::vector<std::string> awkwardNumbers;

/// A keyword of the library's table with its wildcards filled, leaving out the switches that deliberately
/// crash, wait or read files that the user names.
std::string randomKeyword(Random& random);

/// `text` with one to four changes: numbers replaced, lines dropped, doubled or swapped, characters
/// replaced, the text cut short, keywords added to the first line.
std::string mutated(std::string text, Random& random);

/// How many cases a fuzz test runs: `short` normally, `long` with ZQ_LONG_TESTS, ZQ_FUZZ_CASES if set.
int fuzzCaseCount(int shortCount, int longCount);

/// The seed of the first case: 1, or ZQ_FUZZ_SEED, to run a reported case again.
std::uint64_t firstFuzzSeed();

/// A sanitizer's report in a program's output, or empty.
std::string_view sanitizerReport(std::string_view output);

} // namespace zq::test
