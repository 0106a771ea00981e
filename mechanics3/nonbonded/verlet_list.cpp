/*
 * Builds neighbour lists as rows packed into one array, with a second array of row starts. A
 * neighbour search over atoms or molecule centres supplies the pairs, except in verletlist1_new,
 * which tests distances itself. The functions that remake `ff.verlet` also store the coordinates
 * it was made from and reset the drift, so list and reference have to change together.
 */
#include "mechanics3/nonbonded/verlet_list.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/nonbonded/neighbour_search.hpp"

namespace zq {
namespace {

constexpr int atomListPrintLevel = 5;

void beginList(VerletList& list, double range, bool announce)
{
    if (announce)
        ZQ_printf("Update the list: Cutoff %12.5f\n", range);
    // Row i runs from verletStart[i] up to verletStart[i + 1], so there is one more start than
    // there are rows. The rows {0, 3}, {1}, {2} give the starts 0, 2, 3, 4, and an empty row
    // repeats its start.
    list.verletStart.assign(1, 0);
    list.verletNbr.clear();
}

void endRow(VerletList& list)
{
    list.verletStart.push_back(static_cast<int>(list.verletNbr.size()));
}

void printList(const VerletList& list)
{
    for (int row = 0; row + 1 < std::ssize(list.verletStart); ++row)
        for (int place = list.verletStart[row]; place < list.verletStart[row + 1]; ++place)
            ZQ_printf("%d %d %d\n", row, list.verletNbr[place], place);
}

double bufferedRange(const _MMFFprops& ff)
{
    return ff.ranges.vdw2 + ff.mol->dynamics.verletBuffer;
}

NeighbourSearch searchAmong(std::span<const Vec3> points, const _MMFFprops& ff)
{
    constexpr double inclusive = 1 + 1e-14; // a search leaves out the pairs at just its range
    NeighbourSearch search;
    search.fill(points, inclusive * bufferedRange(ff), verletBox(ff));
    return search;
}

void noteReference(DynamicsState& state, std::span<const Vec3> xyz)
{
    // A caller may pass the reference itself, and a vector must not be assigned from its own
    // elements. The drift is then all there is to reset.
    if (xyz.data() != state.refPositions.data())
        state.refPositions.assign(xyz.begin(), xyz.end());
    state.nbDrift = 0;
}

} // namespace

PeriodicBox verletBox(const _MMFFprops& ff)
{
    const std::array<bool, 3>& repeats = ff.mol->periodicAxis;
    Vec3 edges = PeriodicBox::of(ff).edges;
    // With edges of 30 and the flags {true, true, false} the box becomes (30, 30, 0). A system
    // without periodic boundaries has zero edges already, whatever the flags.
    for (int axis = 0; axis < 3; ++axis)
        if (!repeats[axis] && repeats != std::array<bool, 3>{})
            edges[axis] = 0;
    return PeriodicBox(edges);
}

double weightOf(const MmMolecule& m, AtomRange atoms)
{
    double sum = 0;
    for (int atom = atoms.first; atom <= atoms.last; ++atom)
        sum += centreWeight(m, atom);
    return sum;
}

void findMoleculeCentres(MmMolecule& m, std::span<const Vec3> xyz)
{
    m.dynamics.molCentres.assign(m.molGroups.size(), {});
    for (int group = 0; Vec3 & centre : m.dynamics.molCentres) {
        const AtomRange atoms = atomsOfMolecule(m, group++);
        // A group clipped to no atoms has weight 0, but then the loop that divides by it does not
        // run either, and the centre stays at the origin.
        const double weight = weightOf(m, atoms);
        for (int atom = atoms.first; atom <= atoms.last; ++atom)
            centre += centreWeight(m, atom) / weight * xyz[atom];
    }
}

void verletlist(_MMFFprops& ff, std::span<const Vec3> centres, VerletList& list)
{
    MmMolecule& m = *ff.mol;
    if (centres.empty()) {
        findMoleculeCentres(m, m.xyz);
        noteReference(m.dynamics, m.xyz);
        // From here `centres` is a view of `molCentres`, which must not be resized before the list
        // is done.
        centres = m.dynamics.molCentres;
    }
    beginList(list, bufferedRange(ff), m.messageLevel() >= 4);
    NeighbourSearch search = searchAmong(centres, ff);
    for (int i = 0; i < std::ssize(centres); ++i) {
        // The molecule's own entry comes first, so no row of this list is empty.
        list.verletNbr.push_back(i);
        for (const NeighbourSearch::Hit& hit : search.above(i))
            list.verletNbr.push_back(hit.atom);
        endRow(list);
    }
    if (m.messageLevel() >= 2) {
        ZQ_printf("***DEBUG*** Here is the list from verletlist() [group i j]\n");
        printList(list);
    }
}

void verletlist1(const _MMFFprops& ff, std::span<const Vec3> xyz, VerletList& list)
{
    const bool prints = ff.mol->messageLevel() >= atomListPrintLevel;
    beginList(list, bufferedRange(ff), prints);
    NeighbourSearch search = searchAmong(xyz, ff);
    for (int i = 0; i < std::ssize(xyz); ++i) {
        for (const NeighbourSearch::Hit& hit : search.above(i))
            if (!ff.topology.shortRangePairs.contains(i, hit.atom))
                list.verletNbr.push_back(hit.atom);
        endRow(list);
    }
    if (prints)
        printList(list);
}

void verletlist1_new(const _MMFFprops& ff, std::span<const Vec3> xyz, VerletList& list)
{
    const MmMolecule& m = *ff.mol;
    const bool prints = m.messageLevel() >= atomListPrintLevel;
    const PeriodicBox box = verletBox(ff);
    beginList(list, ff.ranges.vdw2, prints);
    for (int i = 0; i < ff.nAtoms; ++i) {
        for (int group = 0; i + 1 < ff.nAtoms && group < std::ssize(m.molGroups); ++group) {
            const auto [first, last] = atomsOfMolecule(m, group);
            // Rows look forward, so that a pair is not listed from both ends. For atom 5 and a
            // group of 3 to 9 the scan starts at 6, and a group that ends before the atom gives
            // nothing.
            const int from = first < i ? i + 1 : first;
            bool inRange = false;
            for (int j = from; j <= last && !inRange; ++j)
                inRange = normSquared(box.nearestImage(xyz[i] - xyz[j])) <= square(ff.ranges.vdw2) &&
                          !ff.topology.shortRangePairs.contains(i, j);
            // One atom in range brings in the whole stretch: if 8 is the first hit of 6 to 9, all
            // four are listed. The short-range test decides what counts as a hit, not what is
            // listed.
            for (int j = from; inRange && j <= last; ++j)
                list.verletNbr.push_back(j);
        }
        endRow(list);
    }
    if (prints)
        printList(list);
}

void listNearMolecules(_MMFFprops& ff, std::span<const Vec3> xyz)
{
    findMoleculeCentres(*ff.mol, xyz);
    verletlist(ff, ff.mol->dynamics.molCentres, ff.verlet);
    // Noted last, so that `xyz` is the reference even if verletlist fell back on the molecule's
    // own coordinates.
    noteReference(ff.mol->dynamics, xyz);
}

void listNearAtoms(_MMFFprops& ff, std::span<const Vec3> xyz)
{
    verletlist1(ff, xyz, ff.verlet);
    noteReference(ff.mol->dynamics, xyz);
}

void buildVerletList(_MMFFprops& ff, std::span<const Vec3> xyz)
{
    // The rows stand for atoms in one case and for molecule groups in the other, so whoever reads
    // `ff.verlet` has to go by the same flag.
    if (ff.mol->dynamics.verletOwnXyz)
        listNearAtoms(ff, xyz);
    else
        listNearMolecules(ff, xyz);
}

} // namespace zq
