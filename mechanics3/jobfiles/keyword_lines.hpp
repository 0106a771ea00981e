// The keyword lines with which a job input file begins.
#pragma once

#include <zqmin/export.h>
#include <zqmin/internals.h>
#include <zqmin/records/molecule.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace zq {

/// The stream's next line, and one more after each that begins with the word "C". Each keeps its "\n".
std::vector<std::string> readKeywordLines(std::FILE* stream);

/// Reads only the keyword lines, where here "c" continues too, and hands them to readKeys in capitals.
using ::getKeys;

} // namespace zq
