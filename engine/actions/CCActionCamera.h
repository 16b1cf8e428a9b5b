#pragma once
// Actions on a node's camera. The orbit camera swings the eye round the
// node on a sphere (radius in units of the camera's default eye distance,
// zenith and azimuth in degrees); the flip transitions are built on it.

#include "engine/actions/CCActionInterval.h"

class CCActionCamera : public CCActionInterval {
public:
    // Reads the target's camera: centre, eye and up at start.
    void startWithTarget(CCObject* target) override;
    // A copy of this action played backwards in time.
    RefPtr<CCFiniteTimeAction> reverse() const override;

protected:
    float centerXOrig_ = 0, centerYOrig_ = 0, centerZOrig_ = 0;
    float eyeXOrig_ = 0, eyeYOrig_ = 0, eyeZOrig_ = 0;
    float upXOrig_ = 0, upYOrig_ = 0, upZOrig_ = 0;
};

class CCOrbitCamera : public CCActionCamera {
public:
    // The one-argument form of the base stays visible beside these.
    using CCActionInterval::initWithDuration;
    static RefPtr<CCOrbitCamera> actionWithDuration(float duration, float radius, float deltaRadius,
                                                    float angleZ, float deltaAngleZ, float angleX,
                                                    float deltaAngleX);
    virtual bool initWithDuration(float duration, float radius, float deltaRadius, float angleZ,
                                  float deltaAngleZ, float angleX, float deltaAngleX);

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    // Moves the eye only; centre and up stay as they were.
    void update(double t) override;
    // Where the target's camera eye is now, seen from its centre: radius (in
    // default eye distances), zenith and azimuth (radians).
    void sphericalRadius(float* radius, float* zenith, float* azimuth) const;

private:
    float radius_ = 0, deltaRadius_ = 0;
    float angleZ_ = 0, deltaAngleZ_ = 0;
    float angleX_ = 0, deltaAngleX_ = 0;
    float radZ_ = 0, radDeltaZ_ = 0;
    float radX_ = 0, radDeltaX_ = 0;
};
