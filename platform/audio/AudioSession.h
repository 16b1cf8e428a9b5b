#pragma once
// The application's audio session: how its sound mixes with other programs'
// (the category), whether it is active, and interruptions, when something
// else takes the sound away for a while. A desktop has no such service, so
// this is a stand-in with the same shape: it keeps the state, answers the
// queries, and turns the window's life-cycle into interruptions (losing the
// focus or being minimised begins one, coming back ends one). Test hooks
// play the parts the system would: failed activations, other audio playing,
// the audio route.
//
// Interruptions are posted on the default notification centre as
// kAudioSessionInterruptionNotification with an AudioSessionInterruption as
// user information, on the thread that raises them (the main thread).
// Main-thread only.

#include "platform/core/LifeCycle.h"

#include <optional>
#include <string>

namespace platform::audio {

inline constexpr const char* kAudioSessionInterruptionNotification = "AudioSessionInterruption";

enum class AudioSessionCategory {
    Ambient,       // mixes with other audio; silenced by the mute switch
    SoloAmbient,   // silences other audio; silenced by the mute switch
    Playback,      // silences other audio; plays through the mute switch
    PlayAndRecord, // as playback, with input
};

struct AudioSessionInterruption {
    enum Type { Ended = 0, Began = 1 };
    enum Options { None = 0, ShouldResume = 1 };
    Type type = Began;
    unsigned options = None; // meaningful when ended
};

class AudioSession {
public:
    static AudioSession& sharedInstance();

    bool setCategory(AudioSessionCategory category);
    AudioSessionCategory category() const { return category_; }
    // Activation fails while the test hook says so (see failNextActivations).
    bool setActive(bool active);
    bool isActive() const { return active_; }
    bool isOtherAudioPlaying() const { return otherAudioPlaying_; }
    // The name of the output route; nothing when there is none.
    std::optional<std::string> currentRoute() const { return route_; }

    // Raises an interruption (posts the notification).
    void beginInterruption();
    void endInterruption(bool shouldResume);
    bool isInterrupted() const { return interrupted_; }

    // The window's life-cycle: resigning begins an interruption and becoming
    // active again ends it, to be resumed. Other events pass by.
    void handleLifeCycleEvent(LifeCycleEvent event);

    // --- test hooks ---------------------------------------------------------
    // The next `count` activations fail (deactivation always succeeds).
    void failNextActivations(int count) { failActivations_ = count; }
    void setOtherAudioPlaying(bool playing) { otherAudioPlaying_ = playing; }
    void setRoute(std::optional<std::string> route) { route_ = std::move(route); }
    void setCategoryRefused(bool refused) { categoryRefused_ = refused; }
    // Activations asked for since the last reset, failed ones included.
    int activationAttempts() const { return activationAttempts_; }
    // Back to a fresh session: inactive, ambient, no interruption, no hooks.
    void reset();

private:
    AudioSessionCategory category_ = AudioSessionCategory::SoloAmbient;
    bool active_ = false;
    bool interrupted_ = false;
    bool otherAudioPlaying_ = false;
    bool categoryRefused_ = false;
    std::optional<std::string> route_ = std::string("Speaker");
    int failActivations_ = 0;
    int activationAttempts_ = 0;
};

} // namespace platform::audio
