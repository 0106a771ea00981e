// The comparisons of two geometries of one molecule and the conformer search's measures of its bonds and
// rings, by handle, for hosts. The host's atoms and coordinates come in its own atom order, three numbers an
// atom.
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/conformer/conformer_rings.hpp"
#include "mechanics3/conformer/duplicates.hpp"
#include "mechanics3/conformer/equivalent_atoms.hpp"
#include "mechanics3/conformer/geometry_moves.hpp"
#include "mechanics3/conformer/selection_rules.hpp"
#include "mechanics3/conformer/similarity.hpp"
#include "mechanics3/molecule/atoms.hpp"

#include <zqmin/conformers.h>
#include <zqmin/engine_steps.h>
#include <zqmin/records/molecule.hpp>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace {

/// The host's geometry in the molecule's own order, if every number is finite.
std::optional<std::vector<zq::Vec3>> ourOrder(const MmMolecule& m, const double* xyz, const char* what)
{
    const std::size_t atoms = m.xyz.size();
    if (!xyz || !zq::allFinite({xyz, 3 * atoms}, what))
        return std::nullopt;
    const std::span<const zq::Vec3> host = zq::asPoints(xyz, atoms);
    const std::vector<int> order = zq::atomsInHostOrder(m);
    std::vector<zq::Vec3> ours(atoms);
    // `order` gives our index for each of the host's places: with {2, 0, 1} the host's first atom
    // is written to ours[2].
    for (std::size_t place = 0; place < atoms; ++place)
        ours[order[place]] = host[place];
    return ours;
}

/// Our index of the host's atom, or nothing after a message when the molecule has no such atom.
std::optional<int> ourAtom(const MmMolecule& m, int hostAtom, const char* routine)
{
    // Tested before the look-up below, which would otherwise read outside the list.
    if (!m.hasAtom(hostAtom)) {
        ZQ_printf("ERROR: %s: the molecule has no atom %d\n", routine, hostAtom);
        return std::nullopt;
    }
    return zq::atomsInHostOrder(m)[hostAtom];
}

} // namespace

// NAN stands for every refusal, so the host has to test for it with isnan; it compares unequal
// even to itself.
double getSim(const MmMolecule* m, const double* a, const double* b)
{
    if (!m)
        return NAN;
    const auto first = ourOrder(*m, a, "getSim coordinates"), second = ourOrder(*m, b, "getSim coordinates");
    if (!first || !second)
        return NAN;
    return zq::guardedOr(NAN, [&] { return zq::getSim(*m, *first, *second); });
}

double rigidAlignDegenDup(MmMolecule* m, const double* a, const double* b, int debug, double limit)
{
    // A limit of NAN would make every comparison with it false, so it is refused here. An infinite
    // limit goes through.
    if (!m || std::isnan(limit))
        return -1;
    const auto first = ourOrder(*m, a, "rigidAlignDegenDup coordinates");
    const auto second = ourOrder(*m, b, "rigidAlignDegenDup coordinates");
    if (!first || !second)
        return -1;
    return zq::guardedOr(-1.0, [&] { return zq::rigidAlignDegenDup(*m, *first, *second, debug, limit); });
}

double measureCurCons(const MmMolecule* m, const int atoms[4])
{
    if (!m || !atoms)
        return NAN;
    zq::MmConstraint record;
    // The first negative entry from the third place on ends the record, and whatever follows is
    // ignored: {4, 7, -1, 9} is a distance between atoms 4 and 7.
    const int needed = atoms[2] < 0 ? 2 : atoms[3] < 0 ? 3 : 4;
    for (int k = 0; k < needed; ++k) {
        const auto atom = ourAtom(*m, atoms[k], "measureCurCons");
        if (!atom)
            return NAN;
        record.atoms[k] = *atom;
    }
    // The unused places must be negative, because zq::measureCurCons chooses between distance,
    // angle and dihedral by them.
    for (int k = needed; k < 4; ++k)
        record.atoms[k] = -1;
    // The measure is taken on the molecule's own coordinates, not on numbers passed by the host,
    // so these are tested for being finite here.
    if (!zq::allFinite({reinterpret_cast<const double*>(m->xyz.data()), 3 * m->xyz.size()},
                       "measureCurCons coordinates"))
        return NAN;
    return zq::guardedOr(NAN, [&] { return zq::measureCurCons(*m, record); });
}

int bondFold(MmMolecule* m, int bond)
{
    if (!m)
        return -1;
    // The bond number is used as it comes, as a place in the molecule's own list counted from 0;
    // only atoms are translated from the host's order.
    if (bond < 0 || bond >= std::ssize(m->bonds)) {
        ZQ_printf("ERROR: bondFold: the molecule has no bond %d\n", bond);
        return -1;
    }
    return zq::guardedOr(-1, [&] { return zq::bondFold(*m, m->bonds[bond]); });
}

int findBondRing_OLD(const MmMolecule* m, int a, int b, int* ringAtoms, int capacity)
{
    if (!m || !ringAtoms || capacity < 0)
        return -1;
    const auto first = ourAtom(*m, a, "findBondRing_OLD"), second = ourAtom(*m, b, "findBondRing_OLD");
    if (!first || !second)
        return -1;
    return zq::guardedOr(-1, [&] {
        // The pointer owns the ring and hands it to freeRing on each way out of the lambda, the
        // early returns and exceptions included.
        const std::unique_ptr<zq::ConformerRing, void (*)(zq::ConformerRing*)> ring(
            zq::findBondRing_OLD(*m, *first, *second), zq::freeRing);
        // Zero means that the search gave no ring, while -1 covers bad arguments, a failure and a
        // ring larger than `capacity`. In these cases `ringAtoms` is left unwritten.
        if (!ring)
            return 0;
        if (ring->size() > capacity)
            return -1;
        // The ring holds our indices, so the order has to be turned round: {2, 0, 1} gives the
        // places {1, 2, 0}, and our atom 2 is reported as the host's atom 0.
        const std::vector<int> places = zq::hostPlaces(zq::atomsInHostOrder(*m));
        for (int position = 0; position < ring->size(); ++position)
            ringAtoms[position] = places[ring->atoms[position]];
        return ring->size();
    });
}

double getDynconDegSym(MmMolecule* m, const double* a, const double* b, const int* counts,
                       const int* const* lists)
{
    if (!m)
        return NAN;
    const auto first = ourOrder(*m, a, "getDynconDegSym coordinates");
    const auto second = ourOrder(*m, b, "getDynconDegSym coordinates");
    if (!first || !second)
        return NAN;
    const int atoms = m->natoms();
    const std::vector<int> order = zq::atomsInHostOrder(*m);
    zq::EquivalentLists equivalents(atoms);
    // If either array is null the loop does not run, and each atom goes on with an empty list of
    // equivalents.
    for (int host = 0; counts && lists && host < atoms; ++host) {
        // A count may not exceed the number of atoms, and a null list is accepted only with a
        // count of zero, so the loop below has a list to read whenever it runs.
        if (counts[host] < 0 || counts[host] > atoms || (counts[host] > 0 && !lists[host])) {
            ZQ_printf("ERROR: getDynconDegSym: atom %d has %d equivalents\n", host, counts[host]);
            return NAN;
        }
        for (int k = 0; k < counts[host]; ++k) {
            const auto other = ourAtom(*m, lists[host][k], "getDynconDegSym");
            if (!other)
                return NAN;
            // Both the atom and its equivalents are translated. With the order {2, 0, 1}, the
            // host's atom 0 listing atom 1 becomes our atom 2 listing atom 0.
            equivalents[order[host]].push_back(*other);
        }
    }
    return zq::guardedOr(NAN, [&] { return zq::getDynconDegSym(*m, *first, *second, equivalents); });
}
