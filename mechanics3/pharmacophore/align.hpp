// Aligning two sets of paired centres. A bounded misfit has many minima, one for each subset that can be
// brought close, so the superposition is started from the frames of several triples of centres.
#pragma once

#include "mechanics3/pharmacophore/superpose.hpp"

#include <span>
#include <vector>

namespace zq {

enum class AlignMethod {
    None = 0,
    LeastSquares = 1,
    Bounded = 2,      ///< one fit with the bounded misfit
    Search = 3,       ///< further fits from other triples
    MustFitFirst = 4, ///< the same, but ends as soon as a must-fit centre stays apart
    MustFitOnly = 5,  ///< triples of the leading must-fit centres
};

struct AlignOptions {
    AlignMethod method = AlignMethod::LeastSquares;
    bool orient = true; ///< start with the fixed set, too, in the frame of its first three centres
    int mustFitCount = 0;
    int verbosity = 0;
};

struct Alignment {
    bool found = true; ///< false when the must-fit centres could not be brought close
    double misfit = 0;
    double otherMisfit = 0; ///< of the form that the method does not minimize
    int closeCount = 0;
    Transform transform; ///< moves the mobile set onto the fixed one
};

/// Keeps its work space, so that an Aligner that is used again allocates nothing.
/// Each operation leaves the marks of the best fit in `pairs`.
class Aligner {
public:
    /// The search itself. Radii and weights are taken as they are.
    Alignment alignCoordsC(std::span<CentrePair> pairs, const AlignOptions& options);

    /// First refuses must-fit centres whose distances cannot agree. A bounded misfit is scaled by
    /// `weightFactor`.
    Alignment alignIfPossible(std::span<CentrePair> pairs, const AlignOptions& options, double weightFactor);

    /// The same with default radii and weights where they are not positive, the must-fit centres counted,
    /// and a bounded misfit given as a share of the total weight. This is alignCoords3 and alignCoords4.
    Alignment alignWithDefaults(std::span<CentrePair> pairs, AlignOptions options);

private:
    std::vector<CentrePair> oriented;
    std::vector<char> patterns;
};

double totalWeight(std::span<const CentrePair> pairs);

struct ExcludedVolume {
    Vec3 centre;
    double radius = 0;
};

/// Counts the overlaps of points of radius 1 A, moved by `motion`, with the excluded volumes.
int calcExclE(std::span<const Vec3> bulk, const Transform& motion, std::span<const ExcludedVolume> excluded);

} // namespace zq
