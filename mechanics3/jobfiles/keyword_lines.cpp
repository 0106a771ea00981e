#include "mechanics3/jobfiles/keyword_lines.hpp"

#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/keywords/keyword_parser.hpp"

using namespace zq;

namespace zq {

std::vector<std::string> readKeywordLines(std::FILE* stream)
{
    std::vector<std::string> lines;
    for (std::string line; readLine(stream, line);) {
        lines.push_back(line += '\n');
        if (line[0] != 'C' || isLetter(line[1]))
            break;
    }
    return lines;
}

} // namespace zq

int getKeys(std::FILE* stream, MmJobOpts* opts, RunFlags* runFlags, RunFlags2* runFlags2,
            RangeTable* rangeTable, double* initialEnergy, int* cyclesOut, HintTable* hints, MmMolecule* m)
{
    return guarded(stream, [&] {
        std::string text;
        for (std::string line; readLine(stream, line);) {
            line = toUpper(line) + ' ';
            text.append(trim(line)).append(" ");
            if (line[0] != 'C' || !isSpace(line[1]))
                break;
        }
        return readKeys(text.c_str(), opts, runFlags, runFlags2, rangeTable, initialEnergy, cyclesOut, hints,
                        m);
    });
}
