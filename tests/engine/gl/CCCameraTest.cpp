/*
 * Checks how CCCamera's look-at state reaches the matrix stacks through locate: the defaults, the
 * dirty flag that decides when the matrix is rebuilt, the use of centre and up, restore, and the
 * description text. The fixture frees every matrix stack before it makes the camera and again
 * after each test, so each test starts from fresh stacks. Matrices are compared element by element
 * within a float tolerance.
 */
#include <cfloat>

#include <gtest/gtest.h>

#include "engine/gl/CCCamera.h"
#include "engine/gl/MatrixMath.h"
#include "engine/gl/MatrixStack.h"

namespace {

kmMat4 modelViewTop() {
    kmMat4 m;
    matrixModeGetTop(kMatrixModeModelView, &m);
    return m;
}

void expectMatrixNear(const kmMat4& actual, const kmMat4& expected) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.mat[i], expected.mat[i], 1e-5f) << "element " << i;
}

// mat4MakeTranslation fills m and returns a pointer to it, so the result is copied out.
kmMat4 translation(float x, float y, float z) {
    kmMat4 m;
    return *mat4MakeTranslation(&m, x, y, z);
}

class CCCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        matrixModeFreeAll();
        camera = makeInit<CCCamera>(&CCCamera::init);
        ASSERT_TRUE(camera);
    }
    void TearDown() override { matrixModeFreeAll(); }

    RefPtr<CCCamera> camera;
};

} // namespace

TEST_F(CCCameraTest, ANewCameraLooksDownZFromEpsilonAndChangesNothing) {
    EXPECT_EQ(CCCamera::getZEye(), FLT_EPSILON);
    float x, y, z;
    camera->eyeX(&x, &y, &z);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(z, FLT_EPSILON);
    camera->centerX(&x, &y, &z);
    EXPECT_EQ(x + y + z, 0);
    camera->upX(&x, &y, &z);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(z, 0);
    EXPECT_FALSE(camera->dirty());

    matrixModeLoadIdentity();
    matrixModeTranslate(3, 4, 5);
    // An eye just above the origin, looking at it with up +y, gives an identity look-at, so the
    // translation already on the stack comes through unchanged.
    camera->locate();
    expectMatrixNear(modelViewTop(), translation(3, 4, 5));
}

TEST_F(CCCameraTest, ASetterMarksItDirtyAndLocateRebuildsOnce) {
    camera->setEyeX(0, 0, 100);
    EXPECT_TRUE(camera->dirty());
    camera->locate();
    EXPECT_FALSE(camera->dirty());
    // Eye (0, 0, 100) looking at the origin moves the world 100 back. locate multiplies into the
    // current top rather than loading it, so a second call stacks up to −200.
    expectMatrixNear(modelViewTop(), translation(0, 0, -100));
    camera->locate(); // the same matrix again
    expectMatrixNear(modelViewTop(), translation(0, 0, -200));

    // Not dirty: locate keeps the matrix it has, whatever the fields now say.
    camera->setEyeX(0, 0, 1);
    camera->setDirty(false);
    matrixModeLoadIdentity();
    camera->locate();
    expectMatrixNear(modelViewTop(), translation(0, 0, -100));
}

TEST_F(CCCameraTest, LocateUsesCentreAndUpAndTheCurrentMatrixMode) {
    camera->setEyeX(5, 0, 0);
    camera->setCenterX(0, 0, 0);
    camera->setUpX(0, 3, 0);
    matrixModeSelect(kMatrixModeProjection);
    // Projection is the selected mode, so the look-at lands there and the model-view top stays
    // identity.
    camera->locate();

    kmMat4 projection;
    matrixModeGetTop(kMatrixModeProjection, &projection);
    // Relative to the eye (5, 0, 0) the point is (0, 0, 1). Looking along −x with up +y (length 3
    // does not matter) makes the side axis −z, so x comes out −1.
    kmVec3 p{5, 0, 1}, out;
    vec3TransformPoint(&out, &p, &projection);
    EXPECT_NEAR(out.x, -1, 1e-6);
    EXPECT_NEAR(out.y, 0, 1e-6);
    EXPECT_NEAR(out.z, 0, 1e-6);
    expectMatrixNear(modelViewTop(), translation(0, 0, 0));
}

TEST_F(CCCameraTest, RestoreReturnsToTheIdentity) {
    camera->setEyeX(1, 2, 3);
    camera->setCenterX(4, 5, 6);
    camera->setUpX(1, 0, 0);
    camera->locate();
    camera->restore();
    EXPECT_FALSE(camera->dirty());
    float x, y, z;
    camera->centerX(&x, &y, &z);
    EXPECT_EQ(x + y + z, 0);
    camera->eyeX(&x, &y, &z);
    EXPECT_EQ(z, FLT_EPSILON);

    matrixModeLoadIdentity();
    camera->locate();
    expectMatrixNear(modelViewTop(), translation(0, 0, 0));
}

TEST_F(CCCameraTest, DescriptionShowsTheCentre) {
    camera->setCenterX(1.5f, -2, 0.125f);
    char expected[128];
    std::snprintf(expected, sizeof expected, "<CCCamera = %p | center = (1.50,-2.00,0.12)>",
                  static_cast<const void*>(camera.get()));
    // 0.125 is exact in binary and is a tie at two decimals; printf rounds it to 0.12.
    EXPECT_EQ(camera->description(), expected);
}
