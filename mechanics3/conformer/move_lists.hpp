// What a search moves (rotatable bonds, ring flips, inversions) and what it must leave as it is. The
// selection travels as codes: for each bond its number of positions, for each atom an `atom_code`.
#pragma once

#include "mechanics3/conformer/conformer_rings.hpp"

#include <zqmin/engine.h>
#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace zq {

namespace atom_code {
constexpr int none = 0;
constexpr int inversionOnly = 1; ///< a ring flip where the atom cannot invert
constexpr int ringFlip = 2;
constexpr int largeRingFlip = 3; ///< in a ring of `largeRingSize` or more
constexpr int chairFlip = 4;     ///< together with the opposite atom of a six-ring
constexpr int sixRingFlip = 9;   ///< a host's name for `ringFlip` in a six-ring
constexpr int inversion = 100;   ///< times an `OopMode`, and added to one of the others
} // namespace atom_code

constexpr int largeRingSize = 9;

struct RingFlip {
    ConformerRing ring;                ///< its first atom flips
    int flipCode = 0;                  ///< ringFlip, largeRingFlip or chairFlip
    std::optional<ConformerRing> link; ///< starts at the opposite atom, which flips along with it
};

/// A pyramidal centre and the way to invert it.
struct PyramidalFlip {
    std::array<int, 4> atoms{}; ///< two substituents that stay, the centre, and the one that swings over
    std::vector<int> side;      ///< the atoms that move: that substituent's, or the centre alone

    int centre() const { return atoms[2]; }
};

/// The sense of a four-coordinate centre: the sign of a triple product of its substituents.
enum class RsCode { None = 0, Positive = 1, Negative = 2, Unknown = missingStructure };

/// Plain values throughout, so that a worker can be given a copy. Atoms count from 0.
struct MoveLists {
    std::optional<ConformerRings> rings; ///< made on first need

    std::vector<int> rotatableBonds; ///< indices in the molecule's `bonds`, each with its `fold` set
    std::vector<RingFlip> ringFlips;
    std::vector<PyramidalFlip> pyramidalFlips;

    /// Centres that must not invert, with atoms as in PyramidalFlip. The goal is 0 from createOopRS, and the
    /// improper torsion in radians from BRToMol.
    std::vector<MmConstraint> oopRS;
    std::vector<MmConstraint> fixedDoubleBonds; ///< dihedrals with a goal of 0 or 180 degrees
    std::vector<RsCode> rsCodes;                ///< by atom; empty until createRS
};

/// The lists in the molecule's conformer state.
MoveLists& moveListsOf(MmMolecule& m);
const MoveLists& moveListsOf(const MmMolecule& m);

/// Replaces the molecule's selection by the one that the codes give; the atom codes are rewritten. Either
/// span may be empty. Answers 1, or missingStructure if the rings cannot be made or an atom outside them is
/// to flip.
int BRToMol(MmMolecule& m, std::span<const int> bondCodes, std::span<int> atomCodes);

/// The number of conformers of a Systematic search; for any other kind, the steps that Monte Carlo needs.
double getCycles(const MmMolecule& m, JobKind kind);

/// Systematic or MonteCarlo, whichever is less work.
JobKind getMethodBR(const MmMolecule& m);

/// Lists the cis and trans double and amide bonds that are not rotated. Finding none keeps the old list.
void findRigidDblBonds(MmMolecule& m);

/// The number of CH3, CF3 and like groups on a larger rest.
int countMethylRotors(const Structure& structure);

/// Does nothing.
using ::fixSomeAroms;

} // namespace zq
