// The MMFF94 family (Halgren, J. Comput. Chem. 17, 490-641).
#pragma once

#include "mechanics3/forcefield/field_build.hpp"

#include <zqmin/export.h>
#include <zqmin/records/status.hpp>

namespace zq {

/// Reads the parameter file if need be, types the atoms and, unless that is all the run asks for, builds
/// every term. TypingFailed leaves room for another force field; any other failure is a refusal of the job.
Status fillMerck(FieldBuild& build);

/// Makes room for the terms of the molecule, and the polarisation arrays that MMFFUB+ needs; the
/// builders run after it.
void reserveMmffTerms(const FieldBuild& build);

/// Takes the solvation parameters anew, for the solvent that the record's flags now name.
Status renewSolvationParams(const FieldBuild& build);

/// How the atoms of a molecule type at its present coordinates, against the typing that a set-up gave them.
struct Retyping {
    int changedAtoms = 0; ///< atoms whose type, formal charge or bonds differ
    int firstAtom = -1;
    int typeBefore = 0, typeNow = 0; ///< of the first
};

/// Aromaticity, delocalised bonds and X types read the geometry, so atoms that a set-up typed can type
/// otherwise once the molecule has moved. Finds nothing when the tables cannot be read or typing fails.
Retyping retypeAtPresentGeometry(const MmMolecule& m, const AtomTyping& typing);

/// Stores how often each atom type (MM_ATYPE_CNT) and each kind of MMFF bond (MM_BTYPE_CNT) occurs.
void analyzeMMtypes(const _MMFFprops& ff);

} // namespace zq
