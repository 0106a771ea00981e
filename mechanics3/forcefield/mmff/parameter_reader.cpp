// Reads params.MMFF94, whose own comments describe its sections, and keeps the result for the process.

#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/thread_keeps.hpp"
#include "ZQUtils/utils/units.hpp"
#include "mechanics3/forcefield/mmff/parameters.hpp"
#include "mechanics3/forcefield/parameter_cache.hpp"
#include "mechanics3/forcefield/sectioned_file.hpp"
#include "mechanics3/typing/type_template.hpp"

#include <zqmin/force_fields.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

using namespace zq;

namespace zq {
namespace {

// The tag matters on a row that repeats the key before it. A tagged row with a new key sets the
// values of both variants, like an untagged one.
constexpr std::string_view variantTag = "C94S";

/// The state of one section's reading.
struct Reader {
    MmffParameters& tables;
    // Starts at zero for each section, so the order is checked within a section and not across two
    // of them.
    std::array<int, 5> previousKey{};
    /// The last row kept, which a row with the variant tag amends; null if an earlier section hides it.
    TorsionRow* previousTorsion = nullptr;
    // Points into a vector that may move its rows when it grows; the statement that adds a row
    // also replaces this pointer, so it does not go stale.
    OutOfPlaneRow* previousOutOfPlane = nullptr;

    // Stores the new key even when the answer is no, so a comparison with the previous key has to
    // be made before this call. Equal keys pass, which lets rows for several bond types share a
    // pair. Keys shorter than five numbers are filled up with zeros.
    bool inOrder(const std::array<int, 5>& key) { return std::exchange(previousKey, key) <= key; }
};

using Line = const std::string&;

// ---- Types

template <auto MmffRules::*table>
Status readTemplateLine(Reader& reader, Line line)
{
    TypePattern row;
    if (failed(readNumericTemplate(line, row)) || !(reader.tables.rules.*table).append(row, line))
        return Status::TypingFailed;
    // The first pattern that names an element supplies the type's atomic number. PROP is read
    // later and overwrites it.
    if (TypeProps& props = reader.tables.aProps.define(row.type); props.anum == 0)
        props.anum = row.element;
    return Status::Ok;
}

Status readAromatic(Reader& reader, Line line)
{
    return reader.tables.rules.readAromaticDescriptor(line);
}

/// The row that a line about `type` fills, or null after a message.
TypeProps* rowForType(Reader& reader, bool parsed, int type, const char* complaint, Line line)
{
    // Negative numbers are refused before checkTypeNumber and define see them. The sections that
    // describe types all fill the same row, one group of columns at a time.
    if (!parsed || type < 0) {
        ignoreStatus(refuseLine(complaint, line), "the null row refuses the line");
        return nullptr;
    }
    return checkTypeNumber(type, line) ? &reader.tables.aProps.define(type) : nullptr;
}

Status readEquivalences(Reader& reader, Line line)
{
    std::string_view symbol;
    int type = 0;
    // The line supplies four levels; the fifth stays 0.
    std::array<int, 5> level{};
    const bool parsed = scanFields(line, symbol, type, level[0], level[1], level[2], level[3]) == 6;
    TypeProps* props =
        rowForType(reader, parsed, type, "cannot parse template in DEF section\n>> %s\n", line);
    if (!props)
        return Status::TypingFailed;
    props->defLevel = level;
    return Status::Ok;
}

ChargeMark chargeMarkOf(char mark, Line line)
{
    switch (mark) {
    case '+':
        return ChargeMark::Plus;
    case '-':
        return ChargeMark::Minus;
    case '*':
        return ChargeMark::Bridging;
    default:
        ZQ_printf("cannot parse charge dative bond '%c' in PROP section\n>> %s\n", mark, line.c_str());
        return ChargeMark::None;
    }
}

/// What may follow the integers of a PROP line: [mark] [charge] [xN].
void readOptionalProperties(std::string_view rest, TypeProps& props, Line line)
{
    const auto endsLine = [](std::string_view word) {
        return word.empty() || word[0] == '#' || word[0] == '!';
    };
    // Cleared first, so that a second PROP line for a type does not inherit marks from the one
    // before.
    props.chgMark = ChargeMark::None;
    props.chrg = 0;
    props.xClass = coordination::none;

    std::string_view word = takeWord(rest);
    // A single character that is no digit is a mark, so \"-\" is read as one while \"-1\" and
    // \"1\" go on as charges. In \"+ 0.5 x3\" the mark is taken here, then the charge 0.5, then
    // the class 3.
    if (!endsLine(word) && word.size() == 1 && !isDigit(word[0])) {
        props.chgMark = chargeMarkOf(word[0], line);
        word = takeWord(rest);
    }
    // This also rules out an empty word, which the look at word[0] below depends on.
    if (endsLine(word))
        return;
    // A word that starts with x means that the charge was left out, so it is kept for the class
    // below.
    if (word[0] != 'x') {
        if (!takeField(word, props.chrg))
            ignoreStatus(refuseLine("cannot parse charge in PROP section\n>> %s\n", line),
                         "a message of this line does not stop the reading");
        word = takeWord(rest);
    }
    if (takePrefix(word, "x") && !word.empty() && isDigit(word[0]))
        takeField(word, props.xClass);
}

Status readProperties(Reader& reader, Line line)
{
    constexpr int TypeProps::*columns[] = {&TypeProps::anum, &TypeProps::crd,  &TypeProps::val,
                                           &TypeProps::pilp, &TypeProps::mltb, &TypeProps::arom,
                                           &TypeProps::lin,  &TypeProps::sbmb};
    std::string_view rest = line;
    int type = 0;
    // The columns are collected apart and copied once all eight have parsed, so a broken line
    // leaves the type's row as it was.
    TypeProps given;
    const bool parsed = takeField(rest, type) && std::ranges::all_of(columns, [&](auto column) {
                            return takeField(rest, given.*column);
                        });
    TypeProps* props = rowForType(reader, parsed, type, "cannot parse template PROP section\n>> %s\n", line);
    if (!props)
        return Status::TypingFailed;
    for (auto column : columns)
        props->*column = given.*column;
    readOptionalProperties(rest, *props, line);
    return Status::Ok;
}

Status readVdw(Reader& reader, Line line)
{
    int type = 0;
    double alpha = 0, n = 0, a = 0, g = 0;
    std::string_view mark;
    const bool parsed = scanFields(line, type, alpha, n, a, g, mark) >= 5;
    TypeProps* props =
        rowForType(reader, parsed, type, "cannot parse template in VDW section\n>> %s\n", line);
    if (!props)
        return Status::TypingFailed;
    props->alpha = alpha;
    props->vdwN = n;
    props->vdwA = a;
    props->vdwG = g;
    // The mark is optional; a type without one gets '-'.
    props->daMark = mark.empty() ? '-' : mark[0];
    return Status::Ok;
}

Status readPartialIncrement(Reader& reader, Line line)
{
    int unused = 0, type = 0;
    double pbci = 0, fcadj = 0;
    const bool parsed = scanFields(line, unused, type, pbci, fcadj) == 4;
    TypeProps* props =
        rowForType(reader, parsed, type, "cannot parse template in PBCI section\n>> %s\n", line);
    if (!props)
        return Status::TypingFailed;
    props->pbci = pbci;
    props->fcadj = fcadj;
    return Status::Ok;
}

// ---- Bonds

Status readBond(Reader& reader, Line line)
{
    BondRow row;
    int i = 0, j = 0;
    if (scanFields(line, row.bondType, i, j, row.kb, row.r0) < 5)
        return refuseLine("Couldn't parse line in BOND section.\n>> %s\n", line);
    if (!reader.inOrder({i, j}))
        return refuseLine("Bond entries in paramater file must be in order.\n>> %s\n", line);
    // Rows of a pair are gathered in one list, in file order, and each carries its bond type.
    reader.tables.bonds[rowKey(i, j)].push_back(row);
    return Status::Ok;
}

Status readReferenceBond(Reader& reader, Line line)
{
    BondRow row;
    int z1 = 0, z2 = 0;
    if (scanFields(line, z1, z2, row.r0, row.kb) < 4)
        return refuseLine("Couldn't parse line in BNDK section.\n>> %s\n", line);
    // The lower atomic number goes first, so 8 6 and 6 8 share one key. try_emplace keeps the
    // first row of a pair and passes over later ones.
    reader.tables.referenceBonds.try_emplace(rowKey(std::min(z1, z2), std::max(z1, z2)), row);
    return Status::Ok;
}

Status readChargeIncrement(Reader& reader, Line line)
{
    ChargeRow row;
    int i = 0, j = 0;
    if (scanFields(line, row.bondType, i, j, row.increment) < 4)
        return refuseLine("Couldn't parse line in CHG section.\n>> %s\n", line);
    if (!reader.inOrder({i, j}))
        return refuseLine("Charge entries in paramater file must be in order.\n>> %s\n", line);
    reader.tables.charges[rowKey(i, j)].push_back(row);
    return Status::Ok;
}

Status readDipole(Reader& reader, Line line)
{
    // A line that does not yield all four fields is passed over without a message and does not
    // stop the reading.
    if (DipoleRow row; scanFields(line, row.owner, row.partner, row.bondType, row.debye) == 4)
        reader.tables.dipoles.push_back(row);
    return Status::Ok;
}

// ---- Angles

/// ANG and STBN rows both have a type index, three atom types and two values.
template <class Row>
Status readAngleRow(Reader& reader, RowTable<Row>& table, const char* complaint, Line line)
{
    int index = 0, i = 0, j = 0, k = 0;
    double first = 0, second = 0;
    if (scanFields(line, index, i, j, k, first, second) < 6)
        return refuseLine(complaint, line);
    // The order runs by central type and then by the first outer type, with a negative one counted
    // as 0. The third type and the index take no part, so their order is free.
    if (!reader.inOrder({j, std::max(i, 0)}))
        return refuseLine("Angle types must be in ascending order.\n>> %s\n", line);
    table.try_emplace(rowKey(index, i, j, k), Row{first, second});
    return Status::Ok;
}

Status readAngle(Reader& reader, Line line)
{
    return readAngleRow(reader, reader.tables.angles, "Couldn't parse line in ANG section.\n>> %s\n", line);
}

Status readStretchBend(Reader& reader, Line line)
{
    return readAngleRow(reader, reader.tables.stretchBends, "Couldn't parse line in STBN section.\n>> %s\n",
                        line);
}

Status readDefaultStretchBend(Reader& reader, Line line)
{
    StretchBendRow row;
    int i = 0, j = 0, k = 0;
    if (scanFields(line, i, j, k, row.first, row.second) < 4)
        return refuseLine("Couldn't parse line in DFSB section.\n>> %s\n", line);
    reader.tables.defaultStretchBends.try_emplace(rowKey(i, j, k), row);
    return Status::Ok;
}

Status readOutOfPlane(Reader& reader, Line line)
{
    std::array<int, 3> outer{};
    int centre = 0;
    double koop = 0;
    std::string_view tag;
    if (scanFields(line, outer[0], centre, outer[1], outer[2], koop, tag) < 5)
        return refuseLine("Couldn't parse line in OOP section.\n>> %s\n", line);
    OutOfPlaneRow* const previous = reader.previousOutOfPlane;
    // Must be worked out before inOrder, which overwrites the previous key. The null test keeps
    // the first row of a section from being compared with a row that does not exist.
    const bool repeats = previous && centre == reader.previousKey[0] && outer == previous->outer;
    if (!reader.inOrder({centre}))
        return refuseLine("OOP types must be in ascending order.\n>> %s\n", line);

    // A new row serves both variants until a tagged repeat replaces the MMFF94s value: koop 0.03
    // followed by a tagged 0.015 leaves 0.03 for MMFF94 and 0.015 for MMFF94s.
    if (!repeats)
        reader.previousOutOfPlane =
            &reader.tables.outOfPlane[rowKey(centre)].emplace_back(OutOfPlaneRow{outer, {{koop, koop}}});
    else if (tag == variantTag)
        previous->koop[MmffVariant::Mmff94s] = koop;
    else
        return refuseLine("Duplicate Entry In MMFF94 Torsion Section.\n>> %s\n", line);
    return Status::Ok;
}

// ---- Torsions

Status readTorsion(Reader& reader, Line line)
{
    int index = 0, i = 0, j = 0, k = 0, l = 0;
    std::array<double, 3> v{};
    std::string_view tag;
    if (scanFields(line, index, i, j, k, l, v[0], v[1], v[2], tag) < 8)
        return refuseLine("Couldn't parse line in TOR section.\n>> %s\n", line);
    // The central pair leads the key and the index comes last, so the file has to be sorted by
    // central bond first. The lookup key further down keeps the plain order of index and atoms.
    const std::array key{j, k, i, l, index};
    const bool repeats = key == reader.previousKey;
    // Refusing k = 0 also stops a key of zeros, which would match the initial previous key and
    // pass for a repeat.
    if (!reader.inOrder(key) || k == 0)
        return refuseLine("Torsions must be in ascending order.\n>> %s\n", line);

    if (!repeats) {
        const auto [row, isNew] =
            reader.tables.torsions.try_emplace(rowKey(index, i, j, k, l), TorsionRow{{v, v}});
        // If an earlier section already holds this torsion, its row stands. The null pointer then
        // makes a tagged repeat pass without changing that row.
        reader.previousTorsion = isNew ? &row->second : nullptr;
    } else if (tag != variantTag) {
        return refuseLine("Duplicate Entry In MMFF94 Torsion Section.\n>> %s\n", line);
    } else if (reader.previousTorsion) {
        (*reader.previousTorsion)[MmffVariant::Mmff94s] = v;
    }
    return Status::Ok;
}

Status readLinearTorsion(Reader& reader, Line line)
{
    constexpr std::size_t mostCentreTypes = 4;
    LinearTorsionRow row;
    auto& [t, v] = row;
    if (int unused = 0; scanFields(line, unused, t[0], t[1], t[2], t[3], t[4], v[0], v[1], v[2], v[3]) < 8)
        return refuseLine("ERROR: problem with LTOR section\n> %s\n", line);
    // The row is put in canonical form before its centre is noted, so linearCentres agrees with
    // the rows that are kept.
    t = canonicalLinearTorsion(t);

    std::vector<int>& centres = reader.tables.linearCentres;
    if (std::ranges::find(centres, t[2]) == centres.end())
        centres.push_back(t[2]);
    // The new centre is already in the list here, so four different ones pass and a fifth ends the
    // reading.
    if (centres.size() > mostCentreTypes)
        return refuseLine("ERROR: too many 'Linear-torsion' central atom types\n> %s\n", line);
    reader.tables.linearTorsions.push_back(row);
    return Status::Ok;
}

// ---- Solvation

/// The factors turn the file's two surface tensions into kcal/mol/A^2.
Status readSolvation(std::vector<SolvationRow>& table, double sigmaUnit, double sigmaHxUnit, Line line)
{
    constexpr std::size_t longestLabel = 11;
    int type = 0;
    std::string_view label;
    SolvationParams p;
    // Five fields are enough, which covers the type, label, radius, overlap and first surface
    // tension. Columns left out keep the defaults of SolvationParams.
    if (scanFields(line, type, label, p.radius, p.overlap, p.sigma, p.sigmaHX, p.rBarHX, p.halogenDivisor,
                   p.coulombRadius, p.d, p.charge) < 5)
        return refuseLine("Couldn't parse line in SOLVENT section.\n>> %s\n", line);
    p.sigma *= sigmaUnit;
    p.sigmaHX *= sigmaHxUnit;
    table.push_back({type, std::string(label.substr(0, longestLabel)), p});
    return Status::Ok;
}

Status readPairwiseSolvation(Reader& reader, Line line)
{
    // A square nanometre is 100 square ångströms, hence the 0.01; the division turns kJ into kcal.
    // The second tension is taken as it stands, with a factor of 1.
    constexpr double kJPerSquareNanometre = 0.01 / kJPerKcal;
    return readSolvation(reader.tables.pairwiseSolvation, kJPerSquareNanometre, 1, line);
}

Status readSm5Solvation(Reader& reader, Line line)
{
    constexpr double calorie = 0.001;
    return readSolvation(reader.tables.sm5Solvation, calorie, calorie, line);
}

// ---- The file

bool noLine(std::string_view)
{
    return false;
}

bool anyLine(std::string_view)
{
    return true;
}

bool isEmptyLine(std::string_view line)
{
    return line.starts_with('\n');
}

bool isHeading(std::string_view line)
{
    // Skips lines that have text but do not begin with an integer. Blank lines are not skipped
    // here and go on to the reader.
    return !trim(line).empty() && !leadingInt(line);
}

bool lacksLeadingZero(std::string_view line)
{
    // Used for LTOR, where a line counts as data if its first character after the blanks is 0.
    return !trimLeft(line).starts_with('0');
}

// Ties a section name to its line reader and to the test for lines to pass over. That test has a
// second use: isCommentLine marks a section as one that defines types.
struct SectionKind {
    const char* name;
    Status (*readLine)(Reader&, Line);
    bool (*skips)(std::string_view line);
    const char* announcement = nullptr;

    /// Types may be defined in any number of sections, though a fifth is reported like any other.
    bool definesTypes() const { return skips == isCommentLine; }
};

/// In the order of reading: AROM refers to SYMB.
constexpr SectionKind sectionKinds[] = {
    {"SYMB", readTemplateLine<&MmffRules::genTypeMap>, isCommentLine},
    {"HDEF", readTemplateLine<&MmffRules::hTypeMap>, isCommentLine},
    {"DEF", readEquivalences, isCommentLine},
    {"PROP", readProperties, isCommentLine},
    {"VDW", readVdw, isCommentLine},
    {"PBCI", readPartialIncrement, isCommentLine},
    {"AROM", readAromatic, noLine},
    {"SASA_FG", readPairwiseSolvation, noLine},
    {"SASA_CT", readSm5Solvation, noLine},
    {"BOND", readBond, isEmptyLine, "   Reading in %d bond-stretch rules\n"},
    {"BNDK", readReferenceBond, noLine, "   Reading in %d backup stretch rules\n"},
    {"CHG", readChargeIncrement, noLine, "   Reading in %d charge increment rules\n"},
    {"DIPX", readDipole, noLine},
    {"POLX", nullptr, anyLine},
    {"ANG", readAngle, isHeading, "   Reading in %d angle rules\n"},
    {"STBN", readStretchBend, noLine, "   Reading in %d stretch-bend rules\n"},
    {"DFSB", readDefaultStretchBend, noLine},
    {"OOP", readOutOfPlane, noLine, "   Reading in %d out-of-plane rules\n"},
    {"TOR", readTorsion, isEmptyLine, "   Reading in %d torsion rules\n"},
    {"LTOR", readLinearTorsion, lacksLeadingZero},
};

void reportUnknownSections(const SectionedFile& file)
{
    for (const Section& section : file.sections) {
        const auto isItsKind = [&](const SectionKind& kind) {
            return equalsIgnoreCase(section.name, kind.name);
        };
        if (std::ranges::none_of(sectionKinds, isItsKind) && !startsWithIgnoreCase(section.name, "SASA_"))
            ZQ_printf("unexpected section '%s' in params.MERK\n", section.name.c_str());
    }
}

void announce(const SectionKind& kind, const SectionedFile& file)
{
    // Counts lines that are not comments in all sections of this name, before they are read, so
    // the number can differ from that of the rows kept.
    int rows = 0;
    for (const Section& section : file.sections)
        if (equalsIgnoreCase(section.name, kind.name))
            for (Line line : section.lines)
                rows += !isCommentLine(line);
    ZQ_printf(kind.announcement, rows);
}

Status readKind(const SectionKind& kind, const SectionedFile& file, MmffParameters& tables)
{
    int earlier = 0;
    for (const Section& section : file.sections) {
        if (!equalsIgnoreCase(section.name, kind.name))
            continue;
        // admitSection is called first so that it sees every section of this kind with its running
        // number, even where definesTypes overrules its answer.
        if (!admitSection(section, earlier++) && !kind.definesTypes())
            continue;
        Reader reader{tables};
        // The skip test has to come first: POLX has no line reader, and anyLine keeps the null
        // pointer from being called. One refused line ends the reading of the whole file.
        for (Line line : section.lines)
            if (!kind.skips(line) && failed(kind.readLine(reader, line)))
                return Status::TypingFailed;
    }
    return Status::Ok;
}

File openParameterFile(const std::string& path, int messageLevel)
{
    File file(path, "r");
    // errno is copied straight after the attempt to open, before the printing can change it.
    if (const int error = errno; !file)
        ZQ_printf(" Error opening parameter file '%s' (%d) '%s'\n", path.c_str(), error,
                  std::generic_category().message(error).c_str());
    if (messageLevel >= 6)
        ZQ_printf("  Reading '%s' for MMFF94 parameters\n", path.c_str());
    if (!file)
        ZQ_printf("Error opening MMFF94 parameter file\n");
    return file;
}

// No build depends on the two counters: they only answer the host.
std::atomic<int> MM_lastMerckType = 0;
std::atomic<int> MM_lastMerckType_inFile = 0;

// Shared by all threads of the process; mmffParameters fills it and freeFmercks empties it.
ParameterCache<MmffParameters> cache;

} // namespace

Status fmerckb0(const std::string& path, const MmffReadOptions& options, MmffParameters& parameters)
{
    File file = openParameterFile(path, options.messageLevel);
    if (!file)
        return Status::TypingFailed;
    const SectionedFile text = readSectionedFile(file, options.withExtensions);
    if (options.messageLevel >= 5)
        reportUnknownSections(text);

    // The kinds are read in table order, whatever order the file has them in. On failure the
    // tables stay half filled, and the status tells the caller not to use them.
    for (const SectionKind& kind : sectionKinds) {
        if (options.announceTables && kind.announcement)
            announce(kind, text);
        if (failed(readKind(kind, text, parameters)))
            return Status::TypingFailed;
    }
    // The indexes are derived from the finished tables, so they are built after the last section;
    // a row added later would be missing from them.
    parameters.angleIndex = RowIndex(parameters.angles);
    parameters.stretchBendIndex = RowIndex(parameters.stretchBends);
    parameters.torsionIndex = RowIndex(parameters.torsions);
    parameters.outOfPlaneIndex = OutOfPlaneIndex(parameters.outOfPlane);
    static std::atomic<std::uint64_t> readings{0};
    // The counter is shared by the process and starts at 1, so two readings get different serials
    // even when they come from the same file.
    parameters.serial = ++readings;
    noteMerckType(parameters.aProps.lastType());
    // If the reading stopped at the extension part, its last type is not the last of the file, so
    // the earlier answer is left alone.
    if (!text.stoppedAtExtend)
        MM_lastMerckType_inFile = parameters.aProps.lastType();
    return Status::Ok;
}

namespace {

std::string& keptKey()
{
    thread_local KeptByThread<std::string> key;
    return key;
}

} // namespace

std::shared_ptr<const MmffParameters> mmffParameters(const MmffReadOptions& options)
{
    // Asked for at every set-up: the key is built in a buffer that each thread keeps while it can.
    std::string keyAsTheThreadEnds;
    // Once the thread's kept objects are destroyed, touching the kept string would be undefined
    // behaviour, so a late call builds its key in a local one.
    std::string& key = threadKeepsGone ? keyAsTheThreadEnds : keptKey();
    // The key is '+' or '-' followed by the installation root, so tables with and without
    // extensions are kept apart. Message level and announcing are no part of it: calls that differ
    // in these alone share an entry.
    key.assign(1, options.withExtensions ? '+' : '-');
    key += installationRoot();
    return cache.get(
        key, [&](MmffParameters& tables) { return !failed(fmerckb0(pathOf("MMFF94"), options, tables)); });
}

void noteMerckType(int type)
{
    int known = MM_lastMerckType;
    // Raises the value and never lowers it, without a lock. A failed exchange reloads `known`, so
    // the loop ends as soon as another thread has stored a type at least as high: with 99 stored,
    // noting 82 writes nothing.
    while (known < type && !MM_lastMerckType.compare_exchange_weak(known, type)) {
    }
}

// The tables are one whole, so releasing any part releases them all.

} // namespace zq

// The three part-wise calls empty the whole cache, so using more than one of them does no more
// than the first.
int freeFmerckb2()
{
    freeFmercks();
    return code(Status::Ok);
}

void freeFmerckb3()
{
    freeFmercks();
}

void freeFmerckb4()
{
    freeFmercks();
}

int lastMerckType()
{
    // The highest type noted so far by a reading or a typing, and 0 before either has happened.
    // Emptying the cache does not reset it.
    return zq::MM_lastMerckType;
}

int lastMerckTypeInFile()
{
    return zq::MM_lastMerckType_inFile;
}

void freeFmercks()
{
    // Drops the cache's own hold on the tables. A build that still has its shared_ptr keeps its
    // tables until it lets go.
    zq::cache.clear();
}
