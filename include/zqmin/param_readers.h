/* The parameter readers of the MMFF94, AMBER and CHARMM force fields and the term builders that take their
 * rows, one at a time, over a parameter set that the host holds. A job keeps its own tables for the whole
 * process; a set made here is read when the host asks, from the installation's file or from a path of the
 * host's, and lives until it is released.
 *
 * A reader fills the set in the order of its arguments' force field: for MMFF94 fmerckb0, then the builders
 * fmerckb2, fmerckb3, fmerckb4; for AMBER famberb0, then famber2, famberb3, famberb4; for CHARMM fcharmm0,
 * then fcharmm2. The builders work on the force-field record of a job (getMmForceField) whose atoms that
 * force field has typed, as its fill left them: the first builder of a force field empties the record's term
 * lists first, and each one after it refuses a record that already holds the terms it builds, so running
 * them in order builds the record's terms once. The record's own run flags, coordinates and settings are
 * used; the run-flag arguments of a builder are not read and may be NULL. The typing-table and type-row
 * arguments stand where the job passes its own tables: the set holds them, so they are not read and may be
 * NULL. Coordinates are three numbers for each atom of the record (Angstrom).
 *
 * A NULL set or record, a set of another force field or one not yet read, a record of another force field or
 * of a job without a molecule, or coordinates that are not finite are refused before any work, with a
 * message that begins "ERROR: " and the routine's name, and the answer 1. A reader that cannot open or use
 * its file answers 6 after its message, and leaves the set unread, also one that was read before.
 */
#ifndef ZQMIN_PARAM_READERS_H
#define ZQMIN_PARAM_READERS_H

#include <zqmin/export.h>
#include <zqmin/internals.h>
#include <zqmin/properties.h>

typedef struct MmParameterFile MmParameterFile;

/* An unread parameter set of the force field named "MMFF94", "AMBER" or "CHARMM" (case counts not), to be
 * read from the file at `path`, or from the installation's file when `path` is NULL or "". For AMBER the path
 * is that of the AMBER99 file: the AMBER98 file and a variant's file are named from it, as a job names them.
 * NULL, after a message, for another name. releaseParameterFile takes NULL. */
ZQ_API MmParameterFile* mallocParameterFile(const char* forceField, const char* path);
ZQ_API void releaseParameterFile(MmParameterFile* pf);

/* ---- MMFF94 */

/* Reads the MMFF94 file into the set. `runFlags`: the molecule's first run-flag word (message level bits
 * 0-2; bit 23, EXTEND, reads on past "$EXTEND"); `runFlags2`: the second (solvent code, bits 0-2);
 * `postSolvent`: the closing single point's solvent code. Answers 0, 1 after "Unknown solvent method %d" for
 * a solvent code outside 0 to 3, or 6. */
ZQ_API int fmerckb0(MmParameterFile* pf, const void* heavyTable, const void* hydrogenTable, int runFlags,
                    int runFlags2, int postSolvent);
/* Stretches, partial charges, the van der Waals table and the solvation parameters; 0, or 1 when the run's
 * solvation model does not cover the molecule. `flags` is not read. */
ZQ_API int fmerckb2(const MmParameterFile* pf, const void* typeProps, int flags, MmForceField* ff);
/* Bends with their stretch-bends, linear and cosine-form angles, and out-of-plane terms; 0. */
ZQ_API int fmerckb3(const MmParameterFile* pf, const void* typeProps, const double* xyz, const int* runFlags,
                    MmForceField* ff);
/* Torsions and 1-4 pairs; 0. `nonStandard` (may be NULL) is set to 1 when terms from outside the published
 * set were added, and else left alone. */
ZQ_API int fmerckb4(const MmParameterFile* pf, const void* typeProps, const double* xyz, const int* runFlags,
                    const int* runFlags2, int* nonStandard, MmForceField* ff);

/* ---- AMBER */

/* Reads the AMBER files into the set. `runFlags`: message level bits 0-2, bit 23 EXTEND; `runFlags2`: bit 14
 * for AMBER99, else AMBER98; `variantText`: the variant whose file adds to the rows ("" or NULL for none).
 * The ADJUST_FF rows of `props`, or of the process's dictionary when it is NULL, replace the radius, well
 * depth and polarisability of the types they name in the set (the stretch builder applies those of the
 * record's own molecule as well). Answers 0 or 6. */
ZQ_API int famberb0(MmParameterFile* pf, const void* heavyTable, const void* hydrogenTable, int runFlags,
                    int runFlags2, PropDict* props, const char* variantText);
/* Stretches, charges, polarisabilities and the van der Waals table; 0, or 6 when a bond has no row and the
 * run may not do without one. */
ZQ_API int famber2(const MmParameterFile* pf, const void* typeProps, const int* runFlags, MmForceField* ff);
/* Bends, 1-3 springs and improper torsions; 0 or 6 likewise. `xyz` is not read. */
ZQ_API int famberb3(const MmParameterFile* pf, const void* typeProps, const double* xyz, const int* runFlags,
                    MmForceField* ff);
/* Torsions and 1-4 pairs; 0 or 6 likewise. */
ZQ_API int famberb4(const MmParameterFile* pf, const void* typeProps, MmForceField* ff);

/* ---- CHARMM */

/* Reads the CHARMM file into the set. `runFlags`: bit 23 EXTEND, message level bits 0-2. Answers 0 or 6. */
ZQ_API int fcharmm0(MmParameterFile* pf, const void* heavyTable, const void* hydrogenTable, int runFlags);
/* Quartic stretches and the van der Waals table, with no partial charges; 0, or 6 when a bond has no row. */
ZQ_API int fcharmm2(const MmParameterFile* pf, const void* typeProps, const int* runFlags, MmForceField* ff);

#endif
