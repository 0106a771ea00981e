// The sections that carry properties, preferences and the choices of a conformer search.

#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/prop_archive.hpp"
#include "ZQUtils/utils/tokenizer.hpp"
#include "mechanics3/jobfiles/input_sections.hpp"
#include "mechanics3/jobfiles/line_text.hpp"
#include "mechanics3/keywords/keyword_step.hpp"
#include "mechanics3/molecule/bonds.hpp"

#include <zqmin/molecule.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zq {
namespace {

// Works on a copy of equal length: each prefix is overwritten with as many blanks, so offsets
// taken in `line` stay valid in `keywords`. `start` is where the unread rest began before the
// token was taken, so blanks ahead of the token are covered too. For " PROP:ABC" the colon is at
// 5, length is 6, and the result is six blanks and "ABC".
std::string withoutPropPrefixes(std::string_view line)
{
    std::string keywords(line);
    std::string_view rest = line;
    for (std::size_t start = 0; const auto token = takeKeyToken(rest); start = line.size() - rest.size()) {
        if (!matches("PROP:*|PROP?:*", token->text))
            continue;
        const std::size_t length = line.find(':', start) + 1 - start;
        keywords.replace(start, length, length, ' ');
    }
    return keywords;
}

Status applyFolds(MmMolecule& m, Folds folds)
{
    // New entries are zero, so an empty `Folds` comes out as zeros for all bonds and atoms;
    // selectNoConformerMoves relies on this.
    folds.bondFolds.resize(m.bondCapacity());
    folds.atomFolds.resize(m.maxAtoms);
    m.folds = std::move(folds);
    m.runFlags3.clear(RunFlag3::FoldsConverted);
    convertMmFolds(&m);
    return Status::Ok;
}

} // namespace

Status readSystemProperties(InputCursor& in)
{
    // Must be taken before the archive is read, because reading fills the dictionary. A section
    // that is not understood fails only if properties were already there.
    const bool isFirst = in.m.propDict.empty();
    if (readPropertyArchive(in.stream, in.m.propDict, "ENDSYSPROP").understood || isFirst)
        return Status::Ok;
    ZQ_printf("Problem reading SYSPROP section\n");
    return Status::Failed;
}

Status readPropertyKeywords(InputCursor& in)
{
    MmMolecule& m = in.m;
    const bool wasLenient = m.runFlags.has(RunFlag::IgnoreBadKeywords);
    m.runFlags.set(RunFlag::IgnoreBadKeywords);
    // A later section replaces the text of an earlier one. The stored text keeps the prefixes;
    // only the copy that is applied loses them.
    m.propInText.clear();
    while (in.nextInSection()) {
        m.propInText += in.line;
        ignoreStatus(applyKeywords(m, withoutPropPrefixes(in.line)), "the section is read leniently");
    }
    m.runFlags.set(RunFlag::IgnoreBadKeywords, wasLenient);
    return Status::Ok;
}

Status readPreferences(InputCursor& in)
{
    constexpr std::size_t shortestLine = 3;
    in.m.preferencesText.clear();
    while (in.nextInSection())
        if (in.line.size() >= shortestLine)
            in.m.preferencesText += in.line;
    return Status::Ok;
}

Status readConformerCodes(InputCursor& in)
{
    // Three integers set a bond and two set an atom: "4 5 2" gives 2 to the bond between atoms 4
    // and 5, while "4 1" gives 1 to atom 4. Lines with fewer integers, unknown first atoms and
    // pairs without a bond are passed over.
    Folds folds{.bondFolds = std::vector<int>(in.m.nbonds()), .atomFolds = std::vector<int>(in.m.natoms())};
    while (in.nextInSection()) {
        std::string_view rest = in.line;
        const std::vector<int> values = takeIntegers(rest, 3);
        const int atom = values.size() >= 2 ? in.atomAt(values[0]) : noAtom;
        if (atom == noAtom)
            continue;
        if (values.size() == 2)
            folds.atomFolds[atom] = values.back();
        else if (const int bond = findBond(in.m, atom, in.atomAt(values[1])); bond >= 0)
            folds.bondFolds[bond] = values.back();
    }
    return applyFolds(in.m, std::move(folds));
}

Status selectNoConformerMoves(InputCursor& in)
{
    return applyFolds(in.m, {});
}

} // namespace zq
