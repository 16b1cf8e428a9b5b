/*
 * Implements the long-audio channels and the shared manager that owns them. CDLongAudioSource
 * wraps one platform file player, keeping volume, mute, loops and enable so they apply to each
 * player a load makes. The shared manager lives in statics under a recursive mutex: sharedManager
 * makes it lazily, initAsynchronously makes it on an owned thread, and end() joins that thread and
 * drops it. An instance sets the session category from its mode, owns the sound engine and two
 * channels fed to its device, forwards mute and enable to all of them, and after an interruption
 * reactivates the session with retries on the main run loop before restoring the OpenAL context.
 */
#include "sound/CDAudioManager.h"

#include "engine/core/CCFileUtils.h"
#include "platform/core/RunLoop.h"
#include "sound/CDSoundLog.h"

#include <mutex>
#include <thread>

using platform::NotificationCenter;
using platform::audio::AudioSession;
using platform::audio::AudioSessionCategory;
using platform::audio::AudioSessionInterruption;

// --- CDLongAudioSource -------------------------------------------------------------

bool CDLongAudioSource::init() {
    return true;
}

CDLongAudioSource::~CDLongAudioSource() = default;

void CDLongAudioSource::load(const std::string& filePath) {
    // state_ stays 1 after a failed load, so asking again for a path that gave no player returns
    // here and is not retried until another path is loaded.
    if (state_ == 1 && filePath == audioSourceFilePath_) {
        // The same file: the same player, from the start.
        pause();
        rewind();
        return;
    }
    // The old player goes before anything else, so a path that fails leaves the channel with no
    // player rather than the previous one.
    player_.reset();
    audioSourceFilePath_ = filePath;
    // Without a device the engine has said once that the game plays
    // silently; the channel stays silent without a line per file.
    if (!device_) {
        state_ = 1;
        return;
    }
    if (const auto path = CDUtilities::fullPathFromRelativePath(filePath)) {
        std::string why;
        // why is appended to the log line after the quoted full path.
        player_ = platform::audio::AudioFilePlayer::create(*path, {.device = device_}, &why);
        if (!player_) sound::logCannotLoadSound(filePath, "\"" + *path + "\" " + why);
    } else {
        sound::logCannotLoadSound(filePath, CDUtilities::whyNotFound(filePath));
    }
    if (player_) {
        player_->prepareToPlay();
        // Only a successful load registers for player callbacks and tells the delegate the file
        // changed.
        player_->setDelegate(this);
        if (delegate_) delegate_->cdAudioSourceFileDidChange(this);
        // Settings kept on the source are pushed onto the new player; muting is a volume of 0, so
        // volume_ survives to be restored.
        player_->setVolume(mute_ ? 0.0f : volume_);
        player_->setNumberOfLoops(numberOfLoops_);
    }
    state_ = 1;
}

void CDLongAudioSource::play() {
    if (!enabled_ || !player_) return;
    // An explicit play clears the resign marker, so returning to active will not seek and resume
    // this channel.
    systemPaused = false;
    player_->play();
}

void CDLongAudioSource::resume() {
    if (player_) player_->play();
}

void CDLongAudioSource::stop() {
    if (player_) player_->stop();
}

void CDLongAudioSource::pause() {
    if (player_) player_->pause();
}

void CDLongAudioSource::rewind() {
    if (player_) player_->setCurrentTime(0);
}

bool CDLongAudioSource::isPlaying() const {
    return state_ != 0 && player_ && player_->isPlaying();
}

void CDLongAudioSource::setVolume(float volume) {
    volume_ = volume;
    // While muted the volume is only stored; unmuting applies it.
    if (player_ && !mute_) player_->setVolume(volume);
}

void CDLongAudioSource::setMute(bool mute) {
    if (mute == mute_) return;
    // Example: volume 0.7 muted gives 0 on the player; unmuting sets 0.7 again.
    if (player_) player_->setVolume(mute ? 0.0f : volume_);
    mute_ = mute;
}

void CDLongAudioSource::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // Disabling pauses and rewinds; enabling starts nothing, the next play does.
    if (!enabled_) {
        pause();
        rewind();
    }
}

void CDLongAudioSource::setNumberOfLoops(long loops) {
    if (player_) player_->setNumberOfLoops(loops);
    numberOfLoops_ = loops;
}

void CDLongAudioSource::audioPlayerDidFinishPlaying(platform::audio::AudioFilePlayer*, bool) {
    if (delegate_) delegate_->cdAudioSourceDidFinishPlaying(this);
}

void CDLongAudioSource::audioPlayerBeginInterruption(platform::audio::AudioFilePlayer*) {}

void CDLongAudioSource::audioPlayerEndInterruption(platform::audio::AudioFilePlayer*) {
    const CDAudioManager* manager = CDAudioManager::existingManager();
    // The music channel comes back only when a manager exists that will play music; other channels
    // resume whenever they have a player.
    if (backgroundMusic_ && (!manager || !manager->willPlayBackgroundMusic())) return;
    if (player_) player_->play();
}

// --- the shared manager --------------------------------------------------------------

namespace {

// Recursive: making the manager posts a notification whose observers may ask
// for the manager again.
std::recursive_mutex gManagerLock;
RefPtr<CDAudioManager> gSharedManager;
tAudioManagerState gManagerState = CDManagerUninitialised;
tAudioManagerMode gConfiguredMode = CDModeMusicUnlessOtherAudio;
// Tells whether configure ran, so sharedManager uses gConfiguredMode only then.
bool gConfigured = false;

// The thread initAsynchronously starts, owned here and joined by end() (or,
// at exit, before the shared manager and the lock above go: it is defined
// after them, so it is destroyed first).
struct ManagerInitThread {
    std::thread thread;
    // Joins, unless called on the thread itself (end() from an observer of
    // the notification it posts): that one has nothing left to do but return.
    void finish() {
        if (!thread.joinable()) return;
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
    ~ManagerInitThread() { finish(); }
};
ManagerInitThread gManagerInitThread;

} // namespace

CDAudioManager* CDAudioManager::sharedManager() {
    std::lock_guard lock(gManagerLock);
    if (!gSharedManager) {
        const tAudioManagerMode mode = gConfigured ? gConfiguredMode : CDModeMusicUnlessOtherAudio;
        gSharedManager = makeInit<CDAudioManager>(&CDAudioManager::init, mode);
        // State is set before the notice goes out, so observers asking sharedManagerState see it
        // made, and reentrant calls from them find gSharedManager set.
        gManagerState = CDManagerInitialised;
        NotificationCenter::defaultCenter().post(kCDN_AudioManagerInitialised);
    }
    return gSharedManager.get();
}

CDAudioManager* CDAudioManager::existingManager() {
    std::lock_guard lock(gManagerLock);
    return gSharedManager.get();
}

tAudioManagerState CDAudioManager::sharedManagerState() {
    std::lock_guard lock(gManagerLock);
    return gManagerState;
}

void CDAudioManager::configure(tAudioManagerMode mode) {
    std::lock_guard lock(gManagerLock);
    gConfiguredMode = mode;
    gConfigured = true;
}

void CDAudioManager::initAsynchronously(tAudioManagerMode mode) {
    std::lock_guard lock(gManagerLock);
    // A call while a manager is being made or exists is ignored along with its mode.
    if (gManagerState != CDManagerUninitialised) return;
    gManagerState = CDManagerInitialising;
    // configure takes gManagerLock again, which the recursive mutex allows. The new thread's
    // sharedManager waits on the same lock until this returns.
    configure(mode);
    // Empty: a thread started before is taken by end(), the only way back to
    // the uninitialised state.
    gManagerInitThread.thread =
        std::thread([initialiser = makeRef<CDAsynchInitialiser>()] { initialiser->main(); });
}

void CDAsynchInitialiser::main() {
    // The notice is posted on this thread; the manager made is kept by the statics, not by the
    // initialiser.
    CDAudioManager::sharedManager();
}

void CDAudioManager::end() {
    // A manager still being made is waited for, then let go with the rest.
    // Not under the lock: the thread takes it.
    ManagerInitThread initThread;
    {
        std::lock_guard lock(gManagerLock);
        // Taken out under the lock, so a second end() finds nothing to join.
        initThread.thread = std::move(gManagerInitThread.thread);
    }
    initThread.finish();
    RefPtr<CDAudioManager> ending;
    {
        std::lock_guard lock(gManagerLock);
        // Moving out empties gSharedManager, so a later sharedManager() makes a fresh one; the old
        // one dies when ending leaves scope.
        ending = std::move(gSharedManager);
        // Back to the start, so that a new manager may be made, also
        // asynchronously.
        gManagerState = CDManagerUninitialised;
    }
    // Released outside the lock: the teardown joins player threads.
}

// --- instance ----------------------------------------------------------------------

bool CDAudioManager::init(tAudioManagerMode mode) {
    // The lambda holds this; the destructor removes every observer of this object before the
    // members go.
    NotificationCenter::defaultCenter().addObserver(
        this, platform::audio::kAudioSessionInterruptionNotification, nullptr,
        [this](const platform::Notification& n) { interruption(n); });
    mode_ = mode;
    backgroundMusicCompletion_ = nullptr;
    enabled_ = true;
    isObservingAppEvents_ = false;
    mute_ = resigned_ = interrupted_ = false;
    // Sets the session category and willPlayBackgroundMusic_ from the mode now, before any music
    // call.
    setMode(mode);

    // An engine that cannot open a device stays, not functioning, refusing
    // every play.
    soundEngine_ = makeRef<CDSoundEngine>();
    soundEngine_->init();
    for (int i = 0; i < kChannelCount; ++i) {
        auto channel = CDLongAudioSource::node();
        // Every channel feeds the engine's device; when it is null, load marks a channel loaded
        // with no player, so it stays silent.
        channel->setOpenALDevice(soundEngine_->openALDevice());
        // Only channel 0 is treated as music in audioPlayerEndInterruption.
        channel->setBackgroundMusic(i == 0);
        audioSourceChannels_.push_back(std::move(channel));
    }
    backgroundMusic_ = audioSourceChannels_[0].get();
    // Only channel 0 is given this manager as delegate here, so only its finishing reaches
    // cdAudioSourceDidFinishPlaying.
    backgroundMusic_->setDelegate(this);

    NotificationCenter::defaultCenter().addObserver(
        this, kCDN_BadAlContext, nullptr, [this](const platform::Notification&) { badAlContextHandler(); });
    return true;
}

CDAudioManager::~CDAudioManager() {
    if (backgroundMusic_) backgroundMusic_->stop();
    // Cancels pending reactivation retries, whose blocks capture this.
    if (platform::RunLoop* loop = platform::RunLoop::mainRunLoop()) loop->cancelPreviousPerformRequests(this);
    NotificationCenter::defaultCenter().removeObserver(this);
    if (backgroundMusic_) backgroundMusic_->setDelegate(nullptr);
    // The channels' players have contexts on the engine's device: they go
    // first, then the engine closes the device.
    backgroundMusic_ = nullptr;
    audioSourceChannels_.clear();
    soundEngine_ = nullptr;
    AudioSession::sharedInstance().setActive(false);
}

void CDAudioManager::setMode(tAudioManagerMode mode) {
    mode_ = mode;
    AudioSessionCategory category;
    switch (mode) {
    case CDModeEffectsOnly:
        category = AudioSessionCategory::Ambient;
        willPlayBackgroundMusic_ = false;
        break;
    case CDModeEffectsAndMusic:
        category = AudioSessionCategory::SoloAmbient;
        willPlayBackgroundMusic_ = true;
        break;
    case CDModeMediaPlayback:
        category = AudioSessionCategory::Playback;
        willPlayBackgroundMusic_ = true;
        break;
    case CDModePlayAndRecord:
        category = AudioSessionCategory::PlayAndRecord;
        willPlayBackgroundMusic_ = true;
        break;
    default: // CDModeMusicUnlessOtherAudio and anything unknown
        // Read once per setMode: with other audio playing, music is off and the category is
        // Ambient; applicationDidBecomeActive calls setMode again to recheck.
        willPlayBackgroundMusic_ = !isOtherAudioPlaying();
        category =
            willPlayBackgroundMusic_ ? AudioSessionCategory::SoloAmbient : AudioSessionCategory::Ambient;
        break;
    }
    audioSessionSetCategory(category);
}

CDLongAudioSource* CDAudioManager::audioSourceForChannel(int channel) const {
    // With two channels only 0 and 1 pass; -1 or 2 give nullptr, and audioSourceLoad then loads
    // nothing.
    if (channel < 0 || channel >= static_cast<int>(audioSourceChannels_.size())) return nullptr;
    return audioSourceChannels_[static_cast<std::size_t>(channel)].get();
}

CDLongAudioSource* CDAudioManager::audioSourceLoad(const std::string& filePath, int channel) {
    CDLongAudioSource* source = audioSourceForChannel(channel);
    if (source) source->load(filePath);
    return source;
}

void CDAudioManager::preloadBackgroundMusic(const std::string& filePath) {
    backgroundMusic_->load(filePath);
}

void CDAudioManager::playBackgroundMusic(const std::string& filePath, bool loop) {
    backgroundMusic_->load(filePath);
    // Loads and sets loops (-1 when looping, 0 otherwise) even when the mode or mute forbids
    // playing, so a later resume starts this file.
    backgroundMusic_->setNumberOfLoops(loop ? -1 : 0);
    if (willPlayBackgroundMusic_ && !mute_) backgroundMusic_->play();
}

void CDAudioManager::stopBackgroundMusic() {
    backgroundMusic_->stop();
}

void CDAudioManager::pauseBackgroundMusic() {
    backgroundMusic_->pause();
}

void CDAudioManager::resumeBackgroundMusic() {
    // Same guard as playing: a muted manager, or one whose mode allows no music, does not resume.
    if (willPlayBackgroundMusic_ && !mute_) backgroundMusic_->resume();
}

void CDAudioManager::rewindBackgroundMusic() {
    backgroundMusic_->rewind();
}

bool CDAudioManager::isBackgroundMusicPlaying() const {
    return backgroundMusic_->isPlaying();
}

void CDAudioManager::cdAudioSourceDidFinishPlaying(CDLongAudioSource*) {
    if (backgroundMusicCompletion_) backgroundMusicCompletion_();
}

void CDAudioManager::setMute(bool mute) {
    if (mute == mute_) return;
    mute_ = mute;
    // Engine first, then each channel; channels already at the value return early in their own
    // setter.
    soundEngine_->setMute(mute);
    for (const auto& channel : audioSourceChannels_)
        channel->setMute(mute);
}

void CDAudioManager::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    soundEngine_->setEnabled(enabled);
    for (const auto& channel : audioSourceChannels_)
        channel->setEnabled(enabled);
}

// --- resigning and returning -------------------------------------------------------

void CDAudioManager::setResignBehavior(tAudioManagerResignBehavior behavior, bool autoHandle) {
    resignBehavior_ = behavior;
    // The behavior is replaced on every call, but observers are added only once and never removed
    // here, so a later call with autoHandle false does not stop automatic handling.
    if (!autoHandle || isObservingAppEvents_) return;
    isObservingAppEvents_ = true;
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(this, kCDApplicationWillResignActiveNotification, nullptr,
                       [this](const platform::Notification&) { applicationWillResignActive(); });
    center.addObserver(this, kCDApplicationDidBecomeActiveNotification, nullptr,
                       [this](const platform::Notification&) { applicationDidBecomeActive(); });
    center.addObserver(this, kCDApplicationWillTerminateNotification, nullptr,
                       [this](const platform::Notification&) { applicationWillTerminate(); });
}

void CDAudioManager::applicationWillResignActive() {
    resigned_ = true;
    // Ambient while inactive, whatever the behavior, CDResignDoNothing included.
    audioSessionSetCategory(AudioSessionCategory::Ambient);
    if (resignBehavior_ == CDResignStop) {
        for (const auto& channel : audioSourceChannels_)
            channel->stop();
    } else if (resignBehavior_ == CDResignStopAndResume) {
        for (const auto& channel : audioSourceChannels_) {
            // Only playing channels record their time; all of them are stopped.
            channel->systemPaused = channel->isPlaying();
            if (channel->systemPaused)
                channel->systemPauseLocation = channel->audioSourcePlayer()->currentTime();
            channel->stop();
        }
    }
}

void CDAudioManager::applicationDidBecomeActive() {
    // Ignores a become-active that has no resign before it.
    if (!resigned_) return;
    resigned_ = false;
    // Restores the mode's category, which resigning replaced, and rechecks other audio.
    setMode(mode_);
    // Nothing resumes unless the behavior is StopAndResume and music is allowed now; this check
    // covers every channel, not just music.
    if (resignBehavior_ != CDResignStopAndResume || !willPlayBackgroundMusic_) return;
    for (const auto& channel : audioSourceChannels_) {
        if (!channel->systemPaused) continue;
        // Seeks to the saved time, then resumes, which ignores the channel's enabled flag.
        if (auto* player = channel->audioSourcePlayer()) player->setCurrentTime(channel->systemPauseLocation);
        channel->resume();
        channel->systemPaused = false;
    }
}

void CDAudioManager::applicationWillTerminate() {
    stopBackgroundMusic();
}

// --- the audio session -----------------------------------------------------------------

bool CDAudioManager::audioSessionSetActive(bool active) {
    return AudioSession::sharedInstance().setActive(active);
}

bool CDAudioManager::audioSessionSetCategory(AudioSessionCategory category) {
    return AudioSession::sharedInstance().setCategory(category);
}

bool CDAudioManager::isOtherAudioPlaying() const {
    return AudioSession::sharedInstance().isOtherAudioPlaying();
}

bool CDAudioManager::isDeviceMuted() const {
    const auto route = AudioSession::sharedInstance().currentRoute();
    return !route || route->empty();
}

// --- interruptions ---------------------------------------------------------------------

void CDAudioManager::interruption(const platform::Notification& notification) {
    const auto* info = std::any_cast<AudioSessionInterruption>(&notification.userInfo);
    if (!info) return;
    if (info->type == AudioSessionInterruption::Began)
        beginInterruption();
    else
        endInterruptionWithOptions(info->options);
}

void CDAudioManager::beginInterruption() {
    audioSessionInterrupted();
}

void CDAudioManager::endInterruption() {
    audioSessionResumed();
}

void CDAudioManager::endInterruptionWithOptions(unsigned options) {
    // Compared for equality, so an options value with other bits set besides ShouldResume does not
    // resume.
    if (options == AudioSessionInterruption::ShouldResume) audioSessionResumed();
}

void CDAudioManager::audioSessionInterrupted() {
    if (interrupted_) return;
    interrupted_ = true;
    // A reactivation still retrying is moot now.
    if (platform::RunLoop* loop = platform::RunLoop::mainRunLoop()) loop->cancelPreviousPerformRequests(this);
    resumeAttemptsLeft_ = -1;
    audioSessionSetActive(false);
    // restoreOpenALContext later makes the engine's context current again.
    if (alcGetCurrentContext() != nullptr) alcMakeContextCurrent(nullptr);
}

void CDAudioManager::audioSessionResumed() {
    if (!interrupted_) return;
    interrupted_ = false;
    // A new run of retries starts; any run still pending was cancelled when the interruption
    // began.
    resumeAttemptsLeft_ = kResumeRetries;
    tryActivateAfterInterruption();
}

void CDAudioManager::tryActivateAfterInterruption() {
    platform::RunLoop* loop = platform::RunLoop::mainRunLoop();
    // Each retry waits on the run loop, not on this thread: frames go on.
    if (!audioSessionSetActive(true) && resumeAttemptsLeft_ > 0 && loop) {
        --resumeAttemptsLeft_;
        loop->performAfterDelay(this, kResumeRetryDelay, [this] { tryActivateAfterInterruption(); });
        return;
    }
    // Reached on success or when retries run out; isResumePending turns false.
    resumeAttemptsLeft_ = -1;
    restoreOpenALContext();
}

void CDAudioManager::restoreOpenALContext() {
    if (alcGetCurrentContext() != nullptr || !soundEngine_->openALContext()) return;
    alcMakeContextCurrent(soundEngine_->openALContext());
    // Clears any error left from before, so later checks see only new ones.
    alGetError();
}

void CDAudioManager::badAlContextHandler() {
    // A bad-context notice while interrupted with no current context is taken as the end of the
    // interruption.
    if (interrupted_ && alcGetCurrentContext() == nullptr) audioSessionResumed();
}
