/* Named results and the words of a keyword line, from C99. A dictionary is filled by each adder and read
 * back by the lookups and through its archive; the word classifiers are checked against their tables as the
 * header gives them. Each function answers 0 if every check holds, or the number of the first that failed. */
#include <zqmin/zqmin.h>

#include <stdio.h>
#include <string.h>

static int fillAndReadADictionary(PropDict** dict)
{
    const double energy = -12.5, row[3] = {1, 2, 3}, one = 1.25;
    const float halves[2] = {1.5f, 2.5f}, floatRow[3] = {4, 5, 6};
    /* Only the element (1, 2) of the upper triangle exceeds the cut-off. */
    const double matrix[9] = {9, 0.75, 0.01, 0.75, 9, 0.02, 0.01, 0.02, 9};
    const int oneRow = 1, oneColumn = 1, scalar = 1;
    int kind = -1, cols = -1, propClass = -1, isText = -1;
    double* value;

    addToPropArc(dict, "ENERGY", 1, 1, 1, &energy, NULL);
    addToPropArc_sp(dict, "HALVES", 2, 1, 4, halves, NULL);
    add2proparc_(dict, "ONE", &oneRow, &oneColumn, &scalar, &one, NULL, 3, 0);
    if (propDGetDouble("ENERGY", 1, 1, 0, *dict) != energy ||
        propDGetDouble("HALVES", 2, 1, 0, *dict) != 2.5 || propDGetDouble("ONE", 1, 1, 0, *dict) != one)
        return 1;
    value = (double*)propDGetValue("ENERGY", &isText, 1, 1, 0, *dict);
    if (!value || *value != energy || isText != 0)
        return 2;
    if (appendVec2PropArray("ROWS", 3, row, dict) != 0 || appendVec2PropArray("ROWS", 3, row, dict) != 0 ||
        appendVec2PropArray("ROWS", 2, row, dict) != 1 ||
        appendVec2PropArray_sp("ROWS", 3, floatRow, dict) != 0)
        return 3;
    if (propGetCount("ROWS", &kind, &cols, &propClass, *dict) != 3 || kind != 0 || cols != 3 ||
        propDGetDouble("ROWS", 3, 2, 0, *dict) != 5)
        return 4;
    addPairsToPropArc(dict, "PAIRS", matrix, 3, 1, 5, 0.5);
    if (propGetCount("PAIRS", &kind, NULL, NULL, *dict) != 1 || kind != 2 ||
        propDGetDouble("PAIRS", 1, 2, 1, *dict) != 0.75)
        return 5;
    if (propDGetTaggedVal("ENERGY", "NOSUCHTAG", 1, NULL, NULL, *dict) != 0)
        return 6;
    deleteDprop("ONE", dict);
    return propGetCount("ONE", NULL, NULL, NULL, *dict) == 0 ? 0 : 7;
}

/* What writePropArc writes, parsePropArc reads back. Atom pairs come back as a table whose rows begin with
 * the two atoms, which the pair-table lookup (k = 0) reads in either form. */
static int archiveRoundTrip(const PropDict* dict)
{
    PropDict* copy = NULL;
    int written = 0, read = 0, answer = 0;
    FILE* stream = tmpfile();
    if (!stream)
        return 1;
    writePropArc(dict, stream, &written);
    rewind(stream);
    if (written != propDictEntryCount(dict) || parsePropArc(stream, &copy, &read, NULL) != 0 ||
        read != written)
        answer = 2;
    else if (propDGetDouble("ENERGY", 1, 1, 0, copy) != -12.5 || propDGetDouble("ROWS", 3, 3, 0, copy) != 6 ||
             propDGetDouble("PAIRS", 1, 3, 0, copy) != 0.75 || propDGetDouble("PAIRS", 1, 3, 0, dict) != 0.75)
        answer = 3;
    rewind(stream);
    if (!answer && (initPropArc(stream, &copy, &read, NULL) != 0 || propDictEntryCount(copy) != written))
        answer = 4;
    deletePropDict(&copy);
    fclose(stream);
    return answer == 0 && copy == NULL ? 0 : answer ? answer : 5;
}

/* The process-wide dictionary, by the adders that write to it and the by-address lookups. */
static int processWideDictionary(void)
{
    const double value = 3.5;
    const int row = 1, col = 1, k = 0, rows = 1, cols = 1, scalar = 1, modes = 2;
    const double frequencies[2] = {1000, 1700}, vectors[6] = {1, 0, 0, 0, 1, 0};
    const char* text = "hello";
    char out[16];
    int outLength = 0, vectorLength = 3;

    add2propC("HOSTSCALAR", 1, 1, 1, &value, NULL);
    add2prop_("HOSTCOPY", &rows, &cols, &scalar, &value, NULL, 8, 0);
    add2propC("HOSTTEXT", 1, 1, 6, NULL, text);
    if (!globalPropDict() || propdgetreal8_("HOSTSCALAR", &row, &col, &k, 10) != value ||
        propdgetreal8_("HOSTCOPY", &row, &col, &k, 8) != value)
        return 1;
    propdgetname_("HOSTTEXT", &row, &col, &k, out, &outLength, 8, (int)sizeof out);
    if (strncmp(out, "hello ", 6) != 0 || outLength != (int)sizeof out)
        return 2;
    addvibs2prop_("HOSTVIBS", &modes, &vectorLength, vectors, frequencies, "A1  B2  ", 8, 4);
    if (propGetCount("HOSTVIBS", NULL, NULL, NULL, NULL) == 0)
        return 3;
    deleteDprop("HOSTSCALAR", NULL);
    deleteDprop("HOSTCOPY", NULL);
    deleteDprop("HOSTTEXT", NULL);
    deleteDprop("HOSTVIBS", NULL);
    return propGetCount("HOSTSCALAR", NULL, NULL, NULL, NULL) == 0 ? 0 : 4;
}

static int readTexts(void)
{
    char line[] = "\"a b\" rest";
    char* position = line;
    char* after = getQuotedStr(&position);
    FILE* stream = tmpfile();
    int counted;
    if (strcmp(position, "a b") != 0 || !after || strstr(after, "rest") == NULL)
        return 1;
    if (!stream)
        return 2;
    fputs("1 2 3\n4.5 6\n\n7\n", stream);
    rewind(stream);
    counted = guessAtByAtomCnt(stream);
    fclose(stream);
    return counted == 5 ? 0 : 3;
}

int keepResultsInC(void)
{
    PropDict* dict = NULL;
    int failed = fillAndReadADictionary(&dict);
    if (!failed && (failed = archiveRoundTrip(dict)))
        failed += 100;
    deletePropDict(&dict);
    if (failed)
        return failed;
    if (dict != NULL)
        return 200;
    if ((failed = processWideDictionary()))
        return 300 + failed;
    if ((failed = readTexts()))
        return 400 + failed;
    return 0;
}

/* The classifiers of keyword words, by the numbers their header gives. */
int classifyWordsInC(void)
{
    char className[32], spin[4], base[64], suffix[160], task[32], value[32];
    int i;

    if (IsWordMethod("MMFF94") != 1 || IsMethod("B3LYP", className) != 4 || IsWordMethod("NOSUCHWORD") != 0)
        return 1;
    if (IsMethod3("UB3LYP", className, spin, suffix) != 4 || strcmp(spin, "U") != 0)
        return 2;
    if (IsMethod4("UB3LYP", className, spin, base, suffix) != 4 || strcmp(base, "B3LYP") != 0)
        return 3;
    if (IsWordTask("OPT") != 2 || IsTask("TSOPT", task) != 3 || IsWordTask("SOPT") != 1 ||
        IsWordTask("X") != 0)
        return 4;
    if (IsWordPrestep("PREOPT=MMFF94") != 1 || IsPrestep("FINDTS=X", value) != 3 || strcmp(value, "X") != 0)
        return 5;
    if (IsBasis("NOSUCHBASIS") != 0 || IsBasis("6-31G*") != 1)
        return 6;
    for (i = 0; ListProp(i) && ListProp(i)[0]; ++i)
        if (IsProp(ListProp(i)) == 0)
            return 7;
    if (i == 0 || ListProp(i + 1) != NULL)
        return 8;
    /* Mechanics offers no NMR and no UV spectrum. */
    if (IsDensityBad(0, "MMFF94") > 2 || IsNMRAvailable("MMFF94") != 0 || IsUVAvailable("MMFF94") != 0)
        return 9;
    /* These answer 1 or 0. */
    if ((IsMethodLocalizable(1, "B3LYP") | IsRamanAvailable("B3LYP") | IsQSAR2Available("AM1") |
         IsPseudoAvailable("LACVP") | IsWordGraph("NOSUCHWORD")) > 1)
        return 10;
    return 0;
}
