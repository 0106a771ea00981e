// A conformer list on disk: one molecule directory for each slot, under the job's base directory.
#pragma once

#include "mechanics3/conformer/conformer_list.hpp"

#include <optional>
#include <string>

namespace zq {

/// Writes every slot's input file and archive, and removes the directories that a longer list left.
/// `keywords` is the keyword line of the input files, or null for the molecule's own.
void rewriteList(MmMolecule& m, MolList& list, const char* keywords = nullptr);

/// The same for the input files alone.
void updateListInputFile(MmMolecule& m, MolList& list, const char* keywords);

/// The property archive of a molecule directory; nothing if it is missing, damaged or empty.
std::optional<PropDict> readDirectoryProperties(const std::string& directory);

} // namespace zq
