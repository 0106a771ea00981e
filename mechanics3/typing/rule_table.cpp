/*
 * Stores typing rules in flat vectors and indexes them by element and bond count, so that a lookup
 * yields the few positions worth trying. The RuleTable constructor first cuts the built-in rows
 * into sections at their markers and then indexes them; rows appended later extend the open
 * section alone. HydrogenRules instead separates the rules that go by an atom's type alone,
 * keeping the last for each type, from those that need a real match. Both keep rows and filters
 * parallel, position for position, and take a new stamp when a row is appended.
 */
#include "mechanics3/typing/rule_table.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/typing/element_classes.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace zq {
namespace {

// Parameter files are written for tables of these sizes, in which the last row marks the end.
constexpr int heavyTableRows = 600;
constexpr int hydrogenTableRows = 50;

// The answers index the second dimension of sections_ and sectionIndex_, so they must stay below
// classCount, and hasSections() must accept the same elements.
std::optional<int> classOf(int z)
{
    using namespace element;
    switch (z) {
    case C:
        return 0;
    case O:
        return 1;
    case N:
        return 2;
    case S:
        return 3;
    case P:
        return 4;
    default:
        return isOneOf(z, F, Cl, Br, I) ? std::optional(5) : std::nullopt;
    }
}

/// Whether a code of the rule, in any group and whatever the group's count, names a type.
bool namesNeighbourTypes(const TypePattern& row)
{
    using namespace neighbour;
    return std::ranges::any_of(row.groups, [](const NeighbourSpecs& group) {
        return std::ranges::any_of(group.codes, [](int code) {
            // Negative codes are shared by types and by these six neighbour classes. A class
            // missing from the list would be taken for a type.
            return code < 0 && !isOneOf(code, notHydrogen, metal, mmffElement, electronegative,
                                        hydrogenOrCarbon, halogen);
        });
    });
}

void quote(std::string_view line)
{
    // A string_view need not end in a null character, which %s relies on, hence the copy.
    ZQ_printf(">> %s\n", std::string(line).c_str());
}

} // namespace

RuleTable::RuleTable(std::span<const TypePattern> builtIn) : rows_(builtIn.begin(), builtIn.end())
{
    int part = 0, previousClass = -1;
    for (; openRow_ < rows_.size() && part < partCount; ++openRow_) {
        const int code = rows_[openRow_].element;
        if (isOneOf(code, marker::endOfPart1, marker::endOfPart2, marker::endOfPart3)) {
            ++part;
            // The next part may begin with the class that ended this one, and that must open a new
            // section.
            previousClass = -1;
        } else if (const auto elementClass = classOf(code); elementClass && *elementClass != previousClass) {
            const auto rest = rows().subspan(openRow_);
            // The section runs to the next marker of whatever kind, and the elements in between
            // are not checked. The rows of one class therefore need a marker after them before
            // another class begins.
            const auto end = std::ranges::find_if(rest, &TypePattern::isMarker);
            sections_[part][*elementClass] = {openRow_, static_cast<std::size_t>(end - rest.begin())};
            previousClass = *elementClass;
        }
    }
    indexRows();
}

void RuleTable::indexRows()
{
    filters_.reserve(rows_.size());
    for (const TypePattern& row : rows_)
        filters_.push_back(filterOf(row));
    for (int part = 0; part < partCount; ++part)
        for (int elementClass = 0; elementClass < classCount; ++elementClass) {
            const Range range = sections_[part][elementClass];
            for (std::size_t row = range.first; row < range.first + range.count; ++row) {
                // Positions count from the start of rows_, not of the section, so they also fit
                // filters_.
                sectionIndex_[part][elementClass].add(rows_[row], static_cast<int>(row));
                readsTypes_[part] = readsTypes_[part] || zq::readsTypes(rows_[row]);
            }
        }
    for (std::size_t row = openRow_; row < rows_.size(); ++row)
        indexOpenRow(row);
}

void RuleTable::indexOpenRow(std::size_t row)
{
    // Matching stops at the open section's first marker, and so does the index.
    openClosed_ = openClosed_ || rows_[row].isMarker();
    if (!openClosed_)
        openIndex_.add(rows_[row], static_cast<int>(row));
}

bool RuleTable::append(const TypePattern& row, std::string_view line)
{
    // One place is kept for the end row. With 598 rows the sum is 599 and the row goes in; with
    // 599 it is 600 and the row is refused.
    if (std::ssize(rows_) + 1 >= heavyTableRows) {
        ZQ_printf("Too many general atomic types (%d)\n", heavyTableRows);
        quote(line);
        return false;
    }
    rows_.push_back(row);
    filters_.push_back(filterOf(row));
    indexOpenRow(rows_.size() - 1);
    stamp_ = nextRuleStamp();
    return true;
}

std::span<const TypePattern> RuleTable::section(int part, int element) const
{
    const auto elementClass = classOf(element);
    const Range range = elementClass ? sections_[part][*elementClass] : Range{};
    return rows().subspan(range.first, range.count);
}

std::span<const int> RuleTable::sectionCandidates(int part, int element, int bondCount) const
{
    const auto elementClass = classOf(element);
    if (!elementClass)
        return {};
    return sectionIndex_[part][*elementClass].candidates(element, bondCount);
}

std::span<const int> RuleTable::sectionCandidates(int part, const AtomProfile& atom) const
{
    const auto elementClass = classOf(atom.element);
    if (!elementClass)
        return {};
    return sectionIndex_[part][*elementClass].candidates(atom.element, atom.bondCount, atom.counts);
}

HydrogenRules::HydrogenRules(std::span<const TypePattern> builtIn)
{
    for (const TypePattern& row : builtIn)
        take(row);
}

void HydrogenRules::take(const TypePattern& row)
{
    const int position = static_cast<int>(rows_.size());
    rows_.push_back(row);
    const RuleFilter& filter = filters_.emplace_back(filterOf(row));
    readsNeighbourTypes_ = readsNeighbourTypes_ || namesNeighbourTypes(row);
    if (filter.ownType <= 0) {
        byElement_.add(row, position);
        return;
    }
    // For type 12 and an empty vector, the size becomes 13 and the new slots hold -1. A later rule
    // for the same type overwrites the position, since the last match wins.
    if (filter.ownType >= std::ssize(lastOfType_))
        lastOfType_.resize(static_cast<std::size_t>(filter.ownType) + 1, -1);
    lastOfType_[static_cast<std::size_t>(filter.ownType)] = position;
}

const TypePattern* HydrogenRules::lastMatch(Signatures signatures, int atom, const AtomProfile& profile) const
{
    // A rule that goes by the type alone fits every atom of that type, so only the rules after the last such
    // one need a look.
    const AtomSignature& signature = signatures[atom];
    // A negative type turns into a huge unsigned number, fails the size test and so counts as
    // having no rule by type.
    const auto type = static_cast<std::size_t>(signature.type());
    const int byType = type < lastOfType_.size() ? lastOfType_[type] : -1;
    auto positions = byElement_.candidates(signature.element, signature.bondCount);
    // The search needs ascending positions, which take() ensures by adding rows in order. With
    // byType 7 and candidates 2, 5, 9, 11, only 9 and 11 are tried, and row 7 is the answer if
    // neither fits; with -1 all four are tried.
    positions = positions.subspan(
        static_cast<std::size_t>(std::ranges::upper_bound(positions, byType) - positions.begin()));
    if (const TypePattern* row = zq::lastMatch(signatures, rows_, filters_, positions, atom, profile))
        return row;
    // The pointer leads into rows_, so it must not be kept across an append(), which may move the
    // rows.
    return byType < 0 ? nullptr : &rows_[static_cast<std::size_t>(byType)];
}

bool HydrogenRules::append(const TypePattern& row, std::string_view line)
{
    if (std::ssize(rows_) + 1 >= hydrogenTableRows) {
        ZQ_printf("Too many general hydrogen types (%d)\n", hydrogenTableRows);
        quote(line);
        return false;
    }
    take(row);
    stamp_ = nextRuleStamp();
    return true;
}

} // namespace zq
