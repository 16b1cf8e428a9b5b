#pragma once
// The one entry the rest of the program uses for sound: effects by file
// name, background music, volumes, mute and enable. Effects play through the
// shared audio manager's OpenAL engine in source group 0; music goes to the
// manager's background channel.
//
//     SimpleAudioEngine::sharedEngine()->playEffect("touch.wav");
//
// A file is loaded on its first play (or preload) and kept by name, exactly
// as passed. A name that cannot be loaded is logged once with the reason and
// every play of it (each retries the load) answers CDSourceIdMuted; without
// an audio device the engine says so once and nothing else is logged. A play
// the engine refuses answers
// CDSourceIdMuted or CDSourceIdNone. Main-thread only, except sharedEngine()
// and end().

#include "sound/CDAudioManager.h"
#include "sound/CDBufferManager.h"
#include "sound/CDSoundSource.h"

#include <string>

class SimpleAudioEngine : public CCObject, public CDAudioInterruptProtocol {
public:
    // The shared facade, made (with the shared audio manager) on first use.
    static SimpleAudioEngine* sharedEngine();
    // Tears the sound system down; a later sharedEngine() builds it anew.
    static void end();

    // --- effects -----------------------------------------------------------------
    // The OpenAL source that plays, or CDSourceIdMuted / CDSourceIdNone.
    ALuint playEffect(const std::string& filePath);
    ALuint playEffect(const std::string& filePath, float pitch, float pan, float gain);
    void stopEffect(ALuint soundId);
    void preloadEffect(const std::string& filePath);
    void unloadEffect(const std::string& filePath);
    // A source locked for the caller with the file bound; nullptr when the
    // file cannot be loaded or no source is free.
    RefPtr<CDSoundSource> soundSourceForFile(const std::string& filePath);

    // --- background music ----------------------------------------------------------
    void preloadBackgroundMusic(const std::string& filePath);
    // Loops.
    void playBackgroundMusic(const std::string& filePath);
    void playBackgroundMusic(const std::string& filePath, bool loop);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool isBackgroundMusicPlaying();
    bool willPlayBackgroundMusic();

    // --- volumes and switches ----------------------------------------------------------
    float backgroundMusicVolume();
    void setBackgroundMusicVolume(float volume);
    // The engine's master gain (while muted, the gain unmuting restores).
    float effectsVolume();
    void setEffectsVolume(float volume);
    bool mute() const override { return mute_; }
    void setMute(bool mute) override;
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;

    CDBufferManager* bufferManager() const { return bufferManager_.get(); }
    CDAudioManager* audioManager() const { return audioManager_.get(); }

protected:
    ~SimpleAudioEngine() override = default;

private:
    SimpleAudioEngine() = default;
    bool init();

    RefPtr<CDAudioManager> audioManager_;
    RefPtr<CDSoundEngine> soundEngine_;
    RefPtr<CDBufferManager> bufferManager_;
    bool mute_ = false;
    bool enabled_ = true;
};
