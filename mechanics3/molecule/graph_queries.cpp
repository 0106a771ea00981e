/*
 * Answers questions about the bond graph: which atoms move when a distance, angle or dihedral
 * changes, and which end atoms can be exchanged with a given one. For the first, one atom is held
 * and the parts hanging from another are marked by flagAll; a part that leads back to the held
 * atom belongs to a ring. movingAtoms checks the atoms and picks the pair by kind, and the list is
 * then built from the marks. Two further functions copy the results into the caller's arrays.
 */
#include "mechanics3/molecule/graph_queries.hpp"

#include "ZQUtils/utils/guard.hpp"

#include <algorithm>
#include <bitset>

namespace zq {
namespace {

constexpr int startMark = -2;
constexpr int maxBranches = 20;

/// The parts of the molecule that hang from `start` when `fixed` is held. They are numbered from 1.
class Branches {
public:
    // Both atoms index the marks unchecked, so callers have to test them first.
    Branches(const Structure& structure, int fixed, int start) : marks_(structure.natoms(), unmarked)
    {
        marks_[fixed] = fixedMark;
        marks_[start] = startMark;
        for (const Neighbour& neighbour : structure.bondTable.neighbours(start)) {
            // Passes over the fixed atom, and over a neighbour that an earlier branch has reached:
            // two neighbours of start that a ring joins make one branch.
            if (marks_[neighbour.atom] != unmarked || count_ == maxBranches)
                continue;
            // The neighbour is marked here because flagAll marks only what it reaches from there.
            const int branch = marks_[neighbour.atom] = ++count_;
            inRing_[branch] = flagAll(structure.bondTable, neighbour.atom, branch, marks_) == fixedMark;
        }
    }

    int markOf(int atom) const { return marks_[atom]; }
    bool inRing(int branch) const { return inRing_[branch]; }
    bool anyInRing() const { return inRing_.any(); }
    bool allInRings() const { return static_cast<int>(inRing_.count()) == count_; }

    template <class Predicate>
    MovingAtoms atomsMarked(Predicate wanted) const
    {
        MovingAtoms moving;
        for (int atom = 0; atom < std::ssize(marks_); ++atom)
            if (wanted(marks_[atom]))
                moving.atoms.push_back(atom);
        return moving;
    }

private:
    std::vector<int> marks_;
    std::bitset<maxBranches + 1> inRing_; ///< the branch leads back to the fixed atom
    int count_ = 0;
};

MovingAtoms sideOfBond(const Structure& structure, int fixed, int start)
{
    if (!structure.hasAtom(start) || start == fixed)
        return {badStartAtom};
    const Branches branches(structure, fixed, start);
    // In a ring a second path joins the two sides, so one cannot move without the other.
    if (branches.anyInRing())
        return {Status::Failed};
    // In a chain 0-1-2-3 with 1 fixed and 2 as the start, 2 and 3 move.
    return branches.atomsMarked([](int mark) { return mark > 0 || mark == startMark; });
}

MovingAtoms sideOfDihedral(const Structure& structure, const std::array<int, 4>& atoms)
{
    const auto [a, b, c, d] = atoms;
    if (!structure.hasAtom(c) || c == b)
        return {badStartAtom};
    const Branches branches(structure, b, c);
    // The walk from c did not reach d, as when d hangs from b; the side of d then moves against b
    // instead.
    if (d != noAtom && branches.markOf(d) == unmarked)
        return sideOfBond(structure, b, d);
    // c lies on the axis and stays in place, while the branches at it turn together.
    if (!branches.anyInRing())
        return branches.atomsMarked([](int mark) { return mark > 0; });

    if (d == noAtom) {
        // With no d to choose a branch, those outside rings move, provided there is one.
        if (branches.allInRings())
            return {allBranchesInRings};
        return branches.atomsMarked([&](int mark) { return mark > 0 && !branches.inRing(mark); });
    }
    const int branch = branches.markOf(d);
    // In a six-membered ring 0 to 5, the dihedral 0-1-2-3 fails: the branch of 3 also holds 0, so
    // both ends would move together. A substituent on 2 given as d has its own branch and moves
    // without the ring.
    if (branch <= 0 || (branches.inRing(branch) && a != noAtom && branches.markOf(a) == branch))
        return {Status::Failed};
    return branches.atomsMarked([&](int mark) { return mark == branch; });
}

} // namespace

MovingAtoms movingAtoms(const Structure& structure, ConstraintKind kind, const std::array<int, 4>& atoms)
{
    const auto [a, b, c, d] = atoms;
    const auto atomOrNone = [&](int atom) { return atom == noAtom || structure.hasAtom(atom); };
    if (!atomOrNone(a))
        return {Status::Failed};
    if (!structure.hasAtom(b))
        return {badStartAtom};
    // A distance holds a and moves the side of b; an angle holds b and moves the side of c.
    if (kind == ConstraintKind::Distance && a != noAtom)
        return sideOfBond(structure, a, b);
    if (kind == ConstraintKind::Angle)
        return sideOfBond(structure, b, c);
    if (kind == ConstraintKind::Dihedral && atomOrNone(d))
        return sideOfDihedral(structure, atoms);
    return {Status::Failed};
}

int findRHSatoms(const MmMolecule& m, int kind, int a, int b, int c, int d, int* out)
{
    return guarded(out, [&] {
        *out = noAtom;
        // A refused request has no atoms, so only the closing noAtom is written. The array needs
        // one place more than there are moving atoms.
        const MovingAtoms moving = movingAtoms(m, ConstraintKind{kind}, {a, b, c, d});
        *std::ranges::copy(moving.atoms, out).out = noAtom;
        return moving.status;
    });
}

int flagAll(const BondTable& table, int atom, int mark, std::span<int> marks)
{
    bool touchedFixed = false;
    std::vector<int> pending;
    // Marking with unmarked would never make an atom look visited, and the two ends of a bond
    // would be pushed for ever.
    if (table.holds(atom) && mark != unmarked)
        pending.push_back(atom);
    while (!pending.empty()) {
        const int from = pending.back();
        pending.pop_back();
        for (const Neighbour& neighbour : table.neighbours(from)) {
            int& theirs = marks[neighbour.atom];
            // Atoms with another mark are not entered; meeting the fixed one is remembered, since
            // it tells the caller of a ring.
            touchedFixed = touchedFixed || theirs == fixedMark;
            if (theirs == unmarked) {
                // Marked when pushed, so that a second path to the same atom does not push it
                // again.
                theirs = mark;
                pending.push_back(neighbour.atom);
            }
        }
    }
    return touchedFixed ? fixedMark : mark;
}

int covalentDegree(const BondTable& table, int atom)
{
    return static_cast<int>(std::ranges::count_if(table.neighbours(atom), isCovalent, &Neighbour::type));
}

std::vector<int> identicalAtoms(const Structure& structure, int atom)
{
    const BondTable& table = structure.bondTable;
    if (!structure.hasAtom(atom) || covalentDegree(table, atom) != 1)
        return {};
    // The degree of 1 tested above means that there is a match to dereference.
    const int centre = std::ranges::find_if(table.neighbours(atom), isCovalent, &Neighbour::type)->atom;

    std::vector<int> alike;
    for (const auto [other, type] : table.neighbours(centre))
        if (other != atom && isCovalent(type) && covalentDegree(table, other) == 1 &&
            structure.atomicNumbers[other] == structure.atomicNumbers[atom])
            alike.push_back(other);

    const int degree = covalentDegree(table, centre);
    // A hydrogen of a CH3 group yields the other two, and one of an NH2 group the other one.
    // Ammonia, with two others at degree 3, and CH2Cl2, with one at degree 4, yield none.
    const bool exchanged = (degree == 4 && alike.size() >= 2) || (degree == 3 && alike.size() == 1);
    return exchanged ? alike : std::vector<int>{};
}

void getIdenticalAts(const MmMolecule& m, int atom, int* values, int* count)
{
    guarded(count, [&] {
        *count = 0;
        // At most three atoms come back, which bounds the room that values needs; a null values
        // asks for the count alone.
        const std::vector<int> alike = identicalAtoms(m, atom);
        if (values)
            std::ranges::copy(alike, values);
        *count = static_cast<int>(alike.size());
    });
}

} // namespace zq
