/*
 * Names the life-cycle events and turns focus and visibility changes into them. The active,
 * background and terminated flags gate each event, so it is sent only on a real change. Focus is
 * kept separately, so returning to the foreground reactivates only while focus is held. After
 * terminate(), every call does nothing.
 */
#include "platform/core/LifeCycle.h"

namespace platform {

const char* lifeCycleEventName(LifeCycleEvent event) {
    switch (event) {
    case LifeCycleEvent::WillResignActive:
        return "WillResignActive";
    case LifeCycleEvent::DidBecomeActive:
        return "DidBecomeActive";
    case LifeCycleEvent::DidEnterBackground:
        return "DidEnterBackground";
    case LifeCycleEvent::WillEnterForeground:
        return "WillEnterForeground";
    case LifeCycleEvent::WillTerminate:
        return "WillTerminate";
    case LifeCycleEvent::DidReceiveMemoryWarning:
        return "DidReceiveMemoryWarning";
    case LifeCycleEvent::SignificantTimeChange:
        return "SignificantTimeChange";
    }
    // Reached only for a value outside the enumerators, such as a cast integer.
    return "?";
}

void LifeCycleTracker::setFocused(bool focused) {
    if (terminated_) return;
    focused_ = focused;
    if (!focused && active_) {
        active_ = false;
        send(LifeCycleEvent::WillResignActive);
    } else if (focused && !active_ && !background_) {
        active_ = true;
        send(LifeCycleEvent::DidBecomeActive);
    }
}

void LifeCycleTracker::setVisible(bool visible) {
    if (terminated_) return;
    if (!visible && !background_) {
        // Resigns first, so WillResignActive always comes before DidEnterBackground.
        if (active_) {
            active_ = false;
            send(LifeCycleEvent::WillResignActive);
        }
        background_ = true;
        send(LifeCycleEvent::DidEnterBackground);
    } else if (visible && background_) {
        background_ = false;
        send(LifeCycleEvent::WillEnterForeground);
        // Back in front with the focus kept (or regained while hidden).
        if (focused_) {
            active_ = true;
            send(LifeCycleEvent::DidBecomeActive);
        }
    }
}

void LifeCycleTracker::terminate() {
    if (terminated_) return;
    if (active_) {
        active_ = false;
        send(LifeCycleEvent::WillResignActive);
    }
    // Set before the event is sent, so a handler that calls back into the tracker during
    // WillTerminate is ignored.
    terminated_ = true;
    send(LifeCycleEvent::WillTerminate);
}

void LifeCycleTracker::notify(LifeCycleEvent event) {
    if (!terminated_) send(event);
}

} // namespace platform
