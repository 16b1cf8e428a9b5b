#pragma once
// The shared owner of the sound system: it sets the audio session's category
// from a mode, owns the OpenAL sound engine, keeps two long-audio channels
// (music and long sounds, streamed by the platform's audio-file player),
// passes mute and enable switches to all of them, and reacts to audio-session
// interruptions, to a lost OpenAL context and, when asked, to the application
// resigning and becoming active again.
//
// Main-thread only, except sharedManager(), initAsynchronously() and end(),
// which hold the class lock.

#include "sound/CDSoundEngine.h"

#include "platform/audio/AudioFilePlayer.h"
#include "platform/audio/AudioSession.h"
#include "platform/core/NotificationCenter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Posted (no object) when the shared manager has been made, on the thread
// that made it.
inline constexpr const char* kCDN_AudioManagerInitialised = "kCDN_AudioManagerInitialised";

// The application's life-cycle notifications the manager observes after
// setResignBehavior(…, true); the shell posts them on the default centre.
inline constexpr const char* kCDApplicationWillResignActiveNotification =
    "UIApplicationWillResignActiveNotification";
inline constexpr const char* kCDApplicationDidBecomeActiveNotification =
    "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kCDApplicationWillTerminateNotification =
    "UIApplicationWillTerminateNotification";

enum tAudioManagerMode : int {
    CDModeEffectsOnly = 0,           // ambient; no music
    CDModeEffectsAndMusic = 1,       // solo ambient; music
    CDModeMusicUnlessOtherAudio = 2, // as 0 while other audio plays, else as 1
    CDModeMediaPlayback = 3,         // playback; music
    CDModePlayAndRecord = 4,         // play and record; music
};

enum tAudioManagerResignBehavior {
    CDResignDoNothing = 0,
    CDResignStopAndResume = 1,
    CDResignStop = 2,
};

enum tAudioManagerState {
    CDManagerUninitialised = 0,
    CDManagerInitialising = 1,
    CDManagerInitialised = 2,
};

class CDLongAudioSource;

class CDLongAudioSourceDelegate {
public:
    virtual void cdAudioSourceDidFinishPlaying(CDLongAudioSource*) {}
    virtual void cdAudioSourceFileDidChange(CDLongAudioSource*) {}

protected:
    ~CDLongAudioSourceDelegate() = default;
};

// One long-audio channel: a file played by the platform's streaming player.
class CDLongAudioSource : public CCObject,
                          public CDAudioInterruptProtocol,
                          public platform::audio::AudioFilePlayerDelegate {
public:
    CC_CONSTRUCTOR(CDLongAudioSource, node)
    virtual bool init();

    // A new name replaces the player; the loaded name again only pauses and
    // rewinds. A file that cannot be played is logged and leaves the channel
    // silent (every call then does nothing).
    void load(const std::string& filePath);
    void play();
    void stop();
    void pause();
    void rewind();
    // Starts the player whether enabled or not.
    void resume();
    bool isPlaying() const;

    float volume() const { return volume_; }
    void setVolume(float volume);
    bool mute() const override { return mute_; }
    void setMute(bool mute) override;
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;
    long numberOfLoops() const { return numberOfLoops_; }
    void setNumberOfLoops(long loops);

    CDLongAudioSourceDelegate* delegate() const { return delegate_; }
    // Not held: the delegate outlives the source or clears itself.
    void setDelegate(CDLongAudioSourceDelegate* delegate) { delegate_ = delegate; }
    bool backgroundMusic() const { return backgroundMusic_; }
    void setBackgroundMusic(bool backgroundMusic) { backgroundMusic_ = backgroundMusic; }
    platform::audio::AudioFilePlayer* audioSourcePlayer() const { return player_.get(); }
    const std::string& audioSourceFilePath() const { return audioSourceFilePath_; }

    // The device whose mixer the player feeds (the sound engine's).
    void setOpenALDevice(ALCdevice* device) { device_ = device; }

    // Set by the manager around resigning.
    bool systemPaused = false;
    double systemPauseLocation = 0;

    // Player callbacks.
    void audioPlayerDidFinishPlaying(platform::audio::AudioFilePlayer* player, bool successfully) override;
    void audioPlayerBeginInterruption(platform::audio::AudioFilePlayer* player) override;
    void audioPlayerEndInterruption(platform::audio::AudioFilePlayer* player) override;

protected:
    ~CDLongAudioSource() override;

private:
    std::unique_ptr<platform::audio::AudioFilePlayer> player_;
    std::string audioSourceFilePath_;
    long numberOfLoops_ = 0;
    float volume_ = 1.0f;
    CDLongAudioSourceDelegate* delegate_ = nullptr;
    ALCdevice* device_ = nullptr;
    bool mute_ = false;
    bool enabled_ = true;
    bool backgroundMusic_ = false;
    int state_ = 0; // 0 nothing loaded, 1 loaded
};

class CDAudioManager : public CCObject, public CDLongAudioSourceDelegate, public CDAudioInterruptProtocol {
public:
    static constexpr int kChannelCount = 2;
    static constexpr int kResumeRetries = 10;
    static constexpr double kResumeRetryDelay = 0.5;

    // The shared manager, made on the first call with the configured mode
    // (CDModeMusicUnlessOtherAudio when none was).
    static CDAudioManager* sharedManager();
    // Without making one: nullptr when there is none.
    static CDAudioManager* existingManager();
    static tAudioManagerState sharedManagerState();
    static void configure(tAudioManagerMode mode);
    // Makes the shared manager on a thread of its own, which runs a
    // CDAsynchInitialiser; only while none exists or is being made. The
    // thread is joined by end() (or at exit).
    static void initAsynchronously(tAudioManagerMode mode);
    // Waits for a manager still being made, then lets the shared manager go;
    // the engine's release joins its background loaders. A later
    // sharedManager() or initAsynchronously() starts afresh.
    static void end();

    virtual bool init(tAudioManagerMode mode);
    void setMode(tAudioManagerMode mode);
    tAudioManagerMode mode() const { return mode_; }
    CDSoundEngine* soundEngine() const { return soundEngine_.get(); }
    CDLongAudioSource* backgroundMusic() const { return backgroundMusic_; }
    bool willPlayBackgroundMusic() const { return willPlayBackgroundMusic_; }

    // nullptr for a channel other than 0 and 1.
    CDLongAudioSource* audioSourceForChannel(int channel) const;
    CDLongAudioSource* audioSourceLoad(const std::string& filePath, int channel);

    void preloadBackgroundMusic(const std::string& filePath);
    void playBackgroundMusic(const std::string& filePath, bool loop);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool isBackgroundMusicPlaying() const;
    // The listener (not held) hears when the background music finishes.
    template <class T> void setBackgroundMusicCompletionListener(T* listener, void (T::*selector)()) {
        backgroundMusicCompletion_ =
            listener && selector ? std::function<void()>([listener, selector] { (listener->*selector)(); })
                                 : std::function<void()>();
    }
    void clearBackgroundMusicCompletionListener() { backgroundMusicCompletion_ = nullptr; }

    bool mute() const override { return mute_; }
    void setMute(bool mute) override;
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;

    // --- resigning and returning -----------------------------------------------
    void setResignBehavior(tAudioManagerResignBehavior behavior, bool autoHandle);
    tAudioManagerResignBehavior resignBehavior() const { return resignBehavior_; }
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationWillTerminate();

    // --- the audio session -------------------------------------------------------
    bool audioSessionSetActive(bool active);
    bool audioSessionSetCategory(platform::audio::AudioSessionCategory category);
    bool isOtherAudioPlaying() const;
    bool isDeviceMuted() const;

    // --- interruptions -----------------------------------------------------------
    void interruption(const platform::Notification& notification);
    void beginInterruption();
    void endInterruption();
    void endInterruptionWithFlags(unsigned flags) { (void)flags; }
    void endInterruptionWithOptions(unsigned options);
    void audioSessionInterrupted();
    // Reactivates the session, retrying on the main run loop's timer (never
    // blocking the caller), then restores the engine's OpenAL context.
    void audioSessionResumed();
    void badAlContextHandler();
    bool isInterrupted() const { return interrupted_; }
    bool isResumePending() const { return resumeAttemptsLeft_ >= 0; }

    void cdAudioSourceDidFinishPlaying(CDLongAudioSource* source) override;

protected:
    ~CDAudioManager() override;

private:
    void tryActivateAfterInterruption();
    void restoreOpenALContext();

    RefPtr<CDSoundEngine> soundEngine_;
    CDLongAudioSource* backgroundMusic_ = nullptr; // channel 0
    std::vector<RefPtr<CDLongAudioSource>> audioSourceChannels_;
    tAudioManagerMode mode_ = CDModeMusicUnlessOtherAudio;
    std::function<void()> backgroundMusicCompletion_;
    bool willPlayBackgroundMusic_ = false;
    bool mute_ = false;
    bool resigned_ = false;
    bool interrupted_ = false;
    bool enabled_ = true;
    bool isObservingAppEvents_ = false;
    tAudioManagerResignBehavior resignBehavior_ = CDResignDoNothing;
    int resumeAttemptsLeft_ = -1; // -1: no reactivation under way
};

// The work initAsynchronously hands to its thread: main makes the shared
// manager there, so kCDN_AudioManagerInitialised is posted from that thread.
class CDAsynchInitialiser : public CCObject {
public:
    void main();
};
