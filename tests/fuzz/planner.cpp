// The texts of a job, one a line, given to the planner. The last bytes also serve as its numbers.

#include "tests/fuzz/harness.hpp"

#include <zqmin/planner.h>

#include <algorithm>
#include <array>
#include <sstream>

namespace {

using Numbers = std::array<signed char, 8>;

// Masking keeps each number in range even for negative bytes: -1 & 3 is 3, and -2 & 1 is 0.
void listTasks(const char* line, const char* method, const Numbers& n)
{
    const AtomRowCounts rows = {.row1 = 2, .row2 = 1, .heavy = n[0] & 1};
    char listing[ZQ_TASK_LIST_SIZE], jobs[ZQ_TASK_LIST_SIZE], steps[ZQ_TASK_LIST_SIZE];
    getTasksU(&line, 1, method, "", "", n[1] & 1, 18.0, n[2] & 1, n[3] & 3, n[4] & 1, n[5] & 1, n[6] & 1,
              &rows, 0, 0, n[7] & 7, listing, jobs, steps, nullptr, nullptr, nullptr, nullptr);
}

// The trailing zeros match the character arguments in number, five and then three, as the hidden
// string lengths of a Fortran interface do.
void classify(const char* word, const char* basis)
{
    char className[23], spin[3], base[48], suffix[129], part[32], shortSuffix[32], display[64];
    int kind = 0;
    IsMethod4(word, className, spin, base, suffix);
    parselevel_(word, basis, spin, part, shortSuffix, &kind, 0, 0, 0, 0, 0);
    prettyprintmethod_(word, basis, display, 0, 0, 0);
}

} // namespace

void zq::fuzz::feed(const std::string& text)
{
    // Missing lines stay empty strings, and text after the sixth line is not used as a line.
    std::array<std::string, 6> lines;
    std::istringstream stream(text);
    for (std::string& line : lines)
        std::getline(stream, line);
    const auto line = [&](int index) { return lines[index].c_str(); };
    Numbers n{};
    // Copied backwards, so n[0] is the last byte; a text shorter than eight bytes leaves the rest
    // zero.
    std::copy_n(text.rbegin(), std::min(n.size(), text.size()), n.begin());

    int elementCounts[103] = {0, 2};
    // The index runs from 1 to 64, inside the array. A last byte of 'A' (65) gives 65 & 63 = 1 and
    // so raises entry 2.
    ++elementCounts[1 + (n[0] & 63)];
    char script[1024];
    CmdList7(line(0), line(1), line(2), line(3), n[1] & 1, line(4), line(5), line(2), line(3), elementCounts,
             0, 1, n[2], n[3] * 256 + n[4], n[5], 0, n[6], n[7] & 3, 0, nullptr, nullptr, 0, script,
             sizeof script);
    listTasks(line(0), line(1), n);
    classify(line(1), line(2));
}
