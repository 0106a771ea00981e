// The user's word on an atom: a type number, a rule's name, a charge or a coordination class.
#include "mechanics3/typing/mmff_phases.hpp"

#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/typing/hint_candidates.hpp"
#include "mechanics3/typing/mmff_types.hpp"
#include "mechanics3/typing/x_types.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

namespace zq::mmff {
namespace {

/// Hinted charges are cut to whole 360ths, which holds all the usual fractions exactly.
constexpr int stepsPerCharge = 360;
// At 360 steps to a unit charge this is about 5.56 e either way. Charges from text may equal the
// limit, while charges from codes stop one step short of it.
constexpr int largestChargeSteps = 2000;

/// The code of a charge of 0; codes count down from it by steps of charge.
constexpr int zeroChargeCode = hint::forFraction(0);

double chargeSteps(double charge)
{
    // Cuts towards zero for both signs: 0.3333 gives 119.988, hence 119 steps, and -0.3333 gives
    // -119.
    return std::trunc(charge * stepsPerCharge);
}

/// Whether a rule's name spells the charge `text`. A bare sign does not spell "+2".
bool spellsCharge(const TypePattern& row, std::string_view text)
{
    // Looks at the first occurrence of `text` alone. For "+", the names "NCN+" and "N+=C" pass,
    // because no digit follows the sign; a name with "+2" fails. A sign at the very end is
    // followed by the terminator, which is no digit.
    const std::string_view name = row.name.view();
    const std::size_t at = name.find(text);
    if (at == std::string_view::npos)
        return false;
    return text.size() > 1 || (!isDigit(row.name.c_str()[at + 1]) && name != "O-");
}

// Carries out the hint of one atom. It either points the atom's `matched` at a rule, queues a
// charge in the caller's list, or prints a message and leaves the atom as it was. It holds
// references only, so it must not outlive the typer, the rules or that list.
class AtomHint {
public:
    AtomHint(Typer& typer, const MmffRules& rules, int index, std::vector<ChargeHint>& chargeHints)
        : typer_(typer), rules_(rules), index_(index), atom_(typer.atoms[index]), label_(typer.label(index)),
          chargeHints_(chargeHints)
    {
    }

    // The ranges are told apart by the order of the tests. Above zeroChargeCode a code stands for
    // an unsigned fraction and is refused; from there downwards it is a charge, so 180 below gives
    // 180 steps, or +0.5 e. A code outside every range is ignored without a message.
    void apply(int code)
    {
        if (const auto type = hint::typeOf(code))
            applyType(*type);
        else if (const auto text = hint::textIndexOf(code))
            applyText(*text);
        else if (code > zeroChargeCode && code < hint::forFraction(hint::degreesLimit))
            refuseFraction(code - zeroChargeCode);
        else if (code <= zeroChargeCode && code > zeroChargeCode - largestChargeSteps)
            setCharge(zeroChargeCode - code);
    }

private:
    HintCandidates candidates(std::span<const TypePattern> rows, auto isCandidate) const
    {
        return hintCandidates(typer_.atoms, index_, rows, isCandidate);
    }

    void applyType(int type)
    {
        // Hydrogens have a rule table of their own, so the same number is looked up in different
        // tables depending on the element.
        const auto rows = atom_.element == element::H ? rules_.hTypeMap.rows() : rules_.genTypeMap.rows();
        const TypePattern* row =
            candidates(rows, [type](const TypePattern& r) { return r.type == type; }).best();
        if (!row) {
            ZQ_printf("  Cannot use hint '%d' for %s\n", type, label_);
            return;
        }
        // The atom keeps a pointer into the rule table, so the rules must stay alive and unmoved
        // as long as the atom's match is read.
        atom_.matched = row;
        if (typer_.options.printLevel >= 2)
            ZQ_printf("  Using hint '%d' for atom %4s(%4s)\n", type, label_, row->name.c_str());
    }

    void applyText(int textIndex)
    {
        const std::vector<std::string>& texts = typer_.input.hints.hintStrings;
        if (textIndex >= std::ssize(texts))
            ZQ_printf("WARNING: unknown hint for atom %s (%d)\n", label_, textIndex);
        else if (const std::string& text = texts[textIndex]; text.starts_with('+') || text.starts_with('-'))
            applyChargeText(text);
        else
            applyName(text);
    }

    void applyName(const std::string& text)
    {
        const TypeName name(text);
        const auto named =
            candidates(rules_.genTypeMap.rows(), [&](const TypePattern& r) { return r.name == name; });
        // A rule's name takes precedence over a coordination class. If adopt turns the rule down,
        // the atom quietly keeps its type. The class branch merely compares and warns; an atom
        // that is still unmatched gets its class through the code that applyHints hands to
        // makeXtype.
        if (named.best()) {
            adopt(*named.best(), text);
        } else if (const auto xClass = hintedClass(text)) {
            if (typer_.propsOf(index_).xClass != *xClass)
                ZQ_printf("  Unable to use X hint '%s' for atom '%s'\n", text.c_str(), label_);
        } else if (text != "TS") {
            refuse(text);
        }
    }

    void applyChargeText(std::string text)
    {
        constexpr std::size_t longestChargeText = 15;
        // "+1" and "-1" shrink to the bare sign, since names such as "NCN+" write a single charge
        // without a digit. Longer text is cut to 15 characters, and `text` is a copy so that the
        // stored hint stays whole.
        text.resize(text == "+1" || text == "-1" ? 1 : std::min(text.size(), longestChargeText));
        // Tried from the cheapest answer on: a fraction goes straight to a charge, a name that
        // already holds the text needs nothing, then a charged rule is sought, and last the charge
        // is queued as a number.
        if (contains(text, "/")) {
            applyFraction(text);
        } else if (contains(atom_.name().view(), text)) {
            if (typer_.options.printLevel >= 3)
                ZQ_printf("  Charge hint '%s' unneeded for '%s', already '%s'\n", text.c_str(), label_,
                          atom_.name().c_str());
        } else {
            const auto charged = candidates(rules_.genTypeMap.rows(), [&](const TypePattern& row) {
                return row.element == atom_.element && spellsCharge(row, text);
            });
            // Takes the last fitting rule, not the best one as applyName does. When no rule fits,
            // or adopt turns it down, the charge is still honoured as a number.
            if (!charged.lastFitting || !adopt(*charged.lastFitting, text))
                applyNumber(text);
        }
    }

    void applyFraction(const std::string& text)
    {
        std::string_view rest = text;
        const double numerator = leadingReal(takeUntil(rest, '/')).value_or(0);
        const double denominator = leadingReal(rest).value_or(0);
        // Zero steps stand for failure, whether a part is missing, the denominator is 0 or the
        // value is below one step: "+1/2" gives 180 steps, but "+1/1000" gives 0.36, is cut to 0
        // and is refused.
        const double steps = denominator == 0 ? 0 : chargeSteps(numerator / denominator);
        if (steps != 0 && std::abs(steps) <= largestChargeSteps)
            setCharge(steps);
        else
            ZQ_printf("ERROR, bad charge value in hint %s [%d %f]\n", text.c_str(),
                      std::abs(steps) < 1e9 ? static_cast<int>(steps) : 0, steps / stepsPerCharge);
    }

    void applyNumber(const std::string& text)
    {
        // A bare sign is completed to "+1" or "-1", which gives 360 steps either way. "+1.5" gives
        // 540, and "+6" would give 2160 and is refused. Unlike in applyFraction, a result of 0 is
        // accepted.
        const double steps = chargeSteps(leadingReal(text.size() == 1 ? text + "1" : text).value_or(0));
        if (std::abs(steps) <= largestChargeSteps)
            setCharge(steps);
        else
            ZQ_printf("ERROR, bad charge value int hint  %s (%f too large)\n", text.c_str(),
                      steps / stepsPerCharge);
    }

    bool adopt(const TypePattern& row, const std::string& text)
    {
        // Leaves an atom of either proof type as it is; false tells applyChargeText to fall back
        // on a numeric charge.
        if (row.type == CarbanionC && isOneOf(atom_.type(), CarbanionProofA, CarbanionProofB))
            return false;
        if (typer_.options.printLevel >= 2) {
            ZQ_printf("  Using hint '%s' for atom %4s(%4s) ", text.c_str(), label_, row.name.c_str());
            if (atom_.matched)
                ZQ_printf(" was '%s'", atom_.name().c_str());
            ZQ_printf("\n");
        }
        atom_.matched = &row;
        return true;
    }

    void setCharge(double steps) { chargeHints_.push_back({index_, steps / stepsPerCharge}); }

    /// A fraction without a sign is no charge.
    void refuseFraction(int degrees) const
    {
        // Reduces the fraction for the message: 90 degrees share the divisor 90 with 360 and are
        // shown as "1/4".
        const int common = std::gcd(degrees, stepsPerCharge);
        refuse(strprintf("%d/%d", degrees / common, stepsPerCharge / common));
    }

    void refuse(const std::string& text) const
    {
        ZQ_printf("  Cannot use hint '%s' for atom '%s'\n", text.c_str(), label_);
    }

    Typer& typer_;
    const MmffRules& rules_;
    int index_;
    AtomSignature& atom_;
    const char* label_;
    std::vector<ChargeHint>& chargeHints_;
};

} // namespace

Status applyHints(Typer& typer, const MmffRules& rules, std::vector<ChargeHint>& chargeHints)
{
    for (int atom = 0; atom < typer.atomCount(); ++atom) {
        const int code = typer.input.hints.hintCodes[atom];
        if (code != hint::none && typer.atoms[atom].element != element::dummy)
            AtomHint(typer, rules, atom, chargeHints).apply(code);
        // A match from an earlier phase counts as much as one from the hint, so a refused hint
        // does no harm to an atom that already had a type.
        if (typer.atoms[atom].matched)
            continue;

        ++typer.result.xTypedAtomCount;
        // The hint's code goes along, so a class that the user asked for can still shape the X
        // type. The first failure ends the loop and leaves the later atoms unvisited.
        if (failed(makeXtype(typer.atoms, atom, typer.input.xyz, typer.xTypeMap, typer.result.aProps, code)))
            return reportUntypable(typer, atom, Status::TypingFailed);
        if (typer.options.printLevel >= 3)
            ZQ_printf("  Unknown atom #%d.  Creating x-type '%s'\n", atom + 1,
                      typer.atoms[atom].name().c_str());
    }
    return Status::Ok;
}

} // namespace zq::mmff
