/*
 * Translates between feature codes and their names, and puts centres into groups. Both directions
 * read the same two tables: a name is looked up whole, then as an element, as joined names and as
 * a number, while a code gets its own name, an element symbol or a list of the features whose bits
 * it holds. addCentre is separate from this and keeps the holder's next free group number ahead of
 * those in use.
 */
#include "mechanics3/pharmacophore/centres.hpp"

#include "ZQUtils/utils/elements.hpp"
#include "ZQUtils/utils/text.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <span>

namespace zq {
namespace {

struct NamedCode {
    CfdCode code;
    const char* name;
};

constexpr NamedCode CFDnames[] = {
    {0x80000001, "HBA_center"},
    {0x80000002, "HBA_lp"},
    {0x80000010, "HBD_CENTER"},
    {0x80000020, "HBD"},
    {0x80000040, "HBD_EMPTY"},
    {0x80000100, "HPHOBE_general"},
    {0x80000200, "HPHOBE_halogen"},
    {0x80000400, "HPHOBE_aryl"},
    {0x80000800, "HPHOBE_ring"},
    {0x80010000, "RING_arom"},
    {0x80020000, "RING_empty"},
    {0x80040000, "POS"},
    {0x80080000, "NEG"},
    {0xC0000000, "EMPTY"},
    {0x80000080, "DIRECTION"},
    {501, "RingGroup"},
    {502, "TerminalGroup"},
    {503, "InternalGroup"},
};

/// Names for several features at once.
constexpr NamedCode CFDmacros[] = {
    {0x8000FF00, "HPHOBE"},        {0x80000011, "HB_center"},       {0x80000042, "HB_empty"},
    {0x80010800, "AROM_HPHOBE"},   {0x8000FF00, "HPHOBE_wildcard"}, {0x8001FF00, "anyHPHOBEorAROM"},
    {0x80040011, "POS_HB_center"}, {0x80040001, "POS_HB_acceptor"},
};

// Row order matters when a code is turned into a name: 0x8000FF00 stands twice in CFDmacros, and
// the first row makes it HPHOBE.
constexpr std::span<const NamedCode> nameTables[] = {CFDmacros, CFDnames};
constexpr const char* unusedName = "UNUSED_CFD";

CfdCode codeOfName(std::string_view name)
{
    for (auto table : nameTables)
        for (const NamedCode& row : table)
            if (equalsIgnoreCase(row.name, name))
                return row.code;
    return 0;
}

CfdCode codeOfNames(std::string_view names)
{
    CfdCode code = 0;
    // Stops at an empty word, so "HBD||HBA_lp" gives HBD alone. Unknown words add no bits.
    for (std::size_t length; !names.empty() && (length = std::min(names.find('|'), names.size())) > 0;) {
        const std::string_view word = names.substr(0, length);
        code |= codeOfName(word.substr(0, word.find(' ')));
        // The last word has no bar after it, so the step is capped at what is left.
        names.remove_prefix(std::min(length + 1, names.size()));
    }
    return code;
}

} // namespace

CfdCode featureCode(std::string_view name)
{
    // This name is in neither table. Code 0 shares it, so 0 turned into a name and back becomes
    // 0x80000000.
    if (name == unusedName)
        return cfd::featureBit;
    if (const CfdCode code = codeOfName(name))
        return code;
    if (const int element = atomicNumberOf(name))
        return element;
    if (const CfdCode code = name.find('|') != name.npos ? codeOfNames(name) : 0)
        return code;
    // Base 0 lets the prefix choose the notation: "0x10" is 16, "010" is 8, and text without a
    // number is 0.
    return static_cast<CfdCode>(std::strtoull(std::string(name).c_str(), nullptr, 0));
}

const char* ownFeatureName(CfdCode code)
{
    if (cfd::isUnused(code))
        return unusedName;
    for (auto table : nameTables)
        if (const auto row = std::ranges::find(table, code, &NamedCode::code); row != table.end())
            return row->name;
    return nullptr;
}

std::string featureName(CfdCode code)
{
    if (const char* name = ownFeatureName(code))
        return name;
    if (!(code & cfd::featureBit)) {
        const std::string symbol = elementSymbol(static_cast<int>(code));
        return symbol.empty() ? strprintf(" %d", static_cast<int>(code)) : symbol;
    }
    std::string names;
    for (const NamedCode& row : CFDnames)
        if ((row.code & cfd::featureBit) && !cfd::isUnused(row.code & code))
            names.append(names.empty() ? "" : "|").append(row.name);
    return names.empty() ? strprintf(" 0x%x", code) : names;
}

std::string getCFDpriorityString(CfdPriority priority)
{
    switch (priority) {
    case CfdPriority::Ordinary:
    case CfdPriority::MustExist:
        return "MUST_EXIST";
    case CfdPriority::MustFit:
        return "MUST_FIT";
    case CfdPriority::NearFit:
        return "NEAR_FIT";
    case CfdPriority::OkToMiss:
        return "OK_TO_MISS";
    default:
        return std::to_string(static_cast<int>(priority));
    }
}

void addCentre(CfdHolder& holder, CfdCentre centre)
{
    // With nextGroup at 3, a new group gets 3 and moves nextGroup to 4; a centre with -11 then
    // also gets 3.
    if (centre.group < 0)
        centre.group = holder.nextGroup - (centre.group == cfd::lastGroup);
    // The cap keeps the addition from overflowing for a group of INT_MAX.
    holder.nextGroup = std::max(holder.nextGroup, std::min(centre.group, INT_MAX - 1) + 1);
    holder.centres.push_back(std::move(centre));
}

} // namespace zq
