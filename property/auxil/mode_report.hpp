// Matrices and normal modes laid out as text.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace zq {

/// An n x n matrix stored by columns, row by row and six numbers to a line.
std::string matrixListing(const double* matrix, std::size_t n);

/// The six rigid motions side by side, under their title.
std::string rigidMotionListing(std::span<const double> motions);

struct NormalModes {
    std::span<const double> frequencies; ///< cm⁻¹
    std::span<const std::string> labels; ///< one for each mode
    const double* displacements;         ///< one column for each mode
    std::size_t stride;                  ///< between the columns
};

/// Frequencies and displacements, three modes to a block.
std::string modeTable(const NormalModes& modes, std::span<const std::string> atomLabels,
                      std::string_view axisLetters);

/// The scaled frequencies alone.
std::string frequencyList(const NormalModes& modes, double scale);

} // namespace zq
