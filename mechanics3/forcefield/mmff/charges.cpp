// Partial charges: each bond moves an increment from one atom to the other, and an anion may share its
// formal charge with its neighbours (Halgren, J. Comput. Chem. 17, 616, equation 15).

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/mmff/builders.hpp"
#include "mechanics3/forcefield/mmff/elements.hpp"
#include "mechanics3/forcefield/mmff/listing.hpp"
#include "mechanics3/forcefield/mmff/row_memo.hpp"
#include "mechanics3/forcefield/mmff/stretch_slots.hpp"
#include "mechanics3/forcefield/mmff/thread_memo.hpp"
#include "mechanics3/forcefield/topology_walk.hpp"
#include "mechanics3/typing/mmff_types.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace zq {
namespace {

// A dipole of 2.4016 D is stored as 0.5 electron-angstrom.
constexpr double debyePerElectronAngstrom = 4.803208169946397;

/// For a bond without a row, from what each of its types gives to any bond.
BondIncrement empiricalIncrement(int type, int otherType, BondType bond, const TypeTable& aProps)
{
    // Limits only increments that rest on at least one guess; two tabulated partial increments may
    // differ by more.
    constexpr double largestGuess = 0.2;
    BondIncrement increment{.fromRow = false};
    const auto partialIncrement = [&](int of, int beside) {
        const bool halogen = of >= mmff::FirstHalogen && of <= mmff::LastHalogen;
        // A halogen beside an extension type is guessed even where it has a tabulated value. For
        // other atoms a value of zero counts as absent only if one of the two types is 100 or
        // above; between two lower types zero is used as it stands.
        const bool guessed = (halogen && beside >= firstExtensionType) ||
                             (aProps[of].pbci == 0 && std::max(of, beside) >= firstExtensionType);
        increment.guesses += guessed;
        return guessed ? -0.25 * mmffElectronegativity(aProps[of].anum) : aProps[of].pbci;
    };
    increment.ownPbci = partialIncrement(type, otherType);
    increment.otherPbci = partialIncrement(otherType, type);
    // Swapping the two types turns the sign, so what one atom loses the other gains.
    increment.loss = increment.otherPbci - increment.ownPbci;

    // With own 0.1 and a guessed other of -0.5 the loss is -0.6, which becomes -0.2, and guesses
    // goes from 1 to 11.
    if (increment.guesses > 0 && square(increment.loss) > square(largestGuess)) {
        increment.loss = std::copysign(largestGuess, increment.loss);
        increment.guesses += 10;
    }
    // This comes after the cap, so a capped 0.2 ends as 0.06 on such a bond.
    if (bond == BondType::Aromatic && (aProps[type].xClass == coordination::bipyramidal ||
                                       aProps[otherType].xClass == coordination::bipyramidal))
        increment.loss *= 0.3;
    return increment;
}

// Works out each atom's charge from its own side of its bonds, so a bond is met twice, and the
// kept rows spare the second search. Results go into the force field through `ff_`, although the
// build itself is const.
class ChargeBuilder {
public:
    ChargeBuilder(const MmffParameters& parameters, const FieldBuild& build, const StretchSlots& slots)
        : parameters_(parameters), build_(build), ff_(build.ff), slots_(slots),
          listing_(listingLevel(build) > 0),
          rowOfStretch_(build.ff.terms.stretches.size(), KeptRow{0, KeptRow::unsought}),
          sharedSet_(sharedSetOf(parameters, build)),
          sharedRows_(sharedSet_ != 0 ? &SharedChargeRows::ofThread() : nullptr)
    {
    }

    // Atoms that are not real keep the formal charge copied here. When an atom fails, the ones
    // before it already have their final values and the rest still hold formal charges.
    Status run()
    {
        if (listing_)
            ZQ_printf("\nBond-Charge Increments\n");
        ff_.partialCharges = ff_.formalCharges;
        for (int atom = 0; atom < build_.atomCount(); ++atom)
            if (build_.isReal(atom) && !chargeAtom(atom))
                return Status::TypingFailed;
        return Status::Ok;
    }

private:
    // Reads only formal charges of the neighbours, never their partial ones, so the order of atoms
    // does not matter. An atom of charge -1 with fcadj 0.5 and one partner keeps (1 - 0.5) * -1 =
    // -0.5, and the partner gains 0.5 * -1 = -0.5.
    bool chargeAtom(int atom)
    {
        int partners = 0;
        double gained = 0;
        const std::span<const Neighbour> neighbours = build_.neighbours(atom);
        for (std::size_t slot = 0; slot < neighbours.size(); ++slot) {
            const Neighbour& other = neighbours[slot];
            // A skipped neighbour must stay out of `partners` too, or the atom would give up a
            // share of its formal charge for it.
            if (other.type == BondType::None || build_.type(other.atom) <= 0)
                continue;
            const int stretch = slots_.of(atom, slot);
            // A bond without a stretch has no stored index, so its bond type's code stands in.
            const int index =
                stretch == noStretch ? code(other.type) : ff_.terms.stretches[stretch].bondTypeIndex;
            const BondIncrement increment = incrementOf(atom, other, index, stretch);
            gained += build_.props(other.atom).fcadj * ff_.formalCharges[other.atom] - increment.loss;
            ++partners;

            const double debye = dipoleOf(atom, other.atom, index);
            if (debye != 0 && !storeDipole(atom, {other.atom, stretch, debye / debyePerElectronAngstrom}))
                return false;
            if (listing_)
                listIncrement(build_, atom, other, increment, gained, debye);
        }
        // Has to wait for the loop to end, since the share given away depends on the final count
        // of partners.
        ff_.partialCharges[atom] =
            (1 - partners * build_.props(atom).fcadj) * ff_.formalCharges[atom] + gained;
        return true;
    }

    // A row holds the loss of the lower type. A row of 0.1 for types 1 and 6 gives a loss of 0.1
    // to the atom of type 1 and of -0.1 to that of type 6.
    BondIncrement incrementOf(int atom, Neighbour other, int index, int stretch)
    {
        const int type = build_.type(atom), otherType = build_.type(other.atom);
        const std::optional<double> row = rowIncrement(index, type, otherType, stretch);
        BondIncrement increment = row ? BondIncrement{type <= otherType ? *row : -*row}
                                      : empiricalIncrement(type, otherType, other.type, ff_.aProps);
        // A code of -5 would leave a fifth of the increment with its sign unchanged.
        if (isEta(other.type))
            increment.loss /= -code(other.type);
        return increment;
    }

    /// The increment of a bond's row, if it has one, sought once for its two atoms: the search does not
    /// depend on their order.
    std::optional<double> rowIncrement(int index, int type, int otherType, int stretch)
    {
        // There is no stretch to keep the answer under, so both atoms search.
        if (stretch == noStretch)
            return incrementOfRow(chargeMatch(parameters_, index, type, otherType, ff_.aProps));
        KeptRow& kept = rowOfStretch_[stretch];
        // The kept value is unsigned by direction; the caller applies the sign for its atom.
        if (kept.state == KeptRow::unsought) {
            const std::optional<double> increment =
                sharedRows_
                    ? sharedRowIncrement(index, type, otherType)
                    : incrementOfRow(rowsOfTypes_.find(
                          [&] { return chargeMatch(parameters_, index, type, otherType, ff_.aProps); }, index,
                          std::min(type, otherType), std::max(type, otherType)));
            // A failed search is kept as well, so the second atom goes straight to the empirical
            // rule.
            kept = increment ? KeptRow{*increment, KeptRow::found} : KeptRow{0, KeptRow::none};
        }
        return kept.state == KeptRow::found ? std::optional(kept.increment) : std::nullopt;
    }

    /// The same, kept by the thread where the types are the parameter set's own.
    std::optional<double> sharedRowIncrement(int index, int type, int otherType)
    {
        const auto [lower, higher] = std::minmax(type, otherType);
        const auto search = [&] {
            return incrementOfRow(chargeMatch(parameters_, index, type, otherType, ff_.aProps));
        };
        // Numbers too large for the packed key are searched for afresh, as they could not be told
        // apart in the memo.
        if (!fitsRowKey(index, lower, higher))
            return search();
        const std::uint64_t key = rowKey(index, lower, higher);
        SharedChargeRows::Entry& entry = sharedRows_->entryFor(key, sharedSet_);
        // The entry may belong to another key or parameter set, in which case it is overwritten.
        // An absent row is stored too, as an empty optional.
        if (!entry.holds(key, sharedSet_))
            entry = {key, sharedSet_, search()};
        return entry.value;
    }

    static std::optional<double> incrementOfRow(const ChargeRow* row)
    {
        return row ? std::optional(row->increment) : std::nullopt;
    }

    /// In Debye; 0 unless the force field has bond dipoles.
    double dipoleOf(int atom, int partner, int index) const
    {
        // The first matching row wins, so a row with bond type -1, which fits any bond, hides
        // later ones for the same types. Owner and partner are not interchangeable.
        if (!ff_.polarisation.bondDipoles.empty())
            for (const DipoleRow& row : parameters_.dipoles)
                if (row.owner == build_.type(atom) && row.partner == build_.type(partner) &&
                    (row.bondType == index || row.bondType == -1))
                    return row.debye;
        return 0;
    }

    bool storeDipole(int atom, const Polarisation::BondDipole& dipole)
    {
        // A dipole is tied to a stretch, so without one the whole assignment ends in TypingFailed.
        if (dipole.stretch == noStretch) {
            ZQ_printf("inconsistenet dipole bond\n");
            return false;
        }
        // There is one place an atom, so a later neighbour with a dipole replaces an earlier one.
        ff_.polarisation.bondDipoles[atom] = dipole;
        return true;
    }

    const MmffParameters& parameters_;
    const FieldBuild& build_;
    _MMFFprops& ff_;
    const StretchSlots& slots_;
    bool listing_;
    /// Without initialisers, so that the room for a molecule of the usual size is not filled twice.
    struct KeptRow {
        static constexpr char unsought = 0, none = 1, found = 2;
        // Meaningful only when `state` is found; otherwise it is 0 or a placeholder.
        double increment; ///< of the row, where one is found
        char state;
    };
    ScratchArray<KeptRow, 256> rowOfStretch_; ///< what each stretch's row gives
    // Used only when the thread's memo is not.
    RowMemo<ChargeRow> rowsOfTypes_;          ///< the rows by bond-type index and types
    using SharedChargeRows = ThreadMemo<struct ChargeRowsUse, std::optional<double>>;
    // Must stay declared before `sharedRows_`, whose initialiser reads it.
    std::uint64_t sharedSet_;      ///< see sharedSetOf; 0 where the thread's memo is not used
    SharedChargeRows* sharedRows_; ///< the thread's memo, where it is used
};

} // namespace

// Formal charges, atom types and the stretches must be in place, since the builder sizes its memo
// by the stretches and reads their bond-type indices.
Status assignPartialCharges(const MmffParameters& parameters, const FieldBuild& build,
                            const StretchSlots& slots)
{
    return ChargeBuilder(parameters, build, slots).run();
}

} // namespace zq
