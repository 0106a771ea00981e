/*
 * Turns a molecule into the text of a job input file and writes it to a stream. The constructor
 * settles which atoms are written, under which numbers and in what order; write() then appends
 * heading, atoms and sections to one string. The sections name atoms by these numbers, and labels
 * and typing codes are matched by position, so they must follow the order of the atom lines. The
 * layout has to suit the section readers, which take the text back in. mmWriteFile builds the
 * whole text before it touches the stream.
 */
#include "mechanics3/jobfiles/input_writer.hpp"

#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/tokenizer.hpp"
#include "mechanics3/jobfiles/constraint_words.hpp"
#include "mechanics3/jobfiles/implied_ligand_points.hpp"
#include "mechanics3/jobfiles/line_text.hpp"
#include "mechanics3/keywords/forcefield_names.hpp"
#include "mechanics3/molecule/atoms.hpp"
#include "mechanics3/molecule/constraints.hpp"
#include "mechanics3/pharmacophore/centres.hpp"
#include "mechanics3/typing/element_classes.hpp"

#include <zqmin/job_files.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace zq {
namespace {

/// A numeric hint as it stands; for any other atom, the class that its neighbours suggest.
int typingCode(const Structure& structure, int atom)
{
    constexpr int terminalHydrogenCode = 13, saturatedCarbonCode = 1;
    const int hintCode = structure.hintCodes[atom];
    // Text hints are excluded here because writeTextHints gives them a section of their own.
    if (hintCode <= hint::forType(1) && !hint::textIndexOf(hintCode))
        return hintCode;
    const int z = structure.atomicNumbers[atom], degree = structure.bondTable.degree(atom);
    if (z == element::H && degree == 1)
        return terminalHydrogenCode;
    if (z == element::C && degree == 4)
        return saturatedCarbonCode;
    // An unbonded dummy atom gets 0. An atom with no numeric hint and no special case gets its
    // negated bond count: an oxygen with two bonds gives -2.
    return z == element::dummy && degree > 0 ? ligandPointCode : -degree;
}

/// Cis and trans constraints come from a dihedral with a coded goal, and go back to one.
MmConstraint asGiven(MmConstraint constraint)
{
    // The last atom tells a dihedral from a true angle, which leaves that place empty. Only goals
    // of exactly 0 and 180 are turned back, into `cisCode` and its negative; other limits pass
    // unchanged.
    if (constraint.kind == ConstraintKind::AngleLimit && constraint.atoms.back() != noAtom &&
        (constraint.goal == 0 || constraint.goal == 180)) {
        constraint.kind = ConstraintKind::Dihedral;
        constraint.goal = constraint.goal == 0 ? cisCode : -cisCode;
    }
    return constraint;
}

/// The word under which the constraint reads back as it is; empty if only a numeric line will do.
std::string_view wordFor(const MmConstraint& constraint)
{
    const ConstraintWord* word = std::ranges::find(constraintWords, constraint.kind, &ConstraintWord::kind);
    const auto atomCount = std::ranges::count_if(constraint.atoms, [](int atom) { return atom != noAtom; });
    // The kind must have a word, the word must allow the goal, and the number of atoms must be
    // what the kind needs. If one of these fails, the numeric form is used.
    const bool fits = word != std::end(constraintWords) && word->allows(constraint.goal) &&
                      atomCount == atomsNeeded(constraint.kind);
    return fits ? word->word : "";
}

class InputWriter {
public:
    InputWriter(const MmMolecule& m, const InputFileOptions& options);
    // Callable only on a temporary or moved writer, because it moves the finished text out and
    // leaves nothing to write again.
    std::string write() &&;

private:
    /// The atom's number in the file, from 1; 0 if it has none.
    int numberOf(int atom) const { return m_.hasAtom(atom) ? numbers_[atom] : 0; }
    // Stricter than numberOf: dummy atoms at the end of the molecule may have a number and still
    // get no atom line.
    bool isWritten(int atom) const { return atom < endOfAtoms_ && numberOf(atom) > 0; }

    void writeHeading();
    void writeAtoms();
    void writeCodesAndBonds();
    void writeTextHints();
    void writeConstraints();
    void writeConstraint(const MmConstraint& constraint);
    void writeFrozenAtoms();
    void writeCentre(const CfdCentre& centre);
    void writeSection(std::string_view opening, std::string_view lines, std::string_view closing);

    // Both are references, so the molecule and the options must outlive the writer.
    const MmMolecule& m_;
    const InputFileOptions& options_;
    int endOfAtoms_;
    std::vector<int> numbers_;
    std::vector<int> written_; ///< in the order of the file
    std::string text_;
};

InputWriter::InputWriter(const MmMolecule& m, const InputFileOptions& options)
    : m_(m), options_(options), endOfAtoms_(m.natoms())
{
    // Only dummy atoms at the very end are cut off: C, O, dummy, dummy ends at 2, but a dummy with
    // a real atom after it stays.
    while (endOfAtoms_ > 0 && m.atomicNumbers[endOfAtoms_ - 1] == element::dummy)
        --endOfAtoms_;
    for (int atom = 0; atom < m.natoms(); ++atom) {
        const int place = options.keepMap.empty() ? atom : options.keepMap[atom];
        // The clamp holds map entries to the range from `noAtom` to the atom count. The number
        // must be stored before isWritten is asked, since that reads it.
        numbers_.push_back(toHostId(std::clamp(place, noAtom, m.natoms())));
        if (isWritten(atom))
            written_.push_back(atom);
    }
    // A keep map of 2, 0, 1 gives the numbers 3, 1, 2, so the atoms are written in the order 1, 2,
    // 0. Being stable, the sort leaves atoms with equal numbers in molecule order.
    std::ranges::stable_sort(written_, {}, [&](int atom) { return numberOf(atom); });
}

std::string InputWriter::write() &&
{
    writeHeading();
    writeAtoms();
    writeCodesAndBonds();
    writeTextHints();
    // The section is written even when empty if the molecule has room for constraints.
    if (m_.consCapacity > 0 || !m_.cons.empty())
        writeConstraints();
    if (m_.runFlags.has(RunFlag::Frozen))
        writeFrozenAtoms();
    if (m_.cfdCentres && m_.cfdCentres->nextGroup > 0) {
        text_ += "BEGINCFD\n";
        for (const CfdCentre& centre : m_.cfdCentres->centres)
            writeCentre(centre);
        text_ += "ENDCFD\n";
    }
    if (m_.propInText.size() > 1)
        writeSection("BEGINPROPIN\n", m_.propInText, "ENDPROPIN\n");
    if (!m_.preferencesText.empty())
        writeSection("BEGINPREFERENCES\n", m_.preferencesText, "ENDPREFERENCES\n");
    return std::move(text_);
}

void InputWriter::writeHeading()
{
    constexpr std::size_t longestName = 16;
    const std::string name(nameForFiles(m_.ffDisplayName).substr(0, longestName));
    // A given keyword line replaces the whole default line, including the force field's name.
    if (options_.keywordLine)
        text_.append(*options_.keywordLine).append("\n");
    else
        appendf(text_, " SOPT %s \n", name.empty() ? "MMFF" : name.c_str());
    text_.append(withPlainBlanks(options_.title)).append("\n");
    appendf(text_, " %3d %3d\n", m_.charge, m_.multiplicity);
}

void InputWriter::writeAtoms()
{
    // Replacement coordinates are indexed by the molecule's atoms, not by the numbers in the file.
    const std::span<const Vec3> xyz = options_.xyz.empty() ? m_.xyz : options_.xyz;
    for (const int atom : written_)
        appendf(text_, "%2d %13.9lf %13.9lf %13.9lf\n", m_.atomicNumbers[atom], xyz[atom].x, xyz[atom].y,
                xyz[atom].z);
    // This line also ends the atom region in surveyInput, which would otherwise count the labels
    // below as atoms.
    text_ += "ENDCART\n";
    text_ += "ATOMLABELS\n";
    for (const int atom : written_)
        appendf(text_, "  %s\n", inQuotes(withPlainBlanks(m_.labels[atom])).c_str());
    text_ += "ENDATOMLABELS\n";
}

void InputWriter::writeCodesAndBonds()
{
    constexpr int codesPerLine = 12;
    text_ += "HESSIAN\n";
    for (int count = 0; const int atom : written_) {
        // The break comes before the next code rather than after the twelfth, so twelve atoms make
        // one line and no empty one. Twelve stays within the twenty integers that readTypingCodes
        // takes from a line.
        if (count > 0 && count % codesPerLine == 0)
            text_ += '\n';
        appendf(text_, " %4d", typingCode(m_, atom));
        ++count;
    }
    text_ += '\n';
    // The reader takes one code for each atom line and everything after them as bonds, so the
    // bonds must follow the full set of codes. A bond is dropped if either of its atoms is not
    // written.
    for (const MmBond& bond : m_.bonds)
        if (isWritten(bond.atom1) && isWritten(bond.atom2))
            appendf(text_, " %4d %4d %4d\n", numberOf(bond.atom1), numberOf(bond.atom2), code(bond.type));
    text_ += "ENDHESSIAN\n";
}

void InputWriter::writeTextHints()
{
    // Gathered first, so that the section is left out when no atom has a text hint.
    std::string lines;
    for (const int atom : written_)
        if (const std::string_view hintText = m_.hintText(atom); !hintText.empty())
            appendf(lines, " ATOMHINT %d %s\n", numberOf(atom), inQuotes(withPlainBlanks(hintText)).c_str());
    if (!lines.empty())
        writeSection("FF_OVERRIDE\n", lines, "ENDFF_OVERRIDE\n");
}

void InputWriter::writeConstraints()
{
    // An empty atom place is no obstacle, but one atom that is not written drops the whole
    // constraint.
    const auto isAvailable = [&](int atom) { return atom == noAtom || isWritten(atom); };
    text_ += "BEGINCONSTRAINTS\n";
    for (const MmConstraint& constraint : m_.cons)
        if (constraint.kind != ConstraintKind::Unused && std::ranges::all_of(constraint.atoms, isAvailable))
            writeConstraint(asGiven(constraint));
    text_ += "ENDCONSTRAINTS\n";
}

void InputWriter::writeConstraint(const MmConstraint& constraint)
{
    const std::string_view word = wordFor(constraint);
    if (!word.empty())
        text_.append(" ").append(word);
    // With a word, an empty place is left blank and only real atoms appear. Without one, the
    // columns carry the meaning, so an empty place is written as 0 and the kind follows at the end
    // of the line.
    for (const int atom : constraint.atoms)
        text_ += atom != noAtom || word.empty() ? strprintf(" %3d", numberOf(atom)) : "    ";
    appendf(text_, " %14.8f", constraint.goal);
    if (word.empty())
        appendf(text_, " 0.0 %d", static_cast<int>(constraint.kind));
    text_ += '\n';
}

void InputWriter::writeFrozenAtoms()
{
    constexpr int numbersPerLine = 10;
    text_ += "FROZEN\n     ";
    for (int atom = 0, count = 0; atom < m_.natoms(); ++atom) {
        // Tests the number and not isWritten, so frozen dummy atoms at the end of the molecule are
        // listed too.
        if (m_.movable[atom] != frozenAtom || numberOf(atom) == 0)
            continue;
        appendf(text_, " %4d", numberOf(atom));
        if (++count % numbersPerLine == 0)
            text_ += "\n     ";
    }
    text_ += "\nENDFROZEN\n";
}

void InputWriter::writeCentre(const CfdCentre& centre)
{
    const auto [x, y, z] = centre.position;
    // Groups are counted from 0 in memory and from 1 in the file; the sum in long long cannot
    // overflow an int.
    appendf(text_, "  %-14s %14.8f %14.8f %14.8f %3lld", featureName(centre.code).c_str(), x, y, z,
            centre.group + 1LL);
    // A negative radius means that none is set, and the two values after it are then left out as
    // well.
    if (centre.radius >= 0)
        appendf(text_, " %6.3f %6.3f %2d", centre.radius, centre.second, static_cast<int>(centre.priority));
    if (const CfdAtomGroup& group = centre.atomGroup; !group.atoms.empty()) {
        text_ += " {";
        // Atoms without a number are left out of the list, but the braces and the kind are still
        // written.
        for (const int atom : group.atoms)
            if (numberOf(atom) > 0)
                appendf(text_, " %d", numberOf(atom));
        appendf(text_, " } %d", group.kind);
        if (group.weight != 0)
            appendf(text_, " %f", group.weight);
    }
    text_ += '\n';
}

void InputWriter::writeSection(std::string_view opening, std::string_view lines, std::string_view closing)
{
    // Adds a line end only if the text lacks one, so the closing word starts a line of its own,
    // where the reader looks for it.
    text_.append(opening).append(lines).append(lines.ends_with('\n') ? "" : "\n").append(closing);
}

} // namespace

std::string inputFileText(const MmMolecule& m, const InputFileOptions& options)
{
    return InputWriter(m, options).write();
}

} // namespace zq

int mmWriteFile(FILE* stream, const MmMolecule* m, const char* title, const char* keywordLine,
                const int* keepMap, const double* xyz, int useKeepMap)
{
    using namespace zq;
    // A null stream is passed on as a null molecule, so both cases take the same way out.
    return guarded(stream ? m : nullptr, [&] {
        const std::size_t count = m->natoms();
        // `keepMap` counts only when `useKeepMap` is exactly 1. A missing map or missing
        // coordinates become empty spans, which stand for the molecule's own order and positions.
        // If given, the map must hold one entry for each atom and `xyz` one point for each.
        const std::string text =
            inputFileText(*m, {.title = title ? title : " ",
                               .keywordLine = givenText(keywordLine),
                               .xyz = asPoints(xyz, xyz ? count : 0),
                               .keepMap = {keepMap, keepMap && useKeepMap == 1 ? count : 0}});
        std::fwrite(text.data(), 1, text.size(), stream);
        // The count from fwrite is not needed: flushing brings out buffered errors, and the
        // stream's error flag shows those already met.
        return std::fflush(stream) == 0 && !std::ferror(stream) ? Status::Ok : Status::Failed;
    });
}
