/*
 * Checks the kmMat4 and kmVec3 helpers from MatrixMath.h against results worked out by hand.
 * Matrices are written as 16 floats in column-major order through matrixOf, so elements 12–14 hold
 * a translation and element 15 the w term. transform pushes a point through vec3TransformPoint,
 * and the projection and look-at tests check where known points land. The inversion tests cover
 * regular, singular and non-finite matrices, and require that a failed call leave its output as it
 * was. The last tests cover the scalar helpers, nextPowerOfTwo at its boundaries, and the
 * conversion of an affine transform to a GL matrix.
 */
#include <cfloat>
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "engine/gl/MatrixMath.h"

namespace {

// Copies the values into m.mat in list order, so the first four become column 0. Every call here
// passes exactly 16 values, one per element.
kmMat4 matrixOf(std::initializer_list<float> columnMajor) {
    kmMat4 m;
    int i = 0;
    for (float v : columnMajor)
        m.mat[i++] = v;
    return m;
}

kmMat4 identity() {
    kmMat4 m;
    return *mat4LoadIdentity(&m);
}

// Puts a, b, c and d at elements 0, 5, 10 and 15, which is the main diagonal in column-major
// order.
kmMat4 diagonal(float a, float b, float c, float d) {
    return matrixOf({a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, d});
}

// For results that pass through sqrt, trigonometry or division. The message names the failing
// element index.
void expectMatrixNear(const kmMat4& actual, const kmMat4& expected, float tolerance = 1e-6f) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.mat[i], expected.mat[i], tolerance) << "element " << i;
}

// For results built from exactly representable values. Float == treats -0.0f and 0.0f as equal, so
// a signed zero in the expected matrix is harmless.
void expectMatrixEq(const kmMat4& actual, const kmMat4& expected) {
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(actual.mat[i], expected.mat[i]) << "element " << i;
}

// vec3TransformPoint writes into out and returns it. The VectorFunctions test shows that the
// result is divided by the w it comes out with.
kmVec3 transform(const kmMat4& m, kmVec3 p) {
    kmVec3 out;
    return *vec3TransformPoint(&out, &p, &m);
}

void expectVec3Near(kmVec3 actual, kmVec3 expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

} // namespace

// mat4Multiply(out, a, b) gives a × b, so b acts on a point first. With scale × translate the
// translation (1, 2, 3) is scaled to (2, 6, 12).
TEST(MatrixMath, MultiplyAppliesTheRightFactorFirstAndMayWriteOverAnInput) {
    kmMat4 translate, scale = diagonal(2, 3, 4, 1), product;
    mat4MakeTranslation(&translate, 1, 2, 3);

    // translate × scale: scale first, then move; the translation stays as given.
    mat4Multiply(&product, &translate, &scale);
    expectMatrixEq(product, matrixOf({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1}));
    // scale × translate: the translation is scaled too.
    mat4Multiply(&product, &scale, &translate);
    expectMatrixEq(product, matrixOf({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 6, 12, 1}));

    // A full product, by hand: row r of a times column c of b.
    const kmMat4 a = matrixOf({1, 2, 0, 0, 0, 1, 3, 0, 4, 0, 1, 0, 0, 0, 0, 1});
    const kmMat4 b = matrixOf({1, 0, 0, 0, 2, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1});
    // a's rows: (1 0 4 0) (2 1 0 0) (0 3 1 0) (0 0 0 1); b's columns: (1 0 0 0) (2 1 0 0) (0 0 1 0) (5 6 7 1)
    const kmMat4 expected = matrixOf({1, 2, 0, 0, 2, 5, 3, 0, 4, 0, 1, 0, 33, 16, 25, 1});
    kmMat4 inPlace = a;
    // Here out aliases the first input, so the function must read all of a before it overwrites
    // it. It returns its output pointer.
    EXPECT_EQ(mat4Multiply(&inPlace, &inPlace, &b), &inPlace);
    expectMatrixEq(inPlace, expected);
    inPlace = b;
    // Here out aliases the second input instead, and the same product must come out.
    mat4Multiply(&inPlace, &a, &inPlace);
    expectMatrixEq(inPlace, expected);
}

// Arguments run left, right, bottom, top, near, far. Element 0 is 2/(right−left), element 12 is
// −(right+left)/(right−left) = −1, and element 10 is −2/(far−near) = −1. That last term negates z,
// so z = 1 maps to depth −1.
TEST(MatrixMath, OrthographicProjectionMapsTheBoxOntoTheUnitCube) {
    kmMat4 m;
    EXPECT_EQ(mat4MakeOrtho(&m, 0, 480, 0, 320, -1, 1), &m);
    expectMatrixEq(m, matrixOf({2.0f / 480, 0, 0, 0, 0, 2.0f / 320, 0, 0, 0, 0, -1, 0, -1, -1, -0.0f, 1}));
    expectVec3Near(transform(m, {480, 320, 0}), {1, 1, 0});
    expectVec3Near(transform(m, {240, 0, 1}), {0, -1, -1});

    // An off-centre box.
    mat4MakeOrtho(&m, -2, 6, 1, 5, 0, 10);
    // With near 0 and far 10, z = 0 maps to −1 and z = −10 maps to +1, because view space looks
    // down −z.
    expectVec3Near(transform(m, {-2, 1, 0}), {-1, -1, -1});
    expectVec3Near(transform(m, {6, 5, -10}), {1, 1, 1});
}

TEST(MatrixMath, PerspectiveProjection) {
    kmMat4 m;
    // The arguments are field of view in degrees, aspect, near and far. The cotangent is taken of
    // half the field of view. Element 11 = −1 copies −z into w. Worked for z = −0.1: z' = (10.01 −
    // 20)/99.9 = −0.1 and w = 0.1, which divides to −1.
    ASSERT_EQ(mat4MakePerspective(&m, 60, 1.5f, 0.1f, 100), &m);
    // Uses the same degree factor that degreesToRadians uses, so the exact comparison below can
    // hold.
    const float r = 30 * 0.017453f;
    const float cot = std::cos(r) / std::sin(r);
    expectMatrixEq(m, matrixOf({cot / 1.5f, 0, 0, 0, 0, cot, 0, 0, 0, 0, -(100 + 0.1f) / (100 - 0.1f), -1, 0,
                                0, -2 * 0.1f * 100 / (100 - 0.1f), 0}));
    // The near plane maps to depth −1, the far plane to +1.
    EXPECT_NEAR(transform(m, {0, 0, -0.1f}).z, -1, 1e-5);
    EXPECT_NEAR(transform(m, {0, 0, -100}).z, 1, 1e-5);

    const struct {
        float fov, aspect, nearVal, farVal;
    } degenerate[] = {{60, 0, 0.1f, 100}, {60, 1.5f, 5, 5}, {0, 1.5f, 0.1f, 100}};
    for (const auto& d : degenerate) {
        kmMat4 untouched = diagonal(7, 7, 7, 7);
        EXPECT_EQ(mat4MakePerspective(&untouched, d.fov, d.aspect, d.nearVal, d.farVal), nullptr);
        expectMatrixEq(untouched, diagonal(7, 7, 7, 7));
    }
}

TEST(MatrixMath, LookAtMovesTheEyeToTheOriginLookingDownNegativeZ) {
    kmMat4 m;
    const kmVec3 up{0, 1, 0}, origin{0, 0, 0};

    const kmVec3 above{0, 0, 5};
    mat4MakeLookAt(&m, &above, &origin, &up);
    kmMat4 expected;
    // An eye at z = 5 looking at the origin with up +y needs no rotation, so the view is just a
    // move of −5 in z.
    expectMatrixNear(m, *mat4MakeTranslation(&expected, 0, 0, -5));

    // From +x towards the origin: the view's right is −z, its back is +x.
    const kmVec3 side{5, 0, 0};
    mat4MakeLookAt(&m, &side, &origin, &up);
    // Row 0 of the rotation (elements 0, 4, 8) is the right axis (0, 0, −1), and row 2 is the back
    // axis (1, 0, 0). The eye (5, 0, 0) · back = 5 gives a translation of −5. For the point (5, 0,
    // 1), x = −1 and z = 5 − 5 = 0.
    expectMatrixNear(m, matrixOf({0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, -5, 1}));
    expectVec3Near(transform(m, {0, 0, 0}), {0, 0, -5});
    expectVec3Near(transform(m, {5, 0, 1}), {-1, 0, 0});

    // An up vector of any length gives the same view.
    const kmVec3 longUp{0, 10, 0};
    kmMat4 again;
    mat4MakeLookAt(&again, &side, &origin, &longUp);
    // Exact equality: the up vector's length must not enter the result at all.
    expectMatrixEq(again, m);

    // An eye on the point it looks at has no direction: the matrix stays finite.
    mat4MakeLookAt(&m, &origin, &origin, &up);
    // The eye coincides with the target, so there is no view direction. Only finiteness is
    // checked, not particular values.
    for (float v : m.mat)
        EXPECT_TRUE(std::isfinite(v));
}

TEST(MatrixMath, InvertsRegularMatrices) {
    // Column 0 is (0, 1, 0), so x turns onto y. The inverse of this rotation is its transpose.
    kmMat4 translate, rotateZ = matrixOf({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    mat4MakeTranslation(&translate, 1, -2, 3);
    kmMat4 inverseTranslate;
    mat4MakeTranslation(&inverseTranslate, -1, 2, -3);
    const struct {
        const char* name;
        kmMat4 m, inverse;
    } cases[] = {
        {"identity", identity(), identity()},
        {"translation", translate, inverseTranslate},
        {"scale", diagonal(2, 4, 8, 1), diagonal(0.5f, 0.25f, 0.125f, 1)},
        {"quarter turn", rotateZ, matrixOf({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        // Needs row interchanges: no usable pivot on the diagonal.
        {"permutation", matrixOf({0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}),
         matrixOf({0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kmMat4 out;
        // SCOPED_TRACE labels any failure with the case name. A null return stops the case before
        // its output is compared.
        ASSERT_EQ(mat4Invert(&out, &c.m), &out);
        expectMatrixNear(out, c.inverse);
    }

    // A general matrix: the inverse times the matrix is the identity.
    const kmMat4 general = matrixOf({4, 7, 2, 0, 3, 6, 1, 0, 2, 5, 3, 0, 1, 2, 3, 1});
    kmMat4 inverse, product;
    // The general matrix is checked as a two-sided inverse, with a looser tolerance because the
    // error builds up across two operations.
    ASSERT_NE(mat4Invert(&inverse, &general), nullptr);
    expectMatrixNear(*mat4Multiply(&product, &inverse, &general), identity(), 1e-5f);
    expectMatrixNear(*mat4Multiply(&product, &general, &inverse), identity(), 1e-5f);

    // In place, against an identity carried along.
    kmMat4 m = general, work = identity();
    // On success the call returns true, and m must equal the result mat4Invert gave.
    ASSERT_TRUE(mat4InvertInPlace(&m, &work));
    expectMatrixNear(m, inverse);
}

TEST(MatrixMath, SingularMatricesHaveNoInverseAndLeaveTheOutputUntouched) {
    kmMat4 withNaN = identity();
    // Element 5 is the diagonal y entry, so the matrix becomes non-finite while staying otherwise
    // regular.
    withNaN.mat[5] = NAN;
    const struct {
        const char* name;
        kmMat4 m;
    } cases[] = {
        {"zero", kmMat4{}},
        {"flattened axis", diagonal(1, 1, 0, 1)},
        {"equal columns", matrixOf({1, 2, 3, 4, 1, 2, 3, 4, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"rank two", matrixOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})},
        {"not a number", withNaN},
        {"inverse overflows", diagonal(1e-39f, 1, 1, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A diagonal of 9s serves as a marker: any write by a failed call shows up.
        kmMat4 out = diagonal(9, 9, 9, 9);
        EXPECT_EQ(mat4Invert(&out, &c.m), nullptr);
        expectMatrixEq(out, diagonal(9, 9, 9, 9));

        kmMat4 m = c.m, work = identity();
        EXPECT_FALSE(mat4InvertInPlace(&m, &work));
        // NaN never compares equal to itself, so NaN elements are checked with isnan. Every
        // element of m must be unchanged after the in-place call fails.
        for (int i = 0; i < 16; ++i) {
            if (std::isnan(c.m.mat[i]))
                EXPECT_TRUE(std::isnan(m.mat[i]));
            else
                EXPECT_EQ(m.mat[i], c.m.mat[i]);
        }
        // The carried matrix must also be left as the identity on failure.
        expectMatrixEq(work, identity());
    }
}

TEST(MatrixMath, VectorFunctions) {
    kmVec3 v;
    vec3Fill(&v, 3, 4, 0);
    // A 3-4-5 triangle gives an exact length, so EXPECT_EQ is used.
    EXPECT_EQ(vec3Length(&v), 5);
    kmVec3 n;
    expectVec3Near(*vec3Normalize(&n, &v), {0.6f, 0.8f, 0});
    const kmVec3 zero{0, 0, 0};
    // A zero vector normalises to zero rather than dividing by a zero length.
    expectVec3Near(*vec3Normalize(&n, &zero), {0, 0, 0});
    EXPECT_EQ(vec3Normalize(&v, &v), &v); // in place
    expectVec3Near(v, {0.6f, 0.8f, 0});

    const kmVec3 x{1, 0, 0}, y{0, 1, 0}, a{1, 2, 3}, b{4, 5, 6};
    kmVec3 c;
    expectVec3Near(*vec3Cross(&c, &x, &y), {0, 0, 1});
    expectVec3Near(*vec3Cross(&c, &a, &b), {-3, 6, -3});
    expectVec3Near(*vec3Subtract(&c, &a, &b), {-3, -3, -3});
    EXPECT_EQ(vec3Copy(&c, &a), &c);
    expectVec3Near(c, a);

    // m · v for a column vector, element by element.
    const kmMat4 m = matrixOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    kmVec4 in, out;
    // vec4Fill returns its output, so it can be passed straight in. out.x = 1·m[0] + 0·m[4] −
    // 1·m[8] + 2·m[12] = 1 − 9 + 26.
    vec4Transform(&out, vec4Fill(&in, 1, 0, -1, 2), &m);
    EXPECT_EQ(out.x, 1 - 9 + 26);
    EXPECT_EQ(out.y, 2 - 10 + 28);
    EXPECT_EQ(out.z, 3 - 11 + 30);
    EXPECT_EQ(out.w, 4 - 12 + 32);

    // A point is divided by the w it comes out with.
    kmMat4 halve = identity();
    halve.mat[15] = 2;
    halve.mat[12] = 4;
    // The output w is 2 and x gains 4, so (2 + 4, 4, 6)/2 = (3, 2, 3).
    expectVec3Near(transform(halve, {2, 4, 6}), {3, 2, 3});
}

TEST(MatrixMath, ScalarHelpers) {
    EXPECT_EQ(floatSquare(-3), 9);
    EXPECT_EQ(floatMax(1, 2), 2);
    EXPECT_EQ(floatMax(2, 1), 2);
    // The factor is 0.017453, not π/180, so 180 degrees gives 3.14154 rather than π.
    EXPECT_EQ(degreesToRadians(180), 180 * 0.017453f);
    EXPECT_NEAR(degreesToRadians(180), 3.14154f, 1e-5f);
    EXPECT_NE(degreesToRadians(180), static_cast<float>(M_PI));

    const struct {
        std::uint64_t n, expected;
    } powers[] = {{0, 0},
                  {1, 1},
                  {2, 2},
                  {3, 4},
                  {64, 64},
                  {65, 128},
                  {1000, 1024},
                  {(1ull << 32) - 1, 1ull << 32},
                  {1ull << 32, 1ull << 32},
                  {(1ull << 32) + 1, 1ull << 33}};
    // Zero maps to 0, and exact powers map to themselves. The 2^32 rows check that results past 32
    // bits come back whole.
    for (const auto& p : powers)
        EXPECT_EQ(nextPowerOfTwo(p.n), p.expected) << p.n;
}

TEST(MatrixMath, AffineTransformBecomesAColumnMajorMatrix) {
    const CGAffineTransform t = CGAffineTransformMake(1, 2, 3, 4, 5.25, 0.1);
    kmMat4 m = diagonal(9, 9, 9, 9);
    EXPECT_EQ(affineTransformToGLMatrix(&t, &m), &m);
    // The CGAffineTransform fields a, b, c, d, tx, ty become columns (a, b) and (c, d), with the
    // translation (tx, ty) at elements 12 and 13.
    expectMatrixEq(m, matrixOf({1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 5.25f, 0.1f, 0, 1}));

    // The matrix moves a point as the transform does.
    const CGPoint p = CGPointApplyAffineTransform(CGPointMake(2, -1), t);
    // The point (2, −1) maps to (1·2 + 3·(−1) + 5.25, 2·2 + 4·(−1) + 0.1) = (4.25, 0.1) both ways.
    expectVec3Near(transform(m, {2, -1, 0}), {static_cast<float>(p.x), static_cast<float>(p.y), 0});
}
