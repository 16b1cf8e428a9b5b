#pragma once
// The game's entries in the table of shared objects
// (engine/core/ccSharedObjects.h): the sound engine the game plays through,
// and the settings `GameControl` and `SoundEffect`. The shell adds them at
// start-up; its engine host then makes `GameControl` (which reads the
// director's window) once the engine is configured, and tears all three down
// at the end of the run, after the services and before the director goes.

#include "engine/core/ccSharedObjects.h"

namespace screens {

void addGameSharedObjects(engine::SharedObjectTable& table);

} // namespace screens
