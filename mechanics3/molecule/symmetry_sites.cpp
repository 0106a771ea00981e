/*
 * Sorts the atoms of a symmetric molecule by how far the point group lets them move, and picks the
 * atoms that stand for their orbits. connectUniqueAtoms reorders the representatives, and siteOf
 * is then asked about one atom at a time. It counts the operations that leave the atom in place,
 * and siteType turns that count into a kind of site with the help of the group's row in
 * groupTraits. The same table answers rigidBodyMotions, so both counts of motions rest on it.
 */
#include "mechanics3/molecule/symmetry_sites.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zq {
namespace {

struct GroupTraits {
    GroupCode code;
    bool inversion, axis, mirror, severalAxes;
    /// 0: one kind of axis. 1: also two-fold ones. More: this many operations in place mean an axis.
    int axisClass;
    // Cs keeps 3: two shifts within the plane and the turn about its normal. Cn keeps the slide
    // along the axis and the turn about it, Cnv only the slide.
    int rigidBodyMotions;
};

// clang-format off
constexpr GroupTraits groupTraits[] = {
    // code            inversion axis  mirror several class rigid
    {GroupCode::C1,    false,   false, false, false,  0,    6},
    {GroupCode::Cs,    false,   false, true,  false,  0,    3},
    {GroupCode::Ci,    true,    false, false, false,  0,    3},
    {GroupCode::Cn,    false,   true,  false, false,  0,    2},
    {GroupCode::Cnv,   false,   true,  true,  false,  0,    1},
    {GroupCode::Cnh,   false,   true,  true,  false,  0,    0},
    {GroupCode::CInfV, false,   true,  true,  false,  1,    0},
    {GroupCode::Dn,    false,   true,  false, true,   1,    0},
    {GroupCode::Dnd,   false,   true,  true,  true,   1,    0},
    {GroupCode::Dnh,   false,   true,  true,  true,   1,    0},
    {GroupCode::DInfH, true,    true,  false, true,   1,    0},
    {GroupCode::S2n,   false,   true,  true,  true,   0,    0},
    {GroupCode::T,     false,   true,  true,  true,   1,    0},
    {GroupCode::Th,    true,    true,  true,  true,   3,    0},
    {GroupCode::Td,    false,   true,  true,  true,   4,    0},
    {GroupCode::O,     false,   true,  false, true,   1,    0},
    {GroupCode::Oh,    true,    true,  true,  true,   1,    0},
    {GroupCode::I,     false,   true,  true,  true,   1,    0},
    {GroupCode::Ih,    false,   true,  true,  true,   1,    0},
    {GroupCode::Kh,    true,    false, false, true,   0,    3},
};
// clang-format on

/// An unknown group has no symmetry element.
const GroupTraits& traitsOf(GroupCode code)
{
    // The fallback is the first row, so C1 must stay on top of the table.
    const auto* found = std::ranges::find(groupTraits, code, &GroupTraits::code);
    return found != std::end(groupTraits) ? *found : groupTraits[0];
}

/// Judged by `inPlace`, the number of operations that leave the atom where it is.
SiteType siteType(const Symmetry& symmetry, int inPlace)
{
    const GroupTraits& group = traitsOf(symmetry.pointGroup.code);
    if (inPlace <= 1)
        return SiteType::General;
    // An atom that every operation keeps is pinned only if severalAxes is set. In C3v such an atom
    // can still slide along the axis, so it falls through to the tests below.
    if (inPlace == symmetry.nSymOps() && group.severalAxes)
        return SiteType::FixedPoint;
    if (group.inversion && inPlace < symmetry.nSymOps())
        --inPlace;

    if (group.axisClass > 1 && inPlace >= group.axisClass)
        return SiteType::Axis;
    // The count includes the identity, so 2 means one reflection besides it. In C3v an atom on a
    // mirror counts 2 and is a Plane site, one on the axis counts 6 and is an Axis site.
    if (group.mirror)
        return inPlace > 2 ? SiteType::Axis : inPlace == 2 ? SiteType::Plane : SiteType::General;
    const bool onMainAxis = group.axis && inPlace == symmetry.pointGroup.order;
    const bool onTwoFoldAxis = group.axisClass > 0 && inPlace == 2;
    return onMainAxis || onTwoFoldAxis ? SiteType::Axis : SiteType::General;
}

/// Leaves the first atom in its place. Answers where the hydrogens begin.
int moveHydrogensLast(std::vector<int>& atoms, const std::vector<int>& atomicNumbers)
{
    const auto isHeavy = [&](int atom) { return atomicNumbers[atom] != 1; };
    if (atoms.size() == 1)
        return isHeavy(atoms.front()) ? 1 : 0;
    // The list must not be empty, which the caller checks. H, H, C, O becomes H, C, O, H with the
    // answer 3; the partition is stable, so like atoms keep their order.
    return static_cast<int>(std::stable_partition(atoms.begin() + 1, atoms.end(), isHeavy) - atoms.begin());
}

struct Attachment {
    int atom = 0;
    int bonds = 0; ///< to the atoms placed so far
};

/// The atom, or that image of it which has more bonds to the placed atoms.
Attachment bestAttachment(const MmMolecule& m, int atom, const std::vector<bool>& placed)
{
    const auto attachment = [&](int candidate) {
        const auto isPlaced = [&](const Neighbour& neighbour) { return placed[neighbour.atom]; };
        return Attachment{
            candidate, static_cast<int>(std::ranges::count_if(m.bondTable.neighbours(candidate), isPlaced))};
    };
    Attachment best = attachment(atom);
    // Only a strictly better image replaces the atom, so on a tie the atom itself stays, or else
    // the image found first.
    for (const SymmetryOperation& operation : m.symmetry.symOps)
        if (const int image = operation.image[atom]; m.hasAtom(image) && attachment(image).bonds > best.bonds)
            best = attachment(image);
    return best;
}

} // namespace

void connectUniqueAtoms(MmMolecule& m)
{
    std::vector<int>& atoms = m.symmetry.symUnique;
    if (atoms.empty())
        return;
    const int firstHydrogen = moveHydrogensLast(atoms, m.atomicNumbers);
    std::vector<bool> placed(m.natoms());
    for (int place = 0; place < std::ssize(atoms); ++place) {
        Attachment best = bestAttachment(m, atoms[place], placed);
        // While the candidate has no bond to a placed atom, later heavy atoms are swapped in;
        // hydrogens are never pulled forward. For the first place nothing is placed yet, so the
        // loop runs to its end and A, B, C becomes C, A, B. Swapping keeps one representative of
        // each orbit.
        for (int other = place + 1; best.bonds == 0 && other < firstHydrogen; ++other) {
            std::swap(atoms[place], atoms[other]);
            best = bestAttachment(m, atoms[place], placed);
        }
        atoms[place] = best.atom;
        // Marks the image that was chosen, not the atom it replaced, since later atoms count their
        // bonds to it.
        placed[best.atom] = true;
    }
}

SymmetrySite siteOf(const Symmetry& symmetry, int atom, Vec3 position, double tolerance)
{
    SymmetrySite site;
    int inPlace = 0;
    for (int operation = 0; operation < std::ssize(symmetry.symOps); ++operation) {
        const int image = symmetry.symOps[operation].image[atom];
        // An image reached by several operations is kept once, with the first of them, so that it
        // is placed only once. A negative image counts neither as in place nor as an image.
        if (image == atom)
            ++inPlace;
        else if (image >= 0 && std::ranges::count(site.images, image, &SymmetrySite::Image::atom) == 0)
            site.images.push_back({image, operation});
    }
    site.type = siteType(symmetry, inPlace);
    // A general atom may lie near a coordinate plane by chance, so its flags are not set: a set
    // flag makes placeImages round tiny image coordinates to zero.
    if (site.type != SiteType::General)
        for (int axis = 0; axis < 3; ++axis)
            site.onZero[axis] = std::abs(position[axis]) < tolerance;
    return site;
}

// freeMotions adds these up over the variables. Water in C2v has O on the axis with 1 and one H in
// a mirror plane with 2; less the 1 rigid motion of Cnv, 2 remain: bond length and angle.
int degreesOfFreedom(SiteType site)
{
    switch (site) {
    case SiteType::FixedPoint:
        return 0;
    case SiteType::Axis:
        return 1;
    case SiteType::Plane:
        return 2;
    case SiteType::General:
        break;
    }
    return 3;
}

int rigidBodyMotions(GroupCode group)
{
    return traitsOf(group).rigidBodyMotions;
}

} // namespace zq
