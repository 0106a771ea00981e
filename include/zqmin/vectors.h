/* A small geometry kit in single precision, with twins in double precision whose names end in "d".
 *
 * Matrices are stored by rows. A point is a row vector, transformed as v M, so the translation of a 4 x 4
 * transform is its last row. Angles are radians. An output may be the same array as an input. A null array
 * makes a routine do nothing and answer NaN, or 0 where it answers success. */
#ifndef ZQMIN_VECTORS_H
#define ZQMIN_VECTORS_H

#include <zqmin/export.h>

/* ---- Vectors */

ZQ_API float V_Mag(const float v[3]);
ZQ_API double V_Magd(const double v[3]);

/* The squared length. */
ZQ_API float V_SMag(const float v[3]);
ZQ_API double V_SMagd(const double v[3]);

/* These answer 1, or 0 and leave the zero vector if the length is below 1e-12 (or `tolerance`). */
ZQ_API int V_Norm(float v[3]);
ZQ_API int V_Normd(double v[3]);
ZQ_API int V_Norm4(float v[4]);
ZQ_API int V_Norm4d(double v[4]);
ZQ_API int V_Normt(float v[3], float tolerance);
ZQ_API int V_Normtd(double v[3], double tolerance);

ZQ_API void V_Add(const float a[3], const float b[3], float sum[3]);
ZQ_API void V_Addd(const double a[3], const double b[3], double sum[3]);
ZQ_API void V_Sub(const float a[3], const float b[3], float difference[3]);
ZQ_API void V_Subd(const double a[3], const double b[3], double difference[3]);
ZQ_API void V_Mult(const float v[3], float product[3], float scale);
ZQ_API void V_Multd(const double v[3], double product[3], double scale);
ZQ_API void V_Neg(float v[3]);
ZQ_API void V_Negd(double v[3]);
ZQ_API float V_Dot(const float a[3], const float b[3]);
ZQ_API double V_Dotd(const double a[3], const double b[3]);
ZQ_API float V_Dot4(const float a[4], const float b[4]);
ZQ_API double V_Dot4d(const double a[4], const double b[4]);
ZQ_API void V_Cross(const float a[3], const float b[3], float product[3]);
ZQ_API void V_Crossd(const double a[3], const double b[3], double product[3]);

/* A unit vector at right angles to the given ones. The answer is as for V_Norm. */
ZQ_API int V_Normal(const float a[3], const float b[3], float normal[3]);
ZQ_API int V_Normald(const double a[3], const double b[3], double normal[3]);
ZQ_API int V_Perp(const float v[3], float perpendicular[3]);
ZQ_API int V_Perpd(const double v[3], double perpendicular[3]);

/* ---- Distances and angles. Degenerate input gives 0. */

ZQ_API float V_Dist(const float a[3], const float b[3]);
ZQ_API double V_Distd(const double a[3], const double b[3]);
ZQ_API float V_Distsq(const float a[3], const float b[3]);
ZQ_API double V_Distsqd(const double a[3], const double b[3]);

/* Positive on the side that the normal, of any length, points to. */
ZQ_API float V_DistPlane(const float point[3], const float onPlane[3], const float normal[3]);
ZQ_API double V_DistPlaned(const double point[3], const double onPlane[3], const double normal[3]);

/* The angle between two vectors, 0 to pi. V_NAngle does not normalise them first. */
ZQ_API float V_Angle(const float a[3], const float b[3]);
ZQ_API double V_Angled(const double a[3], const double b[3]);
ZQ_API float V_NAngle(const float a[3], const float b[3]);
ZQ_API double V_NAngled(const double a[3], const double b[3]);

/* The angle at p2. The by-address forms answer NaN when a point is missing. */
ZQ_API float V_Angle3(const float p1[3], const float p2[3], const float p3[3]);
ZQ_API double V_Angle3d(const double p1[3], const double p2[3], const double p3[3]);
ZQ_API void vangle3d_(const double p1[3], const double p2[3], const double p3[3], double* angle);

/* -pi to pi; positive when, looking from p2 to p3, p4 lies clockwise from p1. */
ZQ_API float V_Dihedral(const float p1[3], const float p2[3], const float p3[3], const float p4[3]);
ZQ_API double V_Dihedrald(const double p1[3], const double p2[3], const double p3[3], const double p4[3]);
ZQ_API void vdihedrald_(const double p1[3], const double p2[3], const double p3[3], const double p4[3],
                        double* angle);

/* 1 if both ends lie in the box. Else the fraction of the way from p0 to p1 at which the segment meets a face
 * (tried as xmax, xmin, ymax and so on), negative if it enters there; 0 if it meets none. */
ZQ_API double V_IntersectBox(const double p0[3], const double p1[3], double xmin, double xmax, double ymin,
                             double ymax, double zmin, double zmax);

/* ---- Matrices */

ZQ_API void V_SetMat3(float to[9], const float from[9]);
ZQ_API void V_SetMat3d(double to[9], const double from[9]);
ZQ_API void V_SetMat4(float to[16], const float from[16]);
ZQ_API void V_SetMat4d(double to[16], const double from[16]);
ZQ_API void V_DtoFMat3(const double from[9], float to[9]);
ZQ_API void V_DtoFMat4(const double from[16], float to[16]);
ZQ_API void V_FtoDMat3(const float from[9], double to[9]);
ZQ_API void V_FtoDMat4(const float from[16], double to[16]);
ZQ_API void V_Transpose33(const float from[9], float to[9]);
ZQ_API void V_Transpose33d(const double from[9], double to[9]);
ZQ_API void V_Transpose44(const float from[16], float to[16]);
ZQ_API void V_Transpose44d(const double from[16], double to[16]);
ZQ_API void V_MultMat3(const float a[9], const float b[9], float product[9]);
ZQ_API void V_MultMat3d(const double a[9], const double b[9], double product[9]);
ZQ_API void V_MultMat4(const float a[16], const float b[16], float product[16]);
ZQ_API void V_MultMat4d(const double a[16], const double b[16], double product[16]);
ZQ_API void V_MultMat4df(const double a[16], const float b[16], float product[16]);

/* u = v M. With a 4 x 4 matrix the result is divided by its fourth component. */
ZQ_API void V_Trans33(const float v[3], const float m[9], float u[3]);
ZQ_API void V_Trans33d(const double v[3], const double m[9], double u[3]);
ZQ_API void V_Trans34(const float v[3], const float m[16], float u[3]);
ZQ_API void V_Trans34d(const double v[3], const double m[16], double u[3]);
ZQ_API void V_Trans44(const float v[4], const float m[16], float u[4]);
ZQ_API void V_Trans44d(const double v[4], const double m[16], double u[4]);

/* u = M v, the one product with a column vector. */
ZQ_API void V_MultMat4x4_1x4d(const double m[16], const double v[4], double u[4]);

/* Turns a column vector by +angle about the unit axis, and so a row vector (V_Trans33) by -angle. */
ZQ_API void V_RotateVector3(float m[9], const float axis[3], float angle);
ZQ_API void V_RotateVector3d(double m[9], const double axis[3], double angle);
ZQ_API void V_RotateVector4(float m[16], const float axis[3], float angle);
ZQ_API void V_RotateVector4d(double m[16], const double axis[3], double angle);

/* Turns a row vector by +angle about 'x', 'y' or 'z'. Any other letter gives the identity. */
ZQ_API void V_RotateAxis3(float m[9], char axis, float angle);
ZQ_API void V_RotateAxis3d(double m[9], char axis, double angle);
ZQ_API void V_RotateAxis4(float m[16], char axis, float angle);
ZQ_API void V_RotateAxis4d(double m[16], char axis, double angle);

/* ---- Composing a transform */

ZQ_API void V_EmLoadIdentity(float m[16]);
ZQ_API void V_EmLoadIdentityd(double m[16]);
ZQ_API void V_EmLoadmatrix(float m[16], const float from[16]);
ZQ_API void V_EmLoadmatrixd(double m[16], const double from[16]);

/* M becomes N M: the new step is applied before those that M holds. */
ZQ_API void V_EmMultmatrix(float m[16], const float n[16]);
ZQ_API void V_EmMultmatrixd(double m[16], const double n[16]);
ZQ_API void V_EmScale(float m[16], float sx, float sy, float sz);
ZQ_API void V_EmScaled(double m[16], double sx, double sy, double sz);
ZQ_API void V_EmTranslate(float m[16], float tx, float ty, float tz);
ZQ_API void V_EmTranslated(double m[16], double tx, double ty, double tz);
ZQ_API void V_Translate4(float m[16], float tx, float ty, float tz);
ZQ_API void V_Translate4d(double m[16], double tx, double ty, double tz);

/* From the square of edge 2 about the origin to the pixels of a window. */
ZQ_API void V_EmViewport(double m[16], int x, int y, int width, int height);

#endif
