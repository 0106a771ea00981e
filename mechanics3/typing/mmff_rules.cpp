/*
 * Builds the rule set from the built-in tables, extends its aromatic descriptors from text lines
 * and finds the symbol of a type number. Each descriptor that is read borrows its full rule from
 * the open section of the general table, so that section must be filled first. Descriptors are
 * also indexed by ring size and element, and the index is handed out only while it covers the
 * whole list. Symbol lookup searches the tables in a fixed order, and the first rule of the type
 * names it.
 */
#include "mechanics3/typing/mmff_rules.hpp"

#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/typing/mmff_tables.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace zq {
namespace {

// Built-in descriptors count towards this limit as well as those that are read.
constexpr int maxDescriptors = 99;

/// Reads "pattern name element size position [cation anion condition]"; the row holds only the name.
std::optional<AromaticDescriptor> parseDescriptor(std::string_view rest)
{
    AromaticDescriptor descriptor;
    descriptor.pattern = takeWord(rest);
    descriptor.row.name = takeWord(rest);
    const auto element = takeInt(rest), ringSize = takeInt(rest), position = takeInt(rest);
    // Only the last of the three numbers is tested, so takeInt must not step over a word that it
    // cannot read. The numbers after it are optional and default to 0.
    if (!position)
        return std::nullopt;
    descriptor.element = *element;
    descriptor.ringSize = *ringSize;
    descriptor.position = RingPosition{*position};
    descriptor.cationRing = takeInt(rest).value_or(0);
    descriptor.anionRing = takeInt(rest).value_or(0);
    descriptor.condition = RingCondition{takeInt(rest).value_or(0)};
    return descriptor;
}

// Marker rows are skipped even if their type matches, as they must not lend their name to a type.
const TypePattern* firstRuleFor(int type, std::span<const TypePattern> rows)
{
    const auto found = std::ranges::find_if(
        rows, [type](const TypePattern& row) { return row.type == type && !row.isMarker(); });
    return found == rows.end() ? nullptr : &*found;
}

const TypePattern* namingRule(int type, const MmffRules& rules)
{
    using namespace mmff;
    // The order decides which name wins when several tables give the same type. Rows that describe
    // a neighbour's centre come last, after the descriptors.
    for (Rules rows : {rules.genTypeMap.rows(), stCrings, rules.hTypeMap.rows(), hoTypeMap})
        if (const TypePattern* row = firstRuleFor(type, rows))
            return row;
    for (const AromaticDescriptor& descriptor : rules.aromD)
        if (descriptor.row.type == type)
            return &descriptor.row;
    for (Rules rows : {st1, st2, st3, st4, st5, st6, st7, st8})
        if (const TypePattern* row = firstRuleFor(type, rows))
            return row;
    return nullptr;
}

} // namespace

MmffRules::MmffRules()
    : genTypeMap(mmff::genTypeMap), hTypeMap(mmff::hTypeMap), aromD(mmff::aromD.begin(), mmff::aromD.end())
{
    for (std::size_t position = 0; position < aromD.size(); ++position)
        indexDescriptor(position);
}

// Must be called with rising positions and without gaps: each call appends to its group, which
// keeps the group in the order of aromD, and moves the covered count to position + 1.
void MmffRules::indexDescriptor(std::size_t position)
{
    const AromaticDescriptor& descriptor = aromD[position];
    auto group = std::ranges::find_if(descriptorGroups_, [&](const DescriptorGroup& g) {
        return g.ringSize == descriptor.ringSize && g.element == descriptor.element;
    });
    if (group == descriptorGroups_.end())
        group =
            descriptorGroups_.insert(group, {.ringSize = descriptor.ringSize, .element = descriptor.element});
    group->positions.push_back(static_cast<int>(position));
    indexedDescriptors_ = position + 1;
}

const std::vector<int>* MmffRules::aromaticDescriptors(int ringSize, int element) const
{
    static const std::vector<int> none;
    // Null means that the index is behind and the caller has to go through aromD itself; an empty
    // list means that no descriptor is for such a ring and atom. The pointer holds only until
    // further descriptors are indexed.
    if (indexedDescriptors_ != aromD.size())
        return nullptr;
    for (const DescriptorGroup& group : descriptorGroups_)
        if (group.ringSize == ringSize && group.element == element)
            return &group.positions;
    return &none;
}

Status MmffRules::readAromaticDescriptor(std::string_view line)
{
    // The message needs a terminated string, which a view does not promise.
    const std::string quoted(line);
    std::optional<AromaticDescriptor> descriptor = parseDescriptor(line);
    if (!descriptor) {
        ZQ_printf("Couldn't parse line in AROM section.\n>> %s\n", quoted.c_str());
        return Status::TypingFailed;
    }
    const auto openRows = genTypeMap.openSection();
    const auto named = std::ranges::find(openRows, descriptor->row.name, &TypePattern::name);
    if (named == openRows.end()) {
        ZQ_printf("Couldn't find type \"%s\" in SYMB section.  ", descriptor->row.name.c_str());
        ZQ_printf("Parsing line in AROM section.\n>> %s\n", quoted.c_str());
        return Status::TypingFailed;
    }
    // The list may hold 99, so the hundredth descriptor is refused and the message gives the count
    // as 100.
    if (std::ssize(aromD) == maxDescriptors) {
        ZQ_printf("Too many aromatic type descriptors\n");
        ZQ_printf("  %d built in, now have %d.\n>> %s\n", static_cast<int>(mmff::aromD.size()),
                  maxDescriptors + 1, quoted.c_str());
        return Status::TypingFailed;
    }
    // The parsed row had nothing but its name; the copy brings type, element and bonds, and no
    // longer depends on the general table.
    descriptor->row = *named;
    aromD.push_back(*descriptor);
    // Extends the index only if it was complete before this line: with 30 covered and 31 present,
    // position 30 is added. If aromD was changed elsewhere, the index stays behind and
    // aromaticDescriptors goes on returning null.
    if (indexedDescriptors_ + 1 == aromD.size())
        indexDescriptor(aromD.size() - 1);
    return Status::Ok;
}

TypeName getMMFFtypeName(int type, const MmffRules& rules, const TypeTable& aProps)
{
    constexpr TypeName brokenMMTypeName = "?";
    // The first rules for these types have names that are too particular.
    constexpr std::pair<int, TypeName> familyNames[] = {{5, "HC"}, {37, "CB"}, {40, "NC="}, {54, "N+="}};

    if (type < 1 || type > aProps.lastType())
        return brokenMMTypeName;
    // Checked before the tables, so type 40 gives "NC=" whatever its first rule is called.
    for (const auto& [family, name] : familyNames)
        if (family == type)
            return name;
    const TypePattern* row = namingRule(type, rules);
    return row ? row->name : brokenMMTypeName;
}

} // namespace zq
