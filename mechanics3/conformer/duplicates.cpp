/*
 * Judges two geometries of a molecule by a ladder of tests, from cheap to costly, and stops at the
 * first that settles the matter. isDup compares energies, then torsions and symmetry, first in the
 * atoms' own numbering and then through the rows of the degenerate mappings. What is still
 * undecided goes to RigidComparison, which superposes a chosen set of atoms, plain and mirrored,
 * through the same mappings. rigidAlignDegenDup enters at that last step.
 */
#include "mechanics3/conformer/duplicates.hpp"

#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/conformer/bond_lists.hpp"
#include "mechanics3/conformer/conformer_list.hpp"
#include "mechanics3/conformer/move_lists.hpp"
#include "mechanics3/conformer/similarity.hpp"
#include "mechanics3/pharmacophore/align.hpp"
#include "mechanics3/typing/element_classes.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>
#include <vector>

namespace zq {
namespace {

// The energy limit grows with the molecule up to a cap. For mechanics 20 atoms allow 0.04, and the
// cap of 0.5 holds from 250 atoms on; for quantum sub-jobs the cap of 2.0 holds from 20 on. The
// torsion limits are about 5 and 7.5 degrees.
struct Tolerances {
    double energyPerAtom, energy; ///< kcal/mol; the smaller holds
    double torsion;               ///< radians
    double score;                 ///< of a superposition
};

/// Quantum sub-jobs converge less tightly.
constexpr Tolerances mechanicsTolerances{0.002, 0.5, 0.087, 0.25}, quantumTolerances{0.1, 2.0, 0.1305, 0.5};

// The sign of the cosine is dropped, so atoms on opposite sides of the origin count as in line
// too. The limit of 0.99 is about 8 degrees off the line.
bool areInLine(Vec3 origin, Vec3 first, Vec3 second)
{
    return std::abs(dot(directionOf(first - origin), directionOf(second - origin))) > 0.99;
}

/// The heavy atoms, led by three that span a frame and have no equivalents, and the hydrogens that show
/// a move of the search.
std::vector<int> atomsToSuperpose(MmMolecule& m, std::span<const Vec3> xyz)
{
    const DegenMappings& mappings = degenMappingsOf(m);
    std::vector<int> atoms;
    for (const bool degenerate : {false, true}) {
        for (int atom = 0; atom < m.natoms(); ++atom) {
            if (m.atomicNumbers[atom] <= element::H || mappings.isDegenerate(atom) != degenerate)
                continue;
            // Only the third place is tested, because three atoms in line do not fix a frame. An
            // atom that fails is left out for good, and a later one off the line takes the place.
            // Equivalent atoms, added in the second pass, are not tested.
            if (degenerate || atoms.size() != 2 || !areInLine(xyz[atoms[0]], xyz[atoms[1]], xyz[atom]))
                atoms.push_back(atom);
        }
    }

    const auto addIfHydrogen = [&](int atom) {
        // noAtom is ruled out before it can serve as an index.
        if (atom != noAtom && m.atomicNumbers[atom] == element::H)
            atoms.push_back(atom);
    };
    const MoveLists& moves = moveListsOf(m);
    for (const int index : moves.rotatableBonds) {
        const MmBond& bond = m.bonds[index];
        addIfHydrogen(getBondAdjAtom(m, bond, bond.atom1));
        addIfHydrogen(getBondAdjAtom(m, bond, bond.atom2));
    }
    for (const PyramidalFlip& flip : moves.pyramidalFlips)
        std::ranges::for_each(flip.atoms, addIfHydrogen);
    return atoms;
}

/// No rigid motion or reflection brings every atom close if a distance within the set has changed by more
/// than its two ends may miss. This spares nearly all fits of distinct conformers.
bool couldAllComeClose(std::span<const CentrePair> records)
{
    // Two heavy atoms of radius 0.5 may thus change their distance by about 1.04, and a heavy atom
    // and a hydrogen of radius 1.1 by about 1.66.
    constexpr double closeInRadii = 0.6 * std::numbers::sqrt3;
    for (std::size_t i = 0; i < records.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            const CentrePair &p = records[i], &q = records[j];
            if (std::abs(distance(p.fixed, q.fixed) - distance(p.mobile, q.mobile)) >
                closeInRadii * (p.radius + q.radius))
                return false;
        }
    }
    return true;
}

class RigidComparison {
public:
    RigidComparison(MmMolecule& molecule, std::span<const Vec3> a, std::span<const Vec3> second,
                    int debugLevel, double scoreLimit)
        : m(molecule), b(second), atoms(atomsToSuperpose(m, a)), debug(debugLevel), limit(scoreLimit)
    {
        // The fixed side is filled once, while compareThrough sets the mobile side anew for each
        // mapping. Hydrogens get a wider radius and half the weight, so they bear less on the fit.
        for (const int atom : atoms) {
            const bool isHydrogen = m.atomicNumbers[atom] == element::H;
            records.push_back({.fixed = a[atom],
                               .mobile = {},
                               .radius = isHydrogen ? 1.1 : 0.5,
                               .weight = isHydrogen ? 0.5 : 1.0,
                               .code = m.atomicNumbers[atom]});
        }
    }

    Likeness run()
    {
        constexpr std::size_t tooFewAtoms = 3;
        if (atoms.size() <= tooFewAtoms)
            return Likeness::Distinct;
        // The empty map stands for the atoms' own numbering, which the rows leave out. Once a
        // mapping matches, the remaining rows are passed over.
        Likeness likeness = compareThrough({});
        for (const std::vector<int>& row : degenMappingsOf(m).rows)
            if (likeness == Likeness::Distinct)
                likeness = compareThrough(row);
        return likeness;
    }

private:
    Likeness compareThrough(AtomMap map)
    {
        for (std::size_t i = 0; i < atoms.size(); ++i)
            records[i].mobile = b[imageOf(map, atoms[i])];
        // Each atom that stays apart adds 1 to the score.
        if (limit <= 1 && !couldAllComeClose(records))
            return Likeness::Distinct;

        // The first pass fits the geometry as it is, the second its mirror image, made by negating
        // x.
        for (const bool mirrored : {false, true}) {
            if (const std::optional<double> score = fit(); score && *score < limit) {
                if (debug >= 2)
                    printMatch(!map.empty(), mirrored, *score);
                // Near is left to a plain fit in the atoms' own numbering; a reflection or a
                // renumbering makes the match Symmetric.
                return mirrored || !map.empty() ? Likeness::Symmetric : Likeness::Near;
            }
            for (CentrePair& record : records)
                record.mobile.x = -record.mobile.x;
        }
        return Likeness::Distinct;
    }

    std::optional<double> fit()
    {
        const Alignment alignment = aligner.alignWithDefaults(
            records, {.method = AlignMethod::Bounded, .verbosity = std::max(debug - 3, 0)});
        if (!alignment.found)
            return std::nullopt;
        // Ten atoms that all come close with a misfit of 0.1 score 0.1, below the mechanics limit
        // of 0.25. With nine close and the same misfit the score is 1.1.
        return static_cast<int>(records.size()) - alignment.closeCount + alignment.misfit;
    }

    static void printMatch(bool renumbered, bool mirrored, double score)
    {
        if (renumbered && mirrored)
            ZQ_printf("  Found spinnage reoreded into symmetric mirror %f\n", score);
        else if (renumbered)
            ZQ_printf("  Found spinnage reoreded %f\n", score);
        else if (mirrored)
            ZQ_printf("  Found mirrored similar structure %f\n", score);
        else
            ZQ_printf("  Found aligned similar structure %f\n", score);
    }

    // The order of the members matters: atoms is initialized from m, so m must be declared before
    // it. b only views the caller's coordinates, which must outlive the comparison.
    MmMolecule& m;
    const std::span<const Vec3> b;
    const std::vector<int> atoms;
    const int debug;
    const double limit;
    std::vector<CentrePair> records;
    Aligner aligner;
};

} // namespace

Likeness isDup(MmMolecule& m, std::span<const Vec3> a, std::span<const Vec3> b, double energyA,
               double energyB)
{
    const Tolerances& allowed =
        m.search.subJobMode == SubJobMode::MechanicsOnly ? mechanicsTolerances : quantumTolerances;
    // A failed energy on either side makes the pair distinct, even if both failed.
    if (energyA == failedEnergy || energyB == failedEnergy ||
        std::abs(energyA - energyB) > std::min(allowed.energy, allowed.energyPerAtom * m.natoms()))
        return Likeness::Distinct;

    const int debug = similarityDebugLevel(m, 4);
    const auto found = [debug](Likeness likeness, const char* message) {
        if (debug >= 2)
            printText(message);
        return likeness;
    };
    const bool movesSuffice = m.runFlags3.has(RunFlag3::IgnoreStereoProblems);
    // Agreement of the driven torsions is only the gate: Exact also needs all torsions to agree.
    // Failing that, Near is answered at once only when stereo problems are ignored; otherwise the
    // tests below decide.
    if (getDynconSym(m, a, b, {}) < allowed.torsion) {
        if (getMolSim(m, a, b) < allowed.torsion)
            return found(Likeness::Exact, " Found exactly similar\n");
        if (movesSuffice)
            return found(Likeness::Near, " Found nearly similar\n");
    }
    if (getSymSimm(m, a, b, {}))
        return found(Likeness::Symmetric, " Found symmetrically similar\n");
    for (const std::vector<int>& row : degenMappingsOf(m).rows) {
        if (movesSuffice && getDynconSym(m, a, b, row) < allowed.torsion)
            return found(Likeness::Symmetric, " found reorder!\n");
        if (getSymSimm(m, a, b, row))
            return found(Likeness::Symmetric, " found reorder+sym!\n");
    }
    return RigidComparison(m, a, b, debug, allowed.score).run();
}

double rigidAlignDegenDup(MmMolecule& m, std::span<const Vec3> a, std::span<const Vec3> b, int debug,
                          double limit)
{
    // The answer is the enumerator's own number, so renumbering Likeness would change what callers
    // receive.
    return static_cast<int>(RigidComparison(m, a, b, debug, limit).run());
}

} // namespace zq
