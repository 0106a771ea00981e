// The force constant of the Wilson-angle term at a trigonal centre.
#pragma once

#include "mechanics3/forcefield/field_build.hpp"
#include "mechanics3/forcefield/mmff/parameters.hpp"

#include <array>
#include <optional>
#include <span>

namespace zq {

struct OutOfPlaneChoice {
    double koop = 0; ///< md A/rad^2; 0 for no term. A negative one favours a pyramid.
    int score = 0;   ///< 0 for the row of the atoms' own types; the higher, the more general the row
};

/// How well a row fits, which is what it adds to the choice's score.
enum class OutOfPlaneFit { Exact = 0, OneOuterType = 2, CentreOnly = 3 };

struct OutOfPlaneMatch {
    const OutOfPlaneRow* row = nullptr;
    OutOfPlaneFit fit = OutOfPlaneFit::Exact;
};

/// The row of a centre type that best fits these outer types, in ascending order: the first that names
/// them all, else the first that names only the lowest or the highest, else the first that names none.
std::optional<OutOfPlaneMatch> matchOutOfPlane(const MmffParameters& parameters, int centre,
                                               const std::array<int, 3>& sortedTypes);

/// The same, by a walk through the centre's rows.
std::optional<OutOfPlaneMatch> scanOutOfPlaneRows(std::span<const OutOfPlaneRow> rows,
                                                  const std::array<int, 3>& sortedTypes);

OutOfPlaneChoice chooseOutOfPlane(const MmffParameters& parameters, const FieldBuild& build,
                                  const OutOfPlane& term);

} // namespace zq
