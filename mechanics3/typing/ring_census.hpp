// Counts what the atoms of one ring offer to a pi system, by their MMFF94 types so far.
#pragma once

#include "ZQUtils/utils/scratch_array.hpp"
#include "mechanics3/typing/typer.hpp"

#include <zqmin/records/rings.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace zq::mmff {

/// Positions count along the ring.
struct RingCensus {
    int size = 0;
    int contin = 0;      ///< atoms that can carry the pi system on
    int delocA = 0;      ///< atoms whose two ring bonds the host gave as aromatic
    int nc3 = 0;         ///< three-coordinate carbons
    int nn2 = 0;         ///< two-coordinate nitrogens
    int nn3 = 0;         ///< neutral three-coordinate nitrogens
    int nLps = 0;        ///< lone pairs on offer
    int nPiEs = 0;       ///< pi electrons besides those
    double fcharg = 0;   ///< e
    bool cation = false; ///< holds an amidinium carbon
    bool usedN3 = false; ///< holds a three-coordinate nitrogen that is already aromatic
    int amidiniumCarbons = 0;
    int bridgingAtoms = 0;
    int ligandRun = 0;               ///< consecutive atoms on one ligand point
    std::optional<int> lonePairAtom; ///< the position of the atom that gives its lone pair
    std::optional<int> lastN3;       ///< the position of the last of the `nn3`
};

/// Whether the angles between the three arms add up to within `tolerance` degrees of 360, as the sum of
/// their arctangents tells. `cosineOfTolerance` is the cosine of `tolerance`, which a cheaper test reads.
bool armsInPlane(const std::array<Vec3, 3>& arms, double tolerance, double cosineOfTolerance);

/// Whether each atom's three covalent bonds lie in a plane, as far as the angles between them tell, found
/// when first asked for. It holds while no bond changes between covalent and not.
class PlanarAtoms {
public:
    explicit PlanarAtoms(int atomCount) : known_(static_cast<std::size_t>(atomCount), unknown) {}

    bool operator()(const Typer& typer, int atom);
    /// After a bond has changed between covalent and not.
    void forget() { std::ranges::fill(known_.all(), unknown); }

private:
    static constexpr signed char unknown = -1;
    ScratchArray<signed char, 256> known_;
    double tolerance_ = 0; ///< degrees, that of `cosineOfTolerance_`
    double cosineOfTolerance_ = 1;
};

RingCensus takeRingCensus(const Typer& typer, const Ring& ring, PlanarAtoms& planar);

/// `number` counts from 1.
void printRingCensus(const RingCensus& census, int number, const Ring& ring, const TypingInput& input);

} // namespace zq::mmff
