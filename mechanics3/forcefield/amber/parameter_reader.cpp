// Sections about single types act in the order in which they stand. Those with rows for terms are put aside
// until both files have named all their types.

#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/amber/parameters.hpp"
#include "mechanics3/forcefield/amber/rule_reader.hpp"
#include "mechanics3/typing/type_template.hpp"

#include <zqmin/records/run_flags.hpp>

#include <algorithm>
#include <cstddef>
#include <utility>

namespace zq {
namespace {

using namespace amber;

// What a section is about, whichever of its names the file uses.
enum class Kind { Symb, Hdef, Def, Prop, Vdw, VdwAlias, Charge, Bond, Pbci, Angle, Oop, Torsion };

// Case does not matter, and synonyms such as TOR and DIHE share a kind. DEF is recognised, so it
// raises no message, but its lines have no reader.
std::optional<Kind> kindOf(std::string_view sectionName)
{
    using enum Kind;
    constexpr std::pair<std::string_view, Kind> names[] = {
        {"SYMB", Symb},   {"HDEF", Hdef},   {"DEF", Def},           {"PROP", Prop},   {"MASS", Prop},
        {"VDW", Vdw},     {"NONBON", Vdw},  {"VDWALIAS", VdwAlias}, {"CHG", Charge},  {"CHARGE", Charge},
        {"BOND", Bond},   {"PBCI", Pbci},   {"ANG", Angle},         {"ANGLE", Angle}, {"OOP", Oop},
        {"TOR", Torsion}, {"DIHE", Torsion}};
    for (const auto& [name, kind] : names)
        if (equalsIgnoreCase(sectionName, name))
            return kind;
    return std::nullopt;
}

// Gathers both parameter files into one AmberParameters. The constructor enters the names of the
// rules already there, scan then runs once for each file, and readRules comes last. Type numbers,
// aliases and kept sections carry over from the first file to the second, so the second can refer
// to or replace what the first set.
class Reader {
public:
    Reader(const AmberRequest& request, AmberParameters& parameters)
        : request_(request), parameters_(parameters), dictionary_(parameters.amberDict)
    {
        addTypeSymbol("LP", amberType::LP, dictionary_);
        enterNames(parameters.rules.heavyAtoms.rows());
        enterNames(parameters.rules.hydrogens.rows());
    }

    Status scan(File& file)
    {
        for (Section& section : readSectionedFile(file, request_.withExtensions).sections) {
            const std::optional<Kind> kind = kindOf(section.name);
            if (!kind) {
                // Odd message levels report the section and even ones stay silent; it is skipped
                // either way.
                if (request_.messageLevel % 2 == 1)
                    ZQ_printf("unexpected section '%s' in params.MERK\n", section.name.c_str());
                continue;
            }
            std::vector<Section>& earlier = sections_[*kind];
            // Admission decides just whether the section is kept for readRules. Its lines about
            // single types act even when it is refused.
            const bool admitted = admitSection(section, static_cast<int>(earlier.size()));
            for (const std::string& line : section.lines)
                if (!line.starts_with('\n') && failed(readTypeLine(*kind, line)))
                    return Status::TypingFailed;
            // Has to follow the loop, since the move empties the section's lines.
            if (admitted)
                earlier.push_back(std::move(section));
        }
        return Status::Ok;
    }

    // Call after both scans, because a row may name a type that the second file defines. A kind
    // without sections still reaches its reader, with an empty list.
    Status readRules()
    {
        if (request_.messageLevel >= 6) {
            ZQ_printf("   Reading in %d bond-stretch rules\n", lineCount(Kind::Bond));
            ZQ_printf("   Reading in %d angle rules\n", lineCount(Kind::Angle));
            ZQ_printf("   Reading in %d out-of-plane rules\n", lineCount(Kind::Oop));
        }
        constexpr std::pair<Kind, decltype(&readBonds)> readers[] = {{Kind::Bond, readBonds},
                                                                     {Kind::Pbci, readIncrements},
                                                                     {Kind::Angle, readAngles},
                                                                     {Kind::Oop, readImpropers},
                                                                     {Kind::Torsion, readTorsions}};
        for (const auto& [kind, read] : readers)
            if (failed(read(sections_[kind], parameters_)))
                return Status::TypingFailed;
        return Status::Ok;
    }

private:
    /// Types that take over the whole row of `original` when its VDW line is read.
    struct Aliases {
        std::string original;
        std::vector<std::string> names;
    };

    int lineCount(Kind kind)
    {
        std::size_t count = 0;
        for (const Section& section : sections_[kind])
            count += section.lines.size();
        return static_cast<int>(count);
    }

    // Keeps the next free number one above the highest seen. With lastType 80, noting 40 changes
    // nothing, while noting 85 makes 86 the next free one.
    void noteType(int type)
    {
        parameters_.lastType = std::max(parameters_.lastType, type);
        dictionary_.nextFreeType = parameters_.lastType + 1;
    }

    void enterNames(std::span<const TypePattern> rows)
    {
        // Rows without a positive number name no type of their own.
        for (const TypePattern& row : rows)
            if (row.type > 0) {
                addTypeSymbol(row.name.view(), row.type, dictionary_);
                noteType(row.type);
            }
    }

    Status readTypeLine(Kind kind, const std::string& line)
    {
        switch (kind) {
        case Kind::Symb:
            return appendTemplate(line, parameters_.rules.heavyAtoms);
        case Kind::Hdef:
            return appendTemplate(line, parameters_.rules.hydrogens);
        case Kind::Prop:
            return readDefinition(line);
        case Kind::Vdw:
            return readVdw(line);
        case Kind::VdwAlias:
            return readAliases(line);
        case Kind::Charge:
            return readCharge(line);
        // Rows for terms wait in sections_ for readRules.
        default:
            return Status::Ok;
        }
    }

    Status appendTemplate(const std::string& line, auto& table)
    {
        // A developer's reminder on the template reader, not news for a user.
        if (request_.messageLevel >= developerMessageLevel)
            ZQ_printf("DEBUG: This is the wrong call, should rewrite & test readTemplate\n");
        TypePattern row;
        // The row is parsed with the dictionary at hand and then stored with its source line; if
        // either step fails, the whole reading stops. Its number is noted only after that, so that
        // later new types are placed above it.
        if (failed(readTemplate(line, row, &dictionary_)) || !table.append(row, line))
            return Status::TypingFailed;
        noteType(row.type);
        return Status::Ok;
    }

    Status readDefinition(const std::string& line)
    {
        std::string_view name;
        double mass = 0, polarisability = 0;
        // Name and mass are required, though the mass is not stored; a missing polarisability
        // counts as zero.
        if (scanFields(line, name, mass, polarisability) < 2)
            return refuseLine("cannot parse template MASS/POL/PROP section\n>> %s\n", line);
        std::optional<int> row = rowOfName(name, dictionary_);
        if (!row) {
            // An unknown name becomes a new type just above the highest number, provided that
            // number passes the check.
            row = parameters_.lastType + 1;
            if (!checkTypeNumber(*row, line) || addTypeSymbol(name, *row, dictionary_) < 0)
                return Status::TypingFailed;
            noteType(*row);
        }
        // Replaces the whole row, so radius, well depth and charge fall back to their defaults. A
        // type's PROP or MASS line therefore has to stand before its VDW and CHG lines.
        parameters_.types[*row] = {.polarisability = polarisability};
        return Status::Ok;
    }

    Status readVdw(const std::string& line)
    {
        std::string_view name;
        TypeRow values;
        // Name, radius and well depth are required; the polarisability may be left out.
        if (scanFields(line, name, values.radius, values.wellDepth, values.polarisability) < 3)
            return refuseLine("cannot parse template in VDW section\n>> %s\n", line);
        if (!checkTypeNumber(convTypeName2Num(name, dictionary_), line))
            return Status::TypingFailed;
        const std::optional<int> row = rowOfName(name, dictionary_);
        if (!row) {
            ZQ_printf("Could not find atom type '%s' in AMBER file\n>>%s\n", std::string(name).c_str(),
                      line.c_str());
            return Status::TypingFailed;
        }
        // A VDW line carries no charge, so the one from an earlier CHG line is saved before the
        // row is replaced. A polarisability from a PROP line is not carried over.
        values.charge = parameters_.types[*row].charge;
        parameters_.types[*row] = values;
        // Aliases are served at this moment, so a VDWALIAS line works only for VDW lines that come
        // after it. The copy includes the original's charge.
        for (const Aliases& aliases : aliases_)
            if (aliases.original == name)
                copyTo(aliases.names, values);
        return Status::Ok;
    }

    void copyTo(std::span<const std::string> names, const TypeRow& values)
    {
        // Names that are not in the dictionary are passed over without a message.
        for (const std::string& name : names)
            if (const std::optional<int> row = rowOfName(name, dictionary_))
                parameters_.types[*row] = values;
    }

    // The first word is the original and the rest are its aliases: "A B C" makes B and C follow A.
    // The limit of ten records covers both files together.
    Status readAliases(const std::string& line)
    {
        constexpr int maxRecords = 10, maxAliases = 18, maxWords = 22;
        if (aliases_.size() == maxRecords)
            return refuseLine("\n Too many VDW-RENAME records in file\n>> %s\n", line);
        const std::vector<std::string_view> words = splitWords(line);
        // Words beyond the 22nd are not counted, so a line of 30 words is refused with a count of
        // 21. An empty line gives -1 and a lone word 0, and neither makes a record.
        const int count = std::min(static_cast<int>(words.size()), maxWords) - 1;
        if (count > maxAliases) {
            ZQ_printf("\n Too many VDW-RENAME aliases (%d)\n>> %s\n", count, line.c_str());
            ZQ_printf("...break into two lines.\n");
            return Status::TypingFailed;
        }
        if (count > 0)
            aliases_.push_back(
                {std::string(words[0]), std::vector<std::string>(words.begin() + 1, words.end())});
        return Status::Ok;
    }

    Status readCharge(const std::string& line)
    {
        std::string_view name;
        double charge = 0;
        // An unknown name prints its own message and then falls through to the refusal below, so
        // both appear.
        if (scanFields(line, name, charge) == 2) {
            if (const std::optional<int> row = rowOfName(name, dictionary_)) {
                parameters_.types[*row].charge = charge;
                return Status::Ok;
            }
            ZQ_printf(" Bad type name '%s'\n", std::string(name).c_str());
        }
        return refuseLine("Unable to parse Charge line\n>>%s\n", line);
    }

    const AmberRequest& request_;
    AmberParameters& parameters_;
    TypeDict& dictionary_;
    // Within a kind the sections keep their reading order, those of the base file first.
    std::map<Kind, std::vector<Section>> sections_;
    std::vector<Aliases> aliases_;
};

/// The part of the path that the other files' names are made from.
constexpr std::string_view amber99 = "AMBER99";

File openBaseFile(std::string path, const AmberRequest& request)
{
    // The path names the AMBER99 file, and the 98 set differs in that part alone: "x/AMBER99.dat"
    // becomes "x/AMBER98.dat". A path without it is used as it stands.
    if (const std::size_t at = path.find(amber99); !request.amber99 && at != std::string::npos)
        path.replace(at, amber99.size(), "AMBER98");
    File file(path, "r");
    if (!file)
        ZQ_printf("Error opening AMBER parameter file (0)\n");
    return file;
}

// Puts the variant's name in the last AMBER99 of the path, so "94" leads to AMBER94. Each failure
// prints its message here and gives an unopened File, which famberb0 turns into TypingFailed.
File openVariantFile(std::string path, const std::string& variant)
{
    const std::size_t at = path.rfind(amber99);
    if (at == std::string::npos) {
        ZQ_printf("Badly formed path name for AMBER file '%s'\n", path.c_str());
        return {};
    }
    if (variant.size() < 2) {
        ZQ_printf("DEBUG: @TODO: shrinking!\n");
        return {};
    }
    File file(path.replace(at, amber99.size(), "AMBER" + variant), "r");
    if (!file)
        ZQ_printf("Error opening AMBER parameter file '%s'\n", path.c_str());
    return file;
}

} // namespace

// Both files are opened before the Reader touches `parameters`, so a file that cannot be opened
// leaves them unchanged. A failure during reading may leave them partly filled.
Status famberb0(const AmberRequest& request, AmberParameters& parameters)
{
    const std::string path = request.path.empty() ? pathOf("AMBER") : request.path;
    File base = openBaseFile(path, request);
    if (!base)
        return Status::TypingFailed;
    File variant;
    // Gets the original path, not the AMBER98 one, since openBaseFile changed its own copy.
    if (!request.variant.empty() && !(variant = openVariantFile(path, request.variant)))
        return Status::TypingFailed;

    Reader reader(request, parameters);
    // Without a variant the second scan gets an unopened File, so readSectionedFile must accept
    // one.
    if (failed(reader.scan(base)) || failed(reader.scan(variant)))
        return Status::TypingFailed;
    return reader.readRules();
}

} // namespace zq
