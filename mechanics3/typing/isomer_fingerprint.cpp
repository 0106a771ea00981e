/*
 * Sums up the geometry around each atom in one integer. An atom's covalent neighbours are gathered
 * and ordered first, and their number picks the test: dihedral angles for a multiple bond or an
 * amide, facing arms or a triple product for four neighbours. The order goes by atom index, not by
 * chemical priority, so codes compare only between structures that number their atoms alike. The C
 * entry points check their arguments and hand over to the C++ function.
 */
#include "mechanics3/typing/isomer_fingerprint.hpp"

#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "mechanics3/typing/element_classes.hpp"

#include <algorithm>
#include <array>
#include <optional>

using namespace zq;

namespace zq {
namespace {

enum Code {
    NoCentre = 0,
    Terminal = 1,
    TwoNeighbours = 6,
    Trans = 10,
    Cis = 11,
    AmideTrans = 12,
    AmideCis = 13,
    SidesUndecided = 14,
    Pyramidal = 15,
    FirstSquarePlanar = 20, ///< and the next two: the first neighbour faces the second, third or fourth
    RightHanded = 30,
    LeftHanded = 31,
    Achiral = 32,
};

constexpr double nearlyOpposite = 3.0, rightAngle = 1.570795; // rad

/// An atom's neighbours in rising order, but for the one on its highest multiple bond, which comes last.
struct Surroundings {
    std::vector<int> atoms;
    bool hasPartner = false;

    Surroundings(const BondTable& bonds, int atom)
    {
        // Pairs compare by bond type first and then by index, so of two equally high bonds the one
        // to the larger index wins. Neighbours 3, 5 and 7 with a double bond to 3 end up as 5, 7,
        // 3.
        std::pair highest{BondType::Single, 0};
        for (auto [other, type] : bonds.neighbours(atom)) {
            if (isCovalent(type))
                atoms.push_back(other);
            if (type > BondType::Single)
                highest = std::max(highest, {type, other});
        }
        hasPartner = highest.first > BondType::Single;
        std::ranges::sort(atoms, {}, [&](int other) {
            return std::pair{hasPartner && other == highest.second, other};
        });
    }
};

struct Fingerprinter {
    const BondTable& bonds;
    std::span<const int> elements;
    std::span<const Vec3> xyz;

    int codeOf(int atom) const
    {
        const Surroundings around(bonds, atom);
        switch (around.atoms.size()) {
        case 1:
            return Terminal;
        case 2:
            return TwoNeighbours;
        case 3:
            return around.hasPartner ? sideOfMultipleBond(atom, around.atoms) : Pyramidal;
        case 4:
            return shapeOfFour(atom, around.atoms);
        default:
            return NoCentre;
        }
    }

    auto hydrogensAmong(const std::vector<int>& atoms) const
    {
        return std::ranges::count(atoms, element::H, [&](int atom) { return elements[atom]; });
    }

    bool isTrans(int onA, int a, int b, int onB) const
    {
        return std::abs(dihedralAngle(xyz[onA], xyz[a], xyz[b], xyz[onB])) > rightAngle;
    }

    std::optional<int> sideOfAmide(int carbon, const std::vector<int>& around) const
    {
        // If neither neighbour is nitrogen this falls back to the second, and the element test
        // below turns it away.
        const int oxygen = around[2], nitrogen = elements[around[0]] == element::N ? around[0] : around[1];
        if (elements[carbon] != element::C || elements[oxygen] != element::O ||
            elements[nitrogen] != element::N)
            return std::nullopt;
        const Surroundings beyond(bonds, nitrogen);
        if (beyond.hasPartner || beyond.atoms.size() != 3 || hydrogensAmong(beyond.atoms) != 1)
            return std::nullopt;
        // The count above made sure of exactly one hydrogen, so the search finds it.
        const int hydrogen =
            *std::ranges::find(beyond.atoms, element::H, [&](int atom) { return elements[atom]; });
        return isTrans(oxygen, carbon, nitrogen, hydrogen) ? AmideTrans : AmideCis;
    }

    int sideOfMultipleBond(int atom, const std::vector<int>& around) const
    {
        if (const auto amide = sideOfAmide(atom, around))
            return *amide;
        const int partner = around[2];
        const std::vector<int> beyond = Surroundings(bonds, partner).atoms;
        if (beyond.size() != 3)
            return SidesUndecided;
        // The partner's own list includes this atom, which cannot serve as the reference on the
        // far side.
        return isTrans(around[0], atom, partner, beyond[0] == atom ? beyond[1] : beyond[0]) ? Trans : Cis;
    }

    int shapeOfFour(int atom, const std::vector<int>& around) const
    {
        const auto arm = [&](int place) { return xyz[atom] - xyz[around[place]]; };
        const auto face = [&](int a, int b) { return angleBetween(arm(a), arm(b)) > nearlyOpposite; };
        const std::array pairings{face(0, 1) && face(2, 3), face(0, 2) && face(1, 3),
                                  face(0, 3) && face(1, 2)};
        // Positions 0, 1 and 2 give codes 20, 21 and 22. This comes before the hydrogen test, so a
        // planar centre with two hydrogens still gets its pairing.
        if (const auto pairing = std::ranges::find(pairings, true); pairing != pairings.end())
            return FirstSquarePlanar + static_cast<int>(pairing - pairings.begin());
        if (hydrogensAmong(around) >= 2)
            return Achiral;
        // The arms point from the neighbours to the centre. With the centre at the origin and the
        // first three neighbours on +x, +y and +z the product is -1, hence LeftHanded; exchanging
        // two of them flips the sign.
        return dot(cross(arm(0), arm(1)), arm(2)) > 0 ? RightHanded : LeftHanded;
    }
};

} // namespace

std::vector<int> isomerFingerprint(const BondTable& bonds, std::span<const int> atomicNumbers,
                                   std::span<const Vec3> xyz)
{
    std::vector<int> codes(atomicNumbers.size());
    // The first atom that the bond table does not hold ends the loop; the rest keep their initial
    // 0, which is NoCentre.
    for (int atom = 0; atom < std::ssize(codes) && bonds.holds(atom); ++atom)
        codes[atom] = Fingerprinter{bonds, atomicNumbers, xyz}.codeOf(atom);
    return codes;
}

} // namespace zq

int fingerPrintIsomer(int atomCount, const BondTable* bonds, const int* atomicNumbers, const double* xyz,
                      int* codes)
{
    if (atomCount > 0 && !allGiven(atomicNumbers, xyz, codes))
        return code(Status::Failed);
    return guarded(bonds, [&] {
        const std::size_t count = std::max(atomCount, 0);
        // Nothing is written to `codes` until the whole list is computed.
        std::ranges::copy(isomerFingerprint(*bonds, {atomicNumbers, count}, asPoints(xyz, count)), codes);
    });
}

void fingprint_(const int* atomCount, const BondTable* bonds, const int* atomicNumbers, const double* xyz,
                int* codes)
{
    if (!atomCount)
        return;
    // The status is dropped, so callers of this form cannot tell failure from success.
    fingerPrintIsomer(*atomCount, bonds, atomicNumbers, xyz, codes);
}
