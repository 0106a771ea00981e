// In which small rings a bond, an angle or a dihedral lies. Rings are named by their index in the RingDS.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/bond_table.hpp>
#include <zqmin/records/rings.hpp>

#include <initializer_list>

namespace zq {

inline constexpr int noRing = -1;

/// The rings along which a path of bonded atoms runs.
struct PathRings {
    /// The first ring of each size. For a dihedral, `ring3` is also one that holds only three of its atoms.
    int ring3 = noRing, ring4 = noRing, ring5 = noRing, ring6 = noRing;
    /// The smallest of the others: a second ring of a size above, or a larger one below the size limit.
    int other = noRing, otherSize = -1;
    int smallest = noRing, smallestSize = 0; ///< of the five above, in their order
    int count = 0;                           ///< rings met that hold the path
};

/// `path` is two to four atoms. Rings above `maxSize` are ignored (0 or less: none is), and rings of just
/// that size are only counted.
PathRings ringsOfPath(const RingDS& rings, std::initializer_list<int> path, int maxSize = 8);

/// The smallest ring that holds all three atoms, adjacent or not, or noRing.
int isring(const RingDS& rings, int a, int b, int c);

/// Whether the ring has no chord.
bool isRingMinimal(const Ring& ring, const BondTable& bonds);

/// ringsOfPath through out-parameters, any of which may be null. The path ends before its first negative
/// atom. The result is the count; for a lone atom, that of the rings through it.
int isring456(const RingDS& rings, int a, int b, int c, int d, int* out3, int* out4, int* out5, int* out6,
              int* outSize, int* outRing);
int isring456X(const RingDS& rings, int a, int b, int c, int d, int* out3, int* out4, int* out5, int* out6,
               int* outOther, int* outOtherSize, int maxSize, int* outSize, int* outRing);

} // namespace zq
