#pragma once
// A renderer above the platform may hold draws it has not handed to GL yet
// (the engine gathers consecutive sprites into one call). Whatever reads the
// framebuffer back or shows it calls flushPendingDraws() first, so it sees
// every draw made before it, whoever forgot to flush.
//
// Main thread (the GL context's) only.

namespace platform {

using PendingDrawsFlush = void (*)();

// The renderer's flush; nullptr for none (the default).
void setPendingDrawsFlush(PendingDrawsFlush flush) noexcept;
void flushPendingDraws();

} // namespace platform
