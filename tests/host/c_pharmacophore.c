/* Alignment and pharmacophore matching from C99: a set of points turned and moved is laid back onto itself,
 * and a template matches the centres it was made of. Each function answers 0 if every check holds, or the
 * number of the first that failed. */
#include "tests/host/c_fixtures.h"

#include <zqmin/zqmin.h>

#include <math.h>
#include <string.h>

static const double fixedPoints[4][3] = {{0, 0, 0}, {1.5, 0, 0}, {0, 2, 0}, {0, 0, 2.5}};

/* The mobile points: the fixed ones turned a quarter about z and moved by (1, 2, 3). */
static void mobileOf(const double* p, double* q)
{
    q[0] = -p[1] + 1, q[1] = p[0] + 2, q[2] = p[2] + 3;
}

/* The transform, by columns with the translation in 12 to 14, carries each mobile point onto its fixed one.
 */
static int carriesBack(const double transform[16], double mobile[4][3])
{
    int i, k;
    for (i = 0; i < 4; ++i)
        for (k = 0; k < 3; ++k) {
            const double image = transform[k] * mobile[i][0] + transform[4 + k] * mobile[i][1] +
                                 transform[8 + k] * mobile[i][2] + transform[12 + k];
            if (!near(image, fixedPoints[i][k], 1e-6))
                return 0;
        }
    return 1;
}

static int outputs;

static int countOutput(const char* text)
{
    (void)text;
    ++outputs;
    return 0;
}

static int alignment(void)
{
    alignCenter3 three[4];
    alignCenter4 four[4];
    double mobile[4][3], fixedFlat[12], mobileFlat[12], radii[4] = {1, 1, 1, 1}, weights[4] = {1, 1, 1, 1};
    double score = -1, other = -1, transform[16];
    int close = 0, i, k;

    for (i = 0; i < 4; ++i) {
        mobileOf(fixedPoints[i], mobile[i]);
        memset(&three[i], 0, sizeof three[i]);
        three[i].code = 6;
        three[i].radius = three[i].weight = 1;
        for (k = 0; k < 3; ++k) {
            three[i].fixed[k] = fixedFlat[3 * i + k] = fixedPoints[i][k];
            three[i].mobile[k] = mobileFlat[3 * i + k] = mobile[i][k];
        }
        four[i].centre = three[i];
        four[i].spare = 0;
    }
    SetAlignOutputCB(countOutput);
    if (!isSetAlignOutputSet())
        return 1;
    if (alignCoords4(4, four, 0, 1, &score, &other, transform, &close, 0) != 0 || !near(score, 0, 1e-6) ||
        !carriesBack(transform, mobile))
        return 2;
    if (alignCoords3(4, three, 0, 1, &score, &other, transform, &close) != 0 ||
        !carriesBack(transform, mobile))
        return 3;
    if (alignCoordsA(4, 1, 0, fixedFlat, mobileFlat, radii, 1, NULL, 0, 4, weights, NULL, NULL, NULL, &score,
                     &other, transform, &close, 0) != 0 ||
        !carriesBack(transform, mobile))
        return 4;
    SetAlignOutputCB(NULL);
    return 0;
}

static int namesOfFeatures(void)
{
    char buffer[256];
    if (getCFDcode("C") != 6 || getCFDcode("8") != 8)
        return 1;
    if (strcmp(getCFDstring(8, buffer), "O") != 0)
        return 2;
    return 0;
}

/* A template of three centres matches those same centres once at least, with the identity. */
static int templateMatching(void)
{
    genericCfdCenter_ centres[3];
    static const unsigned codes[3] = {6, 7, 8};
    char error[256] = "";
    double score = 0, dist2 = -1, penalty = 0, transform[16];
    int matches = 0, matched = 0, map[4], mirrored = -1, i, answer = 0;
    pharmacaphore* pharm;

    for (i = 0; i < 3; ++i) {
        centres[i].code = codes[i];
        centres[i].group = i;
        centres[i].x = fixedPoints[i][0], centres[i].y = fixedPoints[i][1], centres[i].z = fixedPoints[i][2];
        centres[i].radius = 1;
        centres[i].second = 1;
        centres[i].priority = 0;
    }
    pharm = getPharm(3, centres, 0, error);
    if (!pharm)
        return 1;
    if (getCfdMatches(pharm, 3, centres, 0, 0, 0, &matches, error) != 0 || matches < 1)
        answer = 2;
    else if (getAlignRotx3(pharm, 0, &score, &dist2, &matched, transform, map, &penalty, &mirrored) != 0 ||
             matched != 3 || !near(dist2, 0, 1e-6) || !near(transform[0], 1, 1e-6) ||
             !near(transform[12], 0, 1e-6))
        answer = 3;
    else if (getAlignRotx(pharm, 0, &score, &dist2, &matched, transform, map) != 0 || matched != 3 ||
             getAlignRotx(pharm, matches, NULL, NULL, NULL, NULL, NULL) != 1)
        answer = 4;
    else if (modPharmRads(pharm, 1.5) != 0)
        answer = 5;
    return releasePharm(pharm) == 0 ? answer : 6;
}

/* A molecule's centres and templates, set through the molecule. Before a match is stored none can be read. */
static int centresOfAMolecule(void)
{
    const int oxygen[1] = {1}, hydrogens[2] = {2, 3}, points[2] = {1, 2}, ids[2] = {1, 2};
    int answer = 0;
    double best = 0;
    MmMolecule* m = hostWater(fixedPoints, 0, "MMFF94");
    MmMolecule* other = hostWater(fixedPoints, 0, "MMFF94");
    if (!m || !other)
        answer = 1;
    else if (getAlignRotxConf(m, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL) == 0)
        answer = 2;
    else if (setMmPharm(m, 0, 8, fixedPoints[0], 0, 1, 1) != 0 ||
             setMmPharm(m, 1, 1, fixedPoints[1], 0, 1, 1) != 0 || setMmCfdT(m, 0, 8, 0, 1, oxygen, 1) != 0 ||
             setMmCfdT(m, 1, 1, 0, 2, hydrogens, 1) != 0 ||
             setMmCfd(m, 0, 1, fixedPoints[2], 4, 2, 1, 1, 1, 0, 1, hydrogens + 1) != 0)
        answer = 3;
    else if (testPharmacaphore(m, &best, 1, 0, 0, 1.0) != 0)
        answer = 4;
    /* A structure template of two points on the first two atoms, and centres in groups of their own. */
    else if (setMmStructureTemplateCenter(other, fixedPoints[0], 0, 1, 1) != 0 ||
             setMmStructureTemplateCenter(other, fixedPoints[1], 0, 1, 1) != 0 ||
             setMmStructureTemplateSegment(other, 2, points) != 0 ||
             setMmStructureTemplateMap(other, 2, ids) != 0)
        answer = 5;
    else if (setMMcfd2(other, 8, fixedPoints[0], 4, 0, NULL, 1, 1, 1, 1, 4) != 0)
        answer = 6;
    freeMmMolecule(m);
    freeMmMolecule(other);
    return answer;
}

int alignAndMatchInC(void)
{
    int failed;
    if ((failed = alignment()))
        return failed;
    if ((failed = namesOfFeatures()))
        return 100 + failed;
    if ((failed = templateMatching()))
        return 200 + failed;
    if ((failed = centresOfAMolecule()))
        return 300 + failed;
    return 0;
}
