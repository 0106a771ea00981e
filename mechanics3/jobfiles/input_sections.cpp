/*
 * Walks through the part of a job file that follows the atom block and hands each section to its
 * reader. readSections compares the current line with a table of opening words; a match leads to
 * the reader, or to skipSection if the entry's condition says the section is not wanted. Lines
 * that open nothing are only checked for misplaced constraints. All readers share one cursor, so
 * what one leaves unread is next examined as a possible opening line. The first failing reader
 * ends the walk and gives its status.
 */
#include "mechanics3/jobfiles/input_sections.hpp"

#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/jobfiles/constraint_words.hpp"
#include "mechanics3/jobfiles/line_text.hpp"

#include <algorithm>
#include <string_view>

namespace zq {
namespace {

bool wantsVelocities(const InputCursor& in)
{
    return in.m.runFlags2.has(RunFlag2::Dynamics) && !in.m.runFlags.has(RunFlag::NewVelocities);
}

bool wantsFrozenAtoms(const InputCursor& in)
{
    return in.m.runFlags.has(RunFlag::Frozen);
}

/// Properties name no atoms, so what the first reading made of them stands when the atoms are reordered.
bool wantsProperties(const InputCursor& in)
{
    return in.m.runFlags.has(RunFlag::Properties) && !in.isReordering();
}

// One row of the table. A null `wanted` means that the section is read unconditionally;
// `closingWord` is used only when the section is skipped.
struct Section {
    std::string_view word;
    std::size_t significant; ///< how many of the word's letters a file must give
    Status (*read)(InputCursor&);
    bool (*wanted)(const InputCursor&) = nullptr;
    std::string_view closingWord = "END";
};

// The first matching row wins. Only the significant letters are compared, so "CONSTRAIN" opens the
// same section as "CONSTRAINT". No shortened word here begins another, and a new row should keep
// it so, or its place in the table will matter.
constexpr Section sections[] = {
    {"HESSIAN", 7, readCodesAndBonds},
    {"FF_OVERRIDE", 11, readAtomHints},
    {"BONDS", 5, readBonds},
    {"LIGAND", 6, readLigandPoints},
    {"ATOMLABELS", 10, readLabels},
    {"BEGINVELOCITY", 10, readVelocities, wantsVelocities},
    {"CONSTRAINT", 9, readConstraints},
    {"BEGINCONSTRAINTS", 9, readConstraints},
    {"DYNCON", 6, readDrivenCoordinates},
    {"FROZEN", 6, readFrozenAtoms, wantsFrozenAtoms},
    {"BEGINGROUPS", 10, readMoleculeGroups},
    {"BEGINMOL", 8, readMoleculeGroups},
    {"RIGID_GROUPS", 11, readRigidGroups},
    {"UNITCELL", 8, readUnitCell},
    {"BOUNDARY", 8, readBoundary},
    {"SYSPROP", 7, readSystemProperties, wantsProperties, "ENDSYSPROP"},
    {"BEGINPROPIN", 8, readPropertyKeywords, wantsProperties},
    {"BEGINCFD", 8, readCentres},
    {"BEGINSTRUCTPHARM", 14, readCentres},
    {"BEGINPHARM", 10, readCentres},
    {"BEGINPREFERENCES", 16, readPreferences},
    {"CONFORMER", 8, readConformerCodes},
    {"NOCONFORMER", 10, selectNoConformerMoves},
};

// The skipped lines have to be consumed, or the main loop would test them as opening lines.
// SYSPROP has a longer closing word, so a line in it that merely begins with "END" does not stop
// the skipping.
Status skipSection(InputCursor& in, const Section& section)
{
    while (in.nextLine() && !startsWithIgnoreCase(in.line, section.closingWord)) {
    }
    return Status::Ok;
}

/// Constraint lines are read only inside their sections; one elsewhere would be lost without a word.
void warnOfStrayConstraint(const InputCursor& in)
{
    std::string_view rest = in.line;
    const std::string_view word = takeWord(rest);
    if (std::ranges::find(constraintWords, word, &ConstraintWord::word) != std::end(constraintWords))
        ZQ_printf(" WARNING: a constraint outside any CONSTRAINT section is ignored: %s\n",
                  std::string(trim(in.line)).c_str());
}

} // namespace

Status readSections(InputCursor& in)
{
    const auto isOpened = [&](const Section& section) {
        return startsWithIgnoreCase(in.line, section.word.substr(0, section.significant));
    };
    Status status = Status::Ok;
    while (!failed(status) && in.nextLine() && !startsWithIgnoreCase(in.line, "#END"))
        if (const Section* section = std::ranges::find_if(sections, isOpened); section != std::end(sections))
            status = !section->wanted || section->wanted(in) ? section->read(in) : skipSection(in, *section);
        else
            warnOfStrayConstraint(in);
    return status;
}

} // namespace zq
