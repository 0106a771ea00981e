// The functions of <zqmin/vectors.h> that exist in both precisions, written once. vectors_api.cpp includes
// this file twice, each time with its own `Real` and with TWIN giving the exported name.

ZQ_API Real TWIN(V_SMag)(const Real v[3])
{
    if (!present(v))
        return std::numeric_limits<Real>::quiet_NaN();
    return inner<3>(v, v);
}

ZQ_API Real TWIN(V_Mag)(const Real v[3])
{
    if (!present(v))
        return std::numeric_limits<Real>::quiet_NaN();
    return std::sqrt(inner<3>(v, v));
}

ZQ_API int TWIN(V_Norm)(Real v[3])
{
    if (!present(v))
        return 0;
    return normalise<3>(v);
}

ZQ_API int TWIN(V_Norm4)(Real v[4])
{
    if (!present(v))
        return 0;
    return normalise<4>(v);
}

// The tolerance is compared with the true length, because no scaling comes first as it does in
// V_Norm. A vector shorter than the tolerance is set to zero and the answer is 0; one exactly as
// long as a positive tolerance is still normalised.
ZQ_API int TWIN(V_Normt)(Real v[3], Real tolerance)
{
    if (!present(v))
        return 0;
    return divideByLength<3>(v, tolerance);
}

ZQ_API void TWIN(V_Add)(const Real a[3], const Real b[3], Real sum[3])
{
    if (!present(a, b, sum))
        return;
    std::transform(a, a + 3, b, sum, std::plus{});
}

ZQ_API void TWIN(V_Sub)(const Real a[3], const Real b[3], Real difference[3])
{
    if (!present(a, b, difference))
        return;
    std::transform(a, a + 3, b, difference, std::minus{});
}

ZQ_API void TWIN(V_Mult)(const Real v[3], Real product[3], Real scale)
{
    if (!present(v, product))
        return;
    std::transform(v, v + 3, product, [=](Real x) { return scale * x; });
}

ZQ_API void TWIN(V_Neg)(Real v[3])
{
    if (!present(v))
        return;
    std::transform(v, v + 3, v, [](Real x) { return 0 - x; }); // unlike -x, never a negative zero
}

ZQ_API Real TWIN(V_Dot)(const Real a[3], const Real b[3])
{
    if (!present(a, b))
        return std::numeric_limits<Real>::quiet_NaN();
    return inner<3>(a, b);
}

ZQ_API Real TWIN(V_Dot4)(const Real a[4], const Real b[4])
{
    if (!present(a, b))
        return std::numeric_limits<Real>::quiet_NaN();
    return inner<4>(a, b);
}

ZQ_API void TWIN(V_Cross)(const Real a[3], const Real b[3], Real product[3])
{
    if (!present(a, b, product))
        return;
    store(crossProduct(load(a), load(b)), product);
}

// The raw cross product is written to the output and normalised there. Parallel or zero inputs
// have no normal: the output is then zero and the answer 0.
ZQ_API int TWIN(V_Normal)(const Real a[3], const Real b[3], Real normal[3])
{
    if (!present(a, b, normal))
        return 0;
    TWIN(V_Cross)(a, b, normal);
    return normalise<3>(normal);
}

// Tries the x axis first and falls back to the y axis when v lies along x. For v = (0, 0, 2) the
// first attempt gives (0, -1, 0); for v = (5, 0, 0) it fails, and the second gives (0, 0, -1). A
// zero v fails both times and answers 0.
ZQ_API int TWIN(V_Perp)(const Real v[3], Real perpendicular[3])
{
    if (!present(v, perpendicular))
        return 0;
    constexpr Real xAxis[] = {1, 0, 0}, yAxis[] = {0, 1, 0};
    // This copy also keeps v for the second attempt, since the first has already overwritten the
    // output, which may be v itself.
    const auto along = unit(load(v));
    return TWIN(V_Normal)(xAxis, along.data(), perpendicular) ||
           TWIN(V_Normal)(yAxis, along.data(), perpendicular);
}

ZQ_API Real TWIN(V_Distsq)(const Real a[3], const Real b[3])
{
    if (!present(a, b))
        return std::numeric_limits<Real>::quiet_NaN();
    return TWIN(V_SMag)(towards(a, b).data());
}

ZQ_API Real TWIN(V_Dist)(const Real a[3], const Real b[3])
{
    if (!present(a, b))
        return std::numeric_limits<Real>::quiet_NaN();
    return TWIN(V_Mag)(towards(a, b).data());
}

// The distance is signed, positive on the side to which the normal points. The normal may have any
// length: for the point (0, 0, 5), a plane through (0, 0, 2) and the normal (0, 0, 10) the answer
// is 3. A zero normal gives 0.
ZQ_API Real TWIN(V_DistPlane)(const Real point[3], const Real onPlane[3], const Real normal[3])
{
    if (!present(point, onPlane, normal))
        return std::numeric_limits<Real>::quiet_NaN();
    return inner<3>(towards(onPlane, point).data(), unit(load(normal)).data());
}

// Leaves out the normalising of V_Angle. Sine and cosine both carry the product of the two
// lengths, which cancels in atan2, so unit vectors are needed only to keep the products in range.
ZQ_API Real TWIN(V_NAngle)(const Real a[3], const Real b[3])
{
    if (!present(a, b))
        return std::numeric_limits<Real>::quiet_NaN();
    return enclosedAngle(load(a), load(b));
}

ZQ_API Real TWIN(V_Angle)(const Real a[3], const Real b[3])
{
    if (!present(a, b))
        return std::numeric_limits<Real>::quiet_NaN();
    return enclosedAngle(unit(load(a)), unit(load(b)));
}

// The angle is the one at p2, in radians from 0 to pi. If p1 or p3 coincides with p2, its
// direction becomes zero and the angle 0.
ZQ_API Real TWIN(V_Angle3)(const Real p1[3], const Real p2[3], const Real p3[3])
{
    if (!present(p1, p2, p3))
        return std::numeric_limits<Real>::quiet_NaN();
    return enclosedAngle(unit(towards(p2, p1)), unit(towards(p2, p3)));
}

ZQ_API Real TWIN(V_Dihedral)(const Real p1[3], const Real p2[3], const Real p3[3], const Real p4[3])
{
    if (!present(p1, p2, p3, p4))
        return std::numeric_limits<Real>::quiet_NaN();
    // Both plane normals are taken against this one axis, so they differ only by the turn around
    // it. If three successive points lie on a line, one normal is zero and the angle comes out as
    // 0.
    const auto axis = unit(towards(p2, p3));
    const auto near = unit(crossProduct(unit(towards(p2, p1)), axis));
    const auto far = unit(crossProduct(unit(towards(p3, p4)), axis));
    const Real angle = enclosedAngle(near, far);
    // The enclosed angle has no sign, so the sign is taken from the side of the axis on which near
    // x far falls. With p1 = (1, 0, 0), p2 = (0, 0, 0), p3 = (0, 0, 1), the point p4 = (0, 1, 1)
    // gives pi/2 and p4 = (0, -1, 1) gives -pi/2.
    return inner<3>(axis.data(), crossProduct(near, far).data()) < 0 ? -angle : angle;
}

ZQ_API void TWIN(V_SetMat3)(Real to[9], const Real from[9])
{
    if (!present(to, from))
        return;
    store(load<9>(from), to);
}

ZQ_API void TWIN(V_SetMat4)(Real to[16], const Real from[16])
{
    if (!present(to, from))
        return;
    store(load<16>(from), to);
}

ZQ_API void TWIN(V_Transpose33)(const Real from[9], Real to[9])
{
    if (!present(from, to))
        return;
    store(transpose<3>(from), to);
}

ZQ_API void TWIN(V_Transpose44)(const Real from[16], Real to[16])
{
    if (!present(from, to))
        return;
    store(transpose<4>(from), to);
}

ZQ_API void TWIN(V_MultMat3)(const Real a[9], const Real b[9], Real product[9])
{
    if (!present(a, b, product))
        return;
    store(multiply<3, 3>(a, b), product);
}

ZQ_API void TWIN(V_MultMat4)(const Real a[16], const Real b[16], Real product[16])
{
    if (!present(a, b, product))
        return;
    store(multiply<4, 4>(a, b), product);
}

// The vector is a row on the left of the matrix: u[j] is the sum of v[k] * m[3k + j].
ZQ_API void TWIN(V_Trans33)(const Real v[3], const Real m[9], Real u[3])
{
    if (!present(v, m, u))
        return;
    store(multiply<1, 3>(v, m), u);
}

ZQ_API void TWIN(V_Trans44)(const Real v[4], const Real m[16], Real u[4])
{
    if (!present(v, m, u))
        return;
    // The division by w brings the point back to w = 1 and needs a w other than zero. With an
    // identity whose last element is 2, (2, 4, 6, 1) gives w = 2 and becomes (1, 2, 3, 1).
    const auto [x, y, z, w] = multiply<1, 4>(v, m);
    store(std::array<Real, 4>{x / w, y / w, z / w, 1}, u);
}

ZQ_API void TWIN(V_Trans34)(const Real v[3], const Real m[16], Real u[3])
{
    if (!present(v, m, u))
        return;
    // The added 1 lets the translation in the last row of m take effect; a 0 would cancel it.
    Real point[] = {v[0], v[1], v[2], 1};
    TWIN(V_Trans44)(point, m, point);
    store(load(point), u);
}

ZQ_API void TWIN(V_RotateVector3)(Real m[9], const Real axis[3], Real angle)
{
    if (!present(m, axis))
        return;
    store(rotation(load(axis), angle), m);
}

ZQ_API void TWIN(V_RotateVector4)(Real m[16], const Real axis[3], Real angle)
{
    if (!present(m, axis))
        return;
    store(padded(rotation(load(axis), angle)), m);
}

ZQ_API void TWIN(V_RotateAxis3)(Real m[9], char axis, Real angle)
{
    if (!present(m))
        return;
    store(axisRotation(axis, angle), m);
}

ZQ_API void TWIN(V_RotateAxis4)(Real m[16], char axis, Real angle)
{
    if (!present(m))
        return;
    store(padded(axisRotation(axis, angle)), m);
}

ZQ_API void TWIN(V_EmLoadIdentity)(Real m[16])
{
    if (!present(m))
        return;
    store(padded(identity<Real>), m);
}

ZQ_API void TWIN(V_EmLoadmatrix)(Real m[16], const Real from[16])
{
    if (!present(m, from))
        return;
    TWIN(V_SetMat4)(m, from);
}

ZQ_API void TWIN(V_EmMultmatrix)(Real m[16], const Real n[16])
{
    if (!present(m, n))
        return;
    // The new matrix goes on the left, so a row vector meets n first and the old m afterwards. The
    // output is also an input here, which V_MultMat4 allows.
    TWIN(V_MultMat4)(n, m, m);
}

ZQ_API void TWIN(V_EmScale)(Real m[16], Real sx, Real sy, Real sz)
{
    if (!present(m))
        return;
    const Real rowScale[] = {sx, sy, sz};
    // Elements 0 to 3 take sx, 4 to 7 sy and 8 to 11 sz. The last row, which holds the
    // translation, stays as it is.
    for (int i = 0; i < 12; ++i)
        m[i] *= rowScale[i / 4];
}

ZQ_API void TWIN(V_Translate4)(Real m[16], Real tx, Real ty, Real tz)
{
    if (!present(m))
        return;
    const Real shift[] = {tx, ty, tz, 1};
    // Only the last row changes, as if a translation had been multiplied in from the left. The
    // shift therefore passes through the matrix already there: a matrix that doubles x, y and z
    // turns a shift of (1, 2, 3) into a last row of (2, 4, 6, 1).
    store(multiply<1, 4>(shift, m), m + 12);
}

ZQ_API void TWIN(V_EmTranslate)(Real m[16], Real tx, Real ty, Real tz)
{
    if (!present(m))
        return;
    TWIN(V_Translate4)(m, tx, ty, tz);
}
