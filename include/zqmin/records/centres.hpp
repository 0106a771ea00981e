// Pharmacophore centres: points that stand for the chemical features of a molecule or of a template.
#pragma once

#include <zqmin/records/vec3.hpp>

#include <cstdint>
#include <vector>

namespace zq {

/// With the high bit set, a set of feature bits; otherwise an atomic number or a group code.
using CfdCode = std::uint32_t;

enum class CfdPriority {
    Ordinary = 0,
    MustFit = 1, ///< the site must be matched by a real centre
    NearFit = 2,
    MustExist = 3,
    OkToMiss = 4,
    Ignored = 5,
};

/// The atoms behind a centre.
struct CfdAtomGroup {
    static constexpr int maxAtoms = 12;

    int kind = 0;
    std::vector<int> atoms; ///< from 0; template points, for the segments of a structure template
    double weight = 0;
};

struct CfdCentre {
    CfdCode code = 0;
    int group = 0; ///< shared by a feature and its direction points
    Vec3 position;
    double radius = 0; ///< negative when none was given
    double second = 0; ///< the second size, which a template takes as the centre's weight
    CfdPriority priority = CfdPriority::MustFit;
    CfdAtomGroup atomGroup;
};

struct CfdTemplatePoint {
    Vec3 position;
    double radius = 0;
    double weight = 0;
};

struct CfdHolder {
    std::vector<CfdCentre> centres;
    int nextGroup = 0;
    std::vector<CfdTemplatePoint> templatePoints; ///< of a structure template
    std::vector<std::vector<int>> maps;           ///< each gives an atom, from 0, for every template point
};

} // namespace zq
