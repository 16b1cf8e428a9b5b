/*
 * Converts SDL mouse and finger events into Touch records in view coordinates and reports each
 * change through the Emit callback. handle computes the letterbox for the current window and view
 * sizes on every call, then maps mouse positions from window units and finger positions from SDL's
 * 0 to 1 range scaled by the window size. The left button uses the single mouse_ slot, and each
 * finger gets a fingers_ entry keyed by device and finger id. begin fills a slot with a fresh id
 * from nextId_, change updates the phase and locations, and an ending or cancel removes the slot
 * after emitting.
 */
#include "platform/sdl/SdlTouchInput.h"

#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_touch.h>

#include <algorithm>

namespace platform {

// A window of 800x600 and a view of 400x200 give scale min(2, 3) = 2, so the box is 800x400 at (0,
// 100).
Letterbox letterbox(PixelSize window, Size view) {
    // With any size zero or negative the box is the whole window, and fromWindow's zero-width
    // guard then passes coordinates through unscaled.
    if (window.width <= 0 || window.height <= 0 || view.width <= 0 || view.height <= 0)
        return {0, 0, double(window.width), double(window.height)};
    const double scale = std::min(window.width / view.width, window.height / view.height);
    const double width = view.width * scale;
    const double height = view.height * scale;
    return {(window.width - width) / 2, (window.height - height) / 2, width, height};
}

void SdlTouchInput::begin(std::optional<Touch>& slot, Point location, int tapCount, double time,
                          const Emit& emit) {
    slot = Touch{nextId_++, TouchPhase::Began, location, location, time, tapCount};
    emit(*slot);
}

void SdlTouchInput::change(Touch& touch, TouchPhase phase, Point location, double time, const Emit& emit) {
    touch.phase = phase;
    touch.previousLocation = touch.location;
    touch.location = location;
    touch.timestamp = time;
    emit(touch);
}

void SdlTouchInput::handle(const SDL_Event& event, PixelSize windowSize, Size viewSize, double time,
                           const Emit& emit) {
    const Letterbox box = letterbox(windowSize, viewSize);
    // Inverts the letterbox: with the box above, window point (400, 100) maps to view point (200,
    // 0), and points on a bar fall outside the view.
    const auto fromWindow = [&](double x, double y) {
        return Point{box.width > 0 ? (x - box.x) * viewSize.width / box.width : x,
                     box.height > 0 ? (y - box.y) * viewSize.height / box.height : y};
    };
    const auto fromNormalised = [&](float x, float y) {
        return fromWindow(double(x) * windowSize.width, double(y) * windowSize.height);
    };

    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        // Ignores clicks synthesised from touches, buttons other than left, and a second press
        // while the mouse touch is still active.
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT || mouse_)
            return;
        begin(mouse_, fromWindow(event.button.x, event.button.y), event.button.clicks, time, emit);
        return;
    case SDL_MOUSEMOTION:
        if (event.motion.which == SDL_TOUCH_MOUSEID || !mouse_) return;
        change(*mouse_, TouchPhase::Moved, fromWindow(event.motion.x, event.motion.y), time, emit);
        return;
    case SDL_MOUSEBUTTONUP:
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT || !mouse_)
            return;
        change(*mouse_, TouchPhase::Ended, fromWindow(event.button.x, event.button.y), time, emit);
        // Cleared only after Ended is emitted, so the next press starts a touch with a new id.
        mouse_.reset();
        return;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // Fingers synthesised from the mouse are dropped, because the mouse path above already
        // reports them.
        if (event.tfinger.touchId == SDL_MOUSE_TOUCHID) return;
        const auto key = std::make_pair(event.tfinger.touchId, event.tfinger.fingerId);
        const Point location = fromNormalised(event.tfinger.x, event.tfinger.y);
        const auto found = fingers_.find(key);
        if (event.type == SDL_FINGERDOWN) {
            // A repeated down for a finger already held is ignored, so the existing touch keeps
            // its id.
            if (found != fingers_.end()) return;
            std::optional<Touch> touch;
            // begin fills an optional slot, so a local one is filled and then copied into the map.
            begin(touch, location, 1, time, emit);
            fingers_.emplace(key, *touch);
        } else if (found != fingers_.end()) {
            const bool up = event.type == SDL_FINGERUP;
            change(found->second, up ? TouchPhase::Ended : TouchPhase::Moved, location, time, emit);
            if (up) fingers_.erase(found);
        }
        return;
    }
    default:
        return;
    }
}

void SdlTouchInput::cancelAll(double time, const Emit& emit) {
    if (mouse_) {
        change(*mouse_, TouchPhase::Cancelled, mouse_->location, time, emit);
        mouse_.reset();
    }
    // Moving out and then clearing leaves fingers_ empty, since a moved-from map is valid but
    // unspecified, before any finger's Cancelled is emitted.
    auto fingers = std::move(fingers_);
    fingers_.clear();
    for (auto& [key, touch] : fingers)
        change(touch, TouchPhase::Cancelled, touch.location, time, emit);
}

} // namespace platform
