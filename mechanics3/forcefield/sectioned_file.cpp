/*
 * Reads a parameter file line by line and sorts the lines into named sections, leaving their text
 * unparsed. The loop carries one piece of state, whether a section is open, and text lines go to
 * the section begun last while it is. The remaining helpers test or report single lines and
 * sections, and leave it to their caller to stop.
 */
#include "mechanics3/forcefield/sectioned_file.hpp"

#include "ZQUtils/utils/output.hpp"

#include <utility>

namespace zq {

std::vector<std::string> readParameterLines(File& file)
{
    std::vector<std::string> lines;
    char buffer[132];
    while (file && gFGETS(buffer, sizeof buffer, file.get()))
        lines.emplace_back(buffer);
    return lines;
}

SectionedFile readSectionedFile(File& file, bool withExtensions)
{
    SectionedFile result;
    bool inSection = false;
    for (std::string& line : readParameterLines(file)) {
        if (line.starts_with('#') || line.starts_with('*'))
            continue;
        if (!line.starts_with('$')) {
            // Text before the first section or after an "$END" is dropped, which also keeps
            // `back()` from being called on an empty list.
            if (inSection)
                result.sections.back().lines.push_back(std::move(line));
        } else if (startsWithIgnoreCase(line, "$BEGIN")) {
            std::string_view directive, name;
            // Without a name the count is 1 and nothing changes: text that follows still goes to
            // the section already open, if there is one.
            if (scanFields(line, directive, name) == 2) {
                result.sections.push_back({std::string(name)});
                inSection = true;
            }
        } else if (startsWithIgnoreCase(line, "$END")) {
            inSection = false;
        } else if (startsWithIgnoreCase(line, "$EXTEND")) {
            // What was read before this line is kept, even a section that has had no "$END" yet.
            result.stoppedAtExtend = !withExtensions;
            if (result.stoppedAtExtend)
                break;
        } else if (inSection && result.sections.back().strayDirective.empty()) {
            result.sections.back().strayDirective = line;
        }
    }
    return result;
}

bool admitSection(const Section& section, int earlier)
{
    constexpr int sectionsPerKind = 4;
    if (earlier >= sectionsPerKind)
        ZQ_printf("Too many (%d) seperate '%s' sections\n", sectionsPerKind, section.name.c_str());
    return earlier < sectionsPerKind;
}

bool isCommentLine(std::string_view line)
{
    line = trimLeft(line);
    return line.empty() || line.front() == '#' || line.front() == '*';
}

bool isRemark(std::string_view line)
{
    return isCommentLine(line) || trimLeft(line).starts_with('!');
}

Status refuseLine(const char* format, const std::string& line)
{
    ZQ_printf(format, line.c_str());
    return Status::TypingFailed;
}

bool checkTypeNumber(int type, const std::string& line)
{
    constexpr int typeLimit = 300;
    const bool fits = type < typeLimit - 1;
    if (!fits)
        ZQ_printf("Type number '%d' is too large.  Max is %d\n>>%s\n", type, typeLimit, line.c_str());
    return fits;
}

} // namespace zq
