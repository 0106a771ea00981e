// What a molecule offers a template: for each set of sites, the groups of centres that may fill them.
#pragma once

#include "mechanics3/pharmacophore/template.hpp"

#include <span>
#include <vector>

namespace zq {

/// A feature of the molecule with its direction points, or a placeholder that lets a site go unmatched.
struct MolGroup {
    int group = -1;
    Vec3 position;
    std::vector<Vec3> parts;
    int placeholder = 0; ///< its number within its set, from 1
};

struct Candidates {
    std::vector<std::vector<MolGroup>> bySet;
    std::vector<Vec3> bulk; ///< every feature, when excluded volumes or collisions are looked at

    /// `print` lists them, as far as the template's verbosity asks.
    PharmError collect(const pharmacaphore& pharm, std::span<const CfdCentre> centres, bool withBulk,
                       bool print);
};

/// Steps through the ordered choices of `digits.size()` different values below `m`, the last digit fastest.
/// After the last it answers false and is back at the first.
bool mThingsNatATime(int m, std::span<int> digits);

} // namespace zq
