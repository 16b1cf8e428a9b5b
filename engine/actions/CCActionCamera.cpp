/*
 * Moves the target node's camera over time. CCActionCamera records the camera's centre, eye and up
 * vectors at start. CCOrbitCamera then places the eye on a sphere around that recorded centre,
 * interpolating the radius and two angles from start values given in degrees. sphericalRadius
 * reads the current eye back into the same radius-and-angles form.
 */
#include "engine/actions/CCActionCamera.h"

#include <cmath>
#include <numbers>

#include "engine/core/ccAngles.h"
#include "engine/gl/CCCamera.h"
#include "engine/nodes/CCNode.h"

namespace {

// Degrees to radians as the single-precision value of pi / 180.
using engine::kDegreesToRadians;
// Stands in for a zero length so the angles stay defined.
constexpr float kTinyLength = 1.0f / 8388608.0f; // 2^-23

} // namespace

// ---- CCActionCamera -------------------------------------------------------------------

void CCActionCamera::startWithTarget(CCObject* target) {
    CCActionInterval::startWithTarget(target);
    const CCCamera* camera = targetNode()->camera();
    // The out-parameters receive the start state; update measures the orbit from this recorded
    // centre, so later changes to the centre are ignored.
    camera->centerX(&centerXOrig_, &centerYOrig_, &centerZOrig_);
    camera->eyeX(&eyeXOrig_, &eyeYOrig_, &eyeZOrig_);
    camera->upX(&upXOrig_, &upYOrig_, &upZOrig_);
}

RefPtr<CCFiniteTimeAction> CCActionCamera::reverse() const {
    const RefPtr<CCAction> forward = copy();
    // The reverse plays a fresh copy backwards in time rather than computing opposite values.
    return CCReverseTime::actionWithAction(static_cast<CCFiniteTimeAction*>(forward.get()));
}

// ---- CCOrbitCamera ----------------------------------------------------------------------

RefPtr<CCOrbitCamera> CCOrbitCamera::actionWithDuration(float duration, float radius, float deltaRadius,
                                                        float angleZ, float deltaAngleZ, float angleX,
                                                        float deltaAngleX) {
    auto action = makeRef<CCOrbitCamera>();
    return action->initWithDuration(duration, radius, deltaRadius, angleZ, deltaAngleZ, angleX, deltaAngleX)
               ? action
               : nullptr;
}

bool CCOrbitCamera::initWithDuration(float duration, float radius, float deltaRadius, float angleZ,
                                     float deltaAngleZ, float angleX, float deltaAngleX) {
    if (!CCActionInterval::initWithDuration(duration)) return false;
    radius_ = radius;
    deltaRadius_ = deltaRadius;
    angleZ_ = angleZ;
    deltaAngleZ_ = deltaAngleZ;
    angleX_ = angleX;
    deltaAngleX_ = deltaAngleX;
    // The deltas are converted once here, while the start angles are converted in startWithTarget.
    // copy passes the degree values, so the copy converts them again.
    radDeltaZ_ = deltaAngleZ * kDegreesToRadians;
    radDeltaX_ = deltaAngleX * kDegreesToRadians;
    return true;
}

RefPtr<CCAction> CCOrbitCamera::copy() const {
    return actionWithDuration(static_cast<float>(duration()), radius_, deltaRadius_, angleZ_, deltaAngleZ_,
                              angleX_, deltaAngleX_);
}

void CCOrbitCamera::startWithTarget(CCObject* target) {
    CCActionCamera::startWithTarget(target);
    radZ_ = angleZ_ * kDegreesToRadians;
    radX_ = angleX_ * kDegreesToRadians;
}

void CCOrbitCamera::update(double t) {
    const float progress = static_cast<float>(t);
    // The radius is in units of CCCamera::getZEye(), so a radius of 1 puts the eye that far from
    // the centre.
    const float r = (radius_ + deltaRadius_ * progress) * CCCamera::getZEye();
    const float za = radZ_ + radDeltaZ_ * progress;
    const float xa = radX_ + radDeltaX_ * progress;
    // This converts spherical to Cartesian, with za measured from the z axis and xa around it.
    // With angleZ 0 and deltaAngleZ 90, t 0.5 gives za of 45 degrees; with xa 0, the eye sits
    // r·sin45 along x and r·cos45 along z from the centre.
    const float i = std::sin(za) * std::cos(xa) * r + centerXOrig_;
    const float j = std::sin(za) * std::sin(xa) * r + centerYOrig_;
    const float k = std::cos(za) * r + centerZOrig_;
    // Only the eye moves; the centre and up vectors stay as the camera has them.
    targetNode()->camera()->setEyeX(i, j, k);
}

// This inverts update's placement. The zenith is measured from the z axis, and the azimuth comes
// from asin, mirrored to pi minus it when x is negative so the two halves of the circle stay
// distinct. All angles are in radians, and the radius is divided by getZEye. An eye 2·ZEye
// straight along z from the centre gives radius 2, zenith 0 and azimuth 0.
void CCOrbitCamera::sphericalRadius(float* radius, float* zenith, float* azimuth) const {
    float ex = 0, ey = 0, ez = 0, cx = 0, cy = 0, cz = 0;
    const CCCamera* camera = targetNode()->camera();
    camera->eyeX(&ex, &ey, &ez);
    camera->centerX(&cx, &cy, &cz);
    const float x = ex - cx, y = ey - cy, z = ez - cz;
    float r = std::sqrt(x * x + y * y + z * z);
    float s = std::sqrt(x * x + y * y);
    // A zero xy distance (eye straight above or below the centre) or a zero distance would divide
    // by zero; the tiny length keeps the inputs to asin and acos defined.
    if (s == 0) s = kTinyLength;
    if (r == 0) r = kTinyLength;
    *zenith = std::acos(z / r);
    *azimuth = x < 0 ? std::numbers::pi_v<float> - std::asin(y / s) : std::asin(y / s);
    *radius = r / CCCamera::getZEye();
}
