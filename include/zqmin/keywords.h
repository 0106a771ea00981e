/* Around the keyword language, which docs/keywords.md describes. setMmKeys applies keywords. */
#ifndef ZQMIN_KEYWORDS_H
#define ZQMIN_KEYWORDS_H

#include <zqmin/export.h>
#include <zqmin/types.h>

/* 1 if a new molecule would accept the word, else 0. The word is really parsed: a bad one is reported,
 * and one that acts on the whole process (DEVFLAG=, SAVEFILES) does so. */
ZQ_API int isMMkeyword(const char* word);

enum { MM_METHOD_NAME_SIZE = 32 };

/* Writes the force field's name, such as "MMFF94s", in MM_METHOD_NAME_SIZE bytes. 1 if none or no buffer. */
ZQ_API int prettyMechMethodName(MmMolecule* m, char* name);

/* Applies a PRINT_ keyword, given without that prefix: "RINGS", "FF=3", "GEOM=0". Answers 1 for an unknown
 * name and after HELP, 2 for a fourth topic, 3 for a second topic with a level, 5 for a bad level. */
ZQ_API int parseDebugPrint(MmMolecule* m, const char* text);

/* The first half of the XXXTESTDERF self-test. The error function is the C library's, so *status is 0. */
ZQ_API void testderf_(const int* level, int* status);

/* The first molecule created, until it is freed. Printouts without a molecule take their unit from it. */
ZQ_API MmMolecule* MM_glbl_FF;

/* ---- logP models. They need an outside library, which this one does not include. ---- */

/* Selects "*" the default model, "-" the user's, "#" the one being built, "?" the installed ones after
 * loading them, or the one at a path. Answers 1 without a name, 2 if none is being built, 3 after errors
 * of the model library, 4 if there is no such model. */
ZQ_API int setCLogPModel(const char* model, int isLogD);
/* Models cannot be built: both answer 1. */
ZQ_API int startBuildingCLogPModel(void);
ZQ_API int finishBuildingCLogPModel(void);
/* Saves the model that was built. 1 without a path, 2 without such a model. */
ZQ_API int writeCLogPmodel(const char* path);
/* The value that a model being built should give for the next molecule. */
ZQ_API void setCLogPGoal(double goal);

#endif
