#pragma once
// A node's camera: a look-at transform applied after the node's own
// transform, about its anchor point, so that a node can be seen from another
// angle. A new or restored camera looks straight down the z axis from so
// close that it changes nothing visible.

#include <string>

#include "engine/core/CCObject.h"
#include "engine/core/ccTypes.h"

class CCCamera : public CCObject {
public:
    CCCamera() = default;

    virtual bool init();

    // The default eye distance: the single-precision machine epsilon.
    static float getZEye();

    // Eye (0, 0, getZEye()), centre (0, 0, 0), up (0, 1, 0), identity matrix, not dirty.
    void restore();
    // Rebuilds the look-at matrix if a setter changed the camera, then
    // multiplies the current matrix of the current matrix mode by it.
    void locate();

    void setEyeX(float eyeX, float eyeY, float eyeZ);
    void setCenterX(float centerX, float centerY, float centerZ);
    void setUpX(float upX, float upY, float upZ);

    void eyeX(float* eyeX, float* eyeY, float* eyeZ) const;
    void centerX(float* centerX, float* centerY, float* centerZ) const;
    void upX(float* upX, float* upY, float* upZ) const;

    bool dirty() const noexcept { return dirty_; }
    void setDirty(bool dirty) noexcept { dirty_ = dirty; }

    std::string description() const override;

private:
    float eyeX_ = 0, eyeY_ = 0, eyeZ_ = 0;
    float centerX_ = 0, centerY_ = 0, centerZ_ = 0;
    float upX_ = 0, upY_ = 0, upZ_ = 0;
    bool dirty_ = false;
    kmMat4 lookupMatrix_;
};
