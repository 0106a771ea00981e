/*
 * Turns the lines of the bond, increment, angle, improper and torsion sections into rows keyed by
 * type numbers. A line goes through scanRule, and its types are then put into the order that the
 * lookups expect. Later sections win in different ways: bonds are assigned over, angles and
 * impropers are merged, a torsion's row is started afresh, and increments are appended for a
 * search from the back. The first line that cannot be used ends the reading with a message, and
 * rows stored before it stay in the tables.
 */
#include "mechanics3/forcefield/amber/rule_reader.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/amber/type_names.hpp"

#include <algorithm>
#include <cstddef>
#include <set>
#include <utility>

namespace zq::amber {
namespace {

enum class Wildcards { Refused, Allowed };

/// The types of a line that holds n known names and then all of `numbers`.
template <std::size_t n, Wildcards wildcards = Wildcards::Refused, class... Numbers>
std::optional<std::array<int, n>> scanRule(std::string_view line, const TypeDict& dictionary,
                                           Numbers&... numbers)
{
    std::array<std::string_view, n> names;
    // The order matters: takeTypeNames moves `line` past the names, and scanFields then reads the
    // numbers from what is left.
    if (takeTypeNames(line, names) != n || scanFields(line, numbers...) != sizeof...(numbers))
        return std::nullopt;
    std::array<int, n> types{};
    for (std::size_t place = 0; place < n; ++place) {
        types[place] = convTypeName2Num(names[place], dictionary);
        // The wildcard and a misspelt name both come back as unknownTypeName, so the text itself
        // has to tell them apart. With wildcards allowed, "X" passes and keeps that number as its
        // key, while "XX" is still refused if the dictionary lacks it.
        if (types[place] == unknownTypeName && (wildcards == Wildcards::Refused || names[place] != "X"))
            return std::nullopt;
    }
    return types;
}

/// Within a section the first row of a key holds; those of earlier sections fill the gaps.
template <class Row>
void overrideWith(RowTable<Row>& table, RowTable<Row>& section)
{
    // The merge brings in just the keys that the section lacks. If the table holds rows for keys 1
    // and 2 and the section a new one for 2, the result has the old row 1 and the new row 2.
    section.merge(table);
    table = std::move(section);
}

Status readAngleSection(const Section& section, AmberParameters& parameters)
{
    RowTable<Spring> rows;
    std::set<int> centresMet;
    int previousCentre = 0;
    for (const std::string& line : section.lines) {
        Spring spring;
        const auto types = scanRule<3>(line, parameters.amberDict, spring.k, spring.x0);
        if (!types)
            return refuseLine("Couldn't parse line in ANG section.\n>> %s\n", line);
        const auto [a, centre, b] = *types;
        // Such a line is passed over before the check of the centre, so it neither opens nor
        // breaks a run of lines.
        if (b == amberType::LP)
            continue;
        // A centre is entered in the set when its run begins, and meeting it again after another
        // centre is an error: 4, 4, 7 is accepted, but a further 4 is refused. Both variables are
        // local, so a later section may take up the same centres again.
        if (std::exchange(previousCentre, centre) != centre && !centresMet.insert(centre).second) {
            ZQ_printf("  All Angle Terms with same Central atom\n");
            return refuseLine("  ..must occur consecutively.\n  ..>%s\n", line);
        }
        rows.try_emplace(rowKey(std::min(a, b), centre, std::max(a, b)), spring);
    }
    overrideWith(parameters.angles, rows);
    return Status::Ok;
}

Status readImproperSection(const Section& section, AmberParameters& parameters)
{
    RowTable<double> rows;
    for (const std::string& line : section.lines) {
        double barrier = 0, phase = 0, periodicity = 0;
        const auto types =
            scanRule<4, Wildcards::Allowed>(line, parameters.amberDict, barrier, phase, periodicity);
        if (!types)
            return refuseLine("Couldn't parse line in OOP section.\n>> %s\n", line);
        // The numbers are read as floating point, so they are compared within a small margin. The
        // table has room for one value per key, which is why no other phase or periodicity can be
        // taken.
        if (phase < 179.99 || phase > 180.01 || periodicity < 1.99 || periodicity > 2.001)
            return refuseLine("Only imporoper torsion of order 2 and 180 degrees allowed.\n>> %s\n", line);
        // The centre is the third name on the line. The other three are sorted, wildcards among
        // them, because matchOopA sorts its outer types too.
        const auto [a, b, centre, c] = *types;
        std::array outer{a, b, c};
        std::ranges::sort(outer);
        // The table holds V2, which is twice the file's barrier: 10.5 is stored as 21. The first
        // row of a key within the section holds.
        rows.try_emplace(rowKey(centre, outer[0], outer[1], outer[2]), 2 * barrier);
    }
    overrideWith(parameters.impropers, rows);
    return Status::Ok;
}

/// (barrier / divider) (1 + cos(n phi - phase)); the sign of n only says whether another line follows.
struct CosineTerm {
    // Fourier has the slots 0 to 4, so this must not exceed the last of them.
    static constexpr int highestPeriodicity = 4;
    static constexpr double halfTurn = 179.999;

    int divider = 0;
    double barrier = 0, phase = 0;
    int n = 0;

    // Guards two later steps: the divider is divided by in coefficient(), and the periodicity is
    // used as an index into the Fourier row.
    bool isWellFormed() const { return divider != 0 && n >= -highestPeriodicity && n <= highestPeriodicity; }
    int periodicity() const { return n < 0 ? -n : n; }

    /// The kernel's twofold term is 1 - cos and the others are 1 + cos; what a change of sign leaves over is
    /// a constant, and is dropped.
    double coefficient() const
    {
        // The sign is turned when just one of the two conditions holds. Phase 180 with n = 2 meets
        // both and keeps its sign: divider 4 and barrier 14.5 give 2 * 14.5 / 4 = 7.25. Phase 0
        // with n = 2, or phase 180 with n = 1 or 3, gives a negative value.
        const bool flipped = (phase > halfTurn) != (periodicity() == 2);
        return (flipped ? -2 : 2) * barrier / divider;
    }
};

/// Lines in a row with the same types make one torsion; `previous` is the key of the last.
Status readTorsionLine(const std::string& line, std::uint64_t& previous, AmberParameters& parameters)
{
    CosineTerm term;
    const auto types = scanRule<4, Wildcards::Allowed>(line, parameters.amberDict, term.divider, term.barrier,
                                                       term.phase, term.n);
    if (!types || !term.isWellFormed())
        return refuseLine("Couldn't parse line in TOR section.\n>> %s\n", line);
    // Returns before `previous` is touched, so such a line does not interrupt the torsion around
    // it.
    if (types->back() == amberType::LP)
        return Status::Ok;
    if (term.phase > 0 && term.phase < CosineTerm::halfTurn) {
        ZQ_printf("Torsions offsets of 0 and 180 are not (yet) implemented.\n");
        return refuseLine(">> %s\n", line);
    }
    const auto [a, b, c, d] = canonicalTorsion(*types);
    const std::uint64_t key = rowKey(a, b, c, d);
    Fourier& row = parameters.torsions[key];
    // A change of key clears the row, so a block of lines replaces what an earlier block stored
    // for the same types. While the key stays the same, terms gather: n = -3 followed by n = 2
    // fills slots 3 and 2. Lines that name the chain from its other end count as the same key.
    if (std::exchange(previous, key) != key)
        row = {};
    row[term.periodicity()] = term.coefficient();
    return Status::Ok;
}

} // namespace

Status readBonds(std::span<const Section> sections, AmberParameters& parameters)
{
    for (const Section& section : sections)
        for (const std::string& line : section.lines) {
            if (isRemark(line))
                continue;
            Spring spring;
            const auto types = scanRule<2>(line, parameters.amberDict, spring.k, spring.x0);
            if (!types)
                return refuseLine("Couldn't parse line in BOND section.\n>> %s\n", line);
            const auto [lower, higher] = std::ranges::minmax(*types);
            // Plain assignment, so the last row of a pair holds, within a section as well as
            // between sections.
            parameters.bonds[rowKey(lower, higher)] = spring;
        }
    return Status::Ok;
}

Status readIncrements(std::span<const Section> sections, AmberParameters& parameters)
{
    constexpr const char* unreadable = "Couldn't parse line in PBCI section.\n>> %s\n";
    for (const Section& section : sections) {
        // A directive that strayed into the section refuses the file before any of the section's
        // rows is stored.
        if (!section.strayDirective.empty())
            return refuseLine(unreadable, section.strayDirective);
        for (const std::string& line : section.lines) {
            if (isRemark(line))
                continue;
            IncrementRow row;
            const auto types = scanRule<2>(line, parameters.amberDict, row.bondCode, row.increment);
            if (!types)
                return refuseLine(unreadable, line);
            const auto [giver, taker] = *types;
            // The number on the line is what the second name gains, while the table wants the gain
            // of the higher type. With types 12 and 5 and the number 0.1, type 5 gains 0.1, so
            // -0.1 is stored under 5, 12.
            if (giver > taker)
                row.increment = -row.increment;
            // All rows of a pair are kept, since they may differ in bond code. chargeGained
            // searches them from the back.
            parameters.increments[rowKey(std::min(giver, taker), std::max(giver, taker))].push_back(row);
        }
    }
    return Status::Ok;
}

Status readAngles(std::span<const Section> sections, AmberParameters& parameters)
{
    for (const Section& section : sections)
        if (failed(readAngleSection(section, parameters)))
            return Status::TypingFailed;
    return Status::Ok;
}

Status readImpropers(std::span<const Section> sections, AmberParameters& parameters)
{
    for (const Section& section : sections)
        if (failed(readImproperSection(section, parameters)))
            return Status::TypingFailed;
    return Status::Ok;
}

Status readTorsions(std::span<const Section> sections, AmberParameters& parameters)
{
    std::uint64_t previous = 0;
    for (const Section& section : sections)
        for (const std::string& line : section.lines)
            if (!line.starts_with('\n') && failed(readTorsionLine(line, previous, parameters)))
                return Status::TypingFailed;
    return Status::Ok;
}

} // namespace zq::amber
