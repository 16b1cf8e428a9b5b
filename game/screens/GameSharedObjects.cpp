#include "game/screens/GameSharedObjects.h"

#include "game/screens/GameControl.h"
#include "game/screens/SoundEffect.h"
#include "sound/SimpleAudioEngine.h"

namespace screens {

void addGameSharedObjects(engine::SharedObjectTable& table) {
    // The device closes: nothing is left playing at exit.
    table.add({.name = "sound engine", .rank = engine::kRankSoundEngine, .tearDown = [] {
                   SimpleAudioEngine::end();
               }});
    // Plays through the sound engine.
    table.add({.name = "sound setting", .rank = engine::kRankGameSettings, .tearDown = [] {
                   SoundEffect::purgeSharedSoundEffect();
               }});
    // Classifies the device by the director's window.
    table.add({.name = "game control",
               .rank = engine::kRankGameSettings + 10,
               .make = [] { GameControl::sharedGameControl(); },
               .tearDown = [] { GameControl::purgeSharedGameControl(); }});
}

} // namespace screens
