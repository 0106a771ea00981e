// Gives each dihedral its Fourier coefficients, and collects the 1-4 pairs on the way.

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/mmff/builders.hpp"
#include "mechanics3/forcefield/mmff/listing.hpp"
#include "mechanics3/forcefield/mmff/torsion_rules.hpp"
#include "mechanics3/forcefield/overrides.hpp"
#include "mechanics3/forcefield/topology_walk.hpp"
#include "mechanics3/typing/mmff_types.hpp"
#include "mechanics3/typing/ring_queries.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace zq {
namespace {

/// The first column of a TOR row.
namespace torsionType {
constexpr int plain = 0;
constexpr int conjugated = 1;       ///< the central bond has index 1
constexpr int besideConjugated = 2; ///< an outer bond has
constexpr int fourRing = 4;
constexpr int fiveRing = 5; ///< with a saturated carbon
constexpr int cisInRing = 7;
constexpr int allene = 8;
} // namespace torsionType

/// The equivalence levels of the two ends at which a row is sought; the central atoms stay at the first.
struct StepDown {
    int first, last;
    SourceMark source;
};
constexpr int wildcardLevel = 3;
constexpr StepDown stepsDown[] = {
    {0, 0, '1'}, {1, wildcardLevel, '2'}, {wildcardLevel, 1, '2'}, {wildcardLevel, wildcardLevel, '3'}};

class TorsionBuilder {
public:
    TorsionBuilder(const MmffParameters& parameters, const FieldBuild& build)
        : parameters_(parameters), build_(build), terms_(build.ff.terms), rings_(build.ff.rings)
    {
        sources_.reserve(terms_.torsions.capacity());
    }

    void addTorsionsAboutBonds()
    {
        for (int central = 0; central < terms_.nQuarticBonds; ++central)
            forEachTorsionAbout(build_, central, [this](const ChainAtoms& chain, BondType ij, BondType kl) {
                if (carriesTorsion(ij) && carriesTorsion(kl))
                    addChain(chain);
            });
        build_.ff.pairs14().sort();
    }

    /// Whether there were any.
    bool addAlleneTorsions()
    {
        const std::size_t before = terms_.torsions.size();
        const std::vector<int>& centreTypes = parameters_.linearCentres;
        for (int atom = 0; atom < build_.atomCount(); ++atom)
            if (std::ranges::count(centreTypes, build_.type(atom)) > 0 && build_.neighbours(atom).size() == 2)
                addTorsionsAcross(atom);
        return terms_.torsions.size() > before;
    }

    std::span<const TorsionSource> sources() const { return sources_; }

private:
    void addChain(const ChainAtoms& chain)
    {
        const auto [i, j, k, l] = chain.atoms;
        const PathRings rings = ringsOfPath(rings_, {i, j, k, l});
        notePair14(build_, chain, rings);
        if (bondIndex(chain, 1) < 0)
            return;

        TorsionSource source{typeOf(chain, rings)};
        const TorsionRow* row = findRowOfType(chain, source.type, source);
        if (const TorsionRow* cis = source.type == torsionType::plain ? cisRingRow(chain, rings) : nullptr) {
            row = cis;
            source = {torsionType::cisInRing};
        }
        if (row) {
            addFromRow(chain, (*row)[variantOf(build_)], source);
        } else if (const std::optional<TorsionBarrier> barrier = torsionByRule(build_, chain)) {
            append(chain, {source.type, barrier->rule}).v[barrier->fold - 1] = barrier->height;
        } else if (source.type == torsionType::fiveRing) {
            // A five-ring torsion that neither its own class nor the rules describe takes the row of an
            // open chain rather than vanish (C-O-N-C(=O) in an isoxazolidinone).
            if (const TorsionRow* chainRow = findRowOfType(chain, torsionType::plain, source))
                addFromRow(chain, (*chainRow)[variantOf(build_)], source);
        }
    }

    void addFromRow(const ChainAtoms& chain, const std::array<double, 3>& v, TorsionSource source)
    {
        if (v == std::array{0.0, 0.0, 0.0})
            return;
        Torsion& torsion = append(chain, source);
        std::ranges::copy(v, torsion.v.begin());
        // A term that only favours cis is lifted, so that it costs nothing there.
        if (source.type == torsionType::cisInRing && v[0] < 0 && v[1] == 0 && v[2] == 0) {
            torsion.offset = -v[0];
            terms_.hasTorsionOffsets = true;
        }
    }

    Torsion& append(const ChainAtoms& chain, TorsionSource source)
    {
        sources_.push_back(source);
        return terms_.torsions.emplace_back(Torsion{chain});
    }

    int bondIndex(const ChainAtoms& chain, int bond) const
    {
        const int stretch = chain.stretches[bond];
        return stretch == noStretch ? 0 : terms_.stretches[stretch].bondTypeIndex;
    }

    bool joinsMultipleBonds(const ChainAtoms& chain) const
    {
        return build_.props(chain.atoms[1]).mltb > 1 && build_.props(chain.atoms[2]).mltb > 1;
    }

    /// The rings of the chain's two angles.
    std::array<PathRings, 2> ringsOfAngles(const ChainAtoms& chain) const
    {
        const auto [i, j, k, l] = chain.atoms;
        return {ringsOfPath(rings_, {i, j, k}), ringsOfPath(rings_, {j, k, l})};
    }

    int typeOf(const ChainAtoms& chain, const PathRings& rings) const
    {
        int type = torsionType::plain;
        if (bondIndex(chain, 1) == 1)
            type = torsionType::conjugated;
        else if (bondIndex(chain, 0) == 1 || bondIndex(chain, 2) == 1)
            type = torsionType::besideConjugated;

        if (rings.ring4 != noRing) {
            const auto [first, second] = ringsOfAngles(chain);
            if (first.ring3 == noRing && second.ring3 == noRing)
                return torsionType::fourRing;
        } else if (rings.ring5 != noRing && takesFiveRingType(chain, type)) {
            return torsionType::fiveRing;
        }
        return type == torsionType::besideConjugated && isMendedAmidinium(chain) ? torsionType::plain : type;
    }

    bool takesFiveRingType(const ChainAtoms& chain, int type) const
    {
        return (type == torsionType::plain ||
                (type == torsionType::besideConjugated && joinsMultipleBonds(chain))) &&
               std::ranges::any_of(chain.atoms,
                                   [this](int atom) { return build_.type(atom) == mmff::AlkylC; });
    }

    /// As published, the C=N bond of an amidinium ion is not beside a conjugated bond, though C-N is.
    bool isMendedAmidinium(const ChainAtoms& chain) const
    {
        const int j = chain.atoms[1], k = chain.atoms[2];
        return build_.ff.runFlags2.has(RunFlag2::CnTorsionFix) &&
               std::min(build_.type(j), build_.type(k)) == mmff::AmidiniumN &&
               std::max(build_.type(j), build_.type(k)) == mmff::AmidiniumC &&
               build_.bond(j, k) == BondType::Double;
    }

    const TorsionRow* ownRow(const ChainAtoms& chain, int type) const
    {
        const auto [i, j, k, l] = chain.atoms;
        return torMatch(parameters_, type, build_.type(i), build_.type(j), build_.type(k), build_.type(l));
    }

    const TorsionRow* findRowOfType(const ChainAtoms& chain, int torsionClass, TorsionSource& source) const
    {
        if (const TorsionRow* row = ownRow(chain, torsionClass))
            return row;
        const auto rowAt = [&](int type, const StepDown& step) {
            const auto level = [&](int place, int n) { return build_.props(chain.atoms[place]).defLevel[n]; };
            const TorsionRow* row = torMatch(parameters_, type, level(0, step.first), level(1, 0),
                                             level(2, 0), level(3, step.last));
            if (row)
                source.mark = step.source;
            return row;
        };
        // Where every atom is its own first equivalent, the first step down asks again for the row just
        // missed.
        const bool ownTypesTried = std::ranges::all_of(
            chain.atoms, [this](int atom) { return build_.props(atom).defLevel[0] == build_.type(atom); });
        for (const StepDown& step : std::span(stepsDown).subspan(ownTypesTried ? 1 : 0))
            if (const TorsionRow* row = rowAt(torsionClass, step))
                return row;
        if (torsionClass == torsionType::besideConjugated)
            return rowAt(torsionType::plain, {wildcardLevel, wildcardLevel, '4'});
        return nullptr;
    }

    /// The row that keeps a multiple bond in a ring cis, if it is so now.
    const TorsionRow* cisRingRow(const ChainAtoms& chain, const PathRings& rings) const
    {
        if (rings.smallestSize <= 4 || !joinsMultipleBonds(chain))
            return nullptr;
        const TorsionRow* row = ownRow(chain, torsionType::cisInRing);
        const auto inSameRing = [&](const PathRings& angle) { return angle.smallest == rings.smallest; };
        if (!row || !std::ranges::all_of(ringsOfAngles(chain), inSameRing))
            return nullptr;
        return std::abs(build_.dihedralDegrees(chain)) < 45 ? row : nullptr;
    }

    void addTorsionsAcross(int centre)
    {
        const int j = build_.neighbours(centre)[0].atom, k = build_.neighbours(centre)[1].atom;
        for (const Neighbour& i : build_.neighbours(j))
            for (const Neighbour& l : build_.neighbours(k)) {
                if (i.atom == centre || l.atom == centre || i.atom == l.atom || i.atom == k || l.atom == j)
                    continue;
                const ChainAtoms chain{{{i.atom, j, k, l.atom}},
                                       {bondRow(i.atom, j, terms_), noStretch, bondRow(k, l.atom, terms_)}};
                if (const LinearTorsionRow* row = findAlleneRow(chain, build_.type(centre)))
                    append(chain, {torsionType::allene, 'A'}).v = row->v;
            }
    }

    const LinearTorsionRow* findAlleneRow(const ChainAtoms& chain, int centreType) const
    {
        constexpr int ownTypes = -1;
        for (int level : {ownTypes, 0, 1, wildcardLevel}) {
            const auto type = [&](int place) {
                const int atom = chain.atoms[place];
                return level == ownTypes ? build_.type(atom) : build_.props(atom).defLevel[level];
            };
            if (const LinearTorsionRow* row =
                    lTorMatch(parameters_, type(0), type(1), centreType, type(2), type(3)))
                return row;
        }
        return nullptr;
    }

    const MmffParameters& parameters_;
    const FieldBuild& build_;
    BondedTerms& terms_;
    const RingDS& rings_;
    std::vector<TorsionSource> sources_;
};

} // namespace

void fmerckb4(const MmffParameters& parameters, FieldBuild& build)
{
    const bool listing = torsionLevels(build).listing > 0;
    TorsionBuilder builder(parameters, build);
    builder.addTorsionsAboutBonds();
    sampleTorsions(build);
    if (build.mol.runFlags.has(RunFlag::Extend) && builder.addAlleneTorsions()) {
        if (listing)
            ZQ_printf(" Extending MMFF94 for correct allene like torsions\n");
        build.nonStandard = true;
    }
    ignoreStatus(applyFFoverrides(build.ff, build.mol.ffOverrides, "TOR"),
                 "the set-up's last pass reports bad rules");
    if (listing)
        listTorsions(build, builder.sources());
}

} // namespace zq
