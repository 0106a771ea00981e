// The spheres that overlap an atom's own, and its area as a product of one factor for each of them
// (Hasel, Hendrickson and Still, Tetrahedron Comput. Methodol. 1, 103). Both solvation models rest on it.
#pragma once

#include "mechanics3/energy/internal_coordinates.hpp"
#include "mechanics3/nonbonded/neighbour_search.hpp"
#include "mechanics3/nonbonded/radial_forms.hpp"

#include <zqmin/records/force_field.hpp>

#include <cstdint>
#include <span>
#include <vector>

namespace zq {

/// The area of a sphere that lies inside another, by the distance of their centres.
Radial overlapArea(BondLength separation, double radius, double otherRadius);

/// The overlap's slope jumps where two spheres touch, and a minimum often lies just there, where no
/// gradient vanishes. Within this distance of touching (A) the overlap is blended into zero with a continuous
/// slope; elsewhere it is overlapArea's to the bit.
constexpr double contactBand = 1e-4;

/// The overlap that the areas of both models are built from.
Radial blendedOverlapArea(BondLength separation, double radius, double otherRadius);

/// By the bonds.
enum class Kinship : std::uint8_t { Bonded, SecondShell, Remote };

struct SolvationNeighbour {
    int atom;
    Kinship kinship;
    Arm toCentre;
    Radial factor;  ///< of the centre's area
    Radial tension; ///< what the model adds to the centre's surface tension, where it has derivatives
};

class SolvationNeighbours {
public:
    /// The arguments must outlive the visits. Every radius is enlarged by `probe`.
    void prepare(std::span<const Vec3> xyz, std::span<const SolvationParams> params, const BondTable& bonds,
                 double probe);

    /// Makes the atom, which must have a radius, the centre.
    std::span<SolvationNeighbour> visit(int atom);

    double sphereArea() const; ///< of the centre, A^2
    double pairwiseArea() const;

    /// Adds the derivatives of the centre's energy, `tension` times `area`. `areaSlopes`, one for each
    /// neighbour, are the derivatives of an area that is not the pairwise one by the neighbours' positions;
    /// the curvature of such an area is then left to the caller.
    void addDerivatives(double tension, double area, Derivatives level, std::span<Vec3> gradient,
                        BlockHessian& hessian, std::span<const Vec3> areaSlopes = {}) const;

    /// Adds to the Hessian the products of the tension's slopes with the area's, both ways round. The
    /// tension's slopes are those by the neighbours' positions, one for each, in the order of the visit; the
    /// centre's is minus their sum. `areaSlopes` are as addDerivatives takes them.
    void addTensionAreaProducts(double area, std::span<const Vec3> tensionSlopes, BlockHessian& hessian,
                                std::span<const Vec3> areaSlopes = {}) const;

private:
    /// The derivative of the area by the position of neighbour `k`.
    Vec3 areaSlope(std::size_t k, double area, std::span<const Vec3> areaSlopes) const;
    /// The products of the area's slopes by two different neighbours, which the pairwise blocks leave out.
    void addNeighbourCoupling(double tension, double area, BlockHessian& hessian,
                              std::span<const Vec3> areaSlopes) const;
    template <class Visit>
    void forEachBonded(int atom, Visit visit) const;
    void markKin(Kinship bonded, Kinship secondShell);

    std::span<const Vec3> points;
    std::span<const SolvationParams> rows;
    const BondTable* bondTable = nullptr;
    double probeRadius = 0;
    NeighbourSearch search;

    int centre = 0;
    std::vector<Kinship> kinships; ///< by atom; all remote between visits
    std::vector<SolvationNeighbour> neighbours;
    mutable std::vector<Vec3> couplingSlopes;
};

} // namespace zq
