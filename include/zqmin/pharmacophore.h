/* Pharmacophore centres, templates, matching and rigid alignment.
 *
 * A feature code with its high bit set is a set of feature bits; otherwise it is an atomic number or a group
 * code. Priorities: 0, 2 and 3 ordinary, 1 must fit, 4 may be missed, 5 ignored. A group of -11 joins the
 * last group, and any other negative one starts a new group. Transforms are 4 x 4 matrices stored by
 * columns, with the translation in elements 12 to 14. Error texts need room for 256 characters. Positions
 * and points that are not finite numbers are refused: 1, or NULL from getPharm, before any work.
 */
#ifndef ZQMIN_PHARMACOPHORE_H
#define ZQMIN_PHARMACOPHORE_H

#include <zqmin/export.h>
#include <zqmin/runtime/output.h>
#include <zqmin/types.h>

/* ---- Names */

/* A feature name, an element symbol, names joined by "|", or a number. */
ZQ_API unsigned getCFDcode(const char* name);
/* `buffer` needs room for 256 characters. Without one, only the codes that have a name of their own get it.
 */
ZQ_API const char* getCFDstring(unsigned code, char* buffer);

/* ---- The centres and the template of a molecule. Atom ids count from 1; more than 12 answer 4. */

ZQ_API int setMmCfd(MmMolecule* m, int toTemplate, unsigned code, const double position[3], int priority,
                    int group, double radius, double second, double weight, int groupKind, int atomCount,
                    const int* ids);
/* A centre of the template. */
ZQ_API int setMmPharm(MmMolecule* m, int group, unsigned code, const double position[3], int priority,
                      double radius, double second);
/* A centre of the molecule that follows its atoms. */
ZQ_API int setMmCfdT(MmMolecule* m, int group, unsigned code, int groupKind, int atomCount, const int* ids,
                     double weight);
/* A centre of the molecule in a new group, with a second one if that has a code and a position. */
ZQ_API int setMMcfd2(MmMolecule* m, unsigned code, const double position[3], int priority,
                     unsigned secondCode, const double secondPosition[3], double radius, double second,
                     double secondRadius, double secondSecond, int secondPriority);

/* Adds a point to the molecule's structure template. `spare` is not read. */
ZQ_API int setMmStructureTemplateCenter(MmMolecule* m, const double point[3], int spare, double radius,
                                        double weight);
/* Joins up to 12 of its points, counted from 1. */
ZQ_API int setMmStructureTemplateSegment(MmMolecule* m, int count, const int* points);
/* Gives an atom id for each of its points. */
ZQ_API int setMmStructureTemplateMap(MmMolecule* m, int count, const int* ids);

/* Reads match `index`, from 0, of those that a job stored. Any output may be NULL. `map` receives one group
 * for each centre of the template, `xyz` the whole geometry. Answers 1, 2, 3 or 5 when the scores, the
 * transform, the map or the geometry is missing, and 4 when the molecule has no centres. */
ZQ_API int getAlignRotxConf(MmMolecule* m, int index, double* score, double* dist2, int* matched,
                            double transform[16], int* map, double* penalty, double* xyz, int* mirrored);

/* ---- Matching without a molecule */

typedef struct genericCfdCenter_ {
    unsigned code;
    int group; /* a feature and its direction points share one */
    double x, y, z;
    double radius;
    double second; /* in a template, the weight */
    int priority;
} genericCfdCenter_;

typedef struct pharmacaphore pharmacaphore;

/* NULL, with an error text, if the centres make no template. */
ZQ_API pharmacaphore* getPharm(int count, const genericCfdCenter_* centres, int verbosity, char* errorText);
/* Multiplies the radii of the features and their direction points. */
ZQ_API int modPharmRads(pharmacaphore* pharm, double factor);
ZQ_API int releasePharm(pharmacaphore* pharm);

/* Lays a molecule's centres onto the template in every way that fits. Mode 0 is the usual one; adding 100
 * only checks that there are enough centres. `bulk` counts collisions, `mirror` also tries the mirror image.
 */
ZQ_API int getCfdMatches(pharmacaphore* pharm, int count, const genericCfdCenter_* centres, int mode,
                         int bulk, int mirror, int* matchCount, char* errorText);

/* Alignment `index`, from 0, with the most matched sites first; 1 beyond the last. Any output may be NULL.
 * `map` has one entry for each centre of the template: the group at each site, in the template's own order of
 * sites, then -1. */
ZQ_API int getAlignRotx3(const pharmacaphore* pharm, int index, double* score, double* dist2, int* matched,
                         double transform[16], int* map, double* penalty, int* mirrored);
ZQ_API int getAlignRotx(const pharmacaphore* pharm, int index, double* score, double* dist2, int* matched,
                        double transform[16], int* map);

/* ---- Aligning paired points */

/* A radius or weight that is not positive takes the default for `code`, an atomic number. */
typedef struct alignCenter3 {
    int code, mustFit;
    double fixed[3], mobile[3];
    double radius, weight;
} alignCenter3;

typedef struct alignCenter4 {
    alignCenter3 centre;
    double spare;
} alignCenter4;

/* Methods: 1 least squares; 2 a misfit that levels off for distant points; 3 the same from several starts;
 * 4 and 5 the same, answering -1 unless the must-fit points come close. A negative method starts from the
 * fixed set's own orientation. `other` is the misfit of the other kind. alignCoords3 prints its progress. */
ZQ_API int alignCoords3(int count, const alignCenter3* centres, int unused, int method, double* score,
                        double* other, double transform[16], int* closeCount);
ZQ_API int alignCoords4(int count, const alignCenter4* centres, int unused, int method, double* score,
                        double* other, double transform[16], int* closeCount, int verbosity);
/* The same on separate arrays. `mustFit` and `marks` may be NULL; `n`, `work` and `work2` are not read. */
ZQ_API int alignCoordsA(int count, int method, int orient, const double* fixed, const double* mobile,
                        const double* radii, double weightFactor, const int* mustFit, int mustFitCount, int n,
                        const double* weights, double* work, double* work2, char* marks, double* score,
                        double* other, double transform[16], int* closeCount, int verbosity);

/* The output callback, for a host that uses only the alignment functions. */
ZQ_API void SetAlignOutputCB(ZQOutputCallback callback);
ZQ_API int isSetAlignOutputSet(void);

#endif
