/*
 * Edits and builds the small molecules that tests run on. Const members work on a copy, while
 * addAtom, setTorsion and append change their object in place. Whatever is random draws from a
 * Random seeded inside the call, so no state passes between calls and equal arguments give equal
 * results.
 */
#include "tests/support/molecules.hpp"

#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/units.hpp"
#include "tests/support/random.hpp"
#include "tests/support/skeleton.hpp"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace zq::test {

int TestMolecule::addAtom(int atomicNumber, Vec3 position)
{
    atomicNumbers.push_back(atomicNumber);
    xyz.push_back(position);
    return atomCount() - 1;
}

std::vector<int> TestMolecule::neighbours(int atom) const
{
    std::vector<int> found;
    // The sum of a bond's ends less this atom is the other end: for atom 7 in bond 3-7, 3 + 7 - 7
    // = 3.
    for (const TestBond& bond : bonds)
        if (bond.a == atom || bond.b == atom)
            found.push_back(bond.a + bond.b - atom);
    return found;
}

int TestMolecule::heavyAtom(int n) const
{
    // Hydrogens stop at the && and do not lower n. In C H H H C H H O H, n = 2 falls at atoms 0
    // and 4 and is zero at atom 7.
    for (int atom = 0; atom < atomCount(); ++atom)
        if (atomicNumbers[atom] != 1 && n-- == 0)
            return atom;
    throw std::out_of_range(name + " has too few heavy atoms");
}

void TestMolecule::setTorsion(int a, int b, int c, int d, double degrees)
{
    const Skeleton skeleton(*this);
    if (skeleton.inRing(b, c))
        throw std::invalid_argument("a ring bond cannot be turned");
    // Only the difference from the present angle is turned: 180 asked of a dihedral at 60 turns by
    // 120. Axis and angle are fixed before any atom moves.
    const double change = toRadians(degrees) - dihedralAngle(xyz[a], xyz[b], xyz[c], xyz[d]);
    const Mat3 rotation = rotationAbout(normalized(xyz[c] - xyz[b]), change);
    const std::vector<int> steps = skeleton.stepsFrom(c, b);
    for (int atom = 0; atom < atomCount(); ++atom)
        if (steps[atom] != Skeleton::unreachable)
            xyz[atom] = rotatedAround(xyz[atom], xyz[c], rotation);
}

TestMolecule TestMolecule::displaced(double amplitude, unsigned seed) const
{
    Random random(seed);
    TestMolecule result = *this;
    for (Vec3& point : result.xyz)
        point += random.point(amplitude);
    return result;
}

TestMolecule TestMolecule::moved(const Mat3& rotation, Vec3 shift) const
{
    TestMolecule result = *this;
    for (Vec3& point : result.xyz)
        point = rotation * point + shift;
    return result;
}

TestMolecule TestMolecule::translated(Vec3 shift) const
{
    return moved(Mat3::identity(), shift);
}

TestMolecule TestMolecule::movedRigidly(unsigned seed) const
{
    Random random(seed);
    // Drawn in its own statement because C++ leaves the order of evaluating arguments open; with
    // both draws inside the call, one seed could give different results.
    const Mat3 rotation = random.rotation();
    return moved(rotation, random.point(5));
}

TestMolecule TestMolecule::mirrored() const
{
    return moved({{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}});
}

TestMolecule TestMolecule::reordered(const std::vector<int>& order) const
{
    TestMolecule result{name};
    // The inverse of order, for renumbering bonds: order {2, 0, 1} gives position {1, 2, 0}, so
    // bond 0-2 becomes 1-0. Order must name each atom once.
    std::vector<int> position(order.size());
    for (int old : order)
        position[old] = result.addAtom(atomicNumbers[old], xyz[old]);
    for (const TestBond& bond : bonds)
        result.bonds.push_back({position[bond.a], position[bond.b], bond.order});
    return result;
}

TestMolecule TestMolecule::shuffled(unsigned seed) const
{
    return reordered(randomOrder(atomCount(), seed));
}

void TestMolecule::append(const TestMolecule& other)
{
    // Taken before the loop, since addAtom raises atomCount().
    const int offset = atomCount();
    for (int atom = 0; atom < other.atomCount(); ++atom)
        addAtom(other.atomicNumbers[atom], other.xyz[atom]);
    for (const TestBond& bond : other.bonds)
        bonds.push_back({bond.a + offset, bond.b + offset, bond.order});
}

/// Three triple bonds on one carbon: no typer takes it.
TestMolecule overbondedCarbon()
{
    TestMolecule molecule;
    const int carbon = molecule.addAtom(6, {0, 0, 0});
    for (const Vec3 end : {Vec3{1.2, 0, 0}, Vec3{-0.6, 1.0, 0}, Vec3{-0.6, -1.0, 0}})
        molecule.bonds.push_back({carbon, molecule.addAtom(7, end), 3});
    return molecule;
}

TestMolecule waterBox(int n, double spacing)
{
    const TestMolecule water{
        "water", {8, 1, 1}, {{}, {0.757, 0.586, 0}, {-0.757, 0.586, 0}}, {{0, 1}, {0, 2}}};
    // Cells lie evenly about zero: n = 3 at 3.1 gives -3.1, 0 and 3.1.
    const auto centre = [&](int cell) { return (cell - 0.5 * (n - 1)) * spacing; };
    Random random(1);
    TestMolecule box{"water box"};
    // The cell's indices are the digits of i in base n: for n = 3, i = 14 is cell (1, 1, 2). The
    // oxygen is at the template's origin, so turning keeps it on the cell centre.
    for (int i = 0; i < n * n * n; ++i)
        box.append(water.moved(random.rotation(), {centre(i / (n * n)), centre(i / n % n), centre(i % n)}));
    return box;
}

std::vector<int> randomOrder(int count, unsigned seed)
{
    Random random(seed);
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    // The limit i + 1 lets an entry stay in place, without which some permutations could not
    // occur. Counts of 0 and 1 draw nothing.
    for (int i = count - 1; i > 0; --i)
        std::swap(order[i], order[random.below(i + 1)]);
    return order;
}

int atomicNumberOf(std::string_view symbol)
{
    // Du takes place 0 so that an index is the atomic number, as C at 6. Matching heeds case: CL
    // is unknown.
    static const std::vector<std::string> symbols = [] {
        std::istringstream table(
            "Du H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn Ga Ge As Se Br Kr "
            "Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe Cs Ba La Ce Pr Nd Pm Sm Eu Gd Tb Dy Ho Er Tm "
            "Yb Lu Hf Ta W Re Os Ir Pt Au Hg Tl Pb Bi Po At Rn Fr Ra Ac Th Pa U");
        return std::vector<std::string>(std::istream_iterator<std::string>(table), {});
    }();
    const auto found = std::ranges::find(symbols, symbol);
    if (found == symbols.end())
        throw std::invalid_argument("unknown element " + std::string(symbol));
    return static_cast<int>(found - symbols.begin());
}

} // namespace zq::test
