// The force-field record: everything that evaluating and minimizing one molecule needs. The molecule owns
// it. The set-up makes it anew when the molecule marks it stale, and otherwise renews only what depends on
// the geometry: the pair classes, the restraints, the Hessian layout and the variable map.
#pragma once

#include <zqmin/records/atom_typing.hpp>
#include <zqmin/records/block_hessian.hpp>
#include <zqmin/records/energy.hpp>
#include <zqmin/records/job_opts.hpp>
#include <zqmin/records/pair_list.hpp>
#include <zqmin/records/term_lists.hpp>
#include <zqmin/records/variable_map.hpp>
#include <zqmin/records/workspace.hpp>

#include <vector>

struct MmMolecule;

namespace zq {

/// The pairs that the bonds settle, whatever the geometry.
struct TopologyPairs {
    PairList extraPairs14;    ///< ends of angles without a term, which count as 1-4 pairs
    PairList angleShortPairs; ///< ends of angles without a term, which take no non-bonded term at all
    PairList shortRangePairs; ///< every pair outside the distance classes: bonded, 1-3 and 1-4

    // On a grid, charge groups that are joined by bonds are treated atom by atom.
    PairList bondedGroupPairs;   ///< those pairs of groups
    PairList nearExceptionPairs; ///< their atom pairs that are not short-range
};

enum class ClassChange { TouchToNear, NearToTouch, NearToMid, MidToNear, MidToFar, FarToMid };

/// The non-bonded pairs by class. The far class has no list: it is every other pair.
struct PairClasses {
    EnumArray<NbClass, PairList, 4> nbPairLists; ///< the builders fill the 1-4 list, the sort the others
    EnumArray<ClassChange, PairList, 6> classChangeLists;
    long long nbPairTotal = 0;
    bool nbSorted = false;
    /// Whoever edits a list or the topology pairs raises this, so that views of them are made again.
    unsigned version = 0;
};

/// Between FARELECT and FARELECT2 the Coulomb potential gains g F^3 (1 + h F), with F = r - FARELECT;
/// inside FARELECT2 it is lowered by `shift`, so that it ends at zero.
struct ElecSmoothing {
    double g = 0, h = 0, shift = 0;
};

/// The half list of neighbours in compressed rows, by atom or by molecule.
struct VerletList {
    std::vector<int> verletStart, verletNbr;
};

/// What a run leaves for the reports and the property step.
struct RunOutcome {
    std::vector<Vec3> finalGrad;  ///< kcal/mol/A, Cartesian, by atom
    double finalSolvEnergy = 0;   ///< kcal/mol, of the closing solvation single point
    int dhdSize = 0, pcgSize = 0; ///< blocks in the last Hessian and its preconditioner
};

// State that belongs to one folder each.
struct Preconditioner;  // hessian
struct PairListWork;    // nonbonded
struct GridWork;        // nonbonded/grid
struct SolvationWork;   // energy
struct MinimizerWork;   // minimizer
struct GeometryHistory; // minimizer
struct ConstraintSetup; // optimize

} // namespace zq

/// The typers write its base.
struct _MMFFprops : zq::AtomTyping {
    MmMolecule* mol = nullptr;
    int nAtoms = 0;

    // The molecule's settings, as of the last set-up.
    zq::RunFlags runFlags;
    zq::RunFlags2 runFlags2;
    int printLevel = 0;
    zq::PrintSlots printSlots;
    zq::RangeTable ranges;

    // Written by the force-field builders.
    zq::BondedTerms terms;
    std::vector<zq::Torsion> cisTransTerms;     ///< sketch only: they count in the closing penalty alone
    std::vector<zq::ChainAtoms> torsionSamples; ///< the torsions by which a change of shape is measured
    std::vector<double> partialCharges;         ///< e; empty for a force field without them
    zq::VdwTable vdw;
    std::vector<zq::SolvationParams> solvParams; ///< by atom; empty without a solvation table
    zq::Polarisation polarisation;

    // Written by the set-up of each run.
    zq::TopologyPairs topology;
    zq::PairClasses pairs;
    zq::ElecSmoothing elecSmoothing;
    zq::VerletList verlet;
    zq::Restraints restraints;
    zq::VariableMap variables;

    // Written by every evaluation.
    zq::Evaluation eval;
    zq::BlockHessian hessian;

    zq::RunOutcome outcome;

    zq::Workspace<zq::Preconditioner> preconditioner;
    zq::Workspace<zq::PairListWork> pairListWork;
    zq::Workspace<zq::GridWork> gridWork;
    zq::Workspace<zq::SolvationWork> solvationWork;
    zq::Workspace<zq::MinimizerWork> minimizerWork;
    zq::Workspace<zq::GeometryHistory> geometryHistory;
    zq::Workspace<zq::ConstraintSetup> constraintSetup;

    zq::PairList& pairs14() { return pairs.nbPairLists[zq::NbClass::OneFour]; }
    const zq::PairList& pairs14() const { return pairs.nbPairLists[zq::NbClass::OneFour]; }
};
