// The sections of constraints and of the coordinates that an energy profile drives.

#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/jobfiles/constraint_words.hpp"
#include "mechanics3/jobfiles/input_sections.hpp"
#include "mechanics3/jobfiles/line_text.hpp"
#include "mechanics3/molecule/atoms.hpp"
#include "mechanics3/molecule/constraints.hpp"

#include <zqmin/molecule.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

namespace zq {
namespace {

// Decides how a line without a constraint word is read, and whether groups are recognised.
enum class SectionKind { Constraints, Profile };

// One line as parsed, before its numbers are translated. Without a `value` it cannot be entered
// and makes the reading fail.
struct ConstraintLine {
    std::array<int, 4> ids{}; ///< from 1; 0 in the unused places
    int kind = 0;             ///< 0 goes by the number of atoms
    std::optional<double> value;

    bool isDriven = false; ///< from `value` to `end`
    double end = 0;
    int points = 0;
};

std::optional<double> takeValue(std::string_view& rest)
{
    // An infinity or a NaN counts as no value.
    const auto value = takeReal(rest);
    return value && std::isfinite(*value) ? value : std::nullopt;
}

// `count` must not exceed the four places. When numbers are missing, those found are still stored,
// and false keeps the caller from reading a value.
bool takeIds(std::string_view& rest, std::size_t count, ConstraintLine& line)
{
    const std::vector<int> ids = takeIntegers(rest, count);
    std::ranges::copy(ids, line.ids.begin());
    return ids.size() == count;
}

/// Nothing, after a complaint, if the word does not allow the value.
std::optional<ConstraintLine> parseWordLine(const ConstraintWord& word, std::string_view rest)
{
    ConstraintLine line{.kind = static_cast<int>(word.kind)};
    // "CHR+ 1 2 3 4" needs no number after its atoms and gets 45.
    if (takeIds(rest, atomsNeeded(word.kind), line))
        line.value = word.impliedValue ? word.impliedValue : takeValue(rest);
    // A missing value is tested as 0. That refuses an ALIM line here, while the other words allow
    // 0 and leave the line to fail in enter().
    if (!word.allows(line.value.value_or(0))) {
        ZQ_printf(word.complaint, line.value.value_or(0));
        return std::nullopt;
    }
    // Comes after the test, which applies to the number as written: "TRANS 1 2 3 4 10" passes as
    // 10 and becomes a goal of 170.
    if (line.value && word.isSupplement)
        line.value = 180 - *line.value;
    return line;
}

/// After the four atoms: "value [unused kind]", or in a profile "start [unused] end points".
ConstraintLine parseNumericLine(std::string_view rest, SectionKind section)
{
    ConstraintLine line;
    if (takeIds(rest, line.ids.size(), line))
        line.value = takeValue(rest);
    const auto second = line.value ? takeValue(rest) : std::nullopt;
    const auto third = second ? takeValue(rest) : std::nullopt;
    // With fewer than three numbers after the atoms, a profile line is an ordinary constraint too,
    // not a driven one.
    if (!third)
        return line;
    if (section == SectionKind::Constraints) {
        line.kind = integerPart(*third);
        return line;
    }
    const auto fourth = takeValue(rest);
    line.isDriven = true;
    // The number of values tells the two forms apart: "1 2 3 4 60 180 13" and "1 2 3 4 60 0 180
    // 13" both run from 60 to 180 with 13 points.
    line.end = fourth ? *third : *second;
    line.points = integerPart(fourth.value_or(*third));
    return line;
}

std::optional<ConstraintLine> parseConstraintLine(std::string_view text, SectionKind section)
{
    std::string_view rest = text;
    // The word must match exactly, in upper case. Otherwise the line is parsed again from its
    // start, since its first word is then an atom number.
    const ConstraintWord* word = std::ranges::find(constraintWords, takeWord(rest), &ConstraintWord::word);
    return word != std::end(constraintWords) ? parseWordLine(*word, rest) : parseNumericLine(text, section);
}

/// False if the line names an atom that was left out. A number beyond the file's stays, to be refused.
bool translateIds(const InputCursor& in, ConstraintLine& line)
{
    for (int& id : line.ids) {
        // Zeros mark unused places and must pass through unchanged.
        if (id < 1 || id > in.lastNumber())
            continue;
        if (in.atomAt(id) == noAtom)
            return false;
        id = toHostId(in.atomAt(id));
    }
    return true;
}

Status enter(MmMolecule& m, const ConstraintLine& line)
{
    const auto [a, b, c, d] = line.ids;
    const double value = line.value.value_or(0);
    // Stays as it is for a line without a value, which is then reported and refused below.
    Status status = Status::Failed;
    // A count above 2 is passed on less one: 13 points go in as 12, while 2 go in as 2.
    if (line.isDriven)
        status = Status{setMmDynCons(&m, a, b, c, d, 0, value, value, line.end,
                                     line.points > 2 ? line.points - 1 : line.points)};
    else if (line.value)
        status = Status{setMmCons(&m, a, b, c, d, line.kind, value)};

    // A constraint that touches only frozen atoms is dropped without a message, and the reading
    // goes on.
    if (!failed(status) || status == constraintOnFrozenAtoms)
        return Status::Ok;
    ZQ_printf("Internal constraint error [%d] (%d,%d,%d,%d %f) %d [%d]\n", code(status), a, b, c, d, value,
              line.kind, line.isDriven);
    return status;
}

Status readConstraintLine(InputCursor& in, SectionKind section)
{
    std::optional<ConstraintLine> line = parseConstraintLine(in.line, section);
    if (!line)
        return Status::Failed;
    // A line that names a left-out atom is skipped and counts as read.
    return translateIds(in, *line) ? enter(in.m, *line) : Status::Ok;
}

void warnOfGroups()
{
    ZQ_printf(" WARNING! Groups deprecated in Korvane Energy Profiles.\n");
    ZQ_printf("          Use 'DYNCONMETHOD=TOGETHER' or 'DYNCONMETHOD=GROUP' keyword\n\n");
}

Status readConstraintSection(InputCursor& in, SectionKind section)
{
    int groupCount = 0;
    bool inGroup = false;
    Status status = Status::Ok;
    // nextInSection() would not do here, since it takes the end of a group for the end of the
    // section.
    while (!failed(status) && in.nextLine()) {
        std::string_view rest = in.line;
        const std::string_view word = takeWord(rest);
        // Must be tested before "END", with which it also begins. Only a profile section sets
        // inGroup, so elsewhere such a line closes the section.
        if (inGroup && startsWithIgnoreCase(in.line, "ENDGRO")) {
            inGroup = false;
        } else if (startsWithIgnoreCase(in.line, "END")) {
            break;
        } else if (word == "GROUP") {
            // The warning is printed once a section, at its first group.
            if (++groupCount == 1)
                warnOfGroups();
            inGroup = section == SectionKind::Profile;
        } else if (!word.empty() && !word.starts_with('#')) {
            status = readConstraintLine(in, section);
        }
    }
    return status;
}

} // namespace

Status readConstraints(InputCursor& in)
{
    return readConstraintSection(in, SectionKind::Constraints);
}

Status readDrivenCoordinates(InputCursor& in)
{
    return readConstraintSection(in, SectionKind::Profile);
}

} // namespace zq
