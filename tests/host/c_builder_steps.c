/* The records of the builders and searches, from C99 alone: a conformer list's summary energies against
 * sums worked by hand, and the dump of a block Hessian against the text its layout prescribes. Each function
 * answers 0 if every check holds, or the number of the first that failed. */
#include "c_fixtures.h"

#include <zqmin/zqmin.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

/* Energies 3, a free slot, -1 and 5: the lowest -1, the highest 5, the mean 7/3 of the three occupied. */
int summarizeConformersInC(void)
{
    static const double xyz[6] = {0, 0, 0, 1, 0, 0};
    const double lost[6] = {0, 0, 0, NAN, 0, 0};
    double energies[4] = {1, 1, 1, 1};
    MmConformerList* list = mallocConformerList();
    int answer = 0;

    if (!list || conformerListAppend(list, 3, xyz, 2) != 0 || conformerListAppend(list, 0, xyz, 2) != 0 ||
        conformerListAppend(list, -1, xyz, 2) != 0 || conformerListAppend(list, 5, xyz, 2) != 0)
        answer = 1;
    else if (conformerListAppend(list, 1, lost, 2) != 1 || conformerListAppend(list, INFINITY, xyz, 2) != 1 ||
             conformerListAppend(list, 1, xyz, -1) != 1 || conformerListAppend(NULL, 1, xyz, 2) != 1 ||
             conformerListCount(list) != 4)
        answer = 2;
    else if (statMolList(NULL, list) != 1 || conformerListEnergies(list, energies) != 0)
        answer = 3;
    else if (energies[0] != -1 || energies[1] != 5 || !near(energies[2], 7.0 / 3.0, 1e-15) ||
             energies[3] != 0)
        answer = 4;
    else if (statMolList(NULL, NULL) != 0 || conformerListEnergies(NULL, energies) != 1 ||
             conformerListCount(NULL) != -1)
        answer = 5;
    releaseConformerList(list);
    return answer;
}

/* A number as the dump writes it for 1 <= |x| < 1000 at four digits: nine columns, then the three blanks
 * that stand for a zero exponent. */
static void appendNumber(char* text, double x)
{
    char number[32];
    snprintf(number, sizeof number, " %9.4f   ", x);
    strcat(text, number);
}

static void appendHeader(char* text, int atom, int partner)
{
    char place[64];
    strcat(text, "====    ");
    snprintf(place, sizeof place, "     %-7d %12s %12s ", atom, "", "");
    strcat(text, place);
    snprintf(place, sizeof place, "     %-7d %12s %12s ", partner, "", "");
    strcat(text, place);
    strcat(text, "\n");
}

/* Two atoms coupled by one block, the values 1 to 21 in the order of the packed rows: the first atom's x row
 * 1, 2, 3 and its block's 4, 5, 6, its y row 7, 8 and 9, 10, 11, its z row 12 and 13, 14, 15; the second
 * atom's upper triangle 16 to 21. `printed` receives the text that the dump must print: the second atom,
 * with no partner, has no band. Answers 0 when the dump answers the atom count and refuses a broken map. */
int printBlockHessianInC(char* printed, int room)
{
    double values[21];
    static const int rowStart[3] = {0, 2, 3}, neighbours[3] = {0, 1, 1};
    static const int backwards[3] = {0, 0, 1}, strayStart[3] = {1, 2, 3};
    static const char* const dots = "   .....     ";
    char text[2048] = "";
    int k, answer = 0;

    for (k = 0; k < 21; ++k)
        values[k] = k + 1;
    appendHeader(text, 1, 2);
    strcat(text, "   1 x: ");
    for (k = 1; k <= 6; ++k)
        appendNumber(text, k);
    strcat(text, "\n   1 y: ");
    strcat(text, dots);
    for (k = 7; k <= 11; ++k)
        appendNumber(text, k);
    strcat(text, "\n   1 z: ");
    strcat(text, dots);
    strcat(text, dots);
    for (k = 12; k <= 15; ++k)
        appendNumber(text, k);
    strcat(text, "\n");
    if ((int)strlen(text) >= room)
        return 9;
    strcpy(printed, text);

    if (printSparse(2, values, rowStart, neighbours) != 2)
        answer = 1;
    else if (printSparse(2, values, rowStart, backwards) != -1 ||
             printSparse(2, values, strayStart, neighbours) != -1 ||
             printSparse(-1, values, rowStart, neighbours) != -1 ||
             printSparse(2, NULL, rowStart, neighbours) != -1)
        answer = 2;
    else {
        values[20] = NAN;
        if (printSparse(2, values, rowStart, neighbours) != -1)
            answer = 3;
    }
    return answer;
}

/* The fill that eliminating the vertices of a graph (an adjacency matrix of order n <= 8) in the order P
 * (from 1) adds, counted by brute force: each eliminated vertex joins all its remaining neighbours. */
static int fillOf(int n, int adjacent[8][8], const int* P)
{
    int gone[8] = {0}, k, a, b, fill = 0;
    for (k = 0; k < n; ++k) {
        const int v = P[k] - 1;
        gone[v] = 1;
        for (a = 0; a < n; ++a)
            for (b = a + 1; b < n; ++b)
                if (!gone[a] && !gone[b] && adjacent[v][a] && adjacent[v][b] && !adjacent[a][b]) {
                    adjacent[a][b] = adjacent[b][a] = 1;
                    ++fill;
                }
    }
    return fill;
}

/* Runs the ordering step by step on the graph of `edges` pairs (from 1, lower first) and answers the fill
 * of the order it gives, or -1 when a step fails or the order is not a permutation. */

/* One free atom's row of the geometry table: number, label, element, a short type name, type, no formal
 * charge, x on the axis, and the charge. */
static void appendAtomRow(char* text, int number, const char* label, const char* element,
                          const char* typeName, int type, double x, double charge)
{
    char row[256];
    snprintf(row, sizeof row,
             "   "
             " %3d "
             "%-7s %-2s "
             "  %-5s "
             "%3d "
             "    "
             " %9.4f  %9.4f  %9.4f"
             "  %7.4f\n",
             number, label, element, typeName, type, x, 0.0, 0.0, charge);
    strcat(text, row);
}

static int orderStepByStep(int n, const int (*edges)[2], int edgeCount)
{
    int IA[9], JA[32], P[8], IP[8], adjacent[8][8], i, e, pivot, steps = 0;
    MmQuotientGraph* graph = mallocQuotientGraph();
    memset(adjacent, 0, sizeof adjacent);
    /* rows of the upper triangle, each with its diagonal first */
    for (i = 0, e = 0; i < n; ++i) {
        int k;
        IA[i] = e + 1;
        JA[e++] = i + 1;
        for (k = 0; k < edgeCount; ++k)
            if (edges[k][0] == i + 1) {
                JA[e++] = edges[k][1];
                adjacent[edges[k][0] - 1][edges[k][1] - 1] = adjacent[edges[k][1] - 1][edges[k][0] - 1] = 1;
            }
    }
    IA[n] = e + 1;
    if (!graph || mdi_(graph, n, IA, JA) != 0) {
        releaseQuotientGraph(graph);
        return -1;
    }
    while ((pivot = mdNextPivot(graph)) > 0 && steps++ < n)
        if (mdm_(graph, pivot) != 0 || mdp_(graph, pivot) != 0 || mdu_(graph, pivot) != 0) {
            releaseQuotientGraph(graph);
            return -1;
        }
    i = mdOrder(graph, P, n);
    releaseQuotientGraph(graph);
    for (e = 0; e < n; ++e)
        if (P[e] >= 1 && P[e] <= n)
            IP[P[e] - 1] = e + 1;
    return pivot == 0 && i == n && isOrdering(P, IP, n) ? fillOf(n, adjacent, P) : -1;
}

/* A path and a star (trees, which an elimination from the leaves fills not at all) and a ring of six, whose
 * least fill is three, as a ring of n needs n - 3 chords. */
int orderByMinimumDegreeInC(void)
{
    static const int path[4][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 5}};
    static const int star[4][2] = {{1, 2}, {1, 3}, {1, 4}, {1, 5}};
    static const int ring[6][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {1, 6}};
    static const int IA[4] = {1, 2, 3, 3}, JA[2] = {2, 3}, lower[4] = {1, 2, 3, 3}, lowerJA[2] = {2, 1};
    MmQuotientGraph* graph;
    int answer = 0, P[3];

    if (orderStepByStep(5, path, 4) != 0 || orderStepByStep(5, star, 4) != 0)
        answer = 1;
    else if (orderStepByStep(6, ring, 6) != 3)
        answer = 2;
    else if ((graph = mallocQuotientGraph()) == NULL)
        answer = 3;
    /* the steps out of turn, and rows that are no upper triangle */
    else {
        if (mdm_(graph, 1) != 1 || mdNextPivot(graph) != -1 || mdi_(graph, 3, lower, lowerJA) != 1 ||
            mdi_(graph, 0, IA, JA) != 1 || mdi_(NULL, 3, IA, JA) != 1)
            answer = 4;
        else if (mdi_(graph, 3, IA, JA) != 0 || mdp_(graph, 1) != 1 || mdu_(graph, 1) != 1 ||
                 mdm_(graph, 4) != 1 || mdm_(graph, 0) != 1)
            answer = 5;
        else if (mdm_(graph, 2) != 0 || mdu_(graph, 2) != 1 || mdp_(graph, 1) != 1 || mdp_(graph, 2) != 0 ||
                 mdNextPivot(graph) != -1 || mdu_(graph, 2) != 0 || mdm_(graph, 2) != 1)
            answer = 6;
        else if (mdOrder(graph, P, 3) < 1 || P[0] != 2 || mdOrder(NULL, P, 3) != -1 ||
                 mdOrder(graph, NULL, 3) != -1)
            answer = 7;
        releaseQuotientGraph(graph);
    }
    return answer;
}

/* Water's table at message level 3 with partial charges that sum to 0.00003, which the table shows as a net
 * charge of 0. `printed` receives the text the table must print. Answers 0 when the table is printed and
 * lost input is refused. */
int printGeometryTableInC(char* printed, int room)
{
    static const char* const labels[2] = {"O1", "H2"};
    static const char* const typeNames[2] = {"OW", "HW"};
    static const int types[2] = {70, 31}, elements[2] = {8, 1}, movable[2] = {1, 1}, lostRemap[2] = {0, -1};
    static const double xyz[6] = {0, 0, 0, 0.9572, 0, 0}, charges[2] = {-0.4, 0.40003};
    const double lost[6] = {0, 0, 0, 0.9572, NAN, 0};
    static const char* const unlabelled[2] = {"O1", NULL};
    char text[1024], row[160];
    int answer = 0;

    snprintf(text, sizeof text, "\n%1s                   FF Atom Type    Cartesian Coordinates (Angstroms)\n",
             "");
    snprintf(row, sizeof row, "%1s     Atom Label     Symbol  #  %4s     X          Y          Z     %7s\n",
             "", "", "Charge");
    strcat(text, row);
    snprintf(row, sizeof row, "%1s    ------------ -- ------ --- %4s ---------  ---------  --------- %7s\n",
             "", "", "-------");
    strcat(text, row);
    appendAtomRow(text, 1, "O1", "O", "OW", 70, 0.0, -0.4);
    appendAtomRow(text, 2, "H2", "H", "HW", 31, 0.9572, 0.40003);
    snprintf(row, sizeof row, "%53s Net Charge :    0.000 e\n", "");
    strcat(text, row);
    if ((int)strlen(text) >= room)
        return 9;
    strcpy(printed, text);

    if (p_geomMerck(2, labels, 8, types, elements, xyz, 3u, movable, typeNames, NULL, charges, NULL, NULL,
                    NULL) != 0)
        answer = 1;
    /* nothing at message level 0 */
    else if (p_geomMerck(2, labels, 8, types, elements, xyz, 0u, movable, typeNames, NULL, charges, NULL,
                         NULL, NULL) != 0)
        answer = 2;
    else if (p_geomMerck(2, labels, 8, types, elements, lost, 3u, movable, NULL, NULL, NULL, NULL, NULL,
                         NULL) != 1 ||
             p_geomMerck(2, unlabelled, 8, types, elements, xyz, 3u, movable, NULL, NULL, NULL, NULL, NULL,
                         NULL) != 1 ||
             p_geomMerck(2, labels, 8, types, elements, xyz, 3u, movable, NULL, NULL, NULL, NULL, NULL,
                         lostRemap) != 1 ||
             p_geomMerck(-1, labels, 8, types, elements, xyz, 3u, movable, NULL, NULL, NULL, NULL, NULL,
                         NULL) != 1 ||
             p_geomMerck(2, labels, 8, NULL, elements, xyz, 3u, movable, NULL, NULL, NULL, NULL, NULL,
                         NULL) != 1)
        answer = 3;
    return answer;
}

/* Water's record typed anew by AMBER and CHARMM: AMBER's published water types are OW and HW, and each typer
 * gives the types that the job's own fill gave. */
int typeWaterForAmberAndCharmmInC(void)
{
    static const char* const keywords[2] = {"AMBER SOPT NOSYMTRY PRINTLEV=0",
                                            "CHARMM SOPT NOSYMTRY PRINTLEV=0"};
    int f, answer = 0;
    for (f = 0; f < 2 && answer == 0; ++f) {
        double* published = NULL;
        double charges[3] = {1, 1, 1}, xyz[9];
        int types[3] = {0, 0, 0}, before[3], wrongCount = 4, i;
        char labels[24];
        MmMolecule* m = water(keywords[f]);
        MmForceField* ff = NULL;
        if (!m || startMmMinimize(m, MM_RUN_DIRECT, NULL, NULL, &published, NULL, NULL, NULL, NULL) != 0 ||
            !(ff = getMmForceField(m)))
            answer = 10 * f + 1;
        for (i = 0; i < 3 && answer == 0; ++i)
            getMmAtom(m, i, xyz + 3 * i);
        if (answer == 0 && (f == 0 ? fillAmber(NULL, NULL, before, NULL, xyz, NULL, 0, NULL, ff)
                                   : fillCharmm(NULL, NULL, before, NULL, xyz, NULL, NULL, ff)) != 0)
            answer = 10 * f + 2;
        if (answer == 0) {
            const int status =
                f == 0
                    ? xtoAmber_(NULL, NULL, NULL, NULL, NULL, NULL, 0, types, labels, charges, NULL, ff, 0)
                    : xtocharmm_(NULL, NULL, NULL, NULL, NULL, NULL, types, labels, charges, NULL, ff, NULL);
            if (status != 0)
                answer = 10 * f + 3;
            for (i = 0; i < 3 && answer == 0; ++i)
                if (types[i] != before[i] || charges[i] != 0)
                    answer = 10 * f + 4;
        }
        if (answer == 0 && f == 0 &&
            (strcmp(labels, "OW") != 0 || strcmp(labels + 8, "HW") != 0 || strcmp(labels + 16, "HW") != 0))
            answer = 10 * f + 5;
        if (answer == 0 &&
            (xtoAmber_(NULL, &wrongCount, NULL, NULL, NULL, NULL, 0, types, labels, charges, NULL, ff, 0) !=
                 1 ||
             xtocharmm_(NULL, &wrongCount, NULL, NULL, NULL, NULL, types, labels, charges, NULL, ff, NULL) !=
                 1 ||
             xtoAmber_(NULL, NULL, NULL, NULL, NULL, NULL, 0, types, labels, charges, NULL, NULL, 0) != 1 ||
             xtocharmm_(NULL, NULL, NULL, NULL, NULL, NULL, types, labels, charges, NULL, NULL, NULL) != 1))
            answer = 10 * f + 6;
        freeMmMolecule(m);
    }
    return answer;
}
