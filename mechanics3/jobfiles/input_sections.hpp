// The readers of the sections that follow the atom block. Each starts with the cursor on the section's first
// line and leaves it on the closing line.
#pragma once

#include "mechanics3/jobfiles/input_cursor.hpp"

namespace zq {

/// Reads every section up to "#END" or the end of the file.
Status readSections(InputCursor& in);

// The structure.
Status readCodesAndBonds(InputCursor& in);
Status readAtomHints(InputCursor& in);
Status readBonds(InputCursor& in);
Status readLigandPoints(InputCursor& in);
Status readLabels(InputCursor& in);
Status readVelocities(InputCursor& in);
Status readFrozenAtoms(InputCursor& in);
Status readMoleculeGroups(InputCursor& in);
Status readRigidGroups(InputCursor& in);
Status readUnitCell(InputCursor& in);
Status readBoundary(InputCursor& in);

// The job.
Status readConstraints(InputCursor& in);
Status readDrivenCoordinates(InputCursor& in);
Status readSystemProperties(InputCursor& in);
Status readPropertyKeywords(InputCursor& in);
Status readPreferences(InputCursor& in);
Status readCentres(InputCursor& in);
Status readConformerCodes(InputCursor& in);
Status selectNoConformerMoves(InputCursor& in);

} // namespace zq
