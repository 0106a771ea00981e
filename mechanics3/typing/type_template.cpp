/*
 * Turns one line of a parameter file into a TypePattern, in either of two dialects. Both readers
 * create a TemplateLine, which clears the row, set the leading fields themselves, and then hand a
 * flat list of integers to readGroups, which takes counts and codes strictly in order. In the
 * dialect with names, tokenCode first makes an integer of every word, and a new type name may be
 * entered in the dictionary on the way. A refused line may leave the row partly filled.
 */
#include "mechanics3/typing/type_template.hpp"

#include "ZQUtils/utils/elements.hpp"
#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

using namespace zq;

namespace zq {
namespace {

constexpr Status refused = Status::TypingFailed;

// The order of the tests decides the meaning. Numbers go first, so a dictionary is asked only
// about words; a known name of type 12 comes back as -12, and an unknown one as 999.
int tokenCode(std::string_view token, const TypeDict* dictionary)
{
    constexpr std::pair<std::string_view, int> words[] = {{"NONH", neighbour::notHydrogen},
                                                          {"METAL", neighbour::metal},
                                                          {"LIGAND", neighbour::ligand},
                                                          {"MMFFA", neighbour::mmffElement}};
    // A plain zero is answered here because the next test uses 0 to mean that no number was found.
    if (token.empty() || parseInt(token) == 0)
        return 0;
    if (const int number = leadingInt(token).value_or(0))
        return number;
    if (dictionary) {
        const int type = convTypeName2Num(token, *dictionary);
        return type == unknownTypeName ? neighbour::unknownType : ofType(type);
    }
    for (const auto& [word, code] : words)
        if (equalsIgnoreCase(token, word))
            return code;
    return atomicNumberOf(token);
}

/// What the two dialects of the template line have in common.
class TemplateLine {
public:
    // Clearing the row here means that nothing may be stored in it before the TemplateLine exists.
    // The text is copied because messages need a terminated string.
    TemplateLine(std::string_view line, TypePattern& row) : line_(line), row_(row) { row_ = {}; }

    const char* text() const { return line_.c_str(); }

    Status refuseAsUnreadable() const
    {
        ZQ_printf("cannot parse template in template\n>> %s\n", text());
        return refused;
    }

    Status setType(int type)
    {
        row_.type = type;
        if (type < typeNumberLimit)
            return Status::Ok;
        ZQ_printf("Type number '%d' is too large. Max is %d\n>>%s\n", type, typeNumberLimit, text());
        return refused;
    }

    /// `fields` are the counts and codes after the bond count. Only the single bonds of a line with names
    /// list their neighbours after an "at least" count.
    Status readGroups(std::span<const int> fields, bool anyGroupListsAtLeast)
    {
        // The fields 3 6 1 0 1 8 read as three single bonds, to 6 and 1 with the 0 ending the list
        // early, then one double bond to 8. The remaining groups find no fields and get a count of
        // 0.
        rest_ = fields;
        for (BondKind kind : bondKinds) {
            NeighbourSpecs& group = row_.groups[kind];
            group.count = take();
            // The largest capacity equals the length of the code array, so this test also keeps
            // readCodes within it.
            if (group.count > groupCapacity[kind] || group.count < -groupCapacity[kind])
                return refuseAsUnreadable();
            // A negative count passed on unchanged makes readCodes take nothing, and the next
            // field is then the next group's count. After a double count of -1, a following 8 is
            // thus a code in the numeric dialect but the triple count in the other.
            const bool listsAtLeast = anyGroupListsAtLeast || kind == BondKind::Single;
            readCodes(listsAtLeast ? std::abs(group.count) : group.count, group);
        }
        return readLigands();
    }

private:
    int take()
    {
        // Running out of fields reads as 0, which serves both as an empty count and as the end of
        // a list, so short lines are valid.
        if (rest_.empty())
            return 0;
        return std::exchange(rest_, rest_.subspan(1)).front();
    }

    void readCodes(int count, NeighbourSpecs& group)
    {
        // The 0 that ends a list early is used up with it. A full list has no such end: after a
        // count of 2 and two codes, the next field already belongs to the next group.
        for (int slot = 0; slot < count; ++slot) {
            group.codes[slot] = take();
            if (group.codes[slot] == neighbour::endOfList)
                break;
        }
    }

    Status readLigands()
    {
        // Ligand codes are kept in the quadruple group's slots, so a rule can have only one of the
        // two.
        NeighbourSpecs& quads = row_.groups[BondKind::Quad];
        row_.ligandCount = take();
        if (row_.ligandCount != 0 && quads.count != 0) {
            ZQ_printf("  Type may not have quad-bonds && ligand bonds\n>> %s\n", text());
            return refused;
        }
        if (row_.ligandCount > maxGroupSize)
            return refuseAsUnreadable();
        readCodes(row_.ligandCount, quads);
        return Status::Ok;
    }

    std::string line_;
    TypePattern& row_;
    std::span<const int> rest_;
};

// Cuts the line at a # or line break and splits the rest at commas and blanks. One token of more
// than 11 characters refuses the line, even far to the right, whereas tokens after the 22nd are
// simply dropped, an xN among them.
std::optional<std::vector<std::string_view>> tokensOf(std::string_view line)
{
    constexpr std::size_t longestToken = 11, maxTokens = 22;
    std::vector<std::string_view> tokens;
    for (std::string_view field : split(line.substr(0, line.find_first_of("#\n")), ','))
        for (std::string_view token : splitWords(field)) {
            if (token.size() > longestToken) {
                ZQ_printf("Bad token '%s' in parameter file\n>> %s\n", std::string(token).c_str(),
                          std::string(line).c_str());
                return std::nullopt;
            }
            tokens.push_back(token);
        }
    tokens.resize(std::min(tokens.size(), maxTokens));
    return tokens;
}

/// The type that a word stands for, entering it if it is new; nothing when the line is to be refused.
std::optional<int> typeNamed(std::string_view word, TypeDict* dictionary, const TemplateLine& line)
{
    // A known name arrives as ofType(t), so changing the sign gives t back. An empty word has the
    // code 0 and never gets as far as the look at its first letter.
    const int code = tokenCode(word, dictionary);
    if (code < 0)
        return -code;
    if (dictionary && code == neighbour::unknownType && isLetter(word[0])) {
        const int type = addNewTypeSymbol(word, *dictionary);
        return type > 0 ? std::optional(type) : std::nullopt;
    }
    ZQ_printf("Expected type a type name in template, but found '%s'\n>>  %s\n", std::string(word).c_str(),
              line.text());
    return std::nullopt;
}

Status readType(std::string_view token, TemplateLine& line, TypePattern& row, TypeDict* dictionary)
{
    // "-12" gives type 12 with priority -1, so the rule yields to any match of priority 0.
    if (takePrefix(token, "-"))
        row.priority = -1;
    // The first character alone decides, so a type name that starts with a digit is read as a
    // number.
    const bool isNumber = !token.empty() && isDigit(token[0]);
    const std::optional<int> type = isNumber ? leadingInt(token) : typeNamed(token, dictionary, line);
    if (!type || failed(line.setType(*type)))
        return refused;
    // The rule's own name is used here, so the caller must have set row.name already. setType has
    // checked the upper limit before the type is used as an index.
    const bool isNameless = dictionary && *type > 0 && dictionary->namesByType[*type].empty();
    return isNameless && addTypeSymbol(row.name.view(), *type, *dictionary) < 0 ? refused : Status::Ok;
}

/// A word that is an integer in C's notation: decimal, 0x hexadecimal or 0 octal.
std::optional<int> parseCInteger(std::string_view word)
{
    const bool negative = takePrefix(word, "-");
    if (!negative)
        takePrefix(word, "+");
    // Taking the prefix off also picks the base: "0x1F" gives 31, "010" gives 8, and a lone "0" is
    // octal zero.
    const int base = takePrefix(word, "0x") || takePrefix(word, "0X") ? 16 : word.starts_with('0') ? 8 : 10;
    int value = 0;
    const char* last = word.data() + word.size();
    const auto [end, error] = std::from_chars(word.data(), last, value, base);
    // The whole word must be used up, so "12a" and "08" are no integers. A negative value here
    // means a second minus sign, as in "--5". Overflow and an empty word are reported as errors by
    // from_chars.
    if (error != std::errc() || end != last || value < 0)
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace

} // namespace zq

int getPatNum(const char* token, const TypeDict* dictionary)
{
    return tokenCode(textOf(token), dictionary);
}

namespace zq {

Status readTemplate(std::string_view text, TypePattern& row, TypeDict* dictionary)
{
    enum Field { Name, Type, Element, BondCount, FirstGroup };

    TemplateLine line(text, row);
    auto tokens = tokensOf(text);
    if (!tokens)
        return refused;
    if (tokens->empty()) {
        ZQ_printf("Unexpected Blank line in in template\n>> %s\n", line.text());
        return refused;
    }
    // The bond count is checked here so that it can be read further down without another test.
    if (tokens->size() < FirstGroup || !leadingInt((*tokens)[BondCount]))
        return line.refuseAsUnreadable();

    // Trailing xN tokens are taken off before the groups are read, or they would count as fields.
    // With several, the leftmost is handled last and wins: "x4 x6" leaves class 4.
    for (; tokens->size() > FirstGroup && tokens->back().starts_with('x'); tokens->pop_back())
        row.coordClass = leadingInt(tokens->back().substr(1)).value_or(coordination::none);
    row.name = (*tokens)[Name];
    if (failed(readType((*tokens)[Type], line, row, dictionary)))
        return refused;
    row.element = tokenCode((*tokens)[Element], dictionary);
    row.bondCount = *leadingInt((*tokens)[BondCount]);

    std::vector<int> fields;
    for (std::string_view token : std::span(*tokens).subspan(FirstGroup))
        fields.push_back(tokenCode(token, dictionary));
    return line.readGroups(fields, false);
}

Status readNumericTemplate(std::string_view text, TypePattern& row)
{
    enum Field { Type, Element, BondCount, FirstGroup };
    constexpr std::size_t maxGroupFields = 17;

    TemplateLine line(text, row);
    row.name = takeWord(text);
    std::vector<int> fields;
    std::string_view word = takeWord(text);
    // The first word that is not an integer ends the fields, as does the empty word at the end of
    // the text. That word alone is then looked at for xN, so anything after it goes unread.
    for (; parseCInteger(word); word = takeWord(text))
        fields.push_back(*parseCInteger(word));
    if (takePrefix(word, "x"))
        row.coordClass = leadingInt(word).value_or(coordination::none);
    if (fields.size() < FirstGroup)
        return line.refuseAsUnreadable();

    // The sign of the type field carries the priority, and the type itself is its absolute value:
    // -5 becomes type 5 with priority -1.
    row.priority = fields[Type] < 0 ? -1 : 0;
    if (failed(line.setType(std::abs(fields[Type]))))
        return refused;
    row.element = fields[Element];
    row.bondCount = fields[BondCount];
    // Brings the list to exactly 20 fields, filling with zeros or dropping what is beyond.
    fields.resize(FirstGroup + maxGroupFields);
    return line.readGroups(std::span(fields).subspan(FirstGroup), true);
}

} // namespace zq
