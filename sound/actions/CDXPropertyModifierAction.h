#pragma once
// Timed changes of one float property of a sound object: an interpolator maps
// progress 0..1 onto a curve, a property modifier applies the value to its
// target (and may stop the target at the end), and CDXPropertyModifierAction
// drives a modifier frame by frame as an action of the director's action
// manager. The fades start the common cases in one call.
//
// Actions run on the main thread. A fade whose property is changed by
// someone else ends at its next step, keeping the outside value.

#include <typeinfo>

#include "engine/actions/CCActionInterval.h"
#include "sound/CDAudioManager.h"
#include "sound/CDSoundSource.h"

enum tCDInterpolationType {
    CDInterpolationLinear = 0,
    CDInterpolationSCurve = 1,
    CDInterpolationExponential = 2, // any other type gives 0 below progress 1
};

class CDFloatInterpolator : public CCObject {
public:
    virtual bool init(int type, float startVal, float endVal);
    static RefPtr<CDFloatInterpolator> interpolator(int type, float startVal, float endVal) {
        return makeInit<CDFloatInterpolator>(&CDFloatInterpolator::init, type, startVal, endVal);
    }
    // Progress 1 or more (and NaN) lands exactly on the end value. The rising
    // exponential curve never leaves the range [start, end].
    float interpolate(float t) const;

    float start() const { return start_; }
    void setStart(float start) { start_ = start; }
    float end() const { return end_; }
    void setEnd(float end) { end_ = end; }
    int interpolationType() const { return interpolationType_; }
    void setInterpolationType(int type) { interpolationType_ = type; }

private:
    float start_ = 0;
    float end_ = 0;
    int interpolationType_ = CDInterpolationLinear;
};

// Applies interpolated values to one property of its target, which it holds.
class CDPropertyModifier : public CCObject {
public:
    virtual bool init(CCObject* target, int interpolationType, float startVal, float endVal);

    // Below progress 1 the interpolated value; from 1 on the end value, and
    // the target is stopped when asked.
    void modify(float t);

    float startValue() const { return startValue_; }
    void setStartValue(float value);
    float endValue() const { return endValue_; }
    void setEndValue(float value);
    int interpolationType() const { return interpolator_->interpolationType(); }
    void setInterpolationType(int type) { interpolator_->setInterpolationType(type); }
    bool stopTargetWhenComplete() const { return stopTargetWhenComplete_; }
    void setStopTargetWhenComplete(bool stop) { stopTargetWhenComplete_ = stop; }
    CCObject* target() const { return target_.get(); }

    // What subclasses change on their target.
    virtual void _setTargetProperty(float value) { (void)value; }
    virtual float _getTargetProperty() { return 0; }
    virtual void _stopTarget() {}
    // The class a target of this modifier has (informative: init checks the
    // target itself).
    virtual const std::type_info& _allowableType() const { return typeid(CCObject); }

protected:
    template <class T> T* targetAs() const { return static_cast<T*>(target_.get()); }

private:
    RefPtr<CDFloatInterpolator> interpolator_;
    float startValue_ = 0;
    float endValue_ = 0;
    RefPtr<CCObject> target_;
    bool stopTargetWhenComplete_ = false;
};

// Each modifier checks its target's class when it is made: a target of
// another class is refused (nullptr), never cast blindly.
#define CD_PROPERTY_MODIFIER(Name, Target)                                                                   \
    class Name : public CDPropertyModifier {                                                                 \
    public:                                                                                                  \
        static RefPtr<Name> modifier(Target* target, int type, float startVal, float endVal) {               \
            return makeInit<Name>(&Name::init, target, type, startVal, endVal);                              \
        }                                                                                                    \
        bool init(CCObject* target, int type, float startVal, float endVal) override {                       \
            return dynamic_cast<Target*>(target) &&                                                          \
                   CDPropertyModifier::init(target, type, startVal, endVal);                                 \
        }                                                                                                    \
        void _setTargetProperty(float value) override;                                                       \
        float _getTargetProperty() override;                                                                 \
        void _stopTarget() override;                                                                         \
        const std::type_info& _allowableType() const override { return typeid(Target); }                     \
    };

CD_PROPERTY_MODIFIER(CDSoundSourceFader, CDSoundSource)         // gain; stop
CD_PROPERTY_MODIFIER(CDSoundSourcePanner, CDSoundSource)        // pan; stop
CD_PROPERTY_MODIFIER(CDSoundSourcePitchBender, CDSoundSource)   // pitch; stop
CD_PROPERTY_MODIFIER(CDSoundEngineFader, CDSoundEngine)         // master gain; stop all sounds
CD_PROPERTY_MODIFIER(CDLongAudioSourceFader, CDLongAudioSource) // volume; pause
#undef CD_PROPERTY_MODIFIER

class CDXPropertyModifierAction : public CCActionInterval {
public:
    // The modifier is shared with copies of the action, not copied.
    static RefPtr<CDXPropertyModifierAction> actionWithDuration(double duration,
                                                                CDPropertyModifier* modifier);
    using CCActionInterval::initWithDuration;
    virtual bool initWithDuration(double duration, CDPropertyModifier* modifier);

    void startWithTarget(CCObject* target) override;
    void update(double t) override;
    RefPtr<CCAction> copy() const override;

    CDPropertyModifier* modifier() const { return modifier_.get(); }

    // Each fades from the current value to `finalVolume` on the curve and
    // runs on the shared director's action manager with the sound object as
    // target (nullptr when there is no action manager or no source).
    static RefPtr<CDXPropertyModifierAction> fadeSoundEffects(double duration, float finalVolume,
                                                              int curveType, bool shouldStop);
    static RefPtr<CDXPropertyModifierAction> fadeSoundEffect(double duration, float finalVolume,
                                                             int curveType, bool shouldStop,
                                                             CDSoundSource* effect);
    static RefPtr<CDXPropertyModifierAction> fadeBackgroundMusic(double duration, float finalVolume,
                                                                 int curveType, bool shouldStop);

private:
    static RefPtr<CDXPropertyModifierAction> start(double duration, RefPtr<CDPropertyModifier> modifier,
                                                   bool shouldStop);

    RefPtr<CDPropertyModifier> modifier_;
    float lastSetValue_ = 0;
};
