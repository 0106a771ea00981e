// A cloud of hydrophobes and a template cut from some of them: the hardest case for a matcher, since every
// centre may fill every site.
#pragma once

#include "mechanics3/pharmacophore/centres.hpp"
#include "tests/support/molecules.hpp"

#include <zqmin/records/centres.hpp>

#include <vector>

namespace zq::test {

struct PlantedMatch {
    std::vector<CfdCentre> sites, molecule;
    std::vector<int> planted; ///< the molecule's group at each site
};

/// `centreCount` hydrophobes within a box of 12 A, and `siteCount` sites of radius 1 A at a shaken, rigidly
/// moved copy of as many of them.
inline PlantedMatch hydrophobeCloud(int siteCount, int centreCount, unsigned seed = 1,
                                    CfdPriority priority = CfdPriority::Ordinary)
{
    const TestMolecule cloud =
        TestMolecule{.atomicNumbers = std::vector(centreCount, 6), .xyz = std::vector<Vec3>(centreCount)}
            .displaced(6, seed);
    const TestMolecule copy = cloud.movedRigidly(seed).displaced(0.2, seed + 1);
    PlantedMatch match;
    for (int k = 0; k < centreCount; ++k)
        match.molecule.push_back({cfd::hydrophobe, k, cloud.xyz[k], 0, 0, CfdPriority::Ordinary});
    const std::vector<int> order = randomOrder(centreCount, seed);
    for (int k = 0; k < siteCount; ++k) {
        match.planted.push_back(order[k]);
        match.sites.push_back({cfd::hydrophobe, k, copy.xyz[order[k]], 1.0, 1.0, priority});
    }
    return match;
}

} // namespace zq::test
