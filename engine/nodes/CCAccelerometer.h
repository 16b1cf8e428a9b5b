#pragma once
// The device's shared accelerometer as layers see it: one delegate (not kept
// alive) and an update interval. This platform has no motion sensor, so
// nothing is delivered unless something calls `deliver`.

struct CCAcceleration {
    double x = 0;
    double y = 0;
    double z = 0;
    double timestamp = 0;
};

class CCAccelerometer;

class CCAccelerometerDelegate {
public:
    virtual void accelerometer(CCAccelerometer* /*accelerometer*/, const CCAcceleration& /*acceleration*/) {}

protected:
    ~CCAccelerometerDelegate() = default;
};

class CCAccelerometer {
public:
    static CCAccelerometer& sharedAccelerometer();

    CCAccelerometerDelegate* delegate() const noexcept { return delegate_; }
    void setDelegate(CCAccelerometerDelegate* delegate) noexcept { delegate_ = delegate; }
    double updateInterval() const noexcept { return updateInterval_; }
    void setUpdateInterval(double seconds) noexcept { updateInterval_ = seconds; }

    // Hands one reading to the delegate.
    void deliver(const CCAcceleration& acceleration) {
        if (delegate_) delegate_->accelerometer(this, acceleration);
    }

private:
    CCAccelerometerDelegate* delegate_ = nullptr;
    double updateInterval_ = 0;
};
