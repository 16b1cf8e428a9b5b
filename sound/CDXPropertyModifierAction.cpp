/*
 * Implements the curves, the per-class property modifiers and the action that drives them. Each
 * frame the action manager calls update with a progress t. Update first checks that the target
 * property still holds the value it last wrote, then passes t to the modifier. Below 1 the
 * modifier asks its interpolator for a value; from 1 on it writes the end value and stops the
 * target if asked. The fade helpers read the target's current value as the start, build the
 * matching modifier and register the action with the shared action manager, using the modifier's
 * target as the action's target.
 */
#include "sound/CDXPropertyModifierAction.h"

#include "engine/actions/CCActionManager.h"

#include <algorithm>
#include <cmath>

// --- interpolation -----------------------------------------------------------------

bool CDFloatInterpolator::init(int type, float startVal, float endVal) {
    interpolationType_ = type;
    start_ = startVal;
    end_ = endVal;
    return true;
}

float CDFloatInterpolator::interpolate(float t) const {
    // Written as !(t < 1) so that NaN also goes to the end value, and any t of 1 or more returns
    // end_ exactly rather than a formula's rounded result.
    if (!(t < 1.0f)) return end_;
    switch (interpolationType_) {
    case CDInterpolationLinear:
        return start_ + (end_ - start_) * t;
    case CDInterpolationSCurve: {
        const double td = t;
        // Smoothstep 3t² − 2t³, computed in double: t = 0.25 gives 0.0625 × 2.5 = 0.15625 and t =
        // 0.5 gives 0.5, so the curve is slow at both ends.
        const auto y = static_cast<float>(td * td * (3.0 - 2.0 * td));
        return start_ + y * (end_ - start_);
    }
    case CDInterpolationExponential: {
        // Rising and falling fades use different shapes. Upward, 2^(10(t−1)) starts slowly and
        // speeds up: at t = 0.5 it gives 0.03125 − 0.001 = 0.03025.
        if (end_ > start_) {
            // The curve's offset dips just below 0 near t = 0: held at 0, so a
            // fade up from silence never asks for a negative gain.
            const float y = t == 0.0f ? 0.0f : std::max(0.0f, std::exp2(10.0f * (t - 1.0f)) - 0.001f);
            return start_ + (end_ - start_) * y;
        }
        // The falling (or flat) case drops fast first and then eases. For start 1 and end 0, t =
        // 0.1 gives y = 1 − 2^−1 = 0.5, so half the gain is gone after a tenth of the fade; t = 0
        // gives y = 0, the start value.
        const float y = 1.0f - std::exp2(-10.0f * t);
        return start_ + (end_ - start_) * y;
    }
    default:
        return 0.0f;
    }
}

// --- modifiers ---------------------------------------------------------------------

bool CDPropertyModifier::init(CCObject* target, int interpolationType, float startVal, float endVal) {
    // Init succeeds only if the interpolator was made. startValue_ and endValue_ mirror the
    // interpolator's ends so that modify can write endValue_ directly at completion.
    interpolator_ = CDFloatInterpolator::interpolator(interpolationType, startVal, endVal);
    startValue_ = startVal;
    endValue_ = endVal;
    target_ = RefPtr<CCObject>::retain(target);
    return interpolator_ != nullptr;
}

void CDPropertyModifier::modify(float t) {
    if (t < 1.0f) {
        _setTargetProperty(interpolator_->interpolate(t));
        return;
    }
    // The end value is written directly, not through the curve, and only after it is set is the
    // target stopped.
    _setTargetProperty(endValue_);
    if (stopTargetWhenComplete_) _stopTarget();
}

void CDPropertyModifier::setStartValue(float value) {
    startValue_ = value;
    // Both copies are updated so that the curve and the value written at completion agree.
    interpolator_->setStart(value);
}

void CDPropertyModifier::setEndValue(float value) {
    endValue_ = value;
    interpolator_->setEnd(value);
}

void CDSoundSourceFader::_setTargetProperty(float value) {
    targetAs<CDSoundSource>()->setGain(value);
}
float CDSoundSourceFader::_getTargetProperty() {
    return targetAs<CDSoundSource>()->gain();
}
void CDSoundSourceFader::_stopTarget() {
    targetAs<CDSoundSource>()->stop();
}

void CDSoundSourcePanner::_setTargetProperty(float value) {
    targetAs<CDSoundSource>()->setPan(value);
}
float CDSoundSourcePanner::_getTargetProperty() {
    return targetAs<CDSoundSource>()->pan();
}
void CDSoundSourcePanner::_stopTarget() {
    targetAs<CDSoundSource>()->stop();
}

void CDSoundSourcePitchBender::_setTargetProperty(float value) {
    targetAs<CDSoundSource>()->setPitch(value);
}
float CDSoundSourcePitchBender::_getTargetProperty() {
    return targetAs<CDSoundSource>()->pitch();
}
void CDSoundSourcePitchBender::_stopTarget() {
    targetAs<CDSoundSource>()->stop();
}

void CDSoundEngineFader::_setTargetProperty(float value) {
    targetAs<CDSoundEngine>()->setMasterGain(value);
}
float CDSoundEngineFader::_getTargetProperty() {
    return targetAs<CDSoundEngine>()->masterGain();
}
// Stopping this fader's target stops every sound of the engine, not one source.
void CDSoundEngineFader::_stopTarget() {
    targetAs<CDSoundEngine>()->stopAllSounds();
}

void CDLongAudioSourceFader::_setTargetProperty(float value) {
    targetAs<CDLongAudioSource>()->setVolume(value);
}
float CDLongAudioSourceFader::_getTargetProperty() {
    return targetAs<CDLongAudioSource>()->volume();
}
// A music fade asked to stop its target pauses the long source rather than stopping it.
void CDLongAudioSourceFader::_stopTarget() {
    targetAs<CDLongAudioSource>()->pause();
}

// --- the action ----------------------------------------------------------------------

RefPtr<CDXPropertyModifierAction>
CDXPropertyModifierAction::actionWithDuration(double duration, CDPropertyModifier* modifier) {
    // The cast picks the two-argument initWithDuration out of the overload set, since the base
    // overload is also visible through the using-declaration.
    return makeInit<CDXPropertyModifierAction>(
        static_cast<bool (CDXPropertyModifierAction::*)(double, CDPropertyModifier*)>(
            &CDXPropertyModifierAction::initWithDuration),
        duration, modifier);
}

bool CDXPropertyModifierAction::initWithDuration(double duration, CDPropertyModifier* modifier) {
    // A null modifier fails the action before the base init runs.
    if (!modifier || !CCActionInterval::initWithDuration(duration)) return false;
    modifier_ = RefPtr<CDPropertyModifier>::retain(modifier);
    return true;
}

void CDXPropertyModifierAction::startWithTarget(CCObject* target) {
    CCActionInterval::startWithTarget(target);
    // Records the target's value at start so that the first update's ownership check compares
    // against what was really there, not the default 0.
    lastSetValue_ = modifier_->_getTargetProperty();
}

void CDXPropertyModifierAction::update(double t) {
    // Exact comparison on purpose: any change made elsewhere since our last
    // step means someone else now owns the property.
    if (modifier_->_getTargetProperty() != lastSetValue_) {
        // Without a shared manager the action is not removed; it returns here and checks again on
        // its next step.
        if (CCActionManager* manager = CCActionManager::sharedManager()) manager->removeAction(this);
        return;
    }
    modifier_->modify(static_cast<float>(t));
    // The value is read back rather than taken from modify. Any clamping by the setter (setPan
    // turning 1.5 into 1) then does not look like an outside change on the next step.
    lastSetValue_ = modifier_->_getTargetProperty();
}

RefPtr<CCAction> CDXPropertyModifierAction::copy() const {
    return actionWithDuration(duration(), modifier_.get());
}

RefPtr<CDXPropertyModifierAction>
CDXPropertyModifierAction::start(double duration, RefPtr<CDPropertyModifier> modifier, bool shouldStop) {
    CCActionManager* manager = CCActionManager::sharedManager();
    if (!modifier || !manager) return nullptr;
    // The stop flag is set on the modifier before the action is built, so the action completes
    // with it.
    modifier->setStopTargetWhenComplete(shouldStop);
    auto action = actionWithDuration(duration, modifier.get());
    // If the action cannot be made, nothing is registered and nullptr is returned.
    if (action) manager->addAction(action.get(), modifier->target(), false);
    return action;
}

RefPtr<CDXPropertyModifierAction> CDXPropertyModifierAction::fadeSoundEffects(double duration,
                                                                              float finalVolume,
                                                                              int curveType,
                                                                              bool shouldStop) {
    CDSoundEngine* engine = CDAudioManager::sharedManager()->soundEngine();
    // The engine's current master gain is the fade's start, so the fade continues from wherever
    // the volume is.
    return start(duration, CDSoundEngineFader::modifier(engine, curveType, engine->masterGain(), finalVolume),
                 shouldStop);
}

RefPtr<CDXPropertyModifierAction> CDXPropertyModifierAction::fadeSoundEffect(double duration,
                                                                             float finalVolume, int curveType,
                                                                             bool shouldStop,
                                                                             CDSoundSource* effect) {
    // A null effect is refused before a modifier is built from it.
    if (!effect) return nullptr;
    return start(duration, CDSoundSourceFader::modifier(effect, curveType, effect->gain(), finalVolume),
                 shouldStop);
}

RefPtr<CDXPropertyModifierAction> CDXPropertyModifierAction::fadeBackgroundMusic(double duration,
                                                                                 float finalVolume,
                                                                                 int curveType,
                                                                                 bool shouldStop) {
    CDLongAudioSource* music = CDAudioManager::sharedManager()->backgroundMusic();
    return start(duration, CDLongAudioSourceFader::modifier(music, curveType, music->volume(), finalVolume),
                 shouldStop);
}
