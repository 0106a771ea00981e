// The keyword lines with which a job input file begins.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace zq {

/// The stream's next line, and one more after each that begins with the word "C". Each keeps its "\n".
std::vector<std::string> readKeywordLines(std::FILE* stream);

/// Reads only the keyword lines, where here "c" continues too, and hands them to readKeys in capitals.
ZQ_API int getKeys(std::FILE* stream, MmJobOpts* opts, RunFlags* runFlags, RunFlags2* runFlags2,
                   RangeTable* rangeTable, double* initialEnergy, int* cyclesOut, HintTable* hints,
                   MmMolecule* m);

} // namespace zq
