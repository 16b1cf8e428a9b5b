#pragma once
// The engine's entries in the table of shared objects
// (engine/core/ccSharedObjects.h), and the call that releases every shared
// instance, for between tests.
//
// engine::sharedObjects() is the process's table with the engine's entries
// in it (added on the first call): in rising rank the configuration, the file
// lookup, the shader, texture, sprite-frame and animation caches, the
// bitmap-font configurations, and the director. The director's end, its
// memory purge and the engine host walk it; the game and the shell add their
// own entries to it at start-up.
//
// purgeSharedObjects() releases every registered instance, users first (the
// director, whose destructor drops every action and timer, then the caches;
// with the game's and the shell's objects above them when registered). Call
// it with the GL context current: the caches delete their GL objects. Each is
// made again on its next use.

#include "engine/core/ccSharedObjects.h"

namespace engine {

SharedObjectTable& sharedObjects();

void purgeSharedObjects();

} // namespace engine
