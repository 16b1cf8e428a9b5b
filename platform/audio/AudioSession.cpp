/*
 * Keeps the shared audio session's state and raises its interruptions. Category changes and
 * activations are gated by the test hooks. Both interruption calls post on the default
 * notification centre. Life-cycle events are turned into those same calls. Ending an interruption
 * never reactivates the session, so a listener that resumes must call setActive(true) itself.
 */
#include "platform/audio/AudioSession.h"

#include "platform/core/NotificationCenter.h"

namespace platform::audio {

AudioSession& AudioSession::sharedInstance() {
    static AudioSession session;
    return session;
}

bool AudioSession::setCategory(AudioSessionCategory category) {
    // A refused category leaves the current one in place.
    if (categoryRefused_) return false;
    category_ = category;
    return true;
}

bool AudioSession::setActive(bool active) {
    if (active) {
        // Counted before the failure check, so failed attempts show up in activationAttempts()
        // too.
        ++activationAttempts_;
        if (failActivations_ > 0) {
            --failActivations_;
            return false;
        }
    }
    // Deactivation never fails and never touches the failure counter.
    active_ = active;
    return true;
}

void AudioSession::beginInterruption() {
    interrupted_ = true;
    active_ = false; // the system takes the sound away
    NotificationCenter::defaultCenter().post(kAudioSessionInterruptionNotification, nullptr,
                                             AudioSessionInterruption{AudioSessionInterruption::Began});
}

void AudioSession::endInterruption(bool shouldResume) {
    interrupted_ = false;
    NotificationCenter::defaultCenter().post(
        kAudioSessionInterruptionNotification, nullptr,
        AudioSessionInterruption{AudioSessionInterruption::Ended, shouldResume
                                                                      ? AudioSessionInterruption::ShouldResume
                                                                      : AudioSessionInterruption::None});
}

// The interrupted_ guards also skip a resign while a hand-raised interruption is already pending,
// and a return when none is.
void AudioSession::handleLifeCycleEvent(LifeCycleEvent event) {
    // The tracker sends each only on a real change, so a begin is always
    // followed by its end.
    if (event == LifeCycleEvent::WillResignActive && !interrupted_)
        beginInterruption();
    else if (event == LifeCycleEvent::DidBecomeActive && interrupted_)
        endInterruption(true);
}

// Assigning a default-constructed session resets every field, hooks and counters included, and
// puts the route back to "Speaker".
void AudioSession::reset() {
    *this = AudioSession();
}

} // namespace platform::audio
