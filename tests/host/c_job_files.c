/* The job input file, molecule directories, archives, masses, keyword words, logP models and the force-field
 * tables from C99. Written files are read back, and masses and type names are checked against published
 * values. The files go to a directory of their own, in a child process. Each function answers 0 if every
 * check holds, or the number of the first that failed. */
#define _POSIX_C_SOURCE 200809L

#include "tests/host/c_fixtures.h"

#include <zqmin/zqmin.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

static char directory[64];

static int sameAtoms(const MmMolecule* a, const MmMolecule* b)
{
    double p[3], q[3];
    int i;
    for (i = 0; i < 3; ++i) {
        if (getMmAtom(a, i, p) != i || getMmAtom(b, i, q) != i)
            return 0;
        if (!near(p[0], q[0], 1e-5) || !near(p[1], q[1], 1e-5) || !near(p[2], q[2], 1e-5))
            return 0;
    }
    return getMmAtom(b, 3, q) == -1;
}

/* What mmWriteFile writes, loadFFfromFile and mmReadFile read back. */
static int inputFiles(MmMolecule* m)
{
    char title[80], path[128];
    int status = -1, answer = 0;
    MmMolecule* copy;
    FILE* stream = tmpfile();
    if (!stream || mmWriteFile(stream, m, "water", NULL, NULL, NULL, 0) != 0)
        return 1;
    rewind(stream);
    copy = loadFFfromFile(stream, NULL, title, 0, &status);
    if (!copy || status != 0 || !sameAtoms(m, copy) || strncmp(title, "water", 5) != 0)
        answer = 2;
    rewind(stream);
    if (!answer && (mmReadFile(stream, copy, title, 9, 0, 0) != 0 || !sameAtoms(m, copy)))
        answer = 3;
    freeMmMolecule(copy);
    fclose(stream);
    if (answer)
        return answer;
    /* Molecule directories: made once, written, removed. */
    sprintf(path, "%s/one", directory);
    if (CreateMolDir(path) != 1 || CreateMolDir(path) != 0 || RemoveMolDir(path) != 0)
        return 4;
    sprintf(path, "%s/two", directory);
    if (writeMol(m, path, NULL, NULL, NULL, 1) != 1 || writeMolInputFile(m, path, NULL, NULL, 2) != 1 ||
        RemoveMolDir(path) != 0)
        return 5;
    return 0;
}

/* An archive keeps the coordinates (in bohr) and the energy; other elements are refused with 3. */
static int archives(MmMolecule* m)
{
    static const int elements[3] = {8, 1, 1}, others[3] = {6, 1, 1};
    static const double xyz[9] = {0, 0, 0, 0.96, 0, 0, -0.24, 0.93, 0};
    double back[9], energy = 0;
    char path[128];
    int i;
    FILE* stream = tmpfile();

    sprintf(path, "%s/water.arc", directory);
    if (write_arc(path, 3, elements, xyz, 0, 0, -76.5, NULL, "header", "water", "C2v", "MMFF94", 0) != 0)
        return 1;
    if (getArchCoords(path, 3, back, elements, 0, &energy, NULL) != 0 || energy != -76.5)
        return 2;
    for (i = 0; i < 9; ++i)
        if (!near(back[i], xyz[i], 1e-6))
            return 3;
    if (getArchCoords(path, 3, back, others, 0, NULL, NULL) != 3 ||
        getArchCoords("/no/such/archive", 3, back, elements, 0, NULL, NULL) != 1)
        return 4;
    if (!stream)
        return 5;
    write_mmv2(stream, 3, elements, xyz, 0, 0, -76.5, NULL, "header", "water", "C2v", "MMFF94", 1);
    i = ferror(stream) == 0 && ftell(stream) > 0;
    fclose(stream);
    if (!i)
        return 6;
    /* The archive of the last job holds its final geometry. */
    if (mechWrapper(m) != 0 || writeMmArchive(m, path) != 0 ||
        getArchCoords(path, 3, back, elements, 0, NULL, NULL) != 0)
        return 7;
    {
        double oxygen[3];
        getMmAtom(m, 0, oxygen);
        if (!near(back[0], oxygen[0], 1e-5) || !near(back[1], oxygen[1], 1e-5))
            return 8;
    }
    remove(path);
    return 0;
}

/* Standard atomic weights (O 15.999, H 1.008), the commonest isotope 16O (15.9949) and deuterium (2.0141). */
static int masses(void)
{
    static const int elements[3] = {8, 1, 1}, isotopes[3] = {-1, 2, 0};
    double mass[3];
    if (getMasses(3, elements, NULL, mass) != 0 || !near(mass[0], 15.999, 1e-3) ||
        !near(mass[1], 1.008, 1e-3))
        return 1;
    if (getMasses(3, elements, isotopes, mass) != 0 || !near(mass[0], 15.9949, 1e-4) ||
        !near(mass[1], 2.0141, 1e-4))
        return 2;
    return 0;
}

static int keywordsAndModels(MmMolecule* m)
{
    char name[MM_METHOD_NAME_SIZE];
    const int level = 0;
    int status = -1;
    double logP[4] = {0, 0, 0, 0};
    if (isMMkeyword("OPT") != 1 || isMMkeyword("NOSUCHWORD") != 0)
        return 1;
    if (prettyMechMethodName(m, name) != 0 || strcmp(name, "MMFF94") != 0)
        return 2;
    if (parseDebugPrint(m, "RINGS") != 0 || parseDebugPrint(m, "NOSUCHTOPIC") != 1)
        return 3;
    testderf_(&level, &status);
    if (status != 0)
        return 4;
    if (setCLogPModel(NULL, 0) != 1 || setCLogPModel("#", 0) != 2 || startBuildingCLogPModel() != 1 ||
        finishBuildingCLogPModel() != 1 || writeCLogPmodel(NULL) != 1 || writeCLogPmodel("model") != 2)
        return 5;
    setCLogPGoal(1.5);
    /* Without the model library the value is a placeholder, -10 with an uncertainty of -20. */
    return runExtClogP(m, NULL, NULL, 0, logP) == 0 && logP[0] == -10 && logP[1] == -20 && logP[2] == 9e99
               ? 0
               : 6;
}

/* MMFF94 numbers its types 1 to 99; SYBYL type 1 is C.3 and 15 Cl. */
static int forceFieldTables(MmMolecule* m)
{
    static const int types[2] = {1, 15}, elements[2] = {6, 17};
    char labels[16], mm4[24];
    int count = 0;
    if (mechWrapper(m) != 0 || lastMerckType() < 1 || lastMerckTypeInFile() < 99)
        return 1;
    memset(labels, 0, sizeof labels);
    labelSybyl(2, types, elements, labels);
    if (strcmp(labels, "C.3") != 0 || strcmp(labels + 8, "Cl") != 0)
        return 2;
    if (default2DbondLength(6, 6) < 1 || default2DbondLength(6, 8) != default2DbondLength(8, 6))
        return 3;
    if (xtoMM4pre(m, mm4, &count) != 0 || mm4[0] != '\0')
        return 4;
    return 0;
}

/* Folds, dynamic constraints, host arrays in the molecule's order, and its dictionary. */
static int moreOfAMolecule(MmMolecule* m)
{
    double xyz[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9}, value = 0;
    int values[3] = {10, 20, 30};
    char text[64];
    PropDict* dict = NULL;
    const double kept = 2.5;
    FILE* stream = tmpfile();
    int count = 0;

    if (setMmBondFold(m, 1, 3) != 0 || setMmAtomFold(m, 1, 1) != 0 || convertMmFolds(m) != 0)
        return 1;
    if (setMmDynCons(m, 2, 1, 3, 0, 2, 100, 100, 110, 3) != 0 || resetMmCons(m, 0) != 0)
        return 2;
    /* Without FREEZE= the order is the host's own. */
    if (remapFrozenAts(m, 3, NULL, xyz, values) != 0 || xyz[3] != 4 || values[2] != 30)
        return 3;
    add2propCg("HANDED", 1, 1, 1, &kept, NULL, &dict);
    if (setMMpropDict(m, dict) != 0 || propDGetDouble("HANDED", 1, 1, 0, getMMpropDict(m)) != kept)
        return 4;
    if (getMmProp(m, "1+1", text, 0, &value) != 0 || value != 2)
        return 5;
    if (!stream)
        return 6;
    fputs(" Korvane Properties Archive 132\n    \nPROP VALUE READ =      3.5 \n", stream);
    rewind(stream);
    /* The count starts at -2, and the one property read adds 1. */
    if (initMMpropArc(m, stream, &count, NULL) != 0 || count != -1 ||
        propDGetDouble("READ", 1, 1, 0, getMMpropDict(m)) != 3.5)
        count = -100;
    fclose(stream);
    return count == -100 ? 7 : 0;
}

static int everyCheck(void)
{
    int failed;
    MmMolecule* m = hostWater(NULL, 1, "MMFF94 OPT OPTCYCLE=500");
    if (!m)
        return 1;
    if ((failed = inputFiles(m)))
        return 10 + failed;
    if ((failed = archives(m)))
        return 20 + failed;
    if ((failed = masses()))
        return 30 + failed;
    if ((failed = keywordsAndModels(m)))
        return 40 + failed;
    if ((failed = forceFieldTables(m)))
        return 50 + failed;
    if ((failed = moreOfAMolecule(m)))
        return 60 + failed;
    freeMmMolecule(m);
    /* Released tables are read again by the next job. */
    freeFmercks();
    if (freeFFstatics() < 1 || (m = hostWater(NULL, 1, "MMFF94 OPT OPTCYCLE=500")) == NULL ||
        mechWrapper(m) != 0)
        return 70;
    freeMmMolecule(m);
    return 0;
}

int keepJobFilesInC(void)
{
    int status = 0, answer;
    pid_t child;
    strcpy(directory, "/tmp/zq-jobs-XXXXXX");
    if (!mkdtemp(directory))
        return 1;
    child = fork();
    if (child == 0) {
        fflush(stdout);
        if (chdir(directory) != 0)
            _exit(2);
        _exit(everyCheck());
    }
    answer = child < 0 || waitpid(child, &status, 0) != child ? 3
             : WIFEXITED(status)                              ? WEXITSTATUS(status)
                                                              : 200 + WTERMSIG(status);
    clean_ko_dir(directory, 0);
    RemoveMolDir(directory);
    rmdir(directory);
    return answer;
}
