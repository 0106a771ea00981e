// The conformers that a search has kept. Energies are kcal/mol. An energy of exactly 0.0 marks a free
// slot, which keeps its storage for the next conformer; pruning and sorting move the slots.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

#include <span>
#include <string>
#include <vector>

/// What is known of a conformer besides its geometry and energy.
struct XtraMolInfo {
    int noeCount = 0;          ///< NOE constraints that it satisfies
    int degenCount = 0;        ///< symmetric duplicates folded into it
    double auxValue = 0;       ///< its solvation energy or pharmacophore score
    std::string torLabel = {}; ///< two characters for each rotatable bond and flip
};

namespace zq {

using ::XtraMolInfo;

constexpr double freeSlotEnergy = 0.0;
constexpr double storedZeroEnergy = 1e-24; ///< stands for a true zero
constexpr double failedEnergy = 1e38;      ///< of a failed or rejected candidate

/// The energy as a slot can hold it.
constexpr double storableEnergy(double energy)
{
    return energy * energy <= 1e-32 ? storedZeroEnergy : energy;
}

struct Conformer {
    double energy = freeSlotEnergy;
    std::vector<Vec3> xyz;
    XtraMolInfo info;

    bool occupied() const { return energy != freeSlotEnergy; }
    void vacate() { energy = freeSlotEnergy; }
};

struct MolList {
    std::vector<Conformer> slots;

    // Of the occupied slots.
    double minEnergy = failedEnergy;
    double maxEnergy = -failedEnergy;
    double meanEnergy = 0;

    // Set by the population analysis.
    double partitionCorr = 0;  ///< the Boltzmann mean above the lowest energy
    double confEntropy = 0;    ///< cal/(mol K)
    double bestPopulation = 0; ///< the largest Boltzmann share

    std::string dirPrefix = "Conformer."; ///< followed by the slot's number, from 1
    std::vector<std::string> dirPaths;    ///< the directories on disk, by slot

    int count() const { return static_cast<int>(slots.size()); } ///< free slots too
    int occupiedCount() const;
};

/// Stores the molecule's coordinates and final energy in the first free slot, or in a new one.
void add2mlList(const MmMolecule& m, MolList& list, const XtraMolInfo* info);

/// Gives the molecule the conformer's coordinates and energy.
void adoptConformer(MmMolecule& m, const Conformer& conformer);

/// How many constraints of the molecule's `noeList` the coordinates satisfy.
int noeSatisfied(const MmMolecule& m, std::span<const Vec3> xyz);

/// Recomputes the lowest, highest and mean energy, and clears `partitionCorr`. Answers 1.
int statMolList(const MmMolecule& m, MolList& list);

/// Drops the free slots and keeps the order of the others. Answers the former count.
int removeZeros(MolList& list);

/// Orders the slots by ascending energy. A free slot sorts as 0, so compact the list first.
void sortMolList(MolList& list);

} // namespace zq
