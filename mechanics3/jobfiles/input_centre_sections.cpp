// The sections of pharmacophore centres: the molecule's own, and those of a template.

#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/tokenizer.hpp"
#include "mechanics3/jobfiles/input_sections.hpp"
#include "mechanics3/jobfiles/line_text.hpp"
#include "mechanics3/molecule/atoms.hpp"
#include "mechanics3/pharmacophore/centres.hpp"

#include <zqmin/pharmacophore.h>

#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zq {
namespace {

// Stands in for the group of a centre line that gives none.
constexpr int newGroup = -1;

/// Atoms get their default labels only when the whole file has been read.
int atomLabelled(const Atoms& atoms, std::string_view label)
{
    // The lookup by atomByLabel comes first; the loop runs only if that finds nothing. It ignores
    // case and gives an unlabelled atom the default label it would get later. An empty label
    // matches no atom.
    int found = label.empty() ? noAtom : atomByLabel(atoms, label);
    for (int atom = 0; found == noAtom && atom < atoms.natoms(); ++atom) {
        const std::string& given = atoms.labels[atom];
        if (equalsIgnoreCase(given.empty() ? defaultLabel(atoms.atomicNumbers[atom], atom) : given, label))
            found = atom;
    }
    return found;
}

void readTemplatePoint(MmMolecule& m, std::string_view rest)
{
    const int atom = atomLabelled(m, takeQuotedWord(rest).value_or(""));
    // Coordinates on the line win over those of the labelled atom. With neither, the line is
    // passed over.
    std::optional<Vec3> point = takePoint(rest);
    if (!point && atom != noAtom)
        point = m.xyz[atom];
    if (point)
        setMmStructureTemplateCenter(&m, &point->x, 1, 1.0, 1.0);
}

void readTemplateSegment(MmMolecule& m, std::string_view rest)
{
    // The numbers are handed on as written, without translation to atoms; those beyond maxAtoms
    // are ignored.
    const std::vector<int> points = takeIntegers(rest, CfdAtomGroup::maxAtoms);
    setMmStructureTemplateSegment(&m, static_cast<int>(points.size()), points.data());
}

void readTemplateMap(MmMolecule& m, std::string_view rest)
{
    std::vector<int> ids;
    // The count is tested before a label is taken. A label that matches no atom still adds an
    // entry, so the k-th id belongs to the k-th label.
    for (std::optional<std::string> label;
         ids.size() < CfdAtomGroup::maxAtoms && (label = takeQuotedWord(rest));)
        ids.push_back(toHostId(atomLabelled(m, *label)));
    setMmStructureTemplateMap(&m, static_cast<int>(ids.size()), ids.data());
}

/// "{ atoms } kind weight". A fraction cannot be a kind, so one that stands alone is the weight.
CfdAtomGroup parseAtomGroup(std::string_view rest)
{
    CfdAtomGroup group;
    if (rest = trimLeft(rest); !takePrefix(rest, "{"))
        return group;
    for (const int number : takeIntegers(rest))
        group.atoms.push_back(fromHostId(number));
    takeUntil(rest, '}');
    const double first = takeReal(rest).value_or(0);
    const std::optional<double> second = takeReal(rest);
    // "{ 1 2 } 0.5" gives kind 0 and weight 0.5, "{ 1 2 } 3" gives kind 3 and weight 0, and "{ 1 2
    // } 3 0.5" gives kind 3 and weight 0.5. With nothing after the brace both are 0.
    const bool isWeight = !second && first != std::trunc(first);
    group.kind = isWeight ? 0 : integerPart(first);
    group.weight = isWeight ? first : second.value_or(0);
    return group;
}

CfdCentre parseCentre(std::string_view name, std::string_view rest)
{
    // The calls follow the order of the columns, so they cannot be rearranged. A column that is
    // missing takes its default: 0 for coordinates and radii, newGroup for the group, MustFit for
    // the priority.
    CfdCentre centre{.code = featureCode(name)};
    for (double& coordinate : flat(std::span(&centre.position, 1)))
        coordinate = takeReal(rest).value_or(0);
    centre.group = integerPart(takeReal(rest).value_or(newGroup));
    centre.radius = takeReal(rest).value_or(0);
    centre.second = takeReal(rest).value_or(0);
    centre.priority = CfdPriority{takeInt(rest).value_or(static_cast<int>(CfdPriority::MustFit))};
    centre.atomGroup = parseAtomGroup(rest);
    return centre;
}

/// The atoms of a template's centre are not this file's, and keep their numbers.
Status addCentreLine(InputCursor& in, CfdCentre centre, bool isOwn)
{
    std::vector<int>& atoms = centre.atomGroup.atoms;
    // Counts the atoms as written, before any that were left out are dropped.
    if (atoms.size() > CfdAtomGroup::maxAtoms) {
        ZQ_printf(" Too many atoms in centre line \n>> %s\n", in.line.c_str());
        return Status::Failed;
    }
    if (isOwn) {
        // Turns file numbers into atoms. If the second of three atom lines was skipped, "{ 1 2 3
        // }" becomes atoms 0, noAtom and 1 in a file read without an order, and the erase below
        // leaves 0 and 1. A number outside the file fails the reading instead.
        for (int& atom : atoms) {
            if (const int number = toHostId(atom); number < 1 || number > in.lastNumber()) {
                ZQ_printf("ERROR: centre line names atom %d; the file has atoms 1 to %d\n>> %s\n", number,
                          in.lastNumber(), std::string(trim(in.line)).c_str());
                return Status::Failed;
            }
            atom = in.atomAt(toHostId(atom));
        }
    }
    std::erase(atoms, noAtom); // atoms the reading left out
    // A group that has lost all its atoms, or has a negative kind, is replaced by an empty one,
    // while the centre itself is still added.
    if (atoms.empty() || centre.atomGroup.kind < 0)
        centre.atomGroup = {};
    // Both holders are optional; readCentres has filled the one used here before the first line is
    // read.
    addCentre(isOwn ? *in.m.cfdCentres : *in.m.cfdTemplate, std::move(centre));
    return Status::Ok;
}

} // namespace

Status readCentres(InputCursor& in)
{
    // The cursor still holds the line that opened the section, and this must be read before the
    // loop overwrites it. An existing holder is kept, so a second section adds to the first.
    const bool isOwn = equalsIgnoreCase(trimRight(in.line), "BEGINCFD");
    if (std::optional<CfdHolder>& holder = isOwn ? in.m.cfdCentres : in.m.cfdTemplate; !holder)
        holder.emplace();

    Status status = Status::Ok;
    // The status is tested first, so no line is consumed after a failure and in.line still holds
    // the refused one.
    while (!failed(status) && in.nextInSection()) {
        std::string_view rest = in.line;
        const std::string word = toUpper(takeWord(rest));
        if (word == "ATOM_WILDCARD")
            readTemplatePoint(in.m, rest);
        else if (word == "ATOM_GROUP")
            readTemplateSegment(in.m, rest);
        else if (word == "MAP")
            readTemplateMap(in.m, rest);
        else if (!word.empty())
            status = addCentreLine(in, parseCentre(word, rest), isOwn);
    }
    return status;
}

} // namespace zq
