#pragma once
// One call that releases every shared instance of the engine, for the end of
// a run (the shell) and between tests: the director (whose destructor drops
// every action and timer), the bitmap-font configurations, the sprite-frame,
// texture and shader caches, the file lookup and the configuration. Call it
// with the GL context current: the caches delete their GL objects. Each of
// them is made again on its next use.

namespace engine {

void purgeSharedObjects();

} // namespace engine
