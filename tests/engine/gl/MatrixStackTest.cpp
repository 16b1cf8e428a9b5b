#include <gtest/gtest.h>

#include "engine/gl/MatrixMath.h"
#include "engine/gl/MatrixStack.h"

namespace {

kmMat4 translation(float x, float y, float z) {
    kmMat4 m;
    return *mat4MakeTranslation(&m, x, y, z);
}

kmMat4 identity() {
    kmMat4 m;
    return *mat4LoadIdentity(&m);
}

bool equal(const kmMat4& a, const kmMat4& b) {
    for (int i = 0; i < 16; ++i)
        if (a.mat[i] != b.mat[i]) return false;
    return true;
}

kmMat4 topOf(GLenum mode) {
    kmMat4 m;
    m.mat[0] = 12345; // a marker: the top was not written
    matrixModeGetTop(mode, &m);
    return m;
}

// Each test starts with no matrix stacks, as after the director ends.
class MatrixModes : public ::testing::Test {
protected:
    void SetUp() override { matrixModeFreeAll(); }
    void TearDown() override { matrixModeFreeAll(); }
};

} // namespace

TEST(MatrixStack, GrowsByFiftyWhenFullAndKeepsItsContents) {
    MatrixStack s;
    matrixStackInit(&s);
    EXPECT_EQ(s.capacity, 30);
    EXPECT_EQ(s.itemCount, 0);
    EXPECT_EQ(s.top, nullptr);

    for (int i = 1; i <= 29; ++i) {
        const kmMat4 m = translation(static_cast<float>(i), 0, 0);
        matrixStackPush(&s, &m);
    }
    EXPECT_EQ(s.capacity, 30);
    const kmMat4 thirtieth = translation(30, 0, 0);
    matrixStackPush(&s, &thirtieth);
    EXPECT_EQ(s.capacity, 80);
    EXPECT_EQ(s.itemCount, 30);
    EXPECT_TRUE(equal(*s.top, thirtieth));

    // Pushing the top itself while the storage moves.
    matrixStackPush(&s, s.top);
    EXPECT_TRUE(equal(*s.top, thirtieth));
    matrixStackPop(&s);
    matrixStackPop(&s);
    EXPECT_TRUE(equal(*s.top, translation(29, 0, 0)));
    for (int i = 29; i >= 2; --i)
        matrixStackPop(&s);
    EXPECT_EQ(s.itemCount, 1);
    EXPECT_TRUE(equal(*s.top, translation(1, 0, 0)));

    // Popped empty, and once more: no top and nothing read outside the storage.
    matrixStackPop(&s);
    EXPECT_EQ(s.itemCount, 0);
    EXPECT_EQ(s.top, nullptr);
    matrixStackPop(&s);
    EXPECT_EQ(s.itemCount, 0);

    matrixStackRelease(&s);
    EXPECT_EQ(s.capacity, 0);
    EXPECT_EQ(s.top, nullptr);
    // A released (or never initialised) stack takes a push safely.
    const kmMat4 m = translation(7, 0, 0);
    matrixStackPush(&s, &m);
    EXPECT_EQ(s.itemCount, 1);
    EXPECT_TRUE(equal(*s.top, m));
}

TEST_F(MatrixModes, StacksAreBuiltOnFirstUseWithAnIdentityAndModelViewCurrent) {
    for (GLenum mode : {kMatrixModeModelView, kMatrixModeProjection, kMatrixModeTexture})
        EXPECT_TRUE(equal(topOf(mode), identity())) << mode;

    matrixModeTranslate(1, 2, 3); // goes to model-view
    EXPECT_TRUE(equal(topOf(kMatrixModeModelView), translation(1, 2, 3)));
    EXPECT_TRUE(equal(topOf(kMatrixModeProjection), identity()));

    // Another mode value neither selects nor answers.
    matrixModeSelect(kMatrixModeProjection);
    matrixModeSelect(0x1703);
    matrixModeTranslate(0, 0, 5);
    EXPECT_TRUE(equal(topOf(kMatrixModeProjection), translation(0, 0, 5)));
    const kmMat4 untouched = topOf(0x1703);
    EXPECT_EQ(untouched.mat[0], 12345);
}

TEST_F(MatrixModes, PushPopLoadAndMultiplyActOnTheSelectedStackOnly) {
    const GLenum modes[] = {kMatrixModeModelView, kMatrixModeProjection, kMatrixModeTexture};
    for (GLenum mode : modes) {
        SCOPED_TRACE(mode);
        matrixModeFreeAll();
        matrixModeSelect(mode);
        const kmMat4 a = translation(1, 0, 0), b = translation(0, 2, 0);
        matrixModeMultiply(&a);
        matrixModePush();
        EXPECT_TRUE(equal(topOf(mode), a)); // the pushed copy
        matrixModeMultiply(&b);
        EXPECT_TRUE(equal(topOf(mode), translation(1, 2, 0)));
        matrixModeTranslate(0, 0, 3);
        EXPECT_TRUE(equal(topOf(mode), translation(1, 2, 3)));
        matrixModePush();
        matrixModeLoadIdentity();
        EXPECT_TRUE(equal(topOf(mode), identity()));
        matrixModePop();
        EXPECT_TRUE(equal(topOf(mode), translation(1, 2, 3)));
        matrixModePop();
        EXPECT_TRUE(equal(topOf(mode), a));
        for (GLenum other : modes)
            if (other != mode) {
                EXPECT_TRUE(equal(topOf(other), identity())) << other;
            }
    }
}

TEST_F(MatrixModes, MultiplyingAppliesTheNewMatrixBeforeTheTop) {
    // top × m: a scale multiplied after a translation does not scale the translation.
    kmMat4 scale;
    mat4LoadIdentity(&scale);
    scale.mat[0] = scale.mat[5] = 2;
    matrixModeLoadIdentity(); // builds the stacks, which translation alone does not
    matrixModeTranslate(10, 0, 0);
    matrixModeMultiply(&scale);
    kmMat4 expected = translation(10, 0, 0);
    expected.mat[0] = expected.mat[5] = 2;
    EXPECT_TRUE(equal(topOf(kMatrixModeModelView), expected));
}

TEST_F(MatrixModes, AfterFreeingTheFirstPushRebuildsEveryStack) {
    matrixModeSelect(kMatrixModeProjection);
    matrixModeTranslate(4, 0, 0);
    matrixModeFreeAll();

    // Pop and translate do not build the stacks; with none they do nothing.
    matrixModePop();
    matrixModeTranslate(1, 1, 1);

    matrixModePush(); // builds: model-view current, an identity on each, then the push
    matrixModeTranslate(5, 0, 0);
    EXPECT_TRUE(equal(topOf(kMatrixModeModelView), translation(5, 0, 0)));
    EXPECT_TRUE(equal(topOf(kMatrixModeProjection), identity()));
    EXPECT_TRUE(equal(topOf(kMatrixModeTexture), identity()));
    matrixModePop();
    EXPECT_TRUE(equal(topOf(kMatrixModeModelView), identity()));

    // Popped past the bottom, the stack has no top to change or to give.
    matrixModePop();
    matrixModePop();
    matrixModeTranslate(1, 0, 0);
    matrixModeLoadIdentity();
    EXPECT_EQ(topOf(kMatrixModeModelView).mat[0], 12345);
    matrixModePush(); // starts again from an identity
    EXPECT_TRUE(equal(topOf(kMatrixModeModelView), identity()));
}
