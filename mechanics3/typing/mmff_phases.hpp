// The phases of MMFF94 typing, in the order in which xtomerck_ runs them.
#pragma once

#include "mechanics3/typing/mmff_rules.hpp"
#include "mechanics3/typing/typer.hpp"

#include <zqmin/records/status.hpp>

#include <optional>
#include <string_view>
#include <vector>

namespace zq::mmff {

/// A formal charge that the user asks for, where no rule's name provides it.
struct ChargeHint {
    int atom;
    double charge; ///< e
};

/// Refines oxygen, carbon and nitrogen by what their neighbours have become.
void applyContextRules(Typer& typer);
void applyOpenSection(Typer& typer, const MmffRules& rules);
Status giveHeavyAtomsXTypes(Typer& typer);

/// Retypes the atoms of aromatic and small rings, and makes the aromatic rings' bonds aromatic.
void perceiveAromaticity(Typer& typer, const MmffRules& rules);
void applyPostAromaticRules(Typer& typer);

void typeHydrogens(Typer& typer, const MmffRules& rules);
/// Also gives an X type to every atom that is still without a type.
Status applyHints(Typer& typer, const MmffRules& rules, std::vector<ChargeHint>& chargeHints);
void delocaliseEquatorialBonds(Typer& typer);
void cutIonicBonds(Typer& typer);

void assignFormalCharges(Typer& typer, const std::vector<ChargeHint>& chargeHints);

/// Says which atom is left without a type once the X types run out, and passes `status` on.
Status reportUntypable(const Typer& typer, int atom, Status status);

/// The coordination class that a hint such as "X4" names.
std::optional<int> hintedClass(std::string_view hint);

/// The atom that a terminal oxygen or sulfur sits on.
std::optional<int> centreOf(const AtomSignature& terminal);

} // namespace zq::mmff
