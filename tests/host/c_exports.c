/* Exports used from C99 alone, through the public header: a dictionary listed and edited by its entries, and
 * engine routines checked against results worked out by hand. Each function answers 0 if every check
 * holds, or the number of the first that failed. */
#include <zqmin/zqmin.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

int listDictionaryInC(void)
{
    static const double charges[3] = {-0.5, 0.25, 0.25};
    const double energy = 4.5;
    PropDict* dict = NULL;
    PropEntry* entry;
    char name[80], cut[4];
    int propClass = 0, rows = 0, cols = 0;

    add2propCg("ENERGY", 1, 1, 1, &energy, NULL, &dict);
    add2propCg("CHARGES:BYATOM", 3, 1, 2, charges, NULL, &dict);
    if (propDictEntryCount(dict) != 2)
        return 1;
    entry = propDictEntry(dict, 1);
    if (!entry || propEntryInfo(entry, name, (int)sizeof name, &propClass, &rows, &cols) != 0)
        return 2;
    if (strcmp(name, "CHARGES") != 0 || propClass != 2 || rows != 3 || cols != 1)
        return 3;
    if (propEntryInfo(entry, cut, (int)sizeof cut, NULL, NULL, NULL) != 0 || strcmp(cut, "CHA") != 0)
        return 4;
    if (propDictEntry(dict, 2) != NULL || propDictEntry(dict, -1) != NULL ||
        propEntryInfo(NULL, name, 80, NULL, NULL, NULL) != 1)
        return 5;

    /* Marked static, the charges outlive the clearing of the results; deleting them empties the dictionary,
     * which the library then releases. */
    addAttribute(entry, "STATIC", 0);
    deletePropDictSansSTATIC(&dict);
    if (propDictEntryCount(dict) != 1 || propGetCount("CHARGES", NULL, NULL, NULL, dict) != 3)
        return 6;
    deleteProp(propDictEntry(dict, 0), &dict);
    return dict == NULL ? 0 : 7;
}

int callEngineRoutinesInC(void)
{
    /* A unit dipole of 1 e Angstrom is 4.80320 Debye. */
    static const double pair[6] = {0, 0, 0, 1, 0, 0}, opposite[2] = {1, -1};
    static const int elements[2] = {6, 1};
    double netCharge = 7, dipole[3] = {0, 0, 0}, points[6] = {1, 0, 0, 3, 0, 0}, shift[3] = {0, 0, 0};
    const int two = 2, passed = 1;
    char labels[9], verdict[9] = "", label[8];
    const char* cursor = "C12 rest";
    double* zeros;
    double random;

    if (PTrow(1) != 0 || PTrow(6) != 1 || PTrow(26) != 3 || TranRow(26) != 1 || TranRow(6) != -1)
        return 1;
    getDipole(2, pair, opposite, &netCharge, dipole);
    if (netCharge != 0 || fabs(dipole[0] + 4.8032) > 1e-3 || dipole[1] != 0 || dipole[2] != 0)
        return 2;
    centats_(&two, points, shift);
    if (points[0] != -1 || points[3] != 1 || shift[0] != 2)
        return 3;
    if (fMatch3(1.0, 1.0 + 1e-7, 0) != 1 || fMatch3(1.0, 1.1, 0.5) != 0)
        return 4;
    passfail_(verdict, 8, &passed);
    if (strcmp(verdict, " PASSED ") != 0)
        return 5;
    if (get_label(&cursor, label, (int)sizeof label) != 3 || strcmp(label, "C12") != 0)
        return 6;
    memset(labels, 0, sizeof labels);
    load_old_fashion_labels(labels, 4, 2, elements);
    if (strcmp(labels, "C1") != 0 || strcmp(labels + 4, "H2") != 0)
        return 7;
    zeros = initTorZer(3);
    if (!zeros || zeros[0] != 0 || zeros[3] != 0)
        return 8;
    free(zeros);
    random = Drand();
    if (!(random >= 0 && random < 1))
        return 9;
    if (cmpSstr("%1", "C") >= 0)
        return 10;
    return 0;
}

static int isyb2xOf(int type)
{
    return isyb2x_(&type);
}

static int isyb2anOf(int type)
{
    return isyb2an_(&type);
}

int convertTypesInC(void)
{
    int hints[3] = {0, -4, 0}, sybyl[2] = {0, 0};
    static const int elements[3] = {6, 8, 1}, ironAndChlorine[2] = {26, 17};
    const int carbon = 6, lone = 7, terminal = 1;
    double rStar = -1, well = -1;

    if (isyb2xOf(-7) != 7 || isyb2xOf(-60) != 0 || isyb2xOf(32) != 0 || isyb2xOf(101) != 0)
        return 1;
    if (isyb2anOf(40) != 6 || isyb2anOf(101) != 6 || isyb2anOf(0) != 1 || isyb2anOf(-26) != 26)
        return 2;
    if (check_free_standing(0, 3, hints, elements) != 3 || hints[0] != -1 || hints[1] != -4 || hints[2] != -1)
        return 3;
    if (check_free_standing(1, 2, sybyl, ironAndChlorine) != 2 || sybyl[0] != 32 || sybyl[1] != 15)
        return 4;
    getxvdw_(&carbon, &carbon, &lone, &terminal, &rStar, &well);
    if (well != 0)
        return 5;
    getxvdw_(&carbon, &carbon, &terminal, &terminal, &rStar, &well);
    if (!(rStar > 2 && rStar < 5 && well > 0))
        return 6;
    return 0;
}
