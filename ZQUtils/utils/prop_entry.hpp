// The rules for a single property, shared by the adders, the lookups and the archive.
#pragma once

#include "ZQUtils/utils/properties.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zq {

inline constexpr std::size_t longestPropertyName = 79;
inline constexpr std::size_t longestPropertyText = 255;
inline constexpr std::string_view missingPropertyText =
    R"(??-error-??)"; // raw, lest it be read as a trigraph

/// The two atoms at the start of a pair's row.
inline constexpr int pairAtomColumns = 2;

/// What a suffix word or an archive record says a property is made of.
enum class PropKind { Numbers, Texts };

/// PropClass::ValueText counts as numbers.
constexpr PropKind kindOf(PropClass propClass)
{
    using enum PropClass;
    const bool texts = propClass == Text || propClass == PerAtomTexts || propClass == TextArray ||
                       propClass == AtomPairTexts || propClass == TaggedTexts;
    return texts ? PropKind::Texts : PropKind::Numbers;
}

inline std::size_t cellCount(const PropEntry& entry)
{
    return static_cast<std::size_t>(entry.rows) * entry.cols;
}

/// Applies colon-separated suffix words, and rearranges what the entry holds to suit the class they give it.
void applySuffixes(PropEntry& entry, std::string_view suffixes, PropKind kind);

/// Whether `dict` itself, and not the global dictionary in its place, has the property.
bool holdsProperty(const PropDict& dict, std::string_view nameWithSuffixes);

/// The process remembers that an adder was called, even in vain: only then is there an archive to finish.
void noteAdderCall();
bool wasAdderCalled();

/// The first atom, from 0, of a pair of a PropClass::AtomPairs entry.
int firstAtomOfPair(const PropEntry& entry, int pair);

/// One place of a property; at most one member is set. Numbers that no entry holds (the atoms of a pair, the
/// archive's atom count) last until the thread looks up the next of their sort.
struct PropItem {
    const double* number = nullptr;
    const std::string* text = nullptr;
};

PropItem findItem(const PropDict& dict, std::string_view name, PropIndex at);

/// Item `column` of the row with this tag, column 0 being the tag; nothing if no row has it.
std::optional<PropItem> findTaggedItem(const PropDict& dict, std::string_view name, std::string_view tag,
                                       int column);

} // namespace zq
