// All that a typer reads of a molecule. Typing is a function of this and of tables that never change, so
// any number of molecules may be typed at once, and none depends on those typed before it.
#pragma once

#include <zqmin/records/bond_table.hpp>
#include <zqmin/records/hints.hpp>
#include <zqmin/records/vec3.hpp>

#include <span>
#include <string>

struct MmMolecule;

namespace zq {

/// Joins an atom to a dummy atom that marks one of its lone pairs.
constexpr BondType lonePairLink{-100};

/// What becomes of a molecule of several fragments; a conformer search may not want one.
enum class FragmentPolicy { Accept, Warn, Refuse };

struct TypingOptions {
    double planarityTolerance = 5; ///< degrees by which an aromatic atom's angle sum may miss 360; 0: any
    int maxRingSize = 8;
    bool extension = true;     ///< X types are welcome, and so are not announced
    bool solvated = false;     ///< the run has a solvent, which neutralises highly charged molecules
    bool lineNotation = false; ///< SMIRC
    FragmentPolicy fragments = FragmentPolicy::Accept;

    int messageLevel = 0;     ///< 0 to 7
    int printLevel = 0;       ///< PRINTLEV in full
    bool debugTyping = false; ///< a PRINT_ keyword asks for the typer's debug lines at any level
    int ringPrintLevel = 0;   ///< 1: the counts; 2: every ring

    bool verbose() const { return messageLevel >= 3; }
    bool reportsRings() const { return messageLevel >= 4; }
    bool dumps() const { return messageLevel >= 6; }
    bool debugs(int level) const { return printLevel >= level || debugTyping; }
};

struct TypingInput {
    std::span<const int> elements;
    std::span<const Vec3> xyz;
    const BondTable& bonds; ///< as the host set them
    int charge = 0;
    const HintTable& hints;
    std::span<const std::string> labels; ///< for messages
    TypingOptions options;

    int atomCount() const { return static_cast<int>(elements.size()); }
    const char* label(int atom) const { return labels[atom].c_str(); }
};

/// A view of `molecule`, which must outlive it.
TypingInput typingInput(const MmMolecule& molecule);

} // namespace zq
