/* The geometry kit from C99, in both precisions, against results worked out by hand. Each function answers
 * 0 if every check holds, or the number of the first that failed. */
#include <zqmin/zqmin.h>

#include <math.h>

/* Runs one body of vector, matrix and rotation checks twice, once on float routines and once on
   double, then tests the routines that mix or convert precisions. The macro holds the shared body,
   and its return statements leave the function it is expanded in, so a failed check ends that
   function at once. Matrices are flat arrays of 9 or 16 entries, and a vector multiplies them as a
   row: x times the matrix 1..9 gives 1, 2, 3, and a translation sits in entries 12 to 14. The
   entry point at the end runs the three groups in order and shifts their failure numbers apart. */
#define HALF_PI 1.5707963267948966

/* One body for both precisions: REAL is the type and NAME(f) the routine of that precision. */
#define VECTOR_CHECKS(REAL, NAME, TOLERANCE)                                                                 \
    {                                                                                                        \
        const REAL a[3] = {1, 2, 3}, b[3] = {4, 5, 6}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};                   \
        const REAL origin[3] = {0, 0, 0}, high[3] = {0, 0, 5}, up[3] = {0, 0, 2}, ones[3] = {1, 1, 1};       \
        const REAL p4[3] = {0, 1, 1}, z[3] = {0, 0, 1}, a4[4] = {1, 2, 3, 4}, b4[4] = {1, 1, 1, 1};          \
        const REAL counting[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};                                                \
        REAL v[3], w[3], v4[4], m[9], n[9], t[16], s[16], u[16];                                             \
        int i;                                                                                               \
        NAME(V_Add)(a, b, v);                                                                                \
        if (v[0] != 5 || v[1] != 7 || v[2] != 9)                                                             \
            return 1;                                                                                        \
        NAME(V_Sub)(a, b, v);                                                                                \
        if (v[0] != -3 || v[1] != -3 || v[2] != -3)                                                          \
            return 2;                                                                                        \
        NAME(V_Mult)(a, v, 2);                                                                               \
        NAME(V_Neg)(v);                                                                                      \
        if (v[0] != -2 || v[1] != -4 || v[2] != -6)                                                          \
            return 3;                                                                                        \
        NAME(V_Cross)(a, b, v);                                                                              \
        if (v[0] != -3 || v[1] != 6 || v[2] != -3 || NAME(V_Dot)(a, b) != 32 || NAME(V_Dot4)(a4, b4) != 10)  \
            return 4;                                                                                        \
        if (NAME(V_SMag)(a) != 14 || fabs(NAME(V_Mag)(a) - sqrt(14.0)) > TOLERANCE ||                        \
            NAME(V_Distsq)(a, b) != 27 || fabs(NAME(V_Dist)(a, b) - sqrt(27.0)) > TOLERANCE)                 \
            return 5;                                                                                        \
        v[0] = 3, v[1] = 4, v[2] = 0;                                                                        \
        if (NAME(V_Norm)(v) != 1 || fabs(v[0] - 0.6) > TOLERANCE || fabs(v[1] - 0.8) > TOLERANCE)            \
            return 6;                                                                                        \
        v[0] = v[1] = v[2] = 0;                                                                              \
        if (NAME(V_Norm)(v) != 0 || NAME(V_Normal)(x, x, w) != 0)                                            \
            return 7;                                                                                        \
        v[0] = 0.5, v[1] = 0, v[2] = 0;                                                                      \
        if (NAME(V_Normt)(v, 1) != 0 || v[0] != 0)                                                           \
            return 8;                                                                                        \
        v4[0] = 0, v4[1] = 0, v4[2] = 0, v4[3] = 2;                                                          \
        if (NAME(V_Norm4)(v4) != 1 || v4[3] != 1)                                                            \
            return 9;                                                                                        \
        if (NAME(V_Normal)(x, y, v) != 1 || v[2] != 1 || NAME(V_Perp)(a, w) != 1 ||                          \
            fabs(NAME(V_Dot)(a, w)) > TOLERANCE || fabs(NAME(V_Mag)(w) - 1) > TOLERANCE)                     \
            return 10;                                                                                       \
        if (fabs(NAME(V_DistPlane)(high, origin, up) - 5) > TOLERANCE ||                                     \
            fabs(NAME(V_Angle)(x, a) - acos(1 / sqrt(14.0))) > TOLERANCE ||                                  \
            fabs(NAME(V_NAngle)(x, y) - HALF_PI) > TOLERANCE ||                                              \
            fabs(NAME(V_Angle3)(x, origin, y) - HALF_PI) > TOLERANCE ||                                      \
            fabs(fabs(NAME(V_Dihedral)(x, origin, y, p4)) - HALF_PI) > TOLERANCE)                            \
            return 11;                                                                                       \
        /* Matrices by rows: the transpose of 1..9 reads down its columns. */                                \
        NAME(V_SetMat3)(m, counting);                                                                        \
        NAME(V_Transpose33)(m, n);                                                                           \
        if (n[1] != 4 || n[3] != 2 || n[8] != 9)                                                             \
            return 12;                                                                                       \
        NAME(V_MultMat3)(m, n, n);                                                                           \
        if (n[0] != 14 || n[1] != 32 || n[4] != 77) /* rows times rows */                                    \
            return 13;                                                                                       \
        NAME(V_Trans33)(x, counting, v);                                                                     \
        if (v[0] != 1 || v[1] != 2 || v[2] != 3)                                                             \
            return 14;                                                                                       \
        NAME(V_RotateAxis3)(m, 'z', (REAL)HALF_PI);                                                          \
        NAME(V_Trans33)(x, m, v);                                                                            \
        if (fabs(v[0]) > TOLERANCE || fabs(v[1] - 1) > TOLERANCE)                                            \
            return 15;                                                                                       \
        NAME(V_RotateVector3)(m, z, (REAL)HALF_PI);                                                          \
        NAME(V_Trans33)(x, m, v);                                                                            \
        if (fabs(v[0]) > TOLERANCE || fabs(v[1] + 1) > TOLERANCE)                                            \
            return 16;                                                                                       \
        NAME(V_EmLoadIdentity)(t);                                                                           \
        NAME(V_EmScale)(t, 2, 3, 4);                                                                         \
        NAME(V_Trans34)(ones, t, v);                                                                         \
        if (v[0] != 2 || v[1] != 3 || v[2] != 4)                                                             \
            return 17;                                                                                       \
        NAME(V_EmLoadIdentity)(t);                                                                           \
        NAME(V_EmTranslate)(t, 1, 2, 3);                                                                     \
        NAME(V_Trans34)(origin, t, v);                                                                       \
        if (v[0] != 1 || v[1] != 2 || v[2] != 3 || t[12] != 1 || t[14] != 3)                                 \
            return 18;                                                                                       \
        NAME(V_EmLoadIdentity)(s);                                                                           \
        NAME(V_Translate4)(s, 1, 2, 3);                                                                      \
        NAME(V_Transpose44)(s, u);                                                                           \
        NAME(V_Transpose44)(u, u);                                                                           \
        NAME(V_SetMat4)(s, u);                                                                               \
        NAME(V_Trans34)(origin, s, v);                                                                       \
        if (v[0] != 1 || v[1] != 2 || v[2] != 3)                                                             \
            return 19;                                                                                       \
        /* Rotating by a quarter turn four times about any axis comes back to the start. */                  \
        NAME(V_EmLoadIdentity)(u);                                                                           \
        for (i = 0; i < 4; ++i) {                                                                            \
            NAME(V_RotateAxis4)(s, 'x', (REAL)HALF_PI);                                                      \
            NAME(V_EmMultmatrix)(u, s);                                                                      \
        }                                                                                                    \
        NAME(V_RotateVector4)(s, y, (REAL)(2 * HALF_PI));                                                    \
        NAME(V_MultMat4)(s, s, s);                                                                           \
        NAME(V_EmLoadmatrix)(t, s);                                                                          \
        NAME(V_EmMultmatrix)(u, t);                                                                          \
        for (i = 0; i < 16; ++i)                                                                             \
            if (fabs(u[i] - (i % 5 == 0)) > 10 * TOLERANCE)                                                  \
                return 20;                                                                                   \
        v4[0] = 1, v4[1] = 2, v4[2] = 3, v4[3] = 1;                                                          \
        NAME(V_Trans44)(v4, u, v4);                                                                          \
        if (fabs(v4[0] - 1) > 10 * TOLERANCE || fabs(v4[2] - 3) > 10 * TOLERANCE)                            \
            return 21;                                                                                       \
    }

/* Whole-number results are compared exactly even in float, because small integers and their sums
   and products have no rounding there. Only roots, angles and rotations go through the tolerance.
   A new check with a fractional result needs the tolerance too, or it may hold in one precision
   and fail in the other. */
static int singlePrecision(void)
{
/* The shared body wraps its routine names in NAME(...), so the float pass needs a macro that
   returns the name unchanged: NAME(V_Add) stays V_Add. It has to be defined where the body is
   expanded, not where the body is written. */
#define SINGLE(f) f
    /* The quarter turn rounded to float is off by about 4e-8, so a rotated x axis keeps a tiny
       remainder where 0 is expected; 1e-5 absorbs that, and the checks on chained 4x4 products
       allow ten times more. Two conventions are fixed here: V_RotateAxis3 about z takes x to +y,
       while V_RotateVector3 about the same axis takes x to -y. The body also passes one array as
       both input and output, as in V_MultMat4(s, s, s), so those routines must not overwrite
       entries they still have to read. */
    VECTOR_CHECKS(float, SINGLE, 1e-5)
#undef SINGLE
    return 0;
}

/* The same checks in the same order, so a number returned here names the same check as in the
   float pass. Degenerate input is covered in both: normalizing a zero vector must return 0, and so
   must the normal of two parallel vectors. */
static int doublePrecision(void)
{
/* Pastes a d onto the routine name: V_Add becomes V_Addd and V_Dot4 becomes V_Dot4d. A routine
   added to the shared body must therefore exist under both names, or one of the two passes will
   not build. */
#define DOUBLE(f) f##d
    /* The bound of 1e-12 is far below float accuracy: sqrt(14) taken in float is wrong by roughly
       1e-7, so a double routine that drops to float on the way fails here although it would pass
       at 1e-5. */
    VECTOR_CHECKS(double, DOUBLE, 1e-12)
#undef DOUBLE
    return 0;
}

/* The routines that exist in one form, or that pass between the precisions. */
static int mixedPrecision(void)
{
    static const double inside[3] = {0.5, 0.5, 0.5}, outside[3] = {2.5, 0.5, 0.5}, v[4] = {1, 2, 3, 1};
    double d[16], back[16], u[4];
    float f[16], product[16];
    int i;

    /* The result is the fraction of the segment that lies before the box wall. From x = 0.5 to 2.5
       with the wall at 1, it is (1 - 0.5) / (2.5 - 0.5) = 0.25. A segment that stays inside, here
       one of zero length, must give exactly 1 and not divide by its length. */
    if (V_IntersectBox(inside, inside, 0, 1, 0, 1, 0, 1) != 1 ||
        fabs(V_IntersectBox(inside, outside, 0, 1, 0, 1, 0, 1) - 0.25) > 1e-12)
        return 1;
    /* Builds the diagonal 2, 2, 2, 1, whose values are exact in float, so the conversions below
       can be compared without a tolerance. */
    V_EmLoadIdentityd(d);
    V_EmScaled(d, 2, 2, 2);
    V_DtoFMat4(d, f);
    V_FtoDMat4(f, back);
    /* The 3x3 forms receive the same 16-entry arrays. Entry 4 is the centre of a 3x3 matrix but
       the start of the second row of a 4x4 one, where d holds 0. Expecting 0 means that nine
       entries are copied in sequence; picking out the upper left block would put 2 there. */
    V_DtoFMat3(d, f);
    V_FtoDMat3(f, back);
    if (back[0] != 2 || back[4] != 0 || f[4] != 0)
        return 2;
    /* Fills all 16 entries of f again, so the mixed product does not depend on what the 3x3
       conversion left in it. */
    V_DtoFMat4(d, f);
    V_MultMat4df(d, f, product);
    V_MultMat4x4_1x4d(d, v, u);
    /* The diagonal squared is 4, 4, 4, 1. Entry 15 has to be tested first, since 15 is also a
       multiple of 5 and would otherwise be expected to be 4. */
    for (i = 0; i < 16; ++i)
        if (product[i] != (i == 15 ? 1 : i % 5 == 0 ? 4 : 0))
            return 3;
    /* The row 1, 2, 3, 1 is scaled by 2 in its first three entries, giving 2 and 6 at positions 0
       and 2, while the fourth stays 1. */
    if (u[0] != 2 || u[2] != 6 || u[3] != 1)
        return 4;
    /* At this point d still holds the scaling by 2. Multiplying the viewport onto it would make
       d[0] 100, so the expected 50 requires the old matrix to be replaced. */
    V_EmViewport(d, 0, 0, 100, 50);
    /* The scale is half the size and the shift is half of the size less one: 100 / 2 = 50 and (100
       - 1) / 2 = 49.5. Coordinates from -1 to 1 thus map to -0.5 to 99.5, which puts pixel centres
       on whole numbers from 0 to 99. */
    if (d[0] != 50 || d[5] != 25 || d[12] != 49.5 || d[13] != 24.5)
        return 5;
    return 0;
}

/* Stops at the first group that fails, and the later groups are then not run. The shared body
   numbers its checks up to 21, so steps of 100 keep the groups apart: 11 is check 11 in float, 111
   the same check in double, and 203 the third mixed check. */
int useVectorKitInC(void)
{
    int failed = singlePrecision();
    if (failed)
        return failed;
    if ((failed = doublePrecision()))
        return 100 + failed;
    if ((failed = mixedPrecision()))
        return 200 + failed;
    return 0;
}
