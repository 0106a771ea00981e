/*
 * Turns the move lists of a molecule into a table of torsions, and a geometry into a string of
 * two-character labels. makeTorsionTable enters the ring bonds first, because the steps after it
 * look up what the table already holds. The table keeps atom indices and no angles, so one table
 * can label many geometries. getBondDesc reads the move lists again for the centres and the double
 * bonds, so its table and molecule must belong together.
 */
#include "mechanics3/conformer/torsion_table.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "mechanics3/conformer/bond_lists.hpp"
#include "mechanics3/conformer/move_lists.hpp"

#include <algorithm>

namespace zq {
namespace {

bool runsAlong(const TorsionColumn& column, int from, int to)
{
    return column.atoms[1] == from && column.atoms[2] == to;
}

auto findBond(TorsionTable& table, int a, int b)
{
    return std::ranges::find_if(
        table, [&](const auto& column) { return runsAlong(column, a, b) || runsAlong(column, b, a); });
}

// Negative positions count back from atom 0, so in a small ring an atom can take two marks: in a
// ring of five, position 3 is also -2 and gives " N3 P1".
std::string marksOf(const ConformerRing& ring, int atom)
{
    constexpr struct {
        int position;
        const char* text;
    } marks[] = {{0, "  C"}, {1, "  N"}, {2, " N2"}, {3, " N3"}, {-1, "  P"}, {-2, " P1"}, {-3, " P2"}};

    std::string text;
    for (const auto& mark : marks)
        if (ring[mark.position] == atom)
            text += mark.text;
    return text;
}

void addRing(TorsionTable& table, const ConformerRing& ring)
{
    const std::size_t start = table.size();
    for (int at = 0; at < ring.size(); ++at) {
        const int from = ring[at], to = ring[at + 1];
        // Skips a bond listed in this direction. One listed in reverse passes the test and is
        // added, and findBond, which looks both ways, then marks it as repeated.
        if (std::ranges::any_of(table,
                                [&](const TorsionColumn& column) { return runsAlong(column, from, to); }))
            continue;
        table.push_back({.atoms = {ring[at - 1], from, to, ring[at + 2]},
                         .position = table.size() == start ? RingBondPlace::First : RingBondPlace::Inner,
                         .marks = marksOf(ring, from),
                         .isRepeated = findBond(table, from, to) != table.end()});
    }
    // A ring that adds a single column has it marked Last, not First.
    if (table.size() > start)
        table.back().position = RingBondPlace::Last;
}

/// An atom that the table knows keeps a chain's torsions on one backbone; failing that, the heaviest.
int outerAtom(const MmMolecule& m, const TorsionTable& table, int end, int partner)
{
    // Stays `end` if there is no neighbour to choose, and the torsion then names that atom twice.
    int heaviest = end;
    for (const Neighbour neighbour : bondedTo(m, end, partner)) {
        const auto holdsIt = [&](const TorsionColumn& column) {
            return std::ranges::count(column.atoms, neighbour.atom) > 0;
        };
        if (std::ranges::any_of(table, holdsIt))
            return neighbour.atom;
        if (heaviest == end || m.atomicNumbers[neighbour.atom] > m.atomicNumbers[heaviest])
            heaviest = neighbour.atom;
    }
    return heaviest;
}

void addBond(TorsionTable& table, const MmMolecule& m, const MmBond& bond)
{
    const int a = bond.atom1, b = bond.atom2;
    // findBond answers the earliest column of the bond, which is never a repeated one, so the fold
    // goes to the column that gets a label. The outer atoms remain those of the ring.
    if (const auto known = findBond(table, a, b); known != table.end())
        known->fold = bond.fold;
    else
        table.push_back(
            {.atoms = {outerAtom(m, table, a, b), a, b, outerAtom(m, table, b, a)}, .fold = bond.fold});
}

} // namespace

TorsionTable makeTorsionTable(const MmMolecule& m)
{
    const MoveLists& moves = moveListsOf(m);
    TorsionTable table;
    for (const RingFlip& flip : moves.ringFlips)
        addRing(table, flip.ring);
    for (int bond : moves.rotatableBonds)
        addBond(table, m, m.bonds[bond]);
    for (const PyramidalFlip& flip : moves.pyramidalFlips)
        table.push_back({.atoms = flip.atoms, .isPyramid = true});
    return table;
}

const char* torName(double angle)
{
    constexpr struct {
        double upperEdge; ///< degrees
        const char* label;
    } bins[] = {{-180.5, "t?"}, {-165, "t "}, {-135, "t-"}, {-105, "l-"},  {-75, "p-"},
                {-45, "g-"},    {-15, "c-"},  {15, "c "},   {45, "c+"},    {75, "g+"},
                {105, "p+"},    {135, "l+"},  {165, "t+"},  {180.5, "t "}, {9000, "t?"}};

    // One turn is added at most: -200 becomes 160 and gives "t+".
    double degrees = toDegrees(angle);
    if (degrees < -180)
        degrees += 360;
    for (const auto& bin : bins)
        if (degrees < bin.upperEdge)
            return bin.label;
    return "??";
}

double torsionOver(const std::array<int, 4>& atoms, std::span<const Vec3> xyz)
{
    return dihedralAngle(xyz[atoms[0]], xyz[atoms[1]], xyz[atoms[2]], xyz[atoms[3]]);
}

const char* labelOf(const TorsionColumn& column, std::span<const Vec3> xyz)
{
    const double angle = torsionOver(column.atoms, xyz);
    if (column.isPyramid)
        return angle < 0 ? "- " : "+ ";
    return torName(angle);
}

std::string getBondDesc(const MmMolecule& m, const TorsionTable& table, std::span<const Vec3> xyz)
{
    const MoveLists& moves = moveListsOf(m);
    // Three columns, one of them repeated, with one centre and one double bond give 2 * (2 + 1 +
    // 1) = 8 characters.
    std::string text;
    for (const TorsionColumn& column : table)
        if (!column.isRepeated)
            text += labelOf(column, xyz);
    for (std::size_t centre = 0; centre < moves.oopRS.size(); ++centre)
        text += "? ";
    for (const MmConstraint& bond : moves.fixedDoubleBonds)
        text += torName(torsionOver(bond.atoms, xyz));
    return text;
}

} // namespace zq
