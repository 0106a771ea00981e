// Decides whether a minimized candidate joins the conformer list.
#pragma once

#include "mechanics3/conformer/conformer_list.hpp"
#include "mechanics3/conformer/duplicates.hpp"
#include "mechanics3/conformer/verdict.hpp"

#include <optional>
#include <vector>

namespace zq {

/// A conformer of the list as it stood when a worker took its candidate, and how the worker's minimized
/// candidate compares with it. It holds while a slot keeps this energy and geometry.
struct KnownLikeness {
    double energy = 0;
    std::vector<Vec3> xyz;
    Likeness likeness = Likeness::Distinct;
};

/// What one search remembers from offer to offer, beside the list itself.
struct OfferHistory {
    MolList duplicates;                ///< the symmetric copies that have been counted
    std::optional<double> lastRewrite; ///< CPU seconds, when the list was last written to disk
    std::vector<KnownLikeness> known;  ///< for the next offer only
};

/// Offers the molecule's coordinates and final energy. Answers Kept, OutsideWindow, Duplicate or
/// SymmetricDuplicate.
Verdict updateMolList(MmMolecule& m, MolList& list, OfferHistory& history, const XtraMolInfo& info);

} // namespace zq
