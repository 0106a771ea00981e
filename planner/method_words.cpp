/*
 * Sorts method words into classes by table lookup and answers what calculations a method offers.
 * analyzeMethod first tries the word as it stands and only then without spin prefix and suffix.
 * Both attempts go through classify, which walks the families in table order. The yes-or-no
 * questions at the end rest on the class, on the first token or on a piece of the text.
 */
#include "planner/method_words.hpp"

#include "ZQUtils/utils/tokenizer.hpp"
#include "planner/word_parts.hpp"

#include <span>

namespace zq {
namespace {

// A longer word is not looked up at all.
constexpr std::size_t longestMethodWord = 45;
constexpr std::size_t longestBase = 47;
constexpr std::size_t longestSuffix = 128;

constexpr std::string_view forceFields[] = {"MMFF", "MMFF94", "MMFF94S", "MMFF94AQ", "MERCK",    "SYBYL",
                                            "MM2",  "MM3",    "CHARMM",  "MMFFUB",   "MMFF94UB", "MMFF94SUB",
                                            "MM4",  "2DFF",   "AMBER",   "AMBER98",  "AMBER99"};
constexpr std::string_view semiEmpirical[] = {"AM1", "AM1D", "PM3", "PM3D", "MNDO", "MNDOD", "RM1", "PM6"};
constexpr std::string_view hartreeFock[] = {"HF"};
constexpr std::string_view functionals[] = {
    "LOCAL", "SVWN", "BP", "BLYP", "B3LYP", "B3LYP2", "B3LYP5", "B3PW91", "B3P", "LSDA/VWN", "BMK", "M05",
    "M052X", "M06L", "M06HF", "M06", "M062X", "PW92", "DFT", "WB97", "WB97X", "WB97X-D", "ωB97-D", "ΩB97X-D",
    "EDF1", "EDF2", "PW91", "PW", "B97", "B97-1", "B97-2",
    // Typed with the letter O for the digit 0.
    "MO52X", "MO6L", "MO6HF", "MO6", "MO62X"};
constexpr std::string_view mp2Family[] = {"MP2", "LMP2", "LOCALMP2", "RIMP2", "RI-MP2"};
constexpr std::string_view correlated[] = {"MP3",   "MP4",   "MP4SDQ", "CCD", "VOD",
                                           "VQCCD", "QCISD", "CCSD",   "OD",  "QCCD"};
// The suffix belongs to the name here, so these match only while the word is still whole.
constexpr std::string_view corrected[] = {"CCD(2)", "CCSD(T)", "CCSD(2)",  "QCISD(T)", "OD(T)",
                                          "OD(2)",  "VOD(2)",  "VQCCD(2)", "QCCD(2)"};
constexpr std::string_view recipes[] = {"G1",   "G2",       "G3",        "G3(MP2)",  "G3X",
                                        "G3SX", "G3X(MP2)", "G3SX(MP2)", "G3X(MP3)", "G3SX(MP3)",
                                        "T0",   "T1",       "T2",        "FLEXT1"};
// RCIS, RXCIS and RRPA are listed with their R, so they match at the first attempt and their spin
// stays empty.
constexpr std::string_view singleExcitations[] = {"CIS", "CIS(D)", "RCIS",      "XCIS",    "RXCIS",
                                                  "RPA", "RRPA",   "RI-CIS(D)", "RICIS(D)"};
constexpr std::string_view perturbativeDft[] = {"PBP", "P-BP86"};

// The open patterns take in variants that the table does not spell out, such as any other word
// that begins with AMBER.
bool looksLikeForceField(std::string_view text)
{
    // MMFF_CN_TORSION is a mechanics keyword, not a force field.
    return matches("AMBER*|MMFF*|MM4*|MECH", text) && !text.starts_with("MMFF_CN_TO");
}

bool looksLikeFunctional(std::string_view text)
{
    return matches("HTCH|HTCH-*|HC_O3LYP|MPW*|PBEOP|PW6B95|PWB6K|DFTCO*|DFTNU*|COMPOU*", text);
}

// One row of the lookup table. Where acceptsText is null, the word list alone decides.
struct MethodFamily {
    MethodClass methodClass;
    std::string_view name;
    std::span<const std::string_view> words;
    bool (*acceptsText)(std::string_view) = nullptr; ///< sees the whole text, tag and value included
};

// The first family that accepts a word wins. Neither column is a unique key: two classes share the
// name "Advanced Correlated", and Excitation appears under two names.
constexpr MethodFamily families[] = {
    {MethodClass::Mechanics, "Molecular Mechanics", forceFields, looksLikeForceField},
    {MethodClass::SemiEmpirical, "Semi-Empirical", semiEmpirical},
    {MethodClass::HartreeFock, "Hartree-Fock", hartreeFock},
    {MethodClass::DensityFunctional, "Density-Functional", functionals, looksLikeFunctional},
    {MethodClass::Mp2, "Moller Plesset", mp2Family},
    {MethodClass::Correlated, "Advanced Correlated", correlated},
    {MethodClass::CorrectedCorrelated, "Advanced Correlated", corrected},
    {MethodClass::Recipe, "Thermochemical Recipes", recipes},
    {MethodClass::Excitation, "Config. Interaction", singleExcitations},
    {MethodClass::Excitation, "Perturbative DFT", perturbativeDft},
};

/// Makes `word` the method's bare word and looks for its family.
bool classify(MethodWord& method, std::string_view word, std::string_view wholeText)
{
    // Set even when no family fits, so an unknown method still reports its word.
    method.base = word;
    for (const MethodFamily& family : families) {
        if (isListed(word, family.words) || (family.acceptsText && family.acceptsText(wholeText))) {
            method.methodClass = family.methodClass;
            method.className = family.name;
            return true;
        }
    }
    return false;
}

/// The suffix that `rest`, the text after a bare word, begins with.
std::string_view suffixAt(std::string_view rest)
{
    // "(D)" gives "D", but ";5" keeps its semicolon. Text that begins with anything else, such as
    // "=", has no suffix.
    if (rest.starts_with('('))
        rest.remove_prefix(1);
    else if (!rest.starts_with(';'))
        return {};
    return rest.substr(0, std::min(rest.find(')'), longestSuffix));
}

/// The whole first token, with any spin prefix, suffix, value or basis.
std::string_view methodToken(std::string_view text)
{
    return leadingWord(withoutTag(trimLeft(text)));
}

} // namespace

MethodWord analyzeMethod(std::string_view text)
{
    MethodWord method;
    const std::string_view start = withoutTag(trimLeft(text));
    // Stops at "=" or "/" but keeps parentheses, so CCSD(T) is found among the corrected methods
    // and not as CCSD.
    const std::string_view word = leadingWord(start, "=/");
    // Trying the whole word first protects names such as RPA and RM1, whose R would otherwise be
    // open to being read as a spin prefix. After a match here, spin and suffix are left unset.
    if (word.empty() || word.size() > longestMethodWord || classify(method, word, text))
        return method;

    // UB3LYP is in no table, so U is split off and B3LYP is looked up as a density functional.
    method.spin = spinPrefix(start);
    const std::string_view rest = start.substr(method.spin.size());
    const std::string_view bare = leadingWord(rest, "=(;").substr(0, longestBase);
    // A bare word that reached the limit may have been cut, and what follows the cut would be no
    // suffix.
    if (bare.size() < longestBase)
        method.suffix = suffixAt(rest.substr(bare.size()));
    // With neither prefix nor suffix to remove, the result of the first attempt stands.
    if (!bare.empty() && !(method.spin.empty() && method.suffix.empty()))
        classify(method, bare, text);
    return method;
}

Density densityOffered(std::string_view method, bool optimizing)
{
    constexpr std::string_view withDensity[] = {"MP2",   "RIMP2", "RI-MP2", "VOD",
                                                "VQCCD", "OD",    "QCCD",   "CIS"};
    // Relies on the order of MethodClass: whatever ranks before Mp2 is answered here, so moving an
    // enumerator changes the result.
    if (methodClassOf(method) < MethodClass::Mp2)
        return Density::NoExtraStep;
    // Compares the whole token: CIS is listed, but CIS(D) is not and gets NotAvailable. MP2 gives
    // Possible for a single point and NoExtraStep when optimizing.
    if (!isListed(methodToken(method), withDensity))
        return Density::NotAvailable;
    return optimizing ? Density::NoExtraStep : Density::Possible;
}

bool isLocalizable(std::string_view method, bool optimizing)
{
    // Only the exact token MP2 qualifies, in either letter case; RIMP2 and LMP2 do not.
    return !optimizing && equalsIgnoreCase(methodToken(method), "MP2");
}

bool offersNmr(std::string_view method)
{
    const MethodClass kind = methodClassOf(method);
    return kind == MethodClass::HartreeFock || kind == MethodClass::DensityFunctional;
}

bool offersRaman(std::string_view method)
{
    return offersNmr(method);
}

bool offersUv(std::string_view method)
{
    const MethodClass kind = methodClassOf(method);
    // M06 is looked for anywhere in the text, which rules out M06L, M06HF and M062X along with M06
    // itself, while M05 passes.
    return kind == MethodClass::HartreeFock ||
           (kind == MethodClass::DensityFunctional && !contains(method, "M06"));
}

bool offersQsar2(std::string_view method)
{
    // A text that matches no family is not Mechanics either, so it is answered with yes.
    return methodClassOf(method) != MethodClass::Mechanics;
}

} // namespace zq
