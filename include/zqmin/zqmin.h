/* libZQMin: molecular mechanics for a host application. This is the one header a host includes.
 *
 * Conventions, unless a function says otherwise:
 *   - Lengths are Angstrom, energies kcal/mol. Coordinates are x, y, z triples of doubles.
 *   - An int result is a status, 0 for success; 12 means out of memory.
 *   - Functions whose names end in "_" take every argument by reference and count atoms from 1.
 *   - The library copies what it keeps. Memory handed to the caller is released with free().
 */
#ifndef ZQMIN_ZQMIN_H
#define ZQMIN_ZQMIN_H

#include <zqmin/archive.h>
#include <zqmin/bond_rotation.h>
#include <zqmin/builder_steps.h>
#include <zqmin/conformers.h>
#include <zqmin/dynamics.h>
#include <zqmin/engine.h>
#include <zqmin/engine_steps.h>
#include <zqmin/export.h>
#include <zqmin/force_fields.h>
#include <zqmin/formula.h>
#include <zqmin/grid_kernels.h>
#include <zqmin/internals.h>
#include <zqmin/job_files.h>
#include <zqmin/keywords.h>
#include <zqmin/minimizers.h>
#include <zqmin/molecule.h>
#include <zqmin/pair_kernels.h>
#include <zqmin/par_loop.h>
#include <zqmin/param_readers.h>
#include <zqmin/pharmacophore.h>
#include <zqmin/planner.h>
#include <zqmin/properties.h>
#include <zqmin/run.h>
#include <zqmin/runtime.h>
#include <zqmin/solvation.h>
#include <zqmin/sub_jobs.h>
#include <zqmin/symmetry.h>
#include <zqmin/term_kernels.h>
#include <zqmin/trace.h>
#include <zqmin/vectors.h>
#include <zqmin/vibrations.h>
#include <zqmin/volume.h>

#endif
