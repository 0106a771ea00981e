// Small molecules for tests and benchmarks, made from SMILES with rough but sensible coordinates.
// Nothing here calls the engine, so a fault in it cannot hide in the fixtures.
#pragma once

#include <zqmin/records/vec3.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace zq::test {

struct TestBond {
    int a, b;      ///< atoms, from 0
    int order = 1; ///< 1 to 3, or 5 for aromatic
};

struct TestMolecule {
    std::string name;
    std::vector<int> atomicNumbers;
    std::vector<Vec3> xyz; ///< Angstrom
    std::vector<TestBond> bonds;

    int atomCount() const { return static_cast<int>(atomicNumbers.size()); }
    int addAtom(int atomicNumber, Vec3 position);
    std::vector<int> neighbours(int atom) const;

    /// The index of the n-th atom (from 0) that is not a hydrogen: the n-th atom written in a SMILES.
    int heavyAtom(int n) const;

    /// Turns everything on c's side of the bond b-c, which must not lie in a ring.
    void setTorsion(int a, int b, int c, int d, double degrees);

    /// Every coordinate changed by a uniform random amount of up to `amplitude`.
    [[nodiscard]] TestMolecule displaced(double amplitude, unsigned seed = 1) const;
    [[nodiscard]] TestMolecule moved(const Mat3& rotation, Vec3 shift = {}) const;
    [[nodiscard]] TestMolecule translated(Vec3 shift) const;
    /// After a random rotation and a shift of a few Angstrom.
    [[nodiscard]] TestMolecule movedRigidly(unsigned seed = 1) const;
    [[nodiscard]] TestMolecule mirrored() const;

    /// Atom i of the result is atom order[i] of this molecule.
    [[nodiscard]] TestMolecule reordered(const std::vector<int>& order) const;
    /// The same with randomOrder(atomCount(), seed).
    [[nodiscard]] TestMolecule shuffled(unsigned seed = 1) const;

    /// Adds the other's atoms, where they are, and its bonds.
    void append(const TestMolecule& other);
};

/// Reads Kekule SMILES: bonds - = # and : (order 5), branches, ring closures (also %10), '.' between
/// fragments, and bracket atoms such as [NH4+], [O-] or [Na+], whose charge is read and dropped.
/// Each atom is followed by its hydrogens: "CCO" is C H H H C H H O H. Chains come out staggered and anti,
/// double bonds trans, six-rings as chairs. There are no lower-case atoms and no stereo marks.
/// Throws std::invalid_argument for anything else.
TestMolecule fromSmiles(std::string_view smiles);

/// n x n x n randomly turned waters (O H H) at the centres of the cells of a cube of edge n * spacing,
/// itself centred on the origin.
TestMolecule waterBox(int n, double spacing = 3.1);

/// Three triple bonds on one carbon: no typer takes it.
TestMolecule overbondedCarbon();

/// A permutation of 0 to count - 1; like all randomness here, the same on every platform.
std::vector<int> randomOrder(int count, unsigned seed);

/// Throws std::invalid_argument for an unknown symbol.
int atomicNumberOf(std::string_view symbol);

} // namespace zq::test
