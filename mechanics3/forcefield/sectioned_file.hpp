// The text format of the MMFF94 and AMBER parameter files: tables between "$BEGIN NAME" and "$END" lines,
// and, after an "$EXTEND" line, tables that only runs with extensions may use.
#pragma once

#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/text.hpp"

#include <zqmin/records/status.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace zq {

struct Section {
    std::string name;
    /// With their line ends, but without the lines that have "#", "*" or "$" in column 1.
    std::vector<std::string> lines;
    std::string strayDirective; ///< the first "$" line in it that means nothing
};

struct SectionedFile {
    std::vector<Section> sections; ///< in file order
    bool stoppedAtExtend = false;
};

/// The lines of any parameter file, with their ends. One of over 130 characters counts as several.
std::vector<std::string> readParameterLines(File& file);

SectionedFile readSectionedFile(File& file, bool withExtensions);

/// A kind of table may come in four sections. For any further one, `earlier` being the number met before
/// it, this prints a message and answers false.
bool admitSection(const Section& section, int earlier);

/// Blank, or with "#" or "*" as the first character that is not.
bool isCommentLine(std::string_view line);

/// The same, or with "!", as AMBER and CHARMM files have it.
bool isRemark(std::string_view line);

/// Prints `format`, whose one conversion is the offending line, and answers TypingFailed.
Status refuseLine(const char* format, const std::string& line);

/// Whether a table has room for the type; if not, after a message quoting `line`.
bool checkTypeNumber(int type, const std::string& line);

inline bool takeField(std::string_view& rest, int& field)
{
    const auto value = takeInt(rest);
    field = value.value_or(field);
    return value.has_value();
}

inline bool takeField(std::string_view& rest, double& field)
{
    const auto value = takeReal(rest);
    field = value.value_or(field);
    return value.has_value();
}

inline bool takeField(std::string_view& rest, std::string_view& field)
{
    field = takeWord(rest);
    return !field.empty();
}

/// Reads integers, reals and words in turn until one is missing, and answers how many were read.
template <class... Fields>
int scanFields(std::string_view line, Fields&... fields)
{
    int count = 0;
    (void)((takeField(line, fields) && ++count) && ...);
    return count;
}

} // namespace zq
