// The atoms of a job input file, and with them all its sections.
#pragma once

#include <zqmin/export.h>
#include <zqmin/records/molecule.hpp>

#include <cstdio>
#include <span>

namespace zq {

/// An atom line lacks a coordinate.
constexpr Status incompleteAtomLine{-1};

/// ADDFROZENLP surrounds each frozen heavy atom with this many dummy atoms.
constexpr int lonePairPointsPerAtom = 14;

/// Replaces the molecule's structure and constraints by what the stream holds from its first atom line on.
/// With an `order`, the file's k-th atom becomes atom `order[k]`, and the property sections are not read.
Status load_atom_info(std::FILE* stream, int atomLimit, std::span<const int> order, MmMolecule& m);

} // namespace zq
