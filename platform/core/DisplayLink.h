#pragma once
// A per-refresh callback on the main run loop, on a fixed 60 Hz grid of the
// loop's clock: refresh k happens at time k / 60. The window's swap interval
// and reported refresh rate are not used; virtual X servers report neither.
//
// - Once added to a run loop the link fires at the first refresh after that
//   moment, then every frameInterval() refreshes (2 gives 30 frames per
//   second, 15 gives 4).
// - timestamp() is the refresh time of the firing under way (or the last
//   one), always on the grid; 0 before the first firing.
// - A link that falls behind fires once, at the latest refresh that has
//   passed, and goes on from there; it never fires twice to catch up.
// - A paused link stays on its grid: resumed, it fires at the next refresh
//   of its phase, and that firing tells how many the pause left out.
// - Asked to fire soon (a window that lost what it showed), it fires at the
//   next refresh whatever its phase, paused or not, and goes on every
//   frameInterval() refreshes from there: a slow link (the paused
//   director's 4 a second) shows the window again within a refresh.
// - The run loop holds the link only weakly: whoever created it keeps it
//   (shared_ptr) and may drop or invalidate it at any time, even from inside
//   its own callback. The run loop must outlive its links.

#include <functional>
#include <memory>

#include "platform/core/RunLoop.h"

namespace platform {

class DisplayLink : public std::enable_shared_from_this<DisplayLink> {
public:
    static constexpr double kRefreshRate = 60;
    using Callback = std::function<void(DisplayLink&)>;

    static std::shared_ptr<DisplayLink> create(Callback callback);
    ~DisplayLink();
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // Starts firing on `loop`. A link fires on one loop only; adding it again
    // does nothing.
    void addToRunLoop(RunLoop& loop);
    // Stops for good: no callback after this returns.
    void invalidate();
    bool isValid() const { return !invalidated_; }

    // Stops firing until resume(); from the callback too.
    void pause();
    // Fires again, from the next refresh of the link's phase (every
    // frameInterval() refreshes from its last firing) after now.
    void resume();
    bool isPaused() const { return paused_; }
    // Fires at the next refresh after now (resumed, when paused), unless it
    // would then already; the phase moves with it. From the callback too.
    void fireSoon();
    // How many firings a pause left out just before the one under way (or
    // the last one); 0 when no pause came between the two.
    long long firingsLeftOut() const { return leftOut_; }
    // The refresh time of the last firing left out (with firingsLeftOut()).
    double lastLeftOutTime() const { return lastLeftOut_; }
    // While paused: the firings left out so far (those due up to now).
    long long firingsMissedWhilePaused() const;

    // Refreshes per firing; values below 1 count as 1. Applies from the next
    // firing on.
    void setFrameInterval(long refreshes);
    long frameInterval() const { return frameInterval_; }

    double timestamp() const { return timestamp_; }
    // Seconds between two refreshes.
    static constexpr double duration() { return 1 / kRefreshRate; }

    // Whole refreshes in `seconds` (rounded down), at least 1: the frame
    // interval for an animation interval. A tolerance of a millionth of a
    // refresh keeps 1/30 s at 2 refreshes despite its binary rounding.
    static long refreshesForInterval(double seconds);
    // The time of refresh `index`, and the index of the last refresh at or
    // before `time`.
    static double refreshTime(long long index) { return static_cast<double>(index) / kRefreshRate; }
    static long long refreshIndex(double time);

private:
    explicit DisplayLink(Callback callback) : callback_(std::move(callback)) {}
    void arm();
    void fire();

    Callback callback_;
    RunLoop* loop_ = nullptr;
    TimerId pending_ = 0;
    long frameInterval_ = 1;
    long long lastIndex_ = -1; // refresh of the last firing; -1 before the first
    long long nextIndex_ = 0;
    double timestamp_ = 0;
    long long leftOut_ = 0;
    double lastLeftOut_ = 0;
    bool invalidated_ = false;
    bool firing_ = false;
    bool paused_ = false;
    bool resumed_ = false; // since the last firing
};

} // namespace platform
