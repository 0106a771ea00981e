// Writes a typed fragment as one line of text, in a notation much like SMILES.
#pragma once

#include "mechanics3/typing/pattern_matcher.hpp"

#include <zqmin/engine.h>
#include <zqmin/export.h>
#include <zqmin/records/type_props.hpp>

#include <string>

namespace zq {

enum class Notation {
    TypeNames, ///< nested: "CH2R(OR,CH3R)"
    Symbols,   ///< "C(C)O"
};

/// In place of a depth: the whole fragment.
constexpr int wholeFragment = 0;

/// The whole fragment as seen from `root`, in element symbols.
std::string lineNotation(Signatures signatures, const TypeTable& aProps, int root);

/// `depth` levels of atoms, beginning with `atom`.
void getTypeDesc(Signatures signatures, int atom, std::string& text, int depth, Notation notation,
                 const TypeTable& aProps);

/// The same for an atom that is reached from `parent` by a bond of the given kind.
void getTypeName(Signatures signatures, int atom, std::string& text, int depth, Notation notation,
                 BondKind kind, int parent, const TypeTable& aProps);

/// The element and bond count, then the neighbours by kind of bond: "C.3{C}{H}2{=O}".
void getXTypeDesc(Signatures signatures, int atom, std::string& text, int depth, Notation notation,
                  const TypeTable& aProps);

/// The order of branches: ring closures, ligand groups by size, then the rest from short to long.
using ::cmpSstr;

} // namespace zq
