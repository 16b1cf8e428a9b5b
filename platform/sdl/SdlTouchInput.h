#pragma once
// Turns SDL's mouse and finger events into touches.
//
// - The left mouse button is one finger: pressed it begins a touch, dragged
//   it moves it, released it ends it.
// - Real fingers are touches of their own, told apart by device and finger.
// - SDL can mirror each kind into the other (a click as a finger of the
//   "mouse" touch device, a finger as a mouse of the "touch" mouse id). The
//   backend turns both mirrors off, and these mirrored events are ignored
//   here as well, so each tap arrives exactly once whatever the hints say.
//
// Locations are in the view's points: window coordinates through the
// letterbox the screen is drawn in (aspect kept, centred), so a point on a
// bar lies outside the view.

#include <SDL2/SDL_events.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "platform/core/Geometry.h"
#include "platform/core/Touch.h"

namespace platform {

// Where a view of `view` points is drawn in a window of `window` units: the
// largest rectangle of the view's aspect that fits, centred; origin top left.
struct Letterbox {
    double x = 0, y = 0, width = 0, height = 0;
};
Letterbox letterbox(PixelSize window, Size view);

class SdlTouchInput {
public:
    // Receives each touch that changed, with its phase set.
    using Emit = std::function<void(const Touch& touch)>;

    // `windowSize` is the window's size in the units of mouse events.
    void handle(const SDL_Event& event, PixelSize windowSize, Size viewSize, double time, const Emit& emit);
    // Cancels every touch in progress (the application lost the focus).
    void cancelAll(double time, const Emit& emit);
    std::size_t activeCount() const { return fingers_.size() + (mouse_ ? 1 : 0); }

private:
    void begin(std::optional<Touch>& slot, Point location, int tapCount, double time, const Emit& emit);
    static void change(Touch& touch, TouchPhase phase, Point location, double time, const Emit& emit);

    std::optional<Touch> mouse_;
    std::map<std::pair<SDL_TouchID, SDL_FingerID>, Touch> fingers_;
    std::uint64_t nextId_ = 1;
};

} // namespace platform
