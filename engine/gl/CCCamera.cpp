/*
 * Keeps a camera's eye, centre and up vectors and turns them into a look-at matrix only when
 * locate() runs after a change. Every setter and restore() asks for a redraw. Each setter also
 * marks the camera dirty, so the next locate() rebuilds the matrix before multiplying it into the
 * current matrix mode. locate() must therefore run with the intended matrix mode selected.
 */
#include "engine/gl/CCCamera.h"

#include <cfloat>
#include <cstdio>

#include "engine/core/ccRedraw.h"
#include "engine/gl/MatrixMath.h"
#include "engine/gl/MatrixStack.h"

// init() is just restore(): a new camera starts in the default state and never fails.
bool CCCamera::init() {
    restore();
    return true;
}

float CCCamera::getZEye() {
    return FLT_EPSILON;
}

void CCCamera::restore() {
    engine::markNeedsRedraw();
    eyeX_ = eyeY_ = 0;
    eyeZ_ = getZEye();
    centerX_ = centerY_ = centerZ_ = 0;
    upX_ = 0;
    upY_ = 1;
    upZ_ = 0;
    // The default look-at would shift the scene only by getZEye(), so the identity stands in for
    // it and dirty_ stays false, sparing locate() a rebuild.
    mat4LoadIdentity(&lookupMatrix_);
    dirty_ = false;
}

void CCCamera::locate() {
    if (dirty_) {
        const kmVec3 eye{eyeX_, eyeY_, eyeZ_};
        const kmVec3 center{centerX_, centerY_, centerZ_};
        const kmVec3 up{upX_, upY_, upZ_};
        mat4MakeLookAt(&lookupMatrix_, &eye, &center, &up);
        dirty_ = false;
    }
    matrixModeMultiply(&lookupMatrix_);
}

void CCCamera::setEyeX(float eyeX, float eyeY, float eyeZ) {
    engine::markNeedsRedraw();
    eyeX_ = eyeX;
    eyeY_ = eyeY;
    eyeZ_ = eyeZ;
    dirty_ = true;
}

void CCCamera::setCenterX(float centerX, float centerY, float centerZ) {
    engine::markNeedsRedraw();
    centerX_ = centerX;
    centerY_ = centerY;
    centerZ_ = centerZ;
    dirty_ = true;
}

void CCCamera::setUpX(float upX, float upY, float upZ) {
    engine::markNeedsRedraw();
    upX_ = upX;
    upY_ = upY;
    upZ_ = upZ;
    dirty_ = true;
}

void CCCamera::eyeX(float* eyeX, float* eyeY, float* eyeZ) const {
    *eyeX = eyeX_;
    *eyeY = eyeY_;
    *eyeZ = eyeZ_;
}

void CCCamera::centerX(float* centerX, float* centerY, float* centerZ) const {
    *centerX = centerX_;
    *centerY = centerY_;
    *centerZ = centerZ_;
}

void CCCamera::upX(float* upX, float* upY, float* upZ) const {
    *upX = upX_;
    *upY = upY_;
    *upZ = upZ_;
}

std::string CCCamera::description() const {
    char buf[128];
    std::snprintf(buf, sizeof buf, " = %p | center = (%.2f,%.2f,%.2f)>", static_cast<const void*>(this),
                  static_cast<double>(centerX_), static_cast<double>(centerY_),
                  static_cast<double>(centerZ_));
    return "<" + className() + buf;
}
