#include "sound/CDSoundSource.h"

#include "platform/core/NotificationCenter.h"

bool CDSoundSource::init(ALuint sourceId, int sourceIndex, CDSoundEngine* engine) {
    sourceId_ = sourceId;
    sourceIndex_ = static_cast<ALuint>(sourceIndex);
    engine_ = engine;
    enabled_ = true;
    mute_ = false;
    alGetError();
    alGetSourcef(sourceId_, AL_GAIN, &preMuteGain_);
    lastError_ = alGetError();
    return true;
}

CDSoundSource::~CDSoundSource() {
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
    if (mute_) {
        preMuteGain_ = gain;
        return;
    }
    alGetError();
    alSourcef(sourceId_, AL_GAIN, gain);
    lastError_ = alGetError();
}

float CDSoundSource::gain() {
    if (mute_) return preMuteGain_;
    ALfloat value = 0.0f;
    alGetError();
    alGetSourcef(sourceId_, AL_GAIN, &value);
    lastError_ = alGetError();
    return value;
}

void CDSoundSource::setPan(float pan) {
    alGetError();
    const auto position = sound::panPosition(pan);
    alSourcefv(sourceId_, AL_POSITION, position.data());
    lastError_ = alGetError();
}

float CDSoundSource::pan() {
    ALfloat x = 0.0f, y = 0.0f, z = 0.0f;
    alGetError();
    alGetSource3f(sourceId_, AL_POSITION, &x, &y, &z);
    lastError_ = alGetError();
    return x;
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
    if (!enabled_) return false;
    alGetError();
    alSourcePlay(sourceId_);
    lastError_ = alGetError();
    if (lastError_ == AL_NO_ERROR) return true;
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
    if (engine_) engine_->_soundSourceAttachToBuffer(this, soundId);
}

float CDSoundSource::durationInSeconds() {
    return engine_ ? engine_->bufferDurationInSeconds(soundId_) : -1.0f;
}

void CDSoundSource::setMute(bool mute) {
    if (mute == mute_) return;
    if (mute) {
        preMuteGain_ = gain();
        alGetError();
        alSourcef(sourceId_, AL_GAIN, 0.0f);
        lastError_ = alGetError();
        mute_ = true;
    } else {
        mute_ = false;
        setGain(preMuteGain_);
    }
}

void CDSoundSource::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (!enabled_) stop();
}
