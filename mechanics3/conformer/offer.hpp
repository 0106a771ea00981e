// Decides whether a minimized candidate joins the conformer list.
#pragma once

#include "mechanics3/conformer/conformer_list.hpp"
#include "mechanics3/conformer/verdict.hpp"

#include <optional>

namespace zq {

/// What one search remembers from offer to offer, beside the list itself.
struct OfferHistory {
    MolList duplicates;                ///< the symmetric copies that have been counted
    std::optional<double> lastRewrite; ///< CPU seconds, when the list was last written to disk
};

/// Offers the molecule's coordinates and final energy. Answers Kept, OutsideWindow, Duplicate or
/// SymmetricDuplicate.
Verdict updateMolList(MmMolecule& m, MolList& list, OfferHistory& history, const XtraMolInfo& info);

} // namespace zq
