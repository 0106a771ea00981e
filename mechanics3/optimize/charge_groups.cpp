/*
 * Gathers atoms into charge groups, each a centre followed by its terminal neighbours, and can
 * renumber a molecule so that the groups are contiguous. GroupFinder works out the order from the
 * bonds and elements alone; sortIntoChargeGroups stores it in the molecule and tells whether the
 * atoms already stand that way. If they do not, generateOrderingInfo prints a sorted input and
 * either fails or, when warnings are ignored, renumbers through reorderFF and sorts again.
 * Throughout, chargeOrder leads from position to atom, chargeOrderInv from atom to position, and
 * posGroup is indexed by position. Renumbering has to happen before the molecule has a force
 * field.
 */
#include "mechanics3/optimize/charge_groups.hpp"
#include "ZQUtils/utils/guard.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/typing/fragments.hpp"

#include <zqmin/records/force_field.hpp>

#include <algorithm>
#include <new>
#include <numeric>
#include <tuple>
#include <utility>
#include <vector>

using namespace zq;

namespace zq {
namespace {

// The fragments are kept beside the base part because a molecule stores the two in separate
// members. Both ends of each range are inclusive.
struct GroupOrder : ChargeGroups {
    std::vector<AtomRange> fragments;
};

// Good for one run, which moves the result out. It refers to the bond table and the elements
// without copying them, so both must outlive it.
class GroupFinder {
public:
    GroupFinder(const BondTable& table, std::span<const int> atomicNumbers)
        : bonds(table), elements(atomicNumbers)
    {
        order.chargeOrderInv.assign(elements.size(), noAtom);
    }

    GroupOrder run() &&
    {
        // Atoms are visited fragment by fragment and in ascending order within each, so the lowest
        // eligible atom becomes a centre first. Water given as H O H (0, 1, 2) skips atom 0, makes
        // atom 1 a centre with followers 0 and 2, and yields the order 1, 0, 2.
        FragmentOrder found = find_fragments(static_cast<int>(elements.size()), bonds);
        for (const Fragment& fragment : found.fragments) {
            const auto atoms =
                std::span(found.atomOrder).subspan(fragment.first, fragment.end - fragment.first);
            std::ranges::sort(atoms);
            for (int atom : atoms)
                if (!isPlaced(atom))
                    offerGroup(atom);
            // The fragment's half-open range becomes an inclusive one: 0 to 3 is stored as 0 to 2.
            // It is pushed after its atoms were offered, because offerGroup takes the present size
            // as the index of the current fragment.
            order.fragments.push_back({fragment.first, fragment.end - 1});
        }
        // A member is not moved implicitly on return; without the move all lists would be copied.
        return std::move(order);
    }

private:
    bool isPlaced(int atom) const { return order.chargeOrderInv[atom] != noAtom; }

    /// Whether nothing but dummy atoms lies beyond `atom`, seen from `centre`.
    bool endsAt(int atom, int centre) const
    {
        // Element 0 marks a dummy. Seen from a carbon, its hydrogen ends there, while a second
        // carbon with hydrogens of its own does not. An atom bonded to the centre alone passes.
        return std::ranges::all_of(bonds.neighbours(atom), [&](Neighbour other) {
            return other.atom == centre || elements[other.atom] == 0;
        });
    }

    /// A dummy that two centres could claim goes to the first.
    void collectFollowers(int centre)
    {
        followers.clear();
        for (auto [atom, type] : bonds.neighbours(centre)) {
            if (isPlaced(atom) || !endsAt(atom, centre))
                continue;
            followers.push_back(atom);
            // endsAt has passed, so whatever is bonded to this atom besides the centre is a dummy
            // and comes along with it.
            for (Neighbour dummy : bonds.neighbours(atom))
                if (dummy.atom != centre && !isPlaced(dummy.atom))
                    followers.push_back(dummy.atom);
        }
        // A dummy bonded to both the centre and a follower, or to two followers, is entered twice.
        // Sorting brings the duplicates together for unique and also fixes the order of the
        // followers within the group.
        std::ranges::sort(followers);
        followers.erase(std::ranges::unique(followers).begin(), followers.end());
    }

    void offerGroup(int centre)
    {
        collectFollowers(centre);
        // An atom with a single bond is left for its neighbour to collect. The exception is a lone
        // pair of atoms: there the neighbour is the one follower, and the first atom becomes the
        // centre, as otherwise both would wait for each other.
        const bool followsNeighbour =
            bonds.degree(centre) == 1 && followers.size() != 1 && !isPlaced(bonds.neighbours(centre)[0].atom);
        if (followsNeighbour)
            return;
        ChargeGroup group;
        // Taken before anything is placed, so it is the centre's position. With two followers and
        // 3 atoms placed earlier, the group spans positions 3 to 5.
        group.first = static_cast<int>(order.chargeOrder.size());
        group.last = group.first + static_cast<int>(followers.size());
        group.fragment = static_cast<int>(order.fragments.size());
        place(centre);
        for (int atom : followers)
            place(atom);
        // Pushed last, since place() uses the present number of groups as the index of this one.
        order.groups.push_back(group);
    }

    void place(int atom)
    {
        order.chargeOrderInv[atom] = static_cast<int>(order.chargeOrder.size());
        order.chargeOrder.push_back(atom);
        order.posGroup.push_back(static_cast<int>(order.groups.size()));
    }

    const BondTable& bonds;
    const std::span<const int> elements;
    GroupOrder order;
    std::vector<int> followers;
};

bool isIdentity(std::span<const int> permutation)
{
    // An empty permutation counts as the identity.
    for (int index = 0; index < std::ssize(permutation); ++index)
        if (permutation[index] != index)
            return false;
    return true;
}

void printSortedBonds(const MmMolecule& m)
{
    constexpr int perLine = 12, atomCode = 4;
    ZQ_printf("HESSIAN\n");
    // Counting from 1 ends a line after every twelfth atom and after the last: 14 atoms give lines
    // of 12 and 2.
    for (int count = 1; count <= m.natoms(); ++count)
        ZQ_printf(count % perLine == 0 || count == m.natoms() ? " %4d\n" : " %4d", atomCode);

    const ChargeGroups& order = m.chargeGroups;
    // Each bond is printed once, from the end that comes earlier in the new order, and both ends
    // are given as new positions counted from 1.
    for (int position = 0; position < m.natoms(); ++position) {
        std::vector<Neighbour> later;
        for (auto [atom, type] : m.bondTable.neighbours(order.chargeOrder[position]))
            if (order.chargeOrderInv[atom] > position)
                later.push_back({order.chargeOrderInv[atom], type});
        std::ranges::sort(later, {}, &Neighbour::atom);
        for (auto [other, type] : later)
            ZQ_printf(" %3d %3d    %2d \n", position + 1, other + 1, code(type));
    }
    ZQ_printf("ENDHESSIAN\n");
}

// Only prints: the atoms are listed in group order while the molecule keeps its own.
void printSortedInput(const MmMolecule& m)
{
    ZQ_printf(" ERROR: Sorting not yet really working!\n");
    ZQ_printf(" Try running with this sorted input file:\n");
    ZQ_printf("++++++ new input file +++++ \n");
    ZQ_printf(" SOPT\n");
    ZQ_printf("   Regenerated input file\n");
    ZQ_printf(" 0 1\n");
    for (int atom : m.chargeGroups.chargeOrder)
        ZQ_printf(" %3d %15.9f %15.9f %15.9f\n", m.atomicNumbers[atom], m.xyz[atom].x, m.xyz[atom].y,
                  m.xyz[atom].z);
    ZQ_printf("ENDCART\n");
    ZQ_printf("ATOMLABELS\n");
    for (int atom : m.chargeGroups.chargeOrder)
        ZQ_printf("  \"%s\" \n", m.labels[atom].c_str());
    ZQ_printf("ENDATOMLABELS\n");
    printSortedBonds(m);
    ZQ_printf("------ new input file ----- \n");
}

// Called only once the atoms stand in group order, so the same index serves as atom and as
// position.
void printGroups(const MmMolecule& m)
{
    const ChargeGroups& order = m.chargeGroups;
    ZQ_printf("%3s %6s %4s  %3s  %3s\n", "cnt", "label", "orig", "g", "m");
    for (int atom = 0; atom < m.natoms(); ++atom)
        ZQ_printf("%3d %6s %4d  %3d  %3d\n", atom + 1, m.labels[atom].c_str(), order.chargeOrder[atom] + 1,
                  order.posGroup[atom] + 1, order.groups[order.posGroup[atom]].fragment);
}

Status forceGroupOrder(MmMolecule& m)
{
    ZQ_printf("\n... !!!Warning ignored via 'IGNORE_WARNING' keyword!!!\n");
    ZQ_printf("    !!!Will continue with problems likey to occur  !!!\n\n");
    // An earlier renumbering shows as a map that is not the identity, and a second one is refused
    // here. Only the entries of real atoms are compared, as the map can be longer.
    if (!m.atomRemap.empty() && !isIdentity(std::span(m.atomRemap).first(m.natoms()))) {
        ZQ_printf(" Remaping Failed because of prior remapping ");
        return Status::Failed;
    }
    // The inverse order is passed because reorderFF wants the new position of each old atom. The
    // span points into the molecule's own chargeGroups, which the renumbering must therefore leave
    // alone.
    if (const Status status = reorderFF(m, m.chargeGroups.chargeOrderInv); failed(status)) {
        ZQ_printf("Problem with reorder %d\n", code(status));
        return Status::Failed;
    }
    // The stored groups still name atoms by their old numbers, so they are worked out anew.
    if (const Status status = sortIntoChargeGroups(m, m.natoms()); failed(status)) {
        ZQ_printf("Serious problem reordering atoms %d\n", code(status));
        return Status::Failed;
    }
    return Status::Ok;
}

/// Applies one permutation to everything in a molecule that is indexed by atom or names an atom.
class Renumbering {
public:
    explicit Renumbering(std::span<const int> positions) : newPosition(positions) {}

    // Lists indexed by atom are permuted, and lists that contain atom numbers are renumbered.
    // hbondPartner is both and needs both steps. A new per-atom member of the molecule has to be
    // added here, or it would stay in the old order.
    void apply(MmMolecule& m) const
    {
        renumberBonds(m);
        permute(m.xyz, m.atomicNumbers, m.movable, m.labels, m.hintCodes, m.givenAtomicNumbers, m.atomMasses,
                m.bondLists, m.folds.atomFolds, m.contacts.hbondRole, m.contacts.hbondPartner);
        DynamicsState& dynamics = m.dynamics;
        permute(dynamics.initialVelocities, dynamics.velocities, dynamics.accelerations, dynamics.dynMasses,
                dynamics.atomSigma, dynamics.atomEpsilon);
        renumber(m.contacts.hbondPartner);
        for (auto* constraints : {&m.cons, &m.noeList, &m.dyncons})
            for (MmConstraint& c : *constraints) {
                renumber(c.atoms);
                renumber(c.noeGroups[0]);
                renumber(c.noeGroups[1]);
            }
        // A pin always has to name an existing atom, since no range test is made here as in
        // renumber().
        for (Pin& pin : m.pins)
            pin.atom = newPosition[pin.atom];
        recordForHost(m);
    }

private:
    /// A list that is not in use is left alone; entries beyond the atoms stay in place.
    template <class Value>
    void permuteOne(std::vector<Value>& perAtom) const
    {
        if (perAtom.size() < newPosition.size())
            return;
        // Moving in place would overwrite values not yet read. With the positions 2, 0, 1 the list
        // a, b, c becomes b, c, a.
        const std::vector<Value> old = perAtom;
        for (std::size_t atom = 0; atom < newPosition.size(); ++atom)
            perAtom[newPosition[atom]] = old[atom];
    }

    void permuteOne(BondLists& lists) const { lists.permute(newPosition); }

    void permute(auto&... lists) const { (permuteOne(lists), ...); }

    void renumber(std::span<int> atoms) const
    {
        // Numbers outside the renumbered atoms are kept, so an entry that names no atom stays as
        // it is.
        for (int& atom : atoms)
            if (atom >= 0 && atom < std::ssize(newPosition))
                atom = newPosition[atom];
    }

    void renumberBonds(MmMolecule& m) const
    {
        // The table is rebuilt from a copy because it is cleared before refilling. A bond is
        // listed under both of its atoms, and the test `other > atom` adds it once.
        const BondTable old = m.bondTable;
        m.bondTable.clear();
        for (int atom = 0; atom < m.natoms(); ++atom)
            for (auto [other, type] : old.neighbours(atom))
                if (other > atom)
                    ignoreStatus(m.bondTable.add(newPosition[atom], newPosition[other], type),
                                 "the same bonds fit the cleared table");
        for (MmBond& bond : m.bonds) {
            // Renumbering can reverse the two ends, so the smaller number is put back into atom1.
            std::tie(bond.atom1, bond.atom2) = std::minmax(newPosition[bond.atom1], newPosition[bond.atom2]);
            renumber(bond.movingSide);
        }
    }

    void recordForHost(MmMolecule& m) const
    {
        // The first renumbering starts from the identity, with room for maxAtoms + 1 entries.
        if (m.atomRemap.empty()) {
            m.atomRemap.resize(m.maxAtoms + 1);
            std::iota(m.atomRemap.begin(), m.atomRemap.end(), 0);
            m.atomRemapInverse = m.atomRemap;
        }
        // atomRemap leads from the host's number to the present one, so its values change; the
        // inverse is indexed by the present number, so its entries move. The positions 2, 0, 1
        // give the map 2, 0, 1 and the inverse 1, 2, 0. Repeated calls compose.
        renumber(m.atomRemap);
        permute(m.atomRemapInverse);
    }

    const std::span<const int> newPosition;
};

} // namespace

Status sortIntoChargeGroups(MmMolecule& m, int atomCount)
{
    // A count outside the molecule is cut to its range: -5 becomes 0.
    const int count = std::clamp(atomCount, 0, m.natoms());
    // Groups of the first atoms alone need those atoms to have no bond to a later one.
    for (int atom = 0; atom < count; ++atom)
        for (const Neighbour other : m.bondTable.neighbours(atom))
            if (other.atom >= count) {
                ZQ_printf(" Atom %d of the first %d is bonded to atom %d: no charge groups\n", atom + 1,
                          count, other.atom + 1);
                return Status::Failed;
            }
    try {
        const auto elements = std::span(m.atomicNumbers).first(count);
        GroupOrder order = GroupFinder(m.bondTable, elements).run();
        // The fragments are moved out first; the next assignment takes only the ChargeGroups part
        // of what is left. Nothing in the molecule changes before the finder has succeeded.
        m.molGroups = std::move(order.fragments);
        m.chargeGroups = std::move(order);
    } catch (const std::bad_alloc&) {
        ZQ_printf(" Out of Memory (in reorder atoms)\n");
        return Status::OutOfMemory;
    }
    // The groups are stored in both cases, as the caller needs the order to print the sorted input
    // or to renumber.
    return isIdentity(m.chargeGroups.chargeOrder) ? Status::Ok : notInGroupOrder;
}

bool lacksGroups(const MmMolecule& m)
{
    // Comparing sizes also catches groups made for part of the atoms: 50 positions in a molecule
    // of 60 count as lacking.
    return (m.runFlags2.multipoleOrder() != 0 && m.chargeGroups.posGroup.size() != m.xyz.size()) ||
           (m.runFlags2.has(RunFlag2::ToviNonbonded) && m.molGroups.empty());
}

Status generateOrderingInfo(MmMolecule& m)
{
    Status status = sortIntoChargeGroups(m, m.natoms());
    if (status == notInGroupOrder) {
        // Printed before any renumbering, while the stored order still refers to the atoms as they
        // stand.
        printSortedInput(m);
        status = m.runFlags2.has(RunFlag2::IgnoreWarnings) ? forceGroupOrder(m) : Status::Failed;
    }
    if (failed(status))
        m.chargeGroups = {}; // they do not describe the atoms as these stand
    else if (m.printLevel >= 3)
        printGroups(m);
    return status;
}

Status reorderFF(MmMolecule& m, std::span<const int> newPosition)
{
    // Renumbering does not reach into an existing force field, whose atoms would then no longer
    // match. `newPosition` must be a permutation of 0 to natoms - 1.
    if (m.ff || newPosition.size() != m.xyz.size()) {
        ZQ_printf(" Bad Call to reorderFF()\n");
        return Status::Failed;
    }
    Renumbering(newPosition).apply(m);
    m.ffStale = true;
    return Status::Ok;
}

} // namespace zq

int orderAtoms4Groups(const BondTable* bonds, int atomCount, const int* atomicNumbers, int* order,
                      int* inverse, int* fragmentCount, int* fragmentFirst, int* fragmentLast,
                      int* groupCount, int* groupFirst, int* groupLast, int* groupFragment,
                      int* positionGroup)
{
    // Nothing is written until the groups are found, so a failure leaves the host's arrays as they
    // were.
    if (!allGiven(atomicNumbers, order, inverse, fragmentCount, fragmentFirst, fragmentLast, groupCount,
                  groupFirst, groupLast, groupFragment, positionGroup))
        return code(Status::Failed);
    if (!bonds || atomCount < 0 || atomCount > bonds->maxAtoms())
        return code(Status::Failed);
    GroupOrder found;
    try {
        found = GroupFinder(*bonds, std::span(atomicNumbers, atomCount)).run();
    } catch (const std::bad_alloc&) {
        ZQ_printf("Unable to allocate memory for reordering!\n");
        return code(Status::OutOfMemory);
    }
    // These three arrays need atomCount entries each.
    std::ranges::copy(found.chargeOrder, order);
    std::ranges::copy(found.chargeOrderInv, inverse);
    std::ranges::copy(found.posGroup, positionGroup);
    *fragmentCount = static_cast<int>(found.fragments.size());
    // The fragment and group arrays need one entry per range found, and both ends of a range are
    // inclusive positions in `order`, counted from 0.
    for (const AtomRange& fragment : found.fragments) {
        *fragmentFirst++ = fragment.first;
        *fragmentLast++ = fragment.last;
    }
    *groupCount = static_cast<int>(found.groups.size());
    for (const ChargeGroup& group : found.groups) {
        *groupFirst++ = group.first;
        *groupLast++ = group.last;
        *groupFragment++ = group.fragment;
    }
    return code(Status::Ok);
}
