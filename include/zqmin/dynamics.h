/* Molecular dynamics. */
#ifndef ZQMIN_DYNAMICS_H
#define ZQMIN_DYNAMICS_H

#include <zqmin/export.h>
#include <zqmin/types.h>

/* Runs the simulation that the molecule's keywords ask for. Call checkMmSanity first. */
ZQ_API int doDynamics(MmMolecule* m);

#endif
