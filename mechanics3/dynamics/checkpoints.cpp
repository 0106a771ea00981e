/*
 * Stores geometries, charges and induced dipoles in a ring of slots that the host can read, and on
 * request the non-bonded energy between frozen and moving atoms. The constructor makes the room;
 * the run's loop then asks isDue after a step and calls write if it is. Both kinds of data go to
 * the same slot, which moves on once both are stored. The energy comes from per-atom shares,
 * partly summed afresh and partly taken from what the evaluation saved.
 */
#include "mechanics3/dynamics/checkpoints.hpp"

#include "mechanics3/molecule/atoms.hpp"
#include "mechanics3/nonbonded/grid/grid_drivers.hpp"
#include "mechanics3/nonbonded/grid/grid_work.hpp"

#include <zqmin/runtime/output.h>

namespace zq {
namespace {

/// Each atom's share of the energy of one class of pairs on the cut-off grid.
std::vector<AtomShare> sharesOf(MmMolecule& m, NbClass pairClass)
{
    // Touching pairs are summed afresh, and near pairs too unless the recipe saves them. Saved
    // shares are read when the recipe has both SaveMid and SaveFarClass.
    const CalcMode full = m.dynamicsRun.get().msModes[0];
    GridWork& work = m.ff->gridWork.get();
    std::vector<AtomShare> shares(m.xyz.size());
    GroupPairRequest request;
    request.shares = shares;
    if (pairClass == NbClass::Touch)
        EGnb12_eg_GroupPairList_noH(work.touchGroupPairs, m.xyz, request, *m.ff);
    else if (pairClass == NbClass::Near && !full.has(CalcFlag::SaveNear))
        EGnb12s_e_GridPairList_noH(GridEntries::Near, m.xyz, request, *m.ff);
    else if (full.has(CalcFlag::SaveMid) && full.has(CalcFlag::SaveFarClass))
        shares = work.saved[pairClass].shares;
    else if (pairClass == NbClass::Mid)
        ZQ_printf("DEBUG: ERROR: Must use recipie which save temporary atomic energies!\n");
    return shares;
}

} // namespace

CheckpointWriter::CheckpointWriter(MmMolecule& molecule)
    : m(molecule), store(m.sharedMem),
      tracksFrozenEnergy(m.runFlags.has(RunFlag::Frozen) && m.runFlags.has(RunFlag::TrackFrozenEnergy))
{
    // A positive count drops to 0; a negative one stays as it is.
    store.checkpointCount = std::min(store.checkpointCount, 0);
    const std::size_t slots = store.checkpointEvery > 0 ? std::max(store.maxCheckpoints, 0) : 0;
    const auto makeRoom = [&](std::vector<double>& values, std::size_t perSlot) {
        // Room grows but does not shrink, so smaller settings leave the vector at its old length.
        values.resize(std::max(values.size(), slots * perSlot));
    };
    makeRoom(store.checkpointCoords, Checkpoints::valuesPerAtom * m.xyz.size());
    if (tracksFrozenEnergy)
        makeRoom(store.checkpointValues, Checkpoints::energiesPerRow);
}

bool CheckpointWriter::isDue() const
{
    // The test of maxCheckpoints also keeps write from taking a remainder by zero.
    return store.checkpointEvery > 0 && store.maxCheckpoints > 0 &&
           m.step - lastStep >= store.checkpointEvery;
}

Status CheckpointWriter::write()
{
    writeAtoms();
    // On failure the slot, the count and lastStep stay put, though the atoms are already in the
    // slot.
    if (const Status status = tracksFrozenEnergy ? writeFrozenEnergy() : Status::Ok; failed(status))
        return status;
    // With 3 slots the writes go to 0, 1, 2 and 0 again, over the oldest geometry, while the count
    // stays at 3.
    slot = (slot + 1) % store.maxCheckpoints;
    store.checkpointCount = std::min(store.checkpointCount + 1, store.maxCheckpoints);
    lastStep = m.step;
    return Status::Ok;
}

void CheckpointWriter::writeAtoms()
{
    const std::vector<double>& charges = m.ff->partialCharges;
    const std::vector<Vec3>& dipoles = m.ff->polarisation.inducedDipoles;
    for (int atom = 0; atom < m.natoms(); ++atom) {
        // Rows follow the host's numbering of the atoms, which may differ from the order in `xyz`.
        const int row = hostIndexOf(m, atom);
        if (!m.hasAtom(row))
            continue;
        const Vec3 at = m.xyz[atom], dipole = dipoles.empty() ? Vec3{} : dipoles[atom];
        const double values[] = {at.x,     at.y,     at.z,    charges.empty() ? 0 : charges[atom],
                                 dipole.x, dipole.y, dipole.z};
        // A slot is one block of rows: with 100 atoms, row 5 of slot 2 is row 205 of the store.
        std::ranges::copy(values,
                          &store.checkpointCoords[Checkpoints::valuesPerAtom * (slot * m.xyz.size() + row)]);
    }
}

Status CheckpointWriter::writeFrozenEnergy()
{
    if (!usesCutoffGrid(*m.ff) || m.jobOpts.multiStep[0] == 0) {
        ZQ_printf("ERROR: partial frozen-nonfrozen energy not implemented\n");
        ZQ_printf("Must use Grid with cuttofs & multistep recipie with approx. hess\n");
        return Status::Failed;
    }
    std::vector<double> elec, vdw;
    double total = 0, totalVdw = 0;
    for (NbClass pairClass : {NbClass::Touch, NbClass::Near, NbClass::Mid, NbClass::Far}) {
        const std::vector<AtomShare> shares = sharesOf(m, pairClass);
        AtomShare sum;
        // The frozen atoms come after the dynAtomCount moving ones. Their shares are doubled in
        // place of adding the moving atoms' side: shares of -0.5 and -1 give -3.
        for (std::size_t atom = m.dynamicsRun.get().dynAtomCount; atom < shares.size(); ++atom) {
            sum.elec += 2 * shares[atom].elec;
            sum.vdw += 2 * shares[atom].vdw;
        }
        elec.push_back(sum.elec);
        vdw.push_back(sum.vdw);
        total += sum.elec + sum.vdw;
        totalVdw += sum.vdw;
    }
    // The total includes the van der Waals part stored after it, so the electrostatic part is the
    // difference of the two.
    store.checkpointValues[Checkpoints::energiesPerRow * slot + 1] = total;
    store.checkpointValues[Checkpoints::energiesPerRow * slot + 2] = totalVdw;
    if (m.ff->printLevel >= 1) {
        ZQ_printf("Frozen <--> Non-Frozen (non-bonded) interaction energy:\n");
        ZQ_printf("  Eq:  %12.8f  %12.8f  %12.8f  %12.8f \n", elec[0], elec[1], elec[2], elec[3]);
        ZQ_printf("  Er:  %12.8f  %12.8f  %12.8f  %12.8f \n", vdw[0], vdw[1], vdw[2], vdw[3]);
        ZQ_printf(" Total %12.8f\n", total);
    }
    return Status::Ok;
}

} // namespace zq
