/*
 * Translates point groups between GroupCode and text. One table serves both directions: storedForm
 * finds a name by its code, and parseGroupCode finds a code by its name once withoutOrder has
 * taken the order out of a display form. Text passes through padded first, which is why the later
 * steps can index the second and third characters without checking the length.
 */
#include "property/auxil/group_code.hpp"

#include "ZQUtils/utils/text.hpp"

#include <algorithm>
#include <initializer_list>

namespace zq {
namespace {

struct NamedGroup {
    GroupCode code;
    std::string_view name;
};

// Each name has to fill three characters, blanks included: parseGroupCode compares whole padded
// strings and would not find a shorter entry.
constexpr NamedGroup namedGroups[] = {
    {GroupCode::C1, "C1 "},  {GroupCode::Cs, "CS "},  {GroupCode::Ci, "CI "},    {GroupCode::Cn, "CN "},
    {GroupCode::S2n, "S2N"}, {GroupCode::Cnv, "CNV"}, {GroupCode::Cnh, "CNH"},   {GroupCode::Dn, "DN "},
    {GroupCode::Dnd, "DND"}, {GroupCode::Dnh, "DNH"}, {GroupCode::T, "T  "},     {GroupCode::Td, "TD "},
    {GroupCode::Th, "TH "},  {GroupCode::O, "O  "},   {GroupCode::Oh, "OH "},    {GroupCode::I, "I  "},
    {GroupCode::Ih, "IH "},  {GroupCode::Kh, "KH "},  {GroupCode::CInfV, "CIV"}, {GroupCode::DInfH, "DIH"},
};

std::string padded(std::string_view code)
{
    // A terminator inside the view ends the text; without one, find gives npos and substr keeps
    // everything.
    std::string text(code.substr(0, code.find('\0')));
    text.resize(groupCodeLength, ' ');
    return text;
}

/// Undoes what the display form does to an axial group: "C2V" becomes "CNV", "S4 " becomes "S2N".
std::string withoutOrder(std::string code)
{
    // The digit of C1 belongs to the name of the group and is not an order to be replaced.
    if (code == "C1 " || !isDigit(code[1]))
        return code;
    if (code[0] == 'S')
        return "S2N";
    code[1] = 'N';
    // The second digit of a two-digit order is no group letter: "C12" becomes "CN ".
    if (isDigit(code[2]))
        code[2] = ' ';
    return code;
}

} // namespace

std::string storedForm(GroupCode code)
{
    const auto found = std::ranges::find(namedGroups, code, &NamedGroup::code);
    return padded(found != std::end(namedGroups) ? found->name : "");
}

std::string displayForm(PointGroup group)
{
    return displayForm(storedForm(group.code), group.order);
}

std::string displayForm(std::string_view code, int order)
{
    std::string text = padded(code);
    long long subscript = order;
    if (text == "S2N") {
        text = "SN ";
        // The axis is named by its improper order, twice the stored one: order 2 gives S4. The
        // wider type keeps the doubling from overflowing.
        subscript *= 2;
    }
    if (isAmong(text, {"CN ", "DN ", "CNV", "DNH", "CNH", "DND", "SN "})) {
        const std::string digits = std::to_string(subscript).substr(0, 2);
        text.replace(1, digits.size(), digits); // a second digit takes the place of the last letter
    }
    if (isAmong(text, {"CS ", "CI ", "TD ", "OH ", "IH ", "KH ", "CIV", "DIH"}))
        text[1] = toLower(text[1]);
    text[2] = toLower(text[2]);
    return text;
}

GroupCode parseGroupCode(std::string_view code)
{
    const std::string name = withoutOrder(capitalized(code));
    const auto found = std::ranges::find(namedGroups, name, &NamedGroup::name);
    return found != std::end(namedGroups) ? found->code : GroupCode::Unknown;
}

std::string capitalized(std::string_view code)
{
    return toUpper(padded(code));
}

std::string groupName(GroupCode code)
{
    return std::string(trimRight(storedForm(code)));
}

} // namespace zq
