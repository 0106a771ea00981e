// The archive: a molecule's real atoms, energy and Hessian as text, in atomic units but for the energy.
#pragma once

#include <zqmin/records/molecule.hpp>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zq {

/// What an archive is written from, in Angstrom and kcal/mol.
struct ArchiveContents {
    std::span<const int> atomicNumbers;
    std::span<const Vec3> xyz;
    RunFlags runFlags;
    double energy = 0;
    const double* hessian = nullptr; ///< 3N x 3N; written only if the run flags ask for frequencies
    std::string_view header = "KORVANE PROGRAM:";
    std::string_view title = " ";
    std::string_view pointGroup = {};
    std::string_view forceFieldName = {};
    int level = 0;
    int mode = 0; ///< 0 adds the coordinates in higher precision
};

/// A molecule's atoms as an archive holds them: in the host's order, which FREEZE= and the charge groups
/// do not change.
struct HostOrderedAtoms {
    std::vector<int> atomicNumbers;
    std::vector<Vec3> xyz;
    std::vector<double> hessian; ///< 3N x 3N, empty without one

    HostOrderedAtoms(const Atoms& atoms, std::span<const Vec3> xyz, const double* hessian = nullptr);
    const double* hessianOrNull() const { return hessian.empty() ? nullptr : hessian.data(); }
};

/// An empty path stands for the job's own archive. SIGTERM waits until the file is complete. A geometry
/// or an energy that is not finite is refused, and an earlier archive stays.
Status writeArchive(const std::string& path, const ArchiveContents& contents);

/// The indices of the atoms that an archive holds.
std::vector<int> realAtoms(std::span<const int> atomicNumbers);

/// The rows that these atoms have in a 3N x 3N matrix.
std::vector<std::size_t> coordinatesOf(std::span<const int> atoms);

} // namespace zq
