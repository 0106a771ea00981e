#include "mechanics3/keywords/forcefield_names.hpp"

#include "ZQUtils/utils/text.hpp"
#include "mechanics3/keywords/settings.hpp"

#include <algorithm>

namespace zq {
namespace {

/// The force fields whose name does not depend on their settings.
constexpr struct {
    std::string_view name;
    ForceField code;
    bool variant;
} fixedNames[] = {
    {"XFORCE", ForceField::XOnly, false},
    {"MMFFUB", ForceField::MmffUnbuffered, true},
    {"MMFFUB+", ForceField::MmffUnbufferedPlus, true},
    {"Sybyl", ForceField::Sybyl, false},
    {"CHARMM", ForceField::Charmm, false},
    {"2Dff", ForceField::Sketch, false},
};

constexpr std::string_view notChosenName = "X ForceField";

// MMFF94, then "s" for MMFF94s, "/" and the form, and "aq" for the aqueous one: "MMFF94s/linearaq".
constexpr std::string_view mmffStem = "MMFF94", mmffVariantMark = "s", formMark = "/", aqueousMark = "aq";
constexpr std::string_view linearForm = "linear";

// Amber, the year where the name needs it, and the parameter-file variant: "Amber", "AmberX", "Amber98",
// "Amber98=X". A variant follows a year after "=", as in the keyword.
constexpr std::string_view amberStem = "Amber", amber98Year = "98", amber99Year = "99";
constexpr char variantMark = '=';

std::string mmffName(const Settings& settings)
{
    std::string name(mmffStem);
    if (settings.runFlags2.has(RunFlag2::Variant))
        name += mmffVariantMark;
    if (!settings.jobOpts.ffVariant.empty())
        name.append(formMark).append(settings.jobOpts.ffVariant);
    if (settings.runFlags3.has(RunFlag3::Aqueous) && settings.jobOpts.postSolvent != Solvent::None)
        name += aqueousMark;
    return name;
}

/// A variant that follows the stem directly begins with a letter, so that it is never taken for a year.
bool canFollowStem(std::string_view variant)
{
    return variant.empty() || isLetter(variant[0]);
}

/// AMBER99 shows its year only where its variant could not follow the stem; AMBER98 always shows it.
std::string amberName(ForceField code, const std::string& variant)
{
    std::string name(amberStem);
    if (code == ForceField::Amber98)
        name += amber98Year;
    else if (code == ForceField::Amber99 && !canFollowStem(variant))
        name += amber99Year;
    if (!variant.empty() && name.size() > amberStem.size())
        name += variantMark;
    return name + variant;
}

std::optional<NamedChoice> mmffNamed(std::string_view rest)
{
    NamedChoice choice{.code = ForceField::Mmff};
    choice.variant = startsWithIgnoreCase(rest, mmffVariantMark);
    if (choice.variant)
        rest.remove_prefix(mmffVariantMark.size());
    choice.aqueous = endsWithIgnoreCase(rest, aqueousMark);
    if (choice.aqueous)
        rest.remove_suffix(aqueousMark.size());
    if (!rest.empty()) {
        if (!takePrefix(rest, formMark) || !equalsIgnoreCase(rest, linearForm))
            return std::nullopt;
        choice.ffVariant = linearForm;
    }
    return choice;
}

/// `word` begins with the stem. After a year, only a variant after "=" counts, as it always has.
std::optional<NamedChoice> amberNamed(std::string_view word)
{
    const std::size_t mark = word.find(variantMark);
    std::string_view rest = word.substr(amberStem.size(), mark - std::min(mark, amberStem.size()));
    const bool is98 = takePrefix(rest, amber98Year), hasYear = is98 || takePrefix(rest, amber99Year);
    NamedChoice choice{.code = is98 ? ForceField::Amber98 : ForceField::Amber99, .variant = !is98};
    if (mark != std::string_view::npos) {
        if (!hasYear)
            return std::nullopt;
        choice.ffVariant = word.substr(mark + 1);
    } else if (!hasYear) {
        if (!canFollowStem(rest))
            return std::nullopt;
        choice.ffVariant = rest;
    }
    return choice;
}

} // namespace

std::string forceFieldName(const Settings& settings)
{
    constexpr ForceField unnamedAmber{54};
    const ForceField forceField = settings.jobOpts.ffCode;
    for (const auto& fixed : fixedNames)
        if (fixed.code == forceField)
            return std::string(fixed.name);
    switch (forceField) {
    case ForceField::NotChosen:
        return std::string(notChosenName);
    case ForceField::Mmff:
        return mmffName(settings);
    case ForceField::Mm4External:
        return strprintf("%15s [external]", "MM4");
    case ForceField::Mm4Internal1:
        return strprintf("%15s [1]", "MM4");
    case ForceField::Mm4Internal2:
        return strprintf("%15s [2]", "MM4");
    case ForceField::Mm4Internal3:
        return strprintf("%15s [3]", "MM4");
    default:
        return isAmber(forceField) && forceField != unnamedAmber
                   ? amberName(forceField, settings.jobOpts.ffVariant)
                   : unnamedForceField;
    }
}

std::optional<NamedChoice> forceFieldNamed(std::string_view word)
{
    for (const auto& fixed : fixedNames)
        if (equalsIgnoreCase(word, fixed.name))
            return NamedChoice{.code = fixed.code, .variant = fixed.variant};
    std::string_view rest = word;
    if (startsWithIgnoreCase(rest, mmffStem))
        return mmffNamed(rest.substr(mmffStem.size()));
    if (startsWithIgnoreCase(rest, amberStem))
        return amberNamed(rest);
    return std::nullopt;
}

std::string_view nameForFiles(std::string_view displayName)
{
    std::string_view notChosen = notChosenName, unnamed = unnamedForceField;
    const std::string_view word = takeWord(displayName);
    return word == takeWord(notChosen) || word == takeWord(unnamed) ? std::string_view() : word;
}

} // namespace zq
