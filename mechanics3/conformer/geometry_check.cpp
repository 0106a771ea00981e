/*
 * Compares a geometry with a stored reference and answers with the first fault found, in the order
 * overlap, stretched bonds, stereo centres, inverted centres and double bonds. The reference lies
 * in the molecule: bond lengths in each bond's `measure`, stereo codes and torsion goals in its
 * move lists. A Record call renews the lengths, so it belongs before the calls that test against
 * them. checkGeom offers the same check to C callers, with a number for the mode.
 */
#include "mechanics3/conformer/geometry_check.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/conformer/bond_lists.hpp"
#include "mechanics3/conformer/conformer_list.hpp"
#include "mechanics3/conformer/stereo.hpp"
#include "mechanics3/conformer/torsion_table.hpp"

#include <zqmin/conformers.h>

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

constexpr double closestApproach = 0.1; ///< Angstrom
constexpr double longestStretch = 1.25;

bool explains(const MmMolecule& m)
{
    return m.printLevel > 2;
}

// Compares squares, 0.01 square Angstrom for the limit of 0.1, which saves a root for each pair,
// and stops at the first pair that is too close.
bool atomsOverlap(const MmMolecule& m)
{
    for (int a = 0; a < m.natoms(); ++a)
        for (int b = a + 1; b < m.natoms(); ++b)
            if (const Vec3 apart = m.xyz[a] - m.xyz[b]; dot(apart, apart) < square(closestApproach)) {
                if (explains(m))
                    ZQ_printf("Atoms too close '%s' '%s'\n", m.labels[a].c_str(), m.labels[b].c_str());
                return true;
            }
    return false;
}

double lengthOf(const MmMolecule& m, const MmBond& bond)
{
    return distance(m.xyz[bond.atom1], m.xyz[bond.atom2]);
}

// Only stretching counts; a shortened bond passes. A bond recorded at 1.54 Angstrom is strained
// beyond 1.925, and one whose `measure` is not positive has no reference and is skipped.
bool bondIsStrained(const MmMolecule& m)
{
    for (const MmBond& bond : m.bonds)
        if (const double length = lengthOf(m, bond);
            bond.measure > 0 && length > longestStretch * bond.measure) {
            if (explains(m))
                ZQ_printf("Strained bond %d (%s-%s) %f > 1.25*%f\n", bond.index, m.labels[bond.atom1].c_str(),
                          m.labels[bond.atom2].c_str(), length, bond.measure);
            return true;
        }
    return false;
}

/// Two hydrogens that trade places change nothing.
bool hasTwinHydrogens(const MmMolecule& m, int atom)
{
    const auto isHydrogen = [&](int bond) { return m.atomicNumbers[m.bonds[bond].otherAtom(atom)] == 1; };
    return bondCountOf(m, atom) == 4 && std::ranges::count_if(m.bondLists[atom], isHydrogen) > 1;
}

bool chiralityChanged(MmMolecule& m, GeometryCheck check)
{
    if (check == GeometryCheck::Record && !m.runFlags3.has(RunFlag3::NoStereoReference))
        createRS(m, RsMode::BondOrder);

    std::vector<RsCode>& recorded = moveListsOf(m).rsCodes;
    // The list of codes may be shorter than the molecule; atoms beyond its end are not tested, and
    // an empty list reports no change.
    for (int atom = 0; atom < std::min<int>(m.natoms(), std::ssize(recorded)); ++atom) {
        if (recorded[atom] == RsCode::None)
            continue;
        const RsCode now = getRS(m, atom, RsMode::BondOrder);
        if (now == recorded[atom] || hasTwinHydrogens(m, atom))
            continue;
        if (explains(m))
            ZQ_printf("chiral atom %s (%d) changed\n", m.labels[atom].c_str(), atom + 1);
        // Only Strict turns a change into a failure. AcceptStereo stores the new code and goes on;
        // if that code is None, later calls skip the atom.
        if (check == GeometryCheck::Strict)
            return true;
        if (check == GeometryCheck::AcceptStereo)
            recorded[atom] = now;
    }
    return false;
}

// Only the signs matter: a negative product means that the centre now lies on the other side from
// its goal. A torsion of exactly zero passes.
bool centreInverted(MmMolecule& m)
{
    return std::ranges::any_of(moveListsOf(m).oopRS, [&](const MmConstraint& centre) {
        return torsionOver(centre.atoms, m.xyz) * centre.goal < 0;
    });
}

// Goal and torsion, in degrees, must lie on the same side of 90. For a goal of 180, a torsion of
// 20 gives 90 * -70, which is negative and means flipped, while 100 gives 90 * 10 and passes.
bool doubleBondFlipped(MmMolecule& m)
{
    return std::ranges::any_of(moveListsOf(m).fixedDoubleBonds, [&](const MmConstraint& bond) {
        return (bond.goal - 90) * (std::abs(toDegrees(torsionOver(bond.atoms, m.xyz))) - 90) < 0;
    });
}

} // namespace

Verdict checkGeometry(MmMolecule& m, GeometryCheck check)
{
    if (atomsOverlap(m))
        return Verdict::AtomStrain;

    if (check == GeometryCheck::Record)
        for (MmBond& bond : m.bonds)
            bond.measure = lengthOf(m, bond);
    else if (bondIsStrained(m))
        return Verdict::BondStrain;

    // The call also updates the recorded codes, so under IgnoreChirality neither Record nor
    // AcceptStereo touches them.
    if (!m.runFlags3.has(RunFlag3::IgnoreChirality) && chiralityChanged(m, check)) {
        m.finalEnergy = failedEnergy;
        return Verdict::ChiralityChanged;
    }
    if (m.runFlags3.has(RunFlag3::TrackThreeCoordinate) && centreInverted(m))
        return Verdict::CentreInverted;
    if (!m.runFlags3.has(RunFlag3::IgnoreDoubleBonds) && doubleBondFlipped(m))
        return Verdict::DoubleBondFlipped;
    return Verdict::Sound;
}

} // namespace zq

int checkGeom(MmMolecule* m, int mode)
{
    using zq::GeometryCheck;
    // Any mode below 2 other than 0, negative ones included, becomes AcceptStereo; 2 and above are
    // Strict.
    const GeometryCheck check = mode == 0  ? GeometryCheck::Record
                                : mode < 2 ? GeometryCheck::AcceptStereo
                                           : GeometryCheck::Strict;
    return zq::guarded(m, [&] { return zq::checkGeometry(*m, check); });
}
