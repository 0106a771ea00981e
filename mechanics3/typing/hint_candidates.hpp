// A typing hint names some rules, and the atom gets the last of them that fits it, or else the first.
#pragma once

#include "mechanics3/typing/pattern_matcher.hpp"

#include <span>

namespace zq {

struct HintCandidates {
    const TypePattern *first = nullptr, *lastFitting = nullptr;

    const TypePattern* best() const { return lastFitting ? lastFitting : first; }
};

/// Markers, and rules that go by an earlier type, are never candidates.
template <class IsCandidate>
HintCandidates hintCandidates(Signatures signatures, int atom, std::span<const TypePattern> rows,
                              IsCandidate isCandidate)
{
    HintCandidates found;
    for (const TypePattern& row : rows) {
        if (row.element < 0 || !isCandidate(row))
            continue;
        if (!found.first)
            found.first = &row;
        if (matchApat(signatures, signatures[atom], row))
            found.lastFitting = &row;
    }
    return found;
}

} // namespace zq
