/*
 * Finds groups of two or more atoms that are singly bonded to a metal and joined by multiple
 * bonds, and appends a dummy atom at the centroid of each group. The systems of all metals are
 * collected first, then the bonds are entered in a copy of the table, and only when all of that
 * has worked is the structure changed. The copy numbers the points before they exist, so they must
 * be appended in the same order as the systems are listed.
 */
#include "mechanics3/jobfiles/implied_ligand_points.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/molecule/atoms.hpp"
#include "mechanics3/typing/element_classes.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace zq {
namespace {

/// The most that a metal, its singly bonded neighbours and its points may count together.
constexpr int largestComplex = 30;

struct PiSystem {
    int metal;
    std::vector<int> members;
};

/// Nitrogen and sulfur bind through a lone pair.
bool bindsSideOn(int z)
{
    using namespace element;
    constexpr int Ga = 31, As = 33;
    return isOneOf(z, B, C, O, Al, Si, P, Ga, Ge, As, Se);
}

bool includes(const std::vector<int>& atoms, int atom)
{
    return std::ranges::find(atoms, atom) != atoms.end();
}

/// Adds the atom, if it qualifies, and then all that multiple bonds lead to.
void getConnected2Met(const Structure& structure, int atom, PiSystem& system)
{
    const BondTable& table = structure.bondTable;
    // An atom is listed before its partners are visited, so rings end the recursion. The size test
    // bounds its depth; a system that reaches it holds 31 atoms and is refused by the count in
    // findSystemsOf.
    if (!bindsSideOn(structure.atomicNumbers[atom]) || table.type(system.metal, atom) != BondType::Single ||
        includes(system.members, atom) || std::ssize(system.members) > largestComplex)
        return;
    system.members.push_back(atom);
    for (const auto [partner, type] : table.neighbours(atom))
        if (type >= BondType::Double)
            getConnected2Met(structure, partner, system);
}

/// False if the metal has too many neighbours.
bool findSystemsOf(const Structure& structure, int metal, std::vector<PiSystem>& systems)
{
    std::vector<int> handled{metal};
    int pointCount = 0;
    for (const auto [atom, type] : structure.bondTable.neighbours(metal)) {
        if (type != BondType::Single || includes(handled, atom))
            continue;
        PiSystem system{metal, {}};
        getConnected2Met(structure, atom, system);
        // A single atom is an ordinary ligand and gets no point, but still counts. A metal with
        // two chlorines and both carbons of an ethylene counts 1 + 2 + 2 atoms and one point, 6 in
        // all.
        if (system.members.size() < 2) {
            handled.push_back(atom);
        } else {
            handled.insert(handled.end(), system.members.begin(), system.members.end());
            systems.push_back(std::move(system));
            ++pointCount;
        }
        if (std::ssize(handled) + pointCount > largestComplex)
            return false;
    }
    return true;
}

/// The table as it will be with the points; nothing if it cannot hold them.
std::optional<BondTable> tableWithPoints(const Structure& structure, const std::vector<PiSystem>& systems)
{
    BondTable table = structure.bondTable;
    // Points take the numbers after the last atom: with 20 atoms and two systems they are 20 and
    // 21.
    int point = structure.natoms();
    for (const auto& [metal, members] : systems) {
        if (failed(table.add(metal, point, BondType::Single)))
            return std::nullopt;
        for (const int member : members)
            if (failed(table.add(point, member, BondType::None)) ||
                failed(table.add(metal, member, BondType::None)))
                return std::nullopt;
        ++point;
    }
    return table;
}

void appendPoint(Atoms& atoms, const std::vector<int>& members)
{
    const int point = atoms.natoms();
    atoms.resizeAtoms(point + 1);
    atoms.hintCodes[point] = ligandPointCode;
    atoms.labels[point] = defaultLabel(element::dummy, point);
    // The members are added to what resizeAtoms leaves in the new place, so the centroid depends
    // on new atoms starting at the origin.
    for (const int member : members)
        atoms.xyz[point] += atoms.xyz[member];
    atoms.xyz[point] /= static_cast<double>(members.size());
    // Only a structure whose map covers all its earlier atoms is extended. The inverse holds the
    // line number less one: after six lines in the atom block the point gets 6 there, and sections
    // can name it as 7.
    if (std::ssize(atoms.atomRemapInverse) == point) {
        atoms.atomRemapInverse.push_back(static_cast<int>(atoms.atomRemap.size()));
        atoms.atomRemap.push_back(point);
    }
}

} // namespace

Status addFakeLigandPts(int atomLimit, Structure& structure)
{
    std::vector<PiSystem> systems;
    for (int atom = 0; atom < structure.natoms(); ++atom) {
        if (isMetal(structure.atomicNumbers[atom]) && !findSystemsOf(structure, atom, systems)) {
            ZQ_printf("Too many bonds to a metal, failing at making ligand point\n");
            return Status::Failed;
        }
    }
    if (systems.empty())
        return Status::Ok;

    // Room is checked for all points together, so none is added when only some would fit.
    const bool hasRoom = structure.natoms() + std::ssize(systems) <= std::min(atomLimit, structure.maxAtoms);
    std::optional<BondTable> table = hasRoom ? tableWithPoints(structure, systems) : std::nullopt;
    if (!table) {
        ZQ_printf("Unable to add implied ligand point\n");
        return Status::Failed;
    }
    // Nothing from here on reports a failure, which is what leaves the structure untouched in the
    // failing cases above.
    structure.bondTable = std::move(*table);
    for (const PiSystem& system : systems)
        appendPoint(structure, system.members);
    return Status::Ok;
}

} // namespace zq
