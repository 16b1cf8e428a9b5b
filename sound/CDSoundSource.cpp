/*
 * Wraps one OpenAL source that the engine hands out, keeping its gain, pan and mute state and
 * storing each OpenAL call's error in lastError_. Each call clears the pending OpenAL error first,
 * so lastError_ reflects that call alone. For a mono sound, the gain sent to OpenAL is the set
 * gain times the pan's evening factor. Muting keeps the set gain in preMuteGain_ and sends zero.
 */
#include "sound/CDSoundSource.h"

#include "platform/core/NotificationCenter.h"

#include <algorithm>

// The source's current OpenAL gain seeds both the set gain and the pre-mute gain.
bool CDSoundSource::init(ALuint sourceId, int sourceIndex, CDSoundEngine* engine) {
    sourceId_ = sourceId;
    sourceIndex_ = static_cast<ALuint>(sourceIndex);
    engine_ = engine;
    enabled_ = true;
    mute_ = false;
    alGetError();
    alGetSourcef(sourceId_, AL_GAIN, &preMuteGain_);
    lastError_ = alGetError();
    gain_ = preMuteGain_;
    return true;
}

CDSoundSource::~CDSoundSource() {
    // Hands the source back to the engine, which ends the caller's lock on it.
    if (engine_) engine_->_soundSourcePreRelease(this);
}

void CDSoundSource::setPitch(float pitch) {
    alGetError();
    alSourcef(sourceId_, AL_PITCH, pitch);
    lastError_ = alGetError();
}

float CDSoundSource::pitch() {
    ALfloat value = 0.0f;
    alGetError();
    alGetSourcef(sourceId_, AL_PITCH, &value);
    lastError_ = alGetError();
    return value;
}

void CDSoundSource::setGain(float gain) {
    // While muted, the gain is only remembered; unmuting applies it.
    if (mute_) {
        preMuteGain_ = gain;
        return;
    }
    gain_ = gain;
    applyGain();
}

// The source's gain is the one set times the pan's evening factor (for a
// mono sound): `gain` answers the one set.
void CDSoundSource::applyGain() {
    const bool pans = engine_ && engine_->_soundPans(soundId_);
    alGetError();
    alSourcef(sourceId_, AL_GAIN, pans ? gain_ * sound::panPlacement(pan_).gain : gain_);
    lastError_ = alGetError();
}

float CDSoundSource::gain() {
    return mute_ ? preMuteGain_ : gain_;
}

void CDSoundSource::setPan(float pan) {
    // NaN is the only value unequal to itself, so NaN becomes 0; then, for example, 1.7 clamps to
    // 1.
    if (!(pan == pan)) pan = 0.0f;
    pan_ = std::clamp(pan, -1.0f, 1.0f);
    alGetError();
    alSourcefv(sourceId_, AL_POSITION, sound::panPlacement(pan_).position.data());
    lastError_ = alGetError();
    // The evening factor depends on the pan, so the gain is resent; while muted, the zero gain
    // stays.
    if (!mute_ && lastError_ == AL_NO_ERROR) applyGain();
}

float CDSoundSource::pan() {
    return pan_;
}

void CDSoundSource::setLooping(bool looping) {
    alGetError();
    alSourcei(sourceId_, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    lastError_ = alGetError();
}

bool CDSoundSource::looping() {
    ALint value = AL_FALSE;
    alGetError();
    alGetSourcei(sourceId_, AL_LOOPING, &value);
    lastError_ = alGetError();
    return value != 0;
}

bool CDSoundSource::isPlaying() {
    ALint state = AL_STOPPED;
    alGetError();
    alGetSourcei(sourceId_, AL_SOURCE_STATE, &state);
    lastError_ = alGetError();
    return state == AL_PLAYING;
}

bool CDSoundSource::play() {
    // A disabled source refuses to start and leaves lastError_ untouched.
    if (!enabled_) return false;
    alGetError();
    alSourcePlay(sourceId_);
    lastError_ = alGetError();
    if (lastError_ == AL_NO_ERROR) return true;
    // The notification is posted only when the failure comes from having no current context.
    if (alcGetCurrentContext() == nullptr)
        platform::NotificationCenter::defaultCenter().post(kCDN_BadAlContext);
    return false;
}

bool CDSoundSource::pause() {
    alGetError();
    alSourcePause(sourceId_);
    lastError_ = alGetError();
    return lastError_ == AL_NO_ERROR;
}

bool CDSoundSource::stop() {
    alGetError();
    alSourceStop(sourceId_);
    lastError_ = alGetError();
    return lastError_ == AL_NO_ERROR;
}

bool CDSoundSource::rewind() {
    alGetError();
    alSourceRewind(sourceId_);
    lastError_ = alGetError();
    return lastError_ == AL_NO_ERROR;
}

void CDSoundSource::setSoundId(int soundId) {
    // A mono sound pans and a stereo one does not: the gain follows.
    if (engine_ && engine_->_soundSourceAttachToBuffer(this, soundId) && !mute_) applyGain();
}

float CDSoundSource::durationInSeconds() {
    // -1 means there is no engine to ask.
    return engine_ ? engine_->bufferDurationInSeconds(soundId_) : -1.0f;
}

void CDSoundSource::setMute(bool mute) {
    if (mute == mute_) return;
    if (mute) {
        // mute_ is still false here, so gain() answers the set gain.
        preMuteGain_ = gain();
        alGetError();
        alSourcef(sourceId_, AL_GAIN, 0.0f);
        lastError_ = alGetError();
        mute_ = true;
    } else {
        // mute_ is cleared first; otherwise setGain would only store the gain and leave the source
        // silent.
        mute_ = false;
        setGain(preMuteGain_);
    }
}

void CDSoundSource::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // Disabling also stops whatever is playing.
    if (!enabled_) stop();
}
