// The record that carries one molecule and its job through the engine. It is built of small records,
// most of them as bases, so that `m.xyz` and `m.cons` are one step away and a routine that needs only
// the structure can take just that. Atoms count from 0, and every per-atom vector that is in use has
// exactly `natoms()` entries.
#pragma once

#include <zqmin/records/bond_lists.hpp>
#include <zqmin/records/bond_table.hpp>
#include <zqmin/records/bulk_system.hpp>
#include <zqmin/records/centres.hpp>
#include <zqmin/records/constraint.hpp>
#include <zqmin/records/hints.hpp>
#include <zqmin/records/job_opts.hpp>
#include <zqmin/records/prop_dict.hpp>
#include <zqmin/records/run_flags.hpp>
#include <zqmin/records/shared_mem.hpp>
#include <zqmin/records/symmetry.hpp>
#include <zqmin/records/vec3.hpp>
#include <zqmin/records/workspace.hpp>
#include <zqmin/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct _MMFFprops;
struct FileNameContext;
struct ParLoopInfo;

namespace zq {

/// Values of `movable`. From 2 on they number the rigid groups.
constexpr int frozenAtom = 0, freeAtom = 1, firstRigidGroup = 2;

struct Atoms : HintTable {
    static constexpr int labelWidth = 32; ///< with the terminator

    int maxAtoms = 0;
    std::vector<int> atomicNumbers; ///< 0 for a dummy atom or ligand point
    std::vector<Vec3> xyz;          ///< Angstrom
    std::vector<std::string> labels;
    std::vector<int> movable;

    // Empty while the atoms are in the host's order, else up to `maxAtoms` + 1 entries. An entry of
    // noAtom marks an atom that the other side does not have.
    std::vector<int> atomRemap;        ///< the host's index to ours
    std::vector<int> atomRemapInverse; ///< ours to the host's
    bool frozenAtomsMoved = false;     ///< the FREEZE= range stands at the end of the list

    std::vector<int> givenAtomicNumbers; ///< kept when the sanity check turns dummies into elements
    std::vector<double> atomMasses;      ///< g/mol; made by the property step

    int natoms() const { return static_cast<int>(xyz.size()); }
    bool hasAtom(int atom) const { return atom >= 0 && atom < natoms(); }

    /// New atoms are free dummies at the origin, without label or hint.
    void resizeAtoms(int count)
    {
        atomicNumbers.resize(count);
        labels.resize(count);
        movable.resize(count, freeAtom);
        hintCodes.resize(count, hint::none);
        xyz.resize(count);
    }
};

/// A bond as the host gave it. The table holds what the engine makes of it.
struct MmBond {
    int index = 0;            ///< in `bonds`
    int atom1 = 0, atom2 = 0; ///< the smaller first
    BondType type = BondType::None;
    int fold = 0;                ///< how many positions a search turns it through
    std::vector<int> movingSide; ///< the atoms that such a turn moves, once known
    int mark = -1;
    double measure = -1.0; ///< the reference length of a search

    int otherAtom(int atom) const { return atom == atom1 ? atom2 : atom1; }
};

struct Structure : Atoms {
    static constexpr int bondsPerAtom = 15;

    std::vector<MmBond> bonds; ///< never reallocated: room for all is reserved at creation
    BondLists bondLists;       ///< for each of `maxAtoms`, its `bonds`, the newest first
    BondTable bondTable;
    std::vector<AtomRange> molGroups; ///< the separate molecules, from the job file or the charge-group order
    int charge = 0;
    int multiplicity = 1;

    int nbonds() const { return static_cast<int>(bonds.size()); }
    int bondCapacity() const { return bondsPerAtom * maxAtoms; }
};

struct Constraints {
    std::vector<MmConstraint> cons; ///< the last `runThawSteps` of them are temporary
    int consCapacity = 0;           ///< above 0 once constraints have been provided for
    int runThawSteps = 0;
    int maxConIter = 0;                ///< rounds of constraint improvement; below 1 means 7
    std::vector<MmConstraint> noeList; ///< NOEs that are only scored, not enforced
    std::vector<Pin> pins;
    std::vector<MmConstraint> dyncons; ///< the driven coordinates of an energy profile

    int consCount() const { return static_cast<int>(cons.size()); }
};

/// What keywords write.
struct Settings {
    RunFlags runFlags;
    RunFlags2 runFlags2;
    RunFlags3 runFlags3;
    MmJobOpts jobOpts;
    SearchSettings search;
    JobKind jobKind = JobKind::Minimize;
    TimeLimit timeLimitKind = TimeLimit::None;
    RangeTable rangeTable; ///< the sanity check's copy of the ranges in `jobOpts`
    int maxCycles = 0;
    int printLevel = 0; ///< the sanity check keeps it equal to the message level
    PrintSlots printSlots;
    std::uint32_t randomSeed = unseeded; ///< also the state of the molecule's own generator
    std::vector<FFoverride> ffOverrides;
    std::string solventBoxText;

    static constexpr std::uint32_t unseeded = 0xffffffff; ///< like 0, asks for a seed from the clock

    int messageLevel() const { return runFlags.messageLevel(); }
};

struct JobTexts {
    std::string title;
    std::string ffDisplayName;
    std::string keywordLog; ///< every keyword read, each followed by a blank
    int keywordLogCap = 0;  ///< fixed when the first text is read
    std::string subJobKeys; ///< keywords to hand on, each after a blank
    int subJobKeysCap = 0;
    int keyTextCount = 0;
    std::string propInText;
    std::string preferencesText;
    std::string threadText; ///< the number of workers, as the host wrote it
};

/// Carries our coordinates back to the frame in which the host gave them.
struct HostTransform {
    Mat3 rotation = Mat3::identity();
    Vec3 translation;

    Vec3 operator()(Vec3 point) const { return rotation * point + translation; }
};

/// The structure that a search or a profile chose, kept for the job program when the job was no task of its
/// own and the molecule went back to its start.
struct FoundStructure {
    std::vector<Vec3> xyz;
    double energy = 0; ///< kcal/mol
};

/// What a run leaves behind. Energies are kcal/mol.
struct Results {
    int step = 0; ///< of the optimization or of dynamics
    double finalEnergy = 0;
    double finalGradient = 0;
    /// The solvation energy taken out of the total, the pharmacophore score, or the final kinetic energy of
    /// a dynamics run
    double secondResult = 0;
    double pharmScore = 0;
    int formalChargeSum = 0;
    /// Of the final geometry, whatever symmetry the run imposed: the group of the thermochemistry.
    PointGroup geometryGroup{GroupCode::Unknown, 1};
    RunResult runResult;
    std::vector<double> hessian;     ///< 3N x 3N, kcal/mol/Angstrom^2; empty without a frequency run
    std::vector<Vec3> savedGradient; ///< the minimizer fills it when it is not empty
    HostTransform hostTransform;
    std::vector<int> chiralPrint;           ///< the isomer fingerprint of the last check
    std::optional<BondTable> bondTableCopy; ///< the bonds as of the first such check
    double cpuLastRun = 0;                  ///< seconds from creation to the end of the last job
    std::optional<FoundStructure> found;    ///< only after a search or profile that was no task
};

/// The user's choice of what a search moves, until `convertMmFolds` applies it.
struct Folds {
    std::vector<int> bondFolds; ///< `bondCapacity()` entries, or none
    std::vector<int> atomFolds; ///< `maxAtoms` entries, or none
};

// State that belongs to one folder each.
struct ConformerState;     // conformer
struct DynamicsRun;        // dynamics
struct PharmacophoreCache; // pharmacophore

} // namespace zq

struct MmMolecule : zq::Structure, zq::Constraints, zq::Settings, zq::JobTexts, zq::Results, zq::Box {
    MmMolecule();
    ~MmMolecule();

    std::unique_ptr<_MMFFprops> ff;
    bool ffStale = true;                    ///< `ff` must be rebuilt before the next evaluation
    double scale14Elec = 0, scale14Vdw = 0; ///< the 1-4 factors of the force field in use

    PropDict propDict;
    zq::Symmetry symmetry;
    zq::ChargeGroups chargeGroups;
    zq::ContactMonitors contacts;
    zq::DynamicsState dynamics;
    zq::MmSharedMem sharedMem;
    zq::Folds folds;
    std::optional<zq::CfdHolder> cfdCentres;  ///< the molecule's own pharmacophore centres
    std::optional<zq::CfdHolder> cfdTemplate; ///< those it is matched against

    zq::Workspace<zq::ConformerState> conformerState;
    zq::Workspace<zq::DynamicsRun> dynamicsRun;
    zq::Workspace<zq::PharmacophoreCache> pharmacophoreCache;

    const FileNameContext* fileNameContext = nullptr; ///< the host's
    ParLoopInfo* parLoop = nullptr;                   ///< the host's

    int serial = 0; ///< from 1, in order of creation; 0 in memory that the host provided
    double cpuAtCreation = 0;
    zq::Status createStatus = zq::Status::Ok; ///< reported once, by the first sanity check
    bool checkedByHost = false; ///< the host's sanity check passed since its last keywords and start
};

namespace zq {
using ::MmMolecule;
}
