#pragma once
// A wrapper over the GL library's entry points that the engine and the
// backends call: once armed (at the window's loss), every call made while a
// context is current on the calling thread is recorded. A lost window's
// context is current nowhere, so none should be.
//
// Linked into a test program, its entry points stand in front of the GL
// library's for the whole program (the engine's calls included); built as
// its own library (gl_after_loss), the window tests preload it into the game,
// where whatever takes the window away arms it (gl_after_loss_arm) and the
// verdict is written to stderr at the process's end:
//   "gl_after_loss: no GL call reached a context after the loss", or
//   "gl_after_loss: <n> GL calls reached a context after the loss: <first names>".
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace gl_after_loss {

// Records from now on.
void arm();
// Records from the first call at which `lost` answers true (asked at each
// call until then, and never after).
void armWhen(std::function<bool()> lost);
// Stops recording and forgets what was recorded.
void reset();
// The calls recorded, in order (the first 64 by name), and how many in all.
std::vector<std::string> calls();
std::size_t count();

} // namespace gl_after_loss

extern "C" void gl_after_loss_arm();
