/*
 * Keeps one lazily made facade under a mutex and forwards its calls to the shared audio manager,
 * that manager's sound engine, and a buffer manager built on that engine. sharedEngine makes and
 * initialises the facade on its first call. end detaches the facade under the same lock and tears
 * the parts down outside it in a fixed order. Effect calls resolve a file name to a buffer id
 * through the buffer manager and play or bind it in source group 0. Music and volume calls go
 * straight to the manager.
 */
#include "sound/SimpleAudioEngine.h"

#include <mutex>

namespace {

std::mutex gFacadeLock;
SimpleAudioEngine* gSharedEngine = nullptr; // holds the facade's own reference

} // namespace

SimpleAudioEngine* SimpleAudioEngine::sharedEngine() {
    std::lock_guard lock(gFacadeLock);
    if (!gSharedEngine) {
        auto* engine = new SimpleAudioEngine();
        // Init runs under the lock, so a second thread calling at the same moment waits and then
        // gets the same initialised facade.
        engine->init();
        gSharedEngine = engine;
    }
    return gSharedEngine;
}

void SimpleAudioEngine::end() {
    SimpleAudioEngine* ending = nullptr;
    {
        std::lock_guard lock(gFacadeLock);
        // The pointer is swapped out under the lock and torn down outside it. A concurrent
        // sharedEngine therefore sees null and builds a new facade instead of returning the one
        // being ended.
        ending = std::exchange(gSharedEngine, nullptr);
    }
    if (ending) {
        // The manager first, so that its teardown runs here and not when the
        // facade's references happen to go.
        ending->audioManager_ = nullptr;
        ending->soundEngine_ = nullptr;
        CDAudioManager::end();
        // The buffer manager is let go only after CDAudioManager::end has run the manager's
        // teardown.
        ending->bufferManager_ = nullptr;
        // Drops the reference the facade has held for itself since sharedEngine made it.
        ending->release();
    }
}

bool SimpleAudioEngine::init() {
    audioManager_ = RefPtr<CDAudioManager>::retain(CDAudioManager::sharedManager());
    soundEngine_ = RefPtr<CDSoundEngine>::retain(audioManager_->soundEngine());
    bufferManager_ = makeInit<CDBufferManager>(&CDBufferManager::initWithEngine, soundEngine_.get());
    mute_ = false;
    enabled_ = true;
    return true;
}

// --- effects ---------------------------------------------------------------------

ALuint SimpleAudioEngine::playEffect(const std::string& filePath) {
    // Defaults are pitch 1, centre pan and gain 1.
    return playEffect(filePath, 1.0f, 0.0f, 1.0f);
}

ALuint SimpleAudioEngine::playEffect(const std::string& filePath, float pitch, float pan, float gain) {
    // With no buffer manager, or a file that cannot be loaded, the play answers CDSourceIdMuted
    // without reaching the engine.
    if (!bufferManager_) return CDSourceIdMuted;
    const int soundId = bufferManager_->bufferForFile(filePath, true);
    if (soundId == CDBufferIdNone) return CDSourceIdMuted;
    return soundEngine_->playSound(soundId, 0, pitch, pan, gain, false);
}

void SimpleAudioEngine::stopEffect(ALuint soundId) {
    if (soundEngine_) soundEngine_->stopSound(soundId);
}

void SimpleAudioEngine::preloadEffect(const std::string& filePath) {
    // Loading here only fills the buffer manager's cache by name, so a later play of the same name
    // finds the buffer.
    if (bufferManager_) bufferManager_->bufferForFile(filePath, true);
}

void SimpleAudioEngine::unloadEffect(const std::string& filePath) {
    if (bufferManager_) bufferManager_->releaseBufferForFile(filePath);
}

RefPtr<CDSoundSource> SimpleAudioEngine::soundSourceForFile(const std::string& filePath) {
    if (!bufferManager_) return nullptr;
    const int soundId = bufferManager_->bufferForFile(filePath, true);
    if (soundId == CDBufferIdNone) return nullptr;
    // The returned source stays out of group 0's round-robin plays for as long as the caller's
    // reference keeps it alive.
    return soundEngine_->soundSourceForSound(soundId, 0);
}

// --- background music --------------------------------------------------------------

void SimpleAudioEngine::preloadBackgroundMusic(const std::string& filePath) {
    audioManager_->preloadBackgroundMusic(filePath);
}

void SimpleAudioEngine::playBackgroundMusic(const std::string& filePath) {
    audioManager_->playBackgroundMusic(filePath, true);
}

void SimpleAudioEngine::playBackgroundMusic(const std::string& filePath, bool loop) {
    audioManager_->playBackgroundMusic(filePath, loop);
}

void SimpleAudioEngine::stopBackgroundMusic() {
    audioManager_->stopBackgroundMusic();
}

void SimpleAudioEngine::pauseBackgroundMusic() {
    audioManager_->pauseBackgroundMusic();
}

void SimpleAudioEngine::resumeBackgroundMusic() {
    audioManager_->resumeBackgroundMusic();
}

void SimpleAudioEngine::rewindBackgroundMusic() {
    audioManager_->rewindBackgroundMusic();
}

bool SimpleAudioEngine::isBackgroundMusicPlaying() {
    return audioManager_->isBackgroundMusicPlaying();
}

bool SimpleAudioEngine::willPlayBackgroundMusic() {
    return audioManager_->willPlayBackgroundMusic();
}

// --- volumes and switches ------------------------------------------------------------

float SimpleAudioEngine::backgroundMusicVolume() {
    return audioManager_->backgroundMusic()->volume();
}

void SimpleAudioEngine::setBackgroundMusicVolume(float volume) {
    audioManager_->backgroundMusic()->setVolume(volume);
}

float SimpleAudioEngine::effectsVolume() {
    return soundEngine_->masterGain();
}

void SimpleAudioEngine::setEffectsVolume(float volume) {
    soundEngine_->setMasterGain(volume);
}

void SimpleAudioEngine::setMute(bool mute) {
    // A repeat of the current value does not reach the manager; mute() answers from this flag
    // without asking the manager.
    if (mute == mute_) return;
    mute_ = mute;
    audioManager_->setMute(mute);
}

void SimpleAudioEngine::setEnabled(bool enabled) {
    // As with mute, only a change reaches the manager.
    if (enabled == enabled_) return;
    enabled_ = enabled;
    audioManager_->setEnabled(enabled);
}
