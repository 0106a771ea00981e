/*
 * Loads the CHARMM parameter file into typing templates, bond rows and van der Waals rows, and
 * keeps the result in a cache shared by the process. fcharmm0 reads the lines, cuts off the
 * extension if it is not wanted, enters the type names and then lets readSections sort the lines
 * by section. The names must be in the dictionary before the sections are read, because bond and
 * nonbonded lines refer to types by name.
 */
#include "mechanics3/forcefield/charmm/parameters.hpp"

#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/forcefield/parameter_cache.hpp"
#include "mechanics3/forcefield/sectioned_file.hpp"
#include "mechanics3/typing/type_template.hpp"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <span>

using namespace zq;

namespace zq {
namespace {

using Lines = std::span<const std::string>;

ParameterCache<CharmmParameters> cache;

void enterNames(CharmmParameters& parameters)
{
    constexpr int dummyAtomType = 99;
    for (const auto rows : {parameters.rules.heavyAtoms.rows(), parameters.rules.hydrogens.rows()})
        for (const TypePattern& row : rows)
            if (!row.isMarker())
                addTypeSymbol(row.name.view(), row.type, parameters.charmmDict);
    // The dummy type is entered by hand under its fixed number, apart from the names that the
    // rules supply.
    addTypeSymbol("DUM", dummyAtomType, parameters.charmmDict);
}

Status appendTemplate(const std::string& line, auto& table)
{
    TypePattern row;
    // Fails both on a line that cannot be parsed and on a row that the table does not accept.
    return failed(readTemplate(line, row, nullptr)) || !table.append(row, line) ? Status::TypingFailed
                                                                                : Status::Ok;
}

Status readNonbonded(const std::string& line, CharmmParameters& parameters)
{
    std::string_view name;
    double unused = 0, eps = 0, radius = 0, eps14 = 0, radius14 = 0;
    const int count = scanFields(line, name, unused, eps, radius, unused, eps14, radius14);
    // Name, one unused number, depth and radius are required; the fields after them are optional.
    if (count < 4)
        return refuseLine("cannot parse template in VDW section\n>> %s\n", line);
    const int type = convTypeName2Num(name, parameters.charmmDict);
    // An unknown name is an error here, not a row to skip, so a misspelt type cannot go unnoticed.
    if (type <= 0) {
        ZQ_printf("Bad type name '%s' on line:\n>>%s\n", std::string(name).c_str(), line.c_str());
        return Status::TypingFailed;
    }
    // The count tells which 1-4 values the line had. With four fields both are copied from the
    // ordinary ones, with six the depth is the line's own and the radius a copy, and with seven
    // both are its own. A later line for the same type replaces the earlier one.
    parameters.charmmProps[type] = {eps, radius, count >= 6 ? eps14 : eps, count >= 7 ? radius14 : radius};
    return Status::Ok;
}

/// Reads up to a blank line, adding to `count`. The first row of a pair holds.
Status readBonds(Lines lines, CharmmParameters& parameters, int& count)
{
    for (const std::string& line : lines) {
        const std::string_view text = trim(line);
        // Either a blank line or $END closes the list; other lines that begin with a dollar sign
        // are passed over below.
        if (text.empty() || startsWithIgnoreCase(text, "$END"))
            break;
        if (isRemark(text) || text.starts_with('$'))
            continue;
        std::string_view first, second;
        CharmmParameters::BondRow row;
        const bool complete = scanFields(text, first, second, row.kb, row.b0) == 4;
        const auto [lower, higher] = std::minmax({convTypeName2Num(first, parameters.charmmDict),
                                                  convTypeName2Num(second, parameters.charmmDict)});
        // If the lower number is at least 1, so is the higher, and one test covers both names.
        if (!complete || lower < 1)
            return refuseLine("Couldn't parse line in BOND section.\n>> %s\n", line);
        parameters.bonds.try_emplace(rowKey(lower, higher), row);
        // Counts lines read, so a repeated pair is counted although its row is not stored again.
        ++count;
    }
    return Status::Ok;
}

Status readDataLine(std::string_view section, const std::string& line, CharmmParameters& parameters)
{
    if (section == "SYMB")
        return appendTemplate(line, parameters.rules.heavyAtoms);
    if (section == "HDEF")
        return appendTemplate(line, parameters.rules.hydrogens);
    // Lines of sections with no reader are accepted and ignored, as are lines before the first
    // heading, where the section is still empty. Bond lines also end up here, after readBonds has
    // taken them.
    return section == "NONBONDED" ? readNonbonded(line, parameters) : Status::Ok;
}

Status readSections(Lines lines, CharmmParameters& parameters, int& bondCount)
{
    std::map<std::string, int> sectionsMet;
    std::string section;
    for (auto line = lines.begin(); line != lines.end(); ++line) {
        std::string_view rest = *line;
        const std::string_view firstWord = takeWord(rest);
        // Headings are compared in upper case, so they may be written in either case in the file.
        const std::string word = toUpper(firstWord);
        if (isRemark(word) || word.starts_with("$EXTEND") ||
            isAmong(word, {"CUTNB", "NBFIX", "HBOND", "END"}))
            continue;
        Status status = Status::Ok;
        if (isAmong(word, {"SYMB", "HDEF", "AROM", "BONDS", "ANGLES", "IMPROPER", "DIHEDRAL", "NONBONDED"})) {
            section = word;
            // The counter holds how often this heading was met before, and is raised in the same
            // step. readBonds looks ahead from the next line without moving the loop, which then
            // passes over the same lines as plain data.
            if (admitSection({std::string(firstWord)}, sectionsMet[section]++) && section == "BONDS")
                status = readBonds({line + 1, lines.end()}, parameters, bondCount);
        } else {
            status = readDataLine(section, *line, parameters);
        }
        if (failed(status))
            return status;
    }
    return Status::Ok;
}

} // namespace

Status fcharmm0(const std::string& path, RunFlags runFlags, CharmmParameters& parameters)
{
    File file(path, "rb");
    if (!file) {
        ZQ_printf("Error opening CHARMM parameter file\n");
        return Status::TypingFailed;
    }
    std::vector<std::string> lines = readParameterLines(file);
    const auto beginsExtension = [](std::string_view line) {
        return startsWithIgnoreCase(trimLeft(line), "$EXTEND");
    };
    // Drops everything from the first $EXTEND line to the end of the file. If there is no such
    // line, the search gives end() and nothing is erased.
    if (!runFlags.has(RunFlag::Extend))
        lines.erase(std::ranges::find_if(lines, beginsExtension), lines.end());

    // Has to precede readSections, whose bond and nonbonded lines would otherwise find no type.
    enterNames(parameters);
    int bondCount = 0;
    const Status status = readSections(lines, parameters, bondCount);
    if (!failed(status) && runFlags.messageLevel() >= 6)
        ZQ_printf("   Reading in %d bond-stretch rules\n", bondCount);
    return status;
}

std::shared_ptr<const CharmmParameters> charmmParameters(RunFlags runFlags)
{
    // The sign keeps tables with and without the extension apart, as the same file yields
    // different rows. The message level is not part of the key, so it has no say in which tables
    // are returned.
    const std::string key = (runFlags.has(RunFlag::Extend) ? "+" : "-") + pathOf("CHARMM");
    return cache.get(key, [&](CharmmParameters& parameters) {
        return !failed(fcharmm0(pathOf("CHARMM"), runFlags, parameters));
    });
}

} // namespace zq

void freeCharmm2()
{
    // Drops the cache's hold on the tables; a build that still has its shared pointer can finish
    // with them.
    cache.clear();
}

namespace zq {

} // namespace zq
