/* Exports used from C99 alone, through the public header: a dictionary listed and edited by its entries, and
 * engine routines checked against results worked out by hand. Each function answers 0 if every check
 * holds, or the number of the first that failed. */
#include <zqmin/zqmin.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

/* Five entry points exercise the library from plain C: a property dictionary, small engine
   routines, type conversions, the X rules and a bond table. Each builds its own small input, calls
   the library and compares what comes back with fixed numbers, stopping at the first mismatch.
   Checks run in source order and later ones lean on earlier results, as when the X table is filled
   before the bond rules read it. Routines whose names end in an underscore take their scalars by
   address, which is why so many constants are named variables. */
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
    /* Entries count from 0, so 1 is the second one added. Its name comes back as "CHARGES",
       without the ":BYATOM" that it was added with. */
    entry = propDictEntry(dict, 1);
    if (!entry || propEntryInfo(entry, name, (int)sizeof name, &propClass, &rows, &cols) != 0)
        return 2;
    if (strcmp(name, "CHARGES") != 0 || propClass != 2 || rows != 3 || cols != 1)
        return 3;
    /* A buffer of 4 receives "CHA" and the terminator: a name that is too long is cut and the call
       still answers 0. The null pointers skip the class and the dimensions. */
    if (propEntryInfo(entry, cut, (int)sizeof cut, NULL, NULL, NULL) != 0 || strcmp(cut, "CHA") != 0)
        return 4;
    /* With two entries, index 2 is just past the end. Both bad indexes give NULL, while a null
       entry makes the information call answer 1. */
    if (propDictEntry(dict, 2) != NULL || propDictEntry(dict, -1) != NULL ||
        propEntryInfo(NULL, name, 80, NULL, NULL, NULL) != 1)
        return 5;

    /* Marked static, the charges outlive the clearing of the results; deleting them empties the dictionary,
     * which the library then releases. */
    addAttribute(entry, "STATIC", 0);
    /* ENERGY carries no STATIC attribute and goes, so CHARGES moves from index 1 to index 0, where
       the deletion below looks for it. */
    deletePropDictSansSTATIC(&dict);
    if (propDictEntryCount(dict) != 1 || propGetCount("CHARGES", NULL, NULL, NULL, dict) != 3)
        return 6;
    deleteProp(propDictEntry(dict, 0), &dict);
    return dict == NULL ? 0 : 7;
}

/* With the centre at the origin, (p2 - p1) x (p3 - p1) is (1, 1, 1) for the three unit points. */
static int handednessInC(void)
{
    static const double origin[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    static const double above[3] = {1, 1, 1}, below[3] = {-1, -1, -1}, inPlane[3] = {1, -1, 0};
    static const double lost[3] = {0, NAN, 0};
    /* The sign is that of the point's dot product with (1, 1, 1): 3 for `above`, -3 for `below`
       and 1 - 1 + 0 = 0 for `inPlane`. Swapping y and z reverses the normal and so the answer. A
       NaN coordinate or a null centre gives 0, the same as a point in the plane. */
    return calcChirality(origin, x, y, z, above) == 1 && calcChirality(origin, x, y, z, below) == -1 &&
           calcChirality(origin, x, z, y, above) == -1 && calcChirality(origin, x, y, z, inPlane) == 0 &&
           calcChirality(origin, x, y, z, lost) == 0 && calcChirality(NULL, x, y, z, above) == 0;
}

int callEngineRoutinesInC(void)
{
    /* A unit dipole of 1 e Angstrom is 4.80320 Debye. */
    static const double pair[6] = {0, 0, 0, 1, 0, 0}, opposite[2] = {1, -1};
    static const int elements[2] = {6, 1};
    /* The net charge starts at 7 so that a call which leaves it unwritten cannot pass the test for
       0. */
    double netCharge = 7, dipole[3] = {0, 0, 0}, points[6] = {1, 0, 0, 3, 0, 0}, shift[3] = {0, 0, 0};
    const int two = 2, passed = 1;
    char labels[9], verdict[9] = "", label[8];
    const char* cursor = "C12 rest";
    double* zeros;
    double random;

    /* Rows count from 0: hydrogen is in row 0, carbon in 1 and iron in 3. The transition rows
       start iron's at 1 and answer -1 for an element outside them, such as carbon. */
    if (PTrow(1) != 0 || PTrow(6) != 1 || PTrow(26) != 3 || TranRow(26) != 1 || TranRow(6) != -1)
        return 1;
    /* The charges are +1 at the origin and -1 at x = 1, so the sum of charge times position is -1
       e Angstrom. The x component is therefore -4.8032, and adding 4.8032 brings it to about 0. */
    getDipole(2, pair, opposite, &netCharge, dipole);
    if (netCharge != 0 || fabs(dipole[0] + 4.8032) > 1e-3 || dipole[1] != 0 || dipole[2] != 0)
        return 2;
    /* The points are moved in place. Their x values 1 and 3 have the mean 2, which is returned as
       the shift and leaves -1 and 1. */
    centats_(&two, points, shift);
    if (points[0] != -1 || points[3] != 1 || shift[0] != 2)
        return 3;
    /* The third argument is not a plain absolute tolerance: 1e-7 apart matches with 0, yet 0.1
       apart does not match with 0.5. */
    if (fMatch3(1.0, 1.0 + 1e-7, 0) != 1 || fMatch3(1.0, 1.1, 0.5) != 0)
        return 4;
    /* The text fills all 8 characters it is given room for, blanks included, so the zero in the
       ninth byte of `verdict` is what ends the string for strcmp. */
    passfail_(verdict, 8, &passed);
    if (strcmp(verdict, " PASSED ") != 0)
        return 5;
    /* The label ends at the blank, and the answer is its length, 3 for "C12". */
    if (get_label(&cursor, label, (int)sizeof label) != 3 || strcmp(label, "C12") != 0)
        return 6;
    memset(labels, 0, sizeof labels);
    /* Labels lie 4 bytes apart, each an element symbol followed by the atom's number from 1, so
       the second starts at offset 4. */
    load_old_fashion_labels(labels, 4, 2, elements);
    if (strcmp(labels, "C1") != 0 || strcmp(labels + 4, "H2") != 0)
        return 7;
    /* Asking for 3 gives at least four numbers, since index 3 is read as well. The caller owns the
       array and frees it. */
    zeros = initTorZer(3);
    if (!zeros || zeros[0] != 0 || zeros[3] != 0)
        return 8;
    free(zeros);
    random = Drand();
    if (!(random >= 0 && random < 1))
        return 9;
    if (cmpSstr("%1", "C") >= 0)
        return 10;
    if (!handednessInC())
        return 11;
    return 0;
}

/* Lends the address of its parameter, so that the checks can pass literals to a routine that wants
   a pointer. */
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

    /* A negative type can give its magnitude, as -7 gives 7, but -60 gives 0, as do 32 and 101. */
    if (isyb2xOf(-7) != 7 || isyb2xOf(-60) != 0 || isyb2xOf(32) != 0 || isyb2xOf(101) != 0)
        return 1;
    if (isyb2anOf(40) != 6 || isyb2anOf(101) != 6 || isyb2anOf(0) != 1 || isyb2anOf(-26) != 26)
        return 2;
    /* Only the zero hints are filled, here with -1; the -4 already there stays. The answer is 3,
       so it counts that atom too. */
    if (check_free_standing(0, 3, hints, elements) != 3 || hints[0] != -1 || hints[1] != -4 || hints[2] != -1)
        return 3;
    /* With 1 as the first argument the zeros become element-dependent types instead: 32 for iron
       and 15 for chlorine. */
    if (check_free_standing(1, 2, sybyl, ironAndChlorine) != 2 || sybyl[0] != 32 || sybyl[1] != 15)
        return 4;
    /* Type 7 on one side is enough to make the well depth 0, even with carbon as both elements.
       Starting from -1 shows that the 0 was written. */
    getxvdw_(&carbon, &carbon, &lone, &terminal, &rStar, &well);
    if (well != 0)
        return 5;
    getxvdw_(&carbon, &carbon, &terminal, &terminal, &rStar, &well);
    if (!(rStar > 2 && rStar < 5 && well > 0))
        return 6;
    return 0;
}

/* The tolerance is absolute. A NaN makes the comparison false, so a result that is not a number
   fails its check. */
static int near(double a, double b)
{
    return fabs(a - b) < 1e-9;
}

/* The X rules by address, against the values the rules give by hand: a C-C single bond is 1.5 Angstrom at
 * 640 kcal/mol/A^2, a double bond 0.87 and twice as stiff, a triple bond 0.78 and 2.2 times. */
int applyXRulesInC(void)
{
    /* The table is 86 by 86, indexed as row * 86 + column. Static storage keeps its 7396 doubles
       off the stack. */
    static double table[86 * 86];
    static const int carbons[2] = {6, 6}, carbonAndOxygen[2] = {6, 8}, metalAndPoint[2] = {26, 0};
    static const double apart[6] = {0, 0, 0, 2.25, 0, 0}, lost[6] = {0, 0, 0, NAN, 0, 0};
    const int one = 1, two = 2, single = 1, doubleBond = 2, triple = 3, eta = -1;
    const int terminal = 1, linear = 2, trigonal = 3, tetrahedral = 4, fiveFold = 5, point = 7,
              shapeless = 50;
    const int maintainD0 = 1 << 6, none = 0, hydrogen = 1, dummy = 0;
    const double sp3 = 109.5, straight = 175, bent = 100, square = 80, infinite = INFINITY;
    double r0 = -1, k = -1, theta0 = -1, barrier = -1;
    int n = -1;

    init_x_tble_(table);
    if (!near(table[2 * 86 + 2], 0.75) || !near(table[54 * 86 + 54], 2.6) || !near(table[6 * 86 + 1], 1.0))
        return 1;
    /* The atoms are 2.25 apart but the result is 1.5, so for ordinary types the length comes from
       the rules and not from the coordinates. */
    getxbond_(&one, &two, carbons, &tetrahedral, &tetrahedral, &single, apart, &r0, &k, table);
    if (!near(r0, 1.5) || !near(k, 640))
        return 2;
    /* 0.87 * 1.5 = 1.305 and 2 * 640 = 1280. A null table is accepted here. */
    getxbond_(&one, &two, carbonAndOxygen, &trigonal, &terminal, &doubleBond, apart, &r0, &k, NULL);
    if (!near(r0, 1.305) || !near(k, 1280))
        return 3;
    getxbond_(&one, &two, carbons, &linear, &linear, &triple, apart, &r0, &k, table);
    if (!near(r0, 1.17) || !near(k, 1408))
        return 4;
    /* With type 7 on the partner, the rest length is the present distance, 2.25. Bond type -1
       below keeps that length but cuts the stiffness to a fifth, 640 / 5 = 128. */
    getxbond_(&one, &two, metalAndPoint, &tetrahedral, &point, &single, apart, &r0, &k, table);
    if (!near(r0, 2.25) || !near(k, 640))
        return 5;
    getxbond_(&one, &two, metalAndPoint, &tetrahedral, &point, &eta, apart, &r0, &k, table);
    if (!near(r0, 2.25) || !near(k, 128))
        return 6;
    /* Earlier calls have written both results, so they are reset to -1 to show that a NaN
       coordinate leaves them untouched. */
    r0 = k = -1;
    getxbond_(&one, &two, metalAndPoint, &tetrahedral, &point, &single, lost, &r0, &k, table);
    if (r0 != -1 || k != -1)
        return 7;

    getxbend_(&none, &none, &none, &terminal, &tetrahedral, &terminal, &sp3, &theta0, &k, &none);
    if (!near(theta0, 109.471) || !near(k, 0.02))
        return 8;
    getxbend_(&none, &none, &none, &terminal, &linear, &terminal, &straight, &theta0, &k, NULL);
    if (!near(theta0, 180) || !near(k, 0.08))
        return 9;
    /* A type 7 centre keeps the present angle, 100, where the linear centre above turned 175 into
       180. */
    getxbend_(&none, &none, &none, &terminal, &point, &terminal, &bent, &theta0, &k, NULL);
    if (!near(theta0, 100) || !near(k, 0.16))
        return 10;
    /* Type 50 at an end gives a force constant of 0, so the 180 returned with it has no effect. */
    getxbend_(&none, &none, &none, &shapeless, &tetrahedral, &terminal, &sp3, &theta0, &k, NULL);
    if (!near(theta0, 180) || !near(k, 0))
        return 11;
    /* For a centre of type 50 the bit in `maintainD0` decides. With it, 175 becomes 180 at 0.24
       and 100 stays 100 at 0.12; without it the force constant is 0. */
    getxbend_(&none, &none, &none, &terminal, &shapeless, &terminal, &straight, &theta0, &k, &maintainD0);
    if (!near(theta0, 180) || !near(k, 0.24))
        return 12;
    getxbend_(&none, &none, &none, &terminal, &shapeless, &terminal, &bent, &theta0, &k, &maintainD0);
    if (!near(theta0, 100) || !near(k, 0.12))
        return 13;
    getxbend_(&none, &none, &none, &terminal, &shapeless, &terminal, &bent, &theta0, &k, &none);
    if (!near(theta0, 60) || !near(k, 0))
        return 14;
    /* A five-fold centre picks between 120 and 90 by the present angle: 100 goes to 120 and 80 to
       90. The switch is thus not halfway, as 100 is nearer to 90. */
    getxbend_(&none, &none, &none, &terminal, &fiveFold, &terminal, &bent, &theta0, &k, NULL);
    if (!near(theta0, 120) || !near(k, 0.05))
        return 15;
    getxbend_(&none, &none, &none, &terminal, &fiveFold, &terminal, &square, &theta0, &k, NULL);
    if (!near(theta0, 90))
        return 16;
    /* Reset first, because an infinite angle must leave the result as it was. */
    theta0 = -1;
    getxbend_(&none, &none, &none, &terminal, &point, &terminal, &infinite, &theta0, &k, NULL);
    if (theta0 != -1)
        return 17;

    getxoop_(&hydrogen, &carbons[0], &hydrogen, &hydrogen, &trigonal, &k, NULL);
    if (!near(k, 480))
        return 18;
    /* One neighbour of element 0 is enough to turn the out-of-plane term off. */
    getxoop_(&hydrogen, &carbons[0], &dummy, &hydrogen, &trigonal, &k, NULL);
    if (!near(k, 0))
        return 19;

    getxtor_(&terminal, &trigonal, &trigonal, &terminal, &sp3, &sp3, &single, &n, &barrier, NULL);
    if (n != 2 || !near(barrier, 8))
        return 20;
    getxtor_(&terminal, &tetrahedral, &tetrahedral, &terminal, &sp3, &sp3, &single, &n, &barrier, NULL);
    if (n != 3 || !near(barrier, 0.2))
        return 21;
    getxtor_(&terminal, &tetrahedral, &tetrahedral, &terminal, &sp3, &sp3, &doubleBond, &n, &barrier, NULL);
    if (n != 3 || !near(barrier, 8))
        return 22;
    /* An angle of 176 degrees leaves the torsion nearly undefined, so the barrier drops from 8 to
       0 for the same trigonal pair. */
    getxtor_(&terminal, &trigonal, &trigonal, &terminal, &sp3, &(double){176}, &single, &n, &barrier, NULL);
    if (n != 3 || !near(barrier, 0))
        return 23;
    return 0;
}

/* A bond table built, read and edited from C: ethanol's heavy atoms, C1-C2 single, C2-O3 double for the
 * while. */
int editBondTableInC(void)
{
    const int one = 1, two = 2, three = 3, single = 1, doubleBond = 2, far = 1000;
    int count = -1, list[31], answer = 0;
    MmBondTable* table = mallocBondTable(3, 4, 1.0f);
    MmBondTable* copy;

    if (!table)
        return 1;
    /* The underscore calls take atom numbers from 1 by address, the C calls take indexes from 0 by
       value, so (1, 2, 2) is the double bond between atoms 2 and 3. Atom 2 has neighbours 1 and 3,
       whose sum is 4 in either order, and a 0 ends the list. Atom 1000 is out of range and gives
       12. Deleting answers how many bonds went: 1, then 0. The chain sets `answer` instead of
       returning, so that the table is freed below. */
    if (add_bondType_(table, &one, &two, &single) != 0 || add_bondTypeC(table, 1, 2, 2) != 0)
        answer = 2;
    else if (isConnc(table, 0, 1) != 1 || isConn_(table, &three, &two) != 2 || isConnc(table, 0, 2) != 0)
        answer = 3;
    else if (connected_atoms_(table, &two, &count, list) != 0 || count != 2 || list[0] + list[1] != 4 ||
             list[2] != 0)
        answer = 4;
    else if (add_bondType_(table, &one, &far, &doubleBond) != 12 ||
             connected_atoms_(table, &far, &count, list) != 12)
        answer = 5;
    else if (del_bond_(table, &two, &three) != 1 || del_bond_(table, &two, &three) != 0 ||
             isConnc(table, 1, 2) != 0)
        answer = 6;
    else if (!(copy = dupBondTable(table)))
        answer = 7;
    else {
        /* Clearing the original must leave the duplicate's bonds alone, which shows that the two
           share no storage. Each is freed separately. */
        clearBondTable(table);
        if (isConnc(table, 0, 1) != 0 || isConnc(copy, 1, 0) != 1)
            answer = 8;
        freeBondTable(copy);
    }
    freeBondTable(table);
    return answer;
}
