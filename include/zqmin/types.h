/* The handles and callback types that the topic headers share. */
#ifndef ZQMIN_TYPES_H
#define ZQMIN_TYPES_H

/* One molecule and its job. A host holds it by pointer only. */
typedef struct MmMolecule MmMolecule;

/* Called after each published step, on the thread that runs the job and with no lock held.
 * `xyz` is null unless the run method has a coordinate buffer. */
typedef void (*MmStepCallback)(double* xyz, double* energy, double* value2, int* step, void* userData);

/* The same for the process-wide callback, which serves molecules that have none of their own. */
typedef void (*MmMinimizeCallback)(double* xyz, double* energy, double* value2, int* step);

#endif
