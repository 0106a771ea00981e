// Batches of bonded terms as a thread last measured them. A minimization asks for the Hessian where it last
// asked for the gradient, and a batch's measures, arc cosines and sines among them, then stand: it is only
// evaluated and spread again.
#pragma once

#include "ZQUtils/utils/same_bits.hpp"
#include "ZQUtils/utils/thread_keeps.hpp"

#include <zqmin/records/energy.hpp>
#include <zqmin/records/term_lists.hpp>
#include <zqmin/records/vec3.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zq {

template <std::size_t n>
bool sameInts(const std::array<int, n>& a, const std::array<int, n>& b)
{
    bool same = true;
    for (std::size_t i = 0; i < n; ++i)
        same &= a[i] == b[i];
    return same;
}

/// Whether two lists of terms measure alike: the same atoms, stretches and constants, to the bit.
inline bool measureAlike(std::span<const Bend> terms, const std::vector<Bend>& kept)
{
    // A bend holds no padding, so its bytes are its numbers; its blocks are compared too.
    static_assert(sizeof(Bend) == 8 * sizeof(int) + 4 * sizeof(double));
    return sameBits(terms, kept);
}
inline bool measureAlike(std::span<const OutOfPlane> terms, const std::vector<OutOfPlane>& kept)
{
    if (terms.size() != kept.size())
        return false;
    for (std::size_t t = 0; t < terms.size(); ++t)
        if (!sameInts(terms[t].atoms, kept[t].atoms) || !sameInts(terms[t].stretches, kept[t].stretches) ||
            !sameBits(terms[t].k, kept[t].k))
            return false;
    return true;
}

/// The batches of a family of terms as a thread last measured them, with the coordinates, the stretch
/// lengths, the terms and the reference lengths of the stretches that they were measured from. Kept for
/// families of up to `mostBatches` batches.
template <class Term, class Batch, std::size_t mostBatches>
class KeptMeasures {
public:
    static constexpr bool keeps(std::size_t batches) { return batches <= mostBatches; }

    /// Whether the batches kept are those of these terms, measured from these coordinates and lengths.
    bool hold(std::span<const Term> terms, std::span<const Stretch> stretches, std::span<const Vec3> xyz,
              std::span<const BondLength> lengths) const
    {
        if (!valid || !sameBits(xyz, keptXyz) || !sameBits(lengths, keptLengths) ||
            !measureAlike(terms, keptTerms) || stretches.size() != keptR0.size())
            return false;
        for (std::size_t s = 0; s < stretches.size(); ++s)
            if (!sameBits(stretches[s].r0, keptR0[s]))
                return false;
        return true;
    }

    /// Keeps what these terms are about to be measured from, and answers room for their batches, which the
    /// caller measures there. Nothing is held until it calls `measured`.
    std::span<Batch> keep(std::span<const Term> terms, std::span<const Stretch> stretches,
                          std::span<const Vec3> xyz, std::span<const BondLength> lengths, std::size_t batches)
    {
        valid = false;
        keptXyz.assign(xyz.begin(), xyz.end());
        keptLengths.assign(lengths.begin(), lengths.end());
        keptTerms.assign(terms.begin(), terms.end());
        keptR0.resize(stretches.size());
        for (std::size_t s = 0; s < stretches.size(); ++s)
            keptR0[s] = stretches[s].r0;
        if (measures.size() < batches)
            measures.resize(batches);
        return std::span(measures).first(batches);
    }
    void measured() { valid = true; }

    /// The batches held, after `hold` answered that they are these terms'.
    std::span<Batch> held(std::size_t batches) { return std::span(measures).first(batches); }

private:
    bool valid = false;
    std::vector<Vec3> keptXyz;
    std::vector<BondLength> keptLengths;
    std::vector<Term> keptTerms;
    std::vector<double> keptR0;
    std::vector<Batch> measures;
};

/// What this thread keeps of one family's measures; null once the thread has begun to destroy what it keeps,
/// so that work after that measures every time.
template <class Kept>
Kept* keptOfThisThread()
{
    if (threadKeepsGone)
        return nullptr;
    thread_local KeptByThread<Kept> kept;
    return &kept;
}

} // namespace zq
