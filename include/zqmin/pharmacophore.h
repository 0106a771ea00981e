/* Pharmacophore centres and structure templates. */
#ifndef ZQMIN_PHARMACOPHORE_H
#define ZQMIN_PHARMACOPHORE_H

#include <zqmin/export.h>
#include <zqmin/types.h>

/* Adds a point to the molecule's structure template. `spare` is not read. */
ZQ_API int setMmStructureTemplateCenter(MmMolecule* m, const double point[3], int spare, double radius,
                                        double weight);
/* Joins up to 12 of its points, counted from 1. */
ZQ_API int setMmStructureTemplateSegment(MmMolecule* m, int count, const int* points);
/* Gives an atom id for each of its points. */
ZQ_API int setMmStructureTemplateMap(MmMolecule* m, int count, const int* ids);

#endif
