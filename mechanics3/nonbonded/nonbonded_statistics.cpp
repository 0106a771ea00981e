/*
 * Sums over the partners of each typed atom their charge and van der Waals terms, with 1-4
 * partners kept apart, and stores the sums in a property dictionary. `tabulateNbCorr2` drives the
 * work: it lists the atoms, fills their descriptors, then stores each descriptor by atom and by
 * three groupings. Values and atoms are matched by their place in that list, so its order must
 * hold throughout. A separate pass sums cosines and sines of the torsion angles by the types of
 * their four atoms.
 */
#include "mechanics3/nonbonded/nonbonded_statistics.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/typing/element_classes.hpp"
#include "mechanics3/typing/ring_queries.hpp"
#include "mechanics3/typing/rings.hpp"

#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace zq {
namespace {

/// The fitted corrections were made with this rounding of half the Coulomb constant.
constexpr double halfCoulomb = 166.035;

// MMFF type numbers.
constexpr int alkylCarbon = 1, carbonHydrogen = 5;

// Gives 1 to 6, below the classes of heavier elements, which start at 10 in `atomClassOf`.
int classOfHydrogen(int type)
{
    switch (type) {
    case carbonHydrogen:
        return 2;
    case 21:
    case 24:
    case 29:
    case 50:
    case 52: // on oxygen
        return 3;
    case 31: // in water
        return 4;
    case 23:
    case 27:
    case 28:
    case 36: // on nitrogen
        return 5;
    case 71: // on sulfur
        return 6;
    default:
        return 1;
    }
}

int atomClassOf(const _MMFFprops& ff, int atom)
{
    constexpr int unknownClass = 83, classesPerElement = 5;
    const TypeProps& props = ff.propsOf(atom);
    if (props.anum < 1)
        return unknownClass;
    if (props.anum == element::H && props.crd == 1)
        return classOfHydrogen(ff.atomTypes[atom]);
    // Five numbers per element keep coordinations 0 to 4 apart: carbon with four neighbours is 4 +
    // 5 * 6 = 34, and nitrogen starts at 35.
    return props.crd + classesPerElement * props.anum;
}

std::vector<int> bondedNeighbours(const MmMolecule& m, int atom)
{
    std::vector<int> neighbours;
    for (auto [other, type] : m.bondTable.neighbours(atom))
        if (type >= BondType::Single && type <= BondType::TransitionState)
            neighbours.push_back(other);
    return neighbours;
}

/// The directions that an atom's bonds single out. A vector is zero where they single out none.
struct BondFrame {
    Vec3 outward; ///< away from one or two neighbours
    Vec3 normal;  ///< to the plane of two or three

    // With no neighbours, or more than three, both vectors stay zero and `exists` is false.
    BondFrame(std::span<const Vec3> xyz, int atom, std::span<const int> neighbours)
    {
        constexpr double leastBentSquared = 0.01;
        const auto from = [&](int n) { return normalized(xyz[atom] - xyz[neighbours[n]]); };
        const auto across = [&](int n, int k) { return normalized(cross(from(n), from(k))); };
        if (neighbours.size() == 1) {
            outward = from(0);
        } else if (neighbours.size() == 2 && normSquared(from(0) + from(1)) > leastBentSquared) {
            outward = normalized(from(0) + from(1));
            normal = across(0, 1);
        } else if (neighbours.size() == 3) {
            // The sign of a cross product depends on the order of the neighbours. Each normal is
            // turned to the side of the first, or they could cancel in the sum.
            const auto aligned = [&](Vec3 v) { return dot(v, across(0, 1)) < 0 ? -v : v; };
            normal = normalized(across(0, 1) + aligned(across(0, 2)) + aligned(across(1, 2)));
        }
    }

    bool exists() const { return outward != Vec3{} || normal != Vec3{}; }

    /// The squared part of a direction that leaves the plane, or the line, of the bonds.
    double offPlane(Vec3 direction) const
    {
        // Along the normal this is 1 and in the plane 0. With one neighbour there is only a line,
        // and the result is the squared sine of the angle to it; rounding could make that slightly
        // negative, hence the floor at zero.
        return normal != Vec3{} ? square(dot(direction, normal))
                                : std::max(0.0, 1 - square(dot(direction, outward)));
    }
};

// Sums over the partners of one atom, except `e` and `e2`, which follow from the total `field`.
// The atom's own charge does not enter.
struct Descriptors {
    double qr = 0, dqr2 = 0, wqr3 = 0, e = 0, e2 = 0, q2r4 = 0, qr6 = 0, r7 = 0, r14 = 0, ve = 0;
    Vec3 field;

    void addCharge(double q, Vec3 direction, double r, const BondFrame& frame)
    {
        qr += halfCoulomb * q / r;
        dqr2 += halfCoulomb * q / square(r) * dot(direction, frame.outward);
        q2r4 += halfCoulomb * square(q / square(r));
        field += q / square(r) * direction;
        // The field is added up as a vector before it is squared. Two equal charges at equal
        // distances on opposite sides leave `e2` at 0, while `q2r4` counts both.
        e2 = halfCoulomb * normSquared(field);
        e = std::sqrt(2 * e2);
        if (frame.exists()) {
            const double w = frame.offPlane(direction), cube = r * r * r;
            // The factor falls from 1 for a partner in the plane to -2 for one along the normal,
            // and vanishes at w = 1/3.
            wqr3 += halfCoulomb / 2 * q / cube * (1 - 3 * w);
            qr6 += w / square(cube);
        }
    }

    /// Half of the buffered 14-7 energy, and its attractive and repulsive parts.
    void addVdw(const VdwPair& pair, double r)
    {
        // At r = R* the attraction is eps and the repulsion 0.56 / 1.12 = half of it, so `ve`
        // gains -eps / 2. The partner gains the other half when it is described in its turn.
        const double attraction = pair.eps * std::pow(1.07 * pair.rStar / (r + 0.07 * pair.rStar), 7);
        const double repulsion = attraction * 0.56 / (std::pow(r / pair.rStar, 7) + 0.12);
        // Subtracted, so that `r7` + `r14` equals `ve`.
        r7 -= attraction;
        r14 += repulsion;
        ve += repulsion - attraction;
    }
};

// Each row ties the name used in the dictionary keys to its member; a descriptor without a row
// here is computed but not stored.
constexpr struct {
    const char* name;
    double Descriptors::*value;
} descriptorNames[] = {
    {"qr", &Descriptors::qr},   {"dqr2", &Descriptors::dqr2}, {"wqr3", &Descriptors::wqr3},
    {"E", &Descriptors::e},     {"E2", &Descriptors::e2},     {"q2r4", &Descriptors::q2r4},
    {"qr6", &Descriptors::qr6}, {"r7", &Descriptors::r7},     {"r14", &Descriptors::r14},
    {"Ve", &Descriptors::ve},
};

struct TabulatedAtom {
    int atom, element, type, atomClass;
    Descriptors ordinary, oneFour;
};

std::vector<TabulatedAtom> tabulatedAtoms(const _MMFFprops& ff)
{
    constexpr int mostTypes = 500;
    std::vector<TabulatedAtom> atoms;
    for (int atom = 0; atom < std::ssize(ff.atomTypes); ++atom) {
        // An atom skipped here is no partner of the others either, since `describe` pairs this
        // list with itself. Elements and types also have to be at least 1 because `summarize`
        // indexes with them less one.
        if (ff.mol->atomicNumbers[atom] <= 0 || ff.atomTypes[atom] <= 0)
            continue;
        atoms.push_back({atom, ff.mol->atomicNumbers[atom], ff.atomTypes[atom], atomClassOf(ff, atom)});
        // The limit only prints a message; the atom stays, and the tables grow to hold it.
        if (std::max(atoms.back().type, atoms.back().atomClass) > mostTypes)
            ZQ_printf("DEBUG: to many atom types in tabulate\n");
    }
    return atoms;
}

/// An uncharged C-H bond gets a trace of polarity, so that there is something to fit.
std::vector<double> workingCharges(const _MMFFprops& ff, std::span<const TabulatedAtom> atoms)
{
    constexpr double trace = 0.0025;
    // A copy, so the force field record keeps its own charges.
    std::vector<double> charges = ff.partialCharges;
    charges.resize(ff.nAtoms);
    for (const TabulatedAtom& hydrogen : atoms) {
        if (hydrogen.element != element::H || charges[hydrogen.atom] != 0)
            continue;
        const std::vector<int> neighbours = bondedNeighbours(*ff.mol, hydrogen.atom);
        if (neighbours.size() == 1 && ff.mol->atomicNumbers[neighbours[0]] == element::C) {
            // The trace is moved, not added, so the total charge stays the same: a methyl carbon
            // at 0 with three uncharged hydrogens ends at -0.0075.
            charges[hydrogen.atom] = trace;
            charges[neighbours[0]] -= trace;
        }
    }
    return charges;
}

void describe(std::span<TabulatedAtom> atoms, const _MMFFprops& ff, std::span<const Vec3> xyz)
{
    const std::vector<double> charges = workingCharges(ff, atoms);
    for (TabulatedAtom& own : atoms) {
        const int i = own.atom;
        // The frame stores only vectors, so the temporary list of neighbours may end with this
        // statement.
        const BondFrame frame(xyz, i, bondedNeighbours(*ff.mol, i));
        for (const TabulatedAtom& partner : atoms) {
            const int k = partner.atom;
            const bool isOneFour = ff.pairs14().contains(i, k);
            // A 1-4 pair is kept even if it is also listed as short-range; other short-range pairs
            // are left out.
            if (k == i || (!isOneFour && ff.topology.shortRangePairs.contains(i, k)))
                continue;
            Descriptors& sums = isOneFour ? own.oneFour : own.ordinary;
            const double r = distance(xyz[i], xyz[k]);
            // The direction runs from the partner to the atom, as the field of a positive charge
            // does.
            sums.addCharge(charges[k], (xyz[i] - xyz[k]) / r, r, frame);
            if (!ff.vdw.empty())
                sums.addVdw(ff.vdw.ofAtoms(i, k), r);
        }
    }
}

void summarize(const char* descriptor, const char* set, std::span<const double> values,
               std::span<const TabulatedAtom> atoms, PropDict& dict)
{
    const auto sumsBy = [&](int TabulatedAtom::*key) {
        constexpr std::size_t shortestTable = 10;
        std::vector<double> sums(shortestTable);
        for (int place = 0; const TabulatedAtom& atom : atoms) {
            // Keys count from 1 and the table grows on demand: type 37 stretches it to 37 entries
            // and adds to index 36. Shorter tables keep ten entries.
            sums.resize(std::max<std::size_t>(sums.size(), atom.*key));
            sums[atom.*key - 1] += values[place++];
        }
        return sums;
    };
    // The set and descriptor make the key, such as "MM_Xqr" or "MMa_SVe".
    storePerAtom(dict, strprintf("%s_X%s", set, descriptor), values);
    storeArray(dict, strprintf("%s_A%s", set, descriptor), sumsBy(&TabulatedAtom::element));
    storeArray(dict, strprintf("%s_M%s", set, descriptor), sumsBy(&TabulatedAtom::type));
    storeArray(dict, strprintf("%s_S%s", set, descriptor), sumsBy(&TabulatedAtom::atomClass));
}

using TorsionTypes = std::array<int, 4>;

/// Only torsions that can turn count, and of those that end in C-H only the alkane's.
bool isTabulated(const _MMFFprops& ff, const RingDS& rings, const Torsion& torsion, const TorsionTypes& types)
{
    constexpr int firstExtraType = 100, largestRigidRing = 6;
    const int bond = torsion.stretches[1], j = torsion.atoms[1], k = torsion.atoms[2];
    if (bond == noStretch || std::ranges::max(types) >= firstExtraType)
        return false;
    if (ff.terms.stretches[bond].bondTypeIndex != 0 && ff.propsOf(j).mltb > 1 && ff.propsOf(k).mltb > 1)
        return false;
    // A central bond in a ring of up to six atoms is left out, while a ring of seven passes, as
    // does a size of 0.
    if (const int size = ringsOfPath(rings, {j, k}).smallestSize; size > 0 && size <= largestRigidRing)
        return false;
    // Types 5, 1, 1, 5 count, but 5, 1, 1, 6 do not.
    return (types[0] != carbonHydrogen && types[3] != carbonHydrogen) ||
           types == TorsionTypes{carbonHydrogen, alkylCarbon, alkylCarbon, carbonHydrogen};
}

struct TorsionSums {
    std::array<double, 3> cosines{}, sines{}; ///< of one, two and three times the angle
    int sampleCount = 0;
};

/// The typer's rings, or the bond graph's where the typer perceived none (SYBYL and X types).
RingDS ringsForTorsions(const _MMFFprops& ff)
{
    // Has to stay at least as large as the six-membered rings that `isTabulated` rejects.
    constexpr int largestQueriedRing = 8;
    if (std::ssize(ff.rings.ringsOfAtom) >= ff.nAtoms)
        return ff.rings;
    return find_rings(std::span(ff.mol->atomicNumbers).first(ff.nAtoms), ff.bondTable, largestQueriedRing);
}

void tabulate14DihCorr2(const _MMFFprops& ff, std::span<const Vec3> xyz, PropDict& dict)
{
    std::map<TorsionTypes, TorsionSums> table; // by the inner types, then the outer
    const RingDS rings = ringsForTorsions(ff);
    for (const Torsion& torsion : ff.terms.torsions) {
        const auto [i, j, k, l] = torsion.atoms;
        const TorsionTypes t{ff.atomTypes[i], ff.atomTypes[j], ff.atomTypes[k], ff.atomTypes[l]};
        if (!isTabulated(ff, rings, torsion, t))
            continue;
        // A torsion read from either end must reach the same row. Types 5, 1, 2, 6 give 1, 2, 5, 6
        // and 2, 1, 6, 5, of which the first is smaller; the reversed torsion gives the same two.
        // The angle keeps its sign on reversal, so the sines add up consistently.
        TorsionSums& sums = table[std::min(TorsionTypes{t[1], t[2], t[0], t[3]}, {t[2], t[1], t[3], t[0]})];
        const double angle = dihedralAngle(xyz[i], xyz[j], xyz[k], xyz[l]);
        for (int n = 0; n < 3; ++n) {
            sums.cosines[n] += std::cos((n + 1) * angle);
            sums.sines[n] += std::sin((n + 1) * angle);
        }
        ++sums.sampleCount;
    }

    // As a table of atom pairs it needs the second code of a row above the first.
    constexpr int columns = 10;
    // Types are below 100 here, so a code is at most 99099 and the offset puts the second above
    // any first. Types 1, 2, 5, 6 give 1002 and 1005006.
    constexpr double outerOffset = 1000000;
    std::vector<double> rows;
    for (const auto& [types, sums] : table) {
        const auto& [cosines, sines, count] = sums;
        // Each row has to hold exactly `columns` numbers: two codes, six sums, the count and a
        // closing zero.
        rows.insert(rows.end(),
                    {1000.0 * types[0] + types[1], 1000.0 * types[2] + types[3] + outerOffset, cosines[0],
                     cosines[1], cosines[2], sines[0], sines[1], sines[2], 1.0 * count, 0.0});
    }
    // Without a counted torsion the entry is not written at all.
    if (!table.empty())
        storeProperty(dict, "MMb_MT", {PropClass::AtomPairs, static_cast<int>(table.size()), columns, rows});
}

} // namespace

void tabulateNbCorr2(const _MMFFprops& ff, std::span<const Vec3> xyz, PropDict& dict)
{
    std::vector<TabulatedAtom> atoms = tabulatedAtoms(ff);
    describe(atoms, ff, xyz);
    // Ten descriptors in two sets of four arrays make 80 entries. All are stored even if zero, as
    // the van der Waals ones are without a table of parameters.
    for (const auto& [name, value] : descriptorNames) {
        std::vector<double> ordinary, oneFour;
        for (const TabulatedAtom& atom : atoms) {
            ordinary.push_back(atom.ordinary.*value);
            oneFour.push_back(atom.oneFour.*value);
        }
        summarize(name, "MM", ordinary, atoms, dict);
        summarize(name, "MMa", oneFour, atoms, dict);
    }
    tabulate14DihCorr2(ff, xyz, dict);
}

} // namespace zq
