#pragma once
// One OpenAL source of the engine held for its owner, so that a sound can be
// controlled while it plays. While it lives its source is locked out of the
// round-robin plays of its group. The engine must outlive it.

#include "sound/CDSoundEngine.h"

class CDAudioTransportProtocol {
public:
    virtual bool play() = 0;
    virtual bool pause() = 0;
    virtual bool stop() = 0;
    virtual bool rewind() = 0;

protected:
    ~CDAudioTransportProtocol() = default;
};

class CDSoundSource : public CCObject, public CDAudioTransportProtocol, public CDAudioInterruptProtocol {
public:
    CDSoundSource() = default;
    // Made by CDSoundEngine::soundSourceForSound.
    virtual bool init(ALuint sourceId, int sourceIndex, CDSoundEngine* engine);

    void setPitch(float pitch);
    float pitch();
    // The gain as set (while muted, the gain that unmuting restores).
    void setGain(float gain);
    float gain();
    // -1 full left .. 1 full right, at equal power (see sound::panPlacement);
    // clamped, NaN counts as 0. Moves only a mono sound.
    void setPan(float pan);
    float pan();
    void setLooping(bool looping);
    bool looping();
    bool isPlaying();

    bool play() override;
    bool pause() override;
    bool stop() override;
    bool rewind() override;

    void setSoundId(int soundId);
    int soundId() const { return soundId_; }
    float durationInSeconds();

    bool mute() const override { return mute_; }
    void setMute(bool mute) override;
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;
    int lastError() const { return lastError_; }

    ALuint sourceId() const { return sourceId_; }
    ALuint sourceIndex() const { return sourceIndex_; }

protected:
    ~CDSoundSource() override;

private:
    friend class CDSoundEngine;
    void applyGain();
    int lastError_ = AL_NO_ERROR;
    ALuint sourceId_ = 0;
    ALuint sourceIndex_ = 0;
    CDSoundEngine* engine_ = nullptr;
    int soundId_ = -1;
    float preMuteGain_ = 1.0f;
    float gain_ = 1.0f;
    float pan_ = 0.0f;
    bool enabled_ = true;
    bool mute_ = false;
};
