// Argument files, which a command line names as "@file" or "@file@label".
//
//     -i input        # a comment
//     #GOTO second    skips to the label
//     @second -O      a label, which arguments may follow
//     #@EOF           ends the file
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zq {

struct ArgumentFile {
    std::string path;
    std::string label; ///< where reading begins; empty for the top

    /// From "path" or "path@label".
    explicit ArgumentFile(std::string_view specification);

    /// Nothing if the file cannot be opened.
    std::optional<std::vector<std::string>> read() const;
};

} // namespace zq
