/*
 * Computes electrostatic descriptors for the real atoms and stores them in the molecule's property
 * dictionary. Working charges are set up first, then one pass over the pairs adds both ends'
 * contributions to per-atom sums, leaving out partners within three bonds. The descriptor table
 * turns those sums into numbers, which are stored by atom, by element and, if there are atom
 * types, by type.
 */
#include "property/field_descriptors.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "mechanics3/typing/element_classes.hpp"
#include "property/per_atom_keys.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zq {
namespace {

constexpr double halfCoulomb = 166.035; ///< kcal A/(mol e^2): each atom of a pair takes half its energy

/// Sums over the distant charges q at distance r.
struct Surroundings {
    // Must be final before the pair loop starts, since the loop reads it as the source charge for
    // other atoms.
    double charge = 0; ///< the atom's own
    Vec3 field;
    double qOverR = 0, absQOverR6 = 0, q2OverR4 = 0;

    /// `toSource` is the vector to the charge, divided by r^3.
    void add(double q, double inverseR, Vec3 toSource)
    {
        // A charge of 2 at distance 2 adds 1 to qOverR, 2/64 = 0.03125 to absQOverR6 and (2 *
        // 0.25)² = 0.25 to q2OverR4. The field sum points towards positive charges, the reverse of
        // the usual convention, which does not show because the descriptors use its length.
        const double inverseR2 = square(inverseR);
        field += q * toSource;
        qOverR += q * inverseR;
        absQOverR6 += std::abs(q) * inverseR2 * square(inverseR2);
        q2OverR4 += square(q * inverseR2);
    }
};

// One quantity with the three property keys it is stored under, so a new row in the table below is
// enough to have it stored in all three ways.
struct Descriptor {
    const char *byAtom, *byElement, *byType;
    double (*of)(const Surroundings&);
};

// The field's length and the r^-6 sum are stored without the Coulomb factor; the other four carry
// it.
constexpr Descriptor descriptors[] = {
    {"MM_EFIELD", "MM_SFIELD", "MM_TFIELD", [](const Surroundings& s) { return norm(s.field); }},
    {"MM_EFIELD2", "MM_SFIELD2", "MM_TFIELD2",
     [](const Surroundings& s) { return halfCoulomb * normSquared(s.field); }},
    {"MM_EENEG", "MM_SENEG", "MM_TENEG",
     [](const Surroundings& s) { return halfCoulomb * s.charge * s.qOverR; }},
    {"MM_EQR", "MM_SQR", "MM_TQR", [](const Surroundings& s) { return halfCoulomb * s.qOverR; }},
    {"MM_EQR6", "MM_SQR6", "MM_TQR6", [](const Surroundings& s) { return s.absQOverR6; }},
    {"MM_EQ2R4", "MM_SQ2R4", "MM_TQ2R4", [](const Surroundings& s) { return halfCoulomb * s.q2OverR4; }},
};

/// The one atom that `atom` has a single bond to, or noAtom.
int soleSingleBondPartner(const BondTable& bonds, int atom)
{
    // With two or more single bonds the choice would be ambiguous, so the answer is noAtom just as
    // for none.
    const auto neighbours = bonds.neighbours(atom);
    if (std::ranges::count(neighbours, BondType::Single, &Neighbour::type) != 1)
        return noAtom;
    return std::ranges::find(neighbours, BondType::Single, &Neighbour::type)->atom;
}

/// MMFF leaves alkyl C-H bonds without charge. A slight polarity keeps them from being invisible.
std::vector<Surroundings> withWorkingCharges(const _MMFFprops& ff)
{
    constexpr double alkylPolarity = 0.01;
    const MmMolecule& m = *ff.mol;
    std::vector<Surroundings> atoms(ff.nAtoms);
    for (int atom = 0; atom < ff.nAtoms; ++atom) {
        // Adds instead of assigning, because a hydrogen with a lower index may already have
        // shifted charge onto this atom. An uncharged methyl carbon ends at -0.03 and its three
        // hydrogens at 0.01, so the total charge is unchanged.
        atoms[atom].charge += ff.partialCharges[atom];
        if (m.atomicNumbers[atom] != element::H || ff.partialCharges[atom] != 0)
            continue;
        const int partner = soleSingleBondPartner(m.bondTable, atom);
        // The partner may be noAtom, so hasAtom has to be asked before the array is indexed.
        if (m.hasAtom(partner) && m.atomicNumbers[partner] == element::C) {
            atoms[atom].charge += alkylPolarity;
            atoms[partner].charge -= alkylPolarity;
        }
    }
    return atoms;
}

/// Writes `atom` into the entry of every later atom that is within three bonds of it.
void markClosePartners(const _MMFFprops& ff, int atom, std::vector<int>& closeTo)
{
    if (ff.bondTable.holds(atom))
        for (auto [partner, type] : ff.bondTable.neighbours(atom))
            if (type != BondType::None)
                closeTo[partner] = atom;
    // Direct bonds are marked above; these two lists bring in the further partners. An entry that
    // lands on an earlier atom does no harm, as the pair loop looks at later ones.
    for (const PairList* list : {&ff.pairs14(), &ff.topology.shortRangePairs})
        for (AtomPair pair : list->pairsOf(atom))
            closeTo[pair.j] = atom;
}

std::vector<Surroundings> surroundingsOf(const _MMFFprops& ff, std::span<const Vec3> xyz,
                                         std::span<const int> realAtoms)
{
    std::vector<Surroundings> atoms = withWorkingCharges(ff);
    // An entry names the atom that marked it last, so the array needs no clearing between atoms: a
    // mark left by atom 3 does not match when i is 4.
    std::vector<int> closeTo(ff.nAtoms, noAtom);
    for (std::size_t place = 0; place < realAtoms.size(); ++place) {
        const int i = realAtoms[place];
        markClosePartners(ff, i, closeTo);
        // Already holds what earlier atoms added. The inner loop changes other atoms' entries, so
        // this copy stays current until it is written back below; without that step the sums
        // gathered here would be lost.
        Surroundings own = atoms[i];
        for (int j : realAtoms.subspan(place + 1)) {
            if (closeTo[j] == i)
                continue;
            const Vec3 d = xyz[j] - xyz[i];
            const double inverseR = 1 / norm(d);
            const Vec3 toJ = inverseR * square(inverseR) * d;
            own.add(atoms[j].charge, inverseR, toJ);
            // The same pair seen from the other end, hence the reversed vector. Each pair is
            // visited once.
            atoms[j].add(own.charge, inverseR, -toJ);
        }
        atoms[i] = own;
    }
    return atoms;
}

/// Row b, from 1, is the sum over the real atoms whose entry in `bins` is b.
std::vector<double> sumsByBin(const Descriptor& descriptor, std::span<const Surroundings> atoms,
                              std::span<const int> realAtoms, std::span<const int> bins)
{
    constexpr int fewestRows = 10;
    // The size follows the largest bin of all atoms, real or not, with ten rows at least, so
    // `bins` must not be empty. With chlorine as the heaviest element there are 17 rows, and its
    // sum stands at index 16.
    std::vector<double> sums(std::max(fewestRows, std::ranges::max(bins)));
    for (int atom : realAtoms)
        if (bins[atom] > 0)
            sums[bins[atom] - 1] += descriptor.of(atoms[atom]);
    return sums;
}

} // namespace

// Writes through the record's pointer to the molecule, so the molecule changes although `ff` is
// const. All sums are complete before anything is stored.
void storeFieldDescriptors(const _MMFFprops& ff, std::span<const Vec3> xyz)
{
    MmMolecule& m = *ff.mol;
    const std::vector<int> realAtoms = realAtomsOf(m);
    const std::vector<Surroundings> atoms = surroundingsOf(ff, xyz, realAtoms);

    for (const Descriptor& descriptor : descriptors)
        storeForAtoms(m.propDict, descriptor.byAtom, realAtoms,
                      [&](int atom) { return descriptor.of(atoms[atom]); });
    for (const Descriptor& descriptor : descriptors)
        storeArray(m.propDict, descriptor.byElement,
                   sumsByBin(descriptor, atoms, realAtoms, m.atomicNumbers));
    if (!ff.atomTypes.empty())
        for (const Descriptor& descriptor : descriptors)
            storeArray(m.propDict, descriptor.byType, sumsByBin(descriptor, atoms, realAtoms, ff.atomTypes));
}

} // namespace zq
