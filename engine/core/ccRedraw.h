#pragma once
// Whether the next frame must be drawn.
//
// The director runs the scheduler, actions and timers on every tick of its
// display link, but draws and presents only when something that shows on
// screen changed since the frame it last drew: an idle board or menu then
// costs next to nothing (a software GL would otherwise redraw the whole
// window thirty times a second). Whatever changes a frame's pixels marks it
// here, at the change itself:
//
// - nodes: geometry, visibility, z order, children added or removed, grid,
//   shader program; colour and opacity; sprites' textures, rectangles and
//   blending; every write into a texture atlas; draw-node shapes; progress
//   timers; clipping settings; cameras;
// - running actions and particle systems, every tick they run (so idle
//   means: no action running, no particle alive);
// - the director: scene switches, the notification node, projection,
//   viewport and view changes, the display link's start, the statistics
//   (shown: every frame); the window's exposure or resize (the backend).
//
// Marks made while a frame is being drawn (a batch writing the quads of the
// sprites that moved, a label laying itself out, a grid giving the screen
// its projection back) belong to that frame and are dropped when it ends.
// A node whose look changes from one frame to the next by itself (a shader
// that reads the time or random numbers) calls markNextFrameNeedsRedraw()
// while it draws.
//
// Marking too often costs a frame; marking too seldom freezes the screen, so
// when in doubt, mark. The flags are read and cleared only by the director.
// Code that changes what a node draws behind the engine's back (its own
// uniforms set outside `draw`, pixels written into a texture it shows) calls
// markNeedsRedraw() itself.
//
// Main thread only.

namespace engine {

// Set at start: the first frame is always drawn.
inline bool gNeedsRedraw = true;
inline bool gNextFrameNeedsRedraw = false;

inline void markNeedsRedraw() noexcept {
    gNeedsRedraw = true;
}

// From a node's draw: the frame after this one must be drawn too.
inline void markNextFrameNeedsRedraw() noexcept {
    gNextFrameNeedsRedraw = true;
}

inline bool needsRedraw() noexcept {
    return gNeedsRedraw;
}

// The director, before and after it draws a frame: what was marked until
// now is drawn; after the frame, only what the drawing asked for the next
// one stays marked.
inline void clearNeedsRedraw() noexcept {
    gNeedsRedraw = false;
}
inline void endFrameRedraw() noexcept {
    gNeedsRedraw = gNextFrameNeedsRedraw;
    gNextFrameNeedsRedraw = false;
}

} // namespace engine
