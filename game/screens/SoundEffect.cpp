#include "game/screens/SoundEffect.h"

#include <memory>

#include "platform/core/UserDefaults.h"
#include "sound/SimpleAudioEngine.h"

namespace {

constexpr const char* kSoundKey = "SoundEffect";
constexpr const char* kSoundFiles[] = {"touch.wav", "move.wav", "removeFly.mp3"};

// The switch is class-level: every instance sees the same one.
bool gSoundEffectOff = false;

std::unique_ptr<SoundEffect>& soundEffectInstance() {
    static std::unique_ptr<SoundEffect> instance;
    return instance;
}

SoundEffect::EffectPlayer& effectPlayer() {
    static SoundEffect::EffectPlayer player;
    return player;
}

// The one place that reaches the sound engine. The source id an effect gets
// is of no use to the game; a refused effect is the engine's to report.
void prepareSoundEngine() {
    SimpleAudioEngine::sharedEngine();
}
void playThroughSoundEngine(const std::string& file) {
    SimpleAudioEngine::sharedEngine()->playEffect(file);
}

} // namespace

SoundEffect* SoundEffect::sharedSoundEffect() {
    auto& instance = soundEffectInstance();
    if (!instance) instance = std::make_unique<SoundEffect>();
    return instance.get();
}

void SoundEffect::purgeSharedSoundEffect() {
    soundEffectInstance().reset();
}

SoundEffect::SoundEffect() {
    gSoundEffectOff = platform::UserDefaults::standardUserDefaults().boolForKey(kSoundKey);
    prepareSoundEngine();
}

bool SoundEffect::isSoundEffectOff() const {
    return gSoundEffectOff;
}

void SoundEffect::setIsSoundEffectOff(bool off) {
    gSoundEffectOff = off;
    platform::UserDefaults::standardUserDefaults().setBool(off, kSoundKey);
}

const char* SoundEffect::fileForSound(int index) {
    if (index < 0 || index > 2) return nullptr;
    return kSoundFiles[index];
}

void SoundEffect::playSound(int index) {
    const char* file = fileForSound(index);
    if (gSoundEffectOff || !file) return;
    if (effectPlayer())
        effectPlayer()(file);
    else
        playThroughSoundEngine(file);
}

void SoundEffect::setEffectPlayer(EffectPlayer player) {
    effectPlayer() = std::move(player);
}
