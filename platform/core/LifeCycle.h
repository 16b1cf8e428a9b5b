#pragma once
// The application's life-cycle events, and the bookkeeping that turns a
// window's raw focus and visibility changes into them in a sound order.
//
// The events keep the order a touch device gives them: resigning comes
// before entering the background, returning to the foreground before
// becoming active, and each is sent only on a real change, however often the
// window repeats itself.

#include <functional>

namespace platform {

enum class LifeCycleEvent {
    WillResignActive,
    DidBecomeActive,
    DidEnterBackground,
    WillEnterForeground,
    WillTerminate,
    DidReceiveMemoryWarning,
    SignificantTimeChange,
};

const char* lifeCycleEventName(LifeCycleEvent event);

using LifeCycleHandler = std::function<void(LifeCycleEvent event)>;

// Starts active and in the foreground, as a freshly launched application is
// (the launch itself is no event here).
class LifeCycleTracker {
public:
    explicit LifeCycleTracker(LifeCycleHandler handler) : handler_(std::move(handler)) {}

    // Input focus gained or lost.
    void setFocused(bool focused);
    // Window shown (or restored) or hidden (or minimised).
    void setVisible(bool visible);
    // Quit asked for: resigns when still active, then WillTerminate, once.
    void terminate();
    // Passes a memory warning or a significant time change straight on.
    void notify(LifeCycleEvent event);

    bool isActive() const { return active_; }
    bool isInBackground() const { return background_; }
    bool isTerminated() const { return terminated_; }

private:
    void send(LifeCycleEvent event) {
        if (handler_) handler_(event);
    }

    LifeCycleHandler handler_;
    bool focused_ = true;
    bool active_ = true;
    bool background_ = false;
    bool terminated_ = false;
};

} // namespace platform
