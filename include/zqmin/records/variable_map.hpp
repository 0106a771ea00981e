// Which atoms a minimizer moves, in which order, and how the others follow from them. The variables are
// one Vec3 for each of the first `variableCount` entries, and are always kept apart from the coordinates.
#pragma once

#include <zqmin/records/vec3.hpp>

#include <array>
#include <vector>

namespace zq {

enum class CoordKind {
    Terminal, ///< a variable that a line search swings about its only neighbour
    Free,
    SymmetryUnique, ///< a variable that also places its images
    SymmetryImage,
    LigandPoint,
    Frozen,
    RigidGroup,
};

/// Where a symmetry-unique atom lies.
enum class SiteType { General, FixedPoint, Axis, Plane };

struct SymmetrySite {
    struct Image {
        int atom = 0;
        int operation = 0; ///< the image lies at symOps[operation] times the unique atom's position
    };

    std::vector<Image> images; ///< the other atoms of its orbit, each once
    SiteType type = SiteType::General;
    std::array<bool, 3> onZero{}; ///< the coordinates that symmetry holds at zero

    double orbitSize() const { return 1.0 + static_cast<double>(images.size()); }
};

struct CoordEntry {
    CoordKind kind = CoordKind::Free;
    int atom = 0;
    int partner = -1; ///< Terminal: the atom it is bonded to, which need not be a variable
};

struct VariableMap {
    std::vector<CoordEntry> crdMap; ///< one for each atom: terminal atoms, other variables, dependent atoms
    int variableCount = 0;
    std::vector<int> entryOfAtom;

    /// Both empty without symmetry. With it every variable is symmetry-unique, and has a site.
    std::vector<Mat3> symOps;
    std::vector<SymmetrySite> sites;

    /// All atoms, as last expanded from the variables. Frozen atoms keep their place here.
    std::vector<Vec3> cartWork;

    bool exists() const { return !crdMap.empty(); }
    bool usesSymmetry() const { return !sites.empty(); }
    int nVar() const { return 3 * variableCount; }
};

} // namespace zq
