#pragma once
// Touches as the window delivers them to the GL view.
//
// A touch keeps its id from the phase it begins in to the phase it ends or is
// cancelled in; ids are never reused within a run, so an id names one finger
// on the glass (or one press of the mouse) for its whole life. Locations are
// in the view's points with the origin at the top left, like the view's own
// coordinates; the engine converts them to GL coordinates itself.

#include <cstdint>
#include <functional>
#include <span>

#include "platform/core/Geometry.h"

namespace platform {

enum class TouchPhase { Began = 0, Moved = 1, Ended = 2, Cancelled = 3 };

struct Touch {
    std::uint64_t id = 0;
    TouchPhase phase = TouchPhase::Began;
    Point location;         // now
    Point previousLocation; // at the previous phase (equal to location when it began)
    double timestamp = 0;   // on the loop's clock
    int tapCount = 1;       // quick taps in a row at about the same place
};

// Receives the touches that changed, all in the same phase.
using TouchHandler = std::function<void(TouchPhase phase, std::span<const Touch> touches)>;

} // namespace platform
