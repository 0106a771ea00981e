// A molecule as the text of a job input file. Velocities, the cell and driven coordinates are not written,
// nor are the dummy atoms at the end of the list, which reading makes anew.
#pragma once

#include <zqmin/records/molecule.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zq {

struct InputFileOptions {
    std::string_view title = " ";
    std::optional<std::string_view> keywordLine =
        {};                            ///< none for a single point in the molecule's force field
    std::span<const Vec3> xyz = {};    ///< empty for the molecule's own
    std::span<const int> keepMap = {}; ///< each atom's index in the file, negative to leave it out
};

std::string inputFileText(const MmMolecule& m, const InputFileOptions& options);

} // namespace zq
