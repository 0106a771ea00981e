// The torsions by which a search describes a conformer, and their two-character labels.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

#include <array>
#include <span>
#include <string>
#include <vector>

namespace zq {

/// Where a torsion column's bond stands among the bonds of its ring.
enum class RingBondPlace { None, First, Inner, Last };

struct TorsionColumn {
    std::array<int, 4> atoms{};
    int fold = 0; ///< 0 for a ring bond
    RingBondPlace position = RingBondPlace::None;
    std::string marks = {};  ///< where the second atom stands in its ring, seen from the atom that flips
    bool isPyramid = false;  ///< only the sign of the torsion counts
    bool isRepeated = false; ///< an earlier ring has the bond: it gets no number and no label
};

using TorsionTable = std::vector<TorsionColumn>;

/// Lists the ring bonds, the rotatable bonds and the pyramidal flips of the molecule's selection.
TorsionTable makeTorsionTable(const MmMolecule& m);

/// The bin of an angle in radians: cis, gauche, perpendicular, ... and trans, each with its sign.
const char* torName(double angle);

const char* labelOf(const TorsionColumn& column, std::span<const Vec3> xyz);

/// The torsion over four atoms, in radians.
double torsionOver(const std::array<int, 4>& atoms, std::span<const Vec3> xyz);

/// Two characters for each column, watched centre and fixed double bond.
std::string getBondDesc(const MmMolecule& m, const TorsionTable& table, std::span<const Vec3> xyz);

} // namespace zq
