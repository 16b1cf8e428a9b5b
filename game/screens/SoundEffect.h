#pragma once
// The player's sound-effects switch, kept in the user-defaults store under
// "SoundEffect" (true: effects off), and the game's three sound effects.
//
//   0 "touch.wav"      a ball is selected
//   1 "move.wav"       a Capture Mode ball makes a single step
//   2 "removeFly.mp3"  a captured ball is removed
//
// Effects play through the sound engine's effect facade (SimpleAudioEngine).
// Tests put a player of their own in front of it (setEffectPlayer) to hear
// what was asked.
// Main thread only.

#include <functional>
#include <string>

class SoundEffect {
public:
    // Receives the file name of each effect that is to play.
    using EffectPlayer = std::function<void(const std::string& file)>;

    // The shared instance, created on first use: it reads the switch and
    // makes sure the sound engine exists before the first effect.
    static SoundEffect* sharedSoundEffect();
    // Drops the shared instance, so the next use reads the store again as a
    // new run would (tests).
    static void purgeSharedSoundEffect();

    SoundEffect();

    bool isSoundEffectOff() const;
    // Takes effect for the next playSound and is saved at once.
    void setIsSoundEffectOff(bool off);
    // Plays effect 0, 1 or 2 while effects are on; anything else does nothing.
    void playSound(int index);

    // nullptr file name for an index outside the table.
    static const char* fileForSound(int index);

    // Replaces the road to the sound engine; an empty player restores it.
    static void setEffectPlayer(EffectPlayer player);
};
