/*
 * Tests for the CD audio manager, run on the SoundSystem fixture. The fixture supplies a fake
 * audio session, the shared manager, a run loop with its clock, tone files and rendering. Each
 * test drives the manager through session state, notifications or direct calls, then checks three
 * things: the session's category and activity, the current OpenAL context, and what the players
 * are doing. Where a test needs a mode, it calls configure before its first manager() call,
 * because the first manager made takes the configured mode.
 */
#include "sound/CDAudioManager.h"

#include "tests/sound/SoundSystemFixture.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace soundtest;
using platform::audio::AudioSessionCategory;
using platform::audio::AudioSessionInterruption;

namespace {

using AudioManager = SoundSystem;

// Other audio is set before setMode so that mode 2 can take it into account; the unknown mode 17
// is expected to fall back to Ambient with no music.
TEST_F(AudioManager, ModesSetTheCategoryAndWhetherMusicPlays) {
    struct Case {
        int mode;
        bool otherAudio;
        AudioSessionCategory category;
        bool music;
    };
    const Case cases[] = {
        {CDModeEffectsOnly, false, AudioSessionCategory::Ambient, false},
        {CDModeEffectsAndMusic, true, AudioSessionCategory::SoloAmbient, true},
        {CDModeMusicUnlessOtherAudio, false, AudioSessionCategory::SoloAmbient, true},
        {CDModeMusicUnlessOtherAudio, true, AudioSessionCategory::Ambient, false},
        {CDModeMediaPlayback, true, AudioSessionCategory::Playback, true},
        {CDModePlayAndRecord, false, AudioSessionCategory::PlayAndRecord, true},
        {17, true, AudioSessionCategory::Ambient, false},
    };
    for (const Case& k : cases) {
        // Failures are tagged with the numeric mode of the case being checked.
        SCOPED_TRACE(k.mode);
        session().setOtherAudioPlaying(k.otherAudio);
        manager()->setMode(static_cast<tAudioManagerMode>(k.mode));
        EXPECT_EQ(session().category(), k.category);
        EXPECT_EQ(manager()->willPlayBackgroundMusic(), k.music);
    }
    // The first manager takes the mode it was configured with, else mode 2.
    CDAudioManager::end();
    // After end(), manager() makes a fresh manager while other audio is playing, so it starts in
    // mode 2 without music.
    session().setOtherAudioPlaying(true);
    EXPECT_EQ(manager()->mode(), CDModeMusicUnlessOtherAudio);
    EXPECT_FALSE(manager()->willPlayBackgroundMusic());
    EXPECT_FALSE(manager()->isDeviceMuted());
    // An empty route string and no route at all are both expected to read as muted, unlike the
    // route the fixture starts with.
    session().setRoute(std::string());
    EXPECT_TRUE(manager()->isDeviceMuted());
    session().setRoute(std::nullopt);
    EXPECT_TRUE(manager()->isDeviceMuted());
}

TEST_F(AudioManager, MusicCallsFollowModeMuteAndTheLoadedName) {
    // Mode 0 is configured before the first manager() call so the manager is made in that mode.
    CDAudioManager::configure(CDModeEffectsOnly);
    toneFile("song.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0.5, 440);
    manager()->playBackgroundMusic("song.flac", false);
    ASSERT_TRUE(manager()->backgroundMusic()->audioSourcePlayer());
    EXPECT_FALSE(manager()->isBackgroundMusicPlaying()) << "mode 0 loads but does not play";

    manager()->setMode(CDModeEffectsAndMusic);
    manager()->setMute(true);
    manager()->resumeBackgroundMusic();
    EXPECT_FALSE(manager()->isBackgroundMusicPlaying()) << "muted: resume does nothing";
    manager()->setMute(false);
    // Asking for a loop gives a loop count of -1, which means endless.
    manager()->playBackgroundMusic("song.flac", true);
    EXPECT_TRUE(manager()->isBackgroundMusicPlaying());
    EXPECT_EQ(manager()->backgroundMusic()->numberOfLoops(), -1);

    // The same name again: the same player, paused and back at the start.
    const auto* player = manager()->backgroundMusic()->audioSourcePlayer();
    // The render moves the player off zero, so the check that preloading rewinds it to 0.0 means
    // something.
    renderFor(0.1);
    manager()->preloadBackgroundMusic("song.flac");
    EXPECT_EQ(manager()->backgroundMusic()->audioSourcePlayer(), player);
    EXPECT_FALSE(manager()->isBackgroundMusicPlaying());
    EXPECT_EQ(player->currentTime(), 0.0);

    // Channel 2 was never loaded; loading on channel 1 returns the same source the channel lookup
    // gives, and that source is not flagged as background music even though the file is the same.
    EXPECT_EQ(manager()->audioSourceForChannel(2), nullptr);
    EXPECT_EQ(manager()->audioSourceLoad("song.flac", 1), manager()->audioSourceForChannel(1));
    EXPECT_FALSE(manager()->audioSourceForChannel(1)->backgroundMusic());
}

// Counts completions; the manager is given the object and a pointer to the member function to
// call.
struct Listener {
    void finished() { ++count; }
    int count = 0;
};

TEST_F(AudioManager, CompletionReachesTheListenerOnTheMainLoop) {
    CDAudioManager::configure(CDModeEffectsAndMusic);
    toneFile("jingle.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.1, 440);
    Listener listener;
    manager()->setBackgroundMusicCompletionListener(&listener, &Listener::finished);
    manager()->playBackgroundMusic("jingle.wav", false);
    // 0.3 s of render outlasts the 0.1 s jingle, yet the count stays 0 until the loop runs once,
    // so completion is queued to the main loop rather than called during rendering.
    renderFor(0.3);
    EXPECT_EQ(listener.count, 0);
    loop.runOnce();
    EXPECT_EQ(listener.count, 1);
}

TEST_F(AudioManager, StopAndResumeBringsBackOnlyWhatPlayed) {
    CDAudioManager::configure(CDModeEffectsAndMusic);
    toneFile("a.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2.0, 440);
    toneFile("b.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2.0, 660);
    manager()->setResignBehavior(CDResignStopAndResume, true);
    manager()->playBackgroundMusic("a.ogg", false);
    // b.ogg is loaded but never played, so resume must leave channel 1 silent.
    manager()->audioSourceLoad("b.ogg", 1); // loaded, never played
    renderFor(0.5);
    platform::NotificationCenter::defaultCenter().post(kCDApplicationWillResignActiveNotification);
    EXPECT_FALSE(manager()->isBackgroundMusicPlaying());
    EXPECT_TRUE(manager()->backgroundMusic()->systemPaused);
    // The pause position is the 0.5 s rendered so far, within one 0.02 s tolerance.
    EXPECT_NEAR(manager()->backgroundMusic()->systemPauseLocation, 0.5, 0.02);
    EXPECT_EQ(session().category(), AudioSessionCategory::Ambient);
    // Rendering while paused must not advance the music; the check after resume expects it still
    // near 0.5 s.
    renderFor(0.2);
    platform::NotificationCenter::defaultCenter().post(kCDApplicationDidBecomeActiveNotification);
    EXPECT_TRUE(manager()->isBackgroundMusicPlaying());
    EXPECT_FALSE(manager()->audioSourceForChannel(1)->isPlaying());
    EXPECT_EQ(session().category(), AudioSessionCategory::SoloAmbient);
    EXPECT_NEAR(manager()->backgroundMusic()->audioSourcePlayer()->currentTime(), 0.5, 0.02);
    // Termination stops the music without any resume.
    platform::NotificationCenter::defaultCenter().post(kCDApplicationWillTerminateNotification);
    EXPECT_FALSE(manager()->isBackgroundMusicPlaying());
}

TEST_F(AudioManager, InterruptionsTakeAndGiveBackTheSessionAndContext) {
    CDAudioManager* m = manager();
    // The engine's context is kept so the test can check that the same context is made current
    // again.
    ALCcontext* context = m->soundEngine()->openALContext();
    ASSERT_EQ(alcGetCurrentContext(), context);
    toneFile("touch.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.1, 440);
    // Preloading before the interruptions means the later playEffect results depend only on the
    // context, not on loading.
    SimpleAudioEngine::sharedEngine()->preloadEffect("touch.wav");
    auto interrupt = [](AudioSessionInterruption::Type type, unsigned options) {
        platform::NotificationCenter::defaultCenter().post(
            platform::audio::kAudioSessionInterruptionNotification, nullptr,
            AudioSessionInterruption{type, options});
    };
    // A Began interruption deactivates the session and clears the current context.
    interrupt(AudioSessionInterruption::Began, 0);
    EXPECT_TRUE(m->isInterrupted());
    EXPECT_FALSE(session().isActive());
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    // Ended with ShouldResume reactivates at once.
    interrupt(AudioSessionInterruption::Ended, AudioSessionInterruption::ShouldResume);
    EXPECT_TRUE(session().isActive());
    EXPECT_EQ(alcGetCurrentContext(), context);

    // Ended without "resume": inactive until a play fails for want of a context.
    interrupt(AudioSessionInterruption::Began, 0);
    interrupt(AudioSessionInterruption::Ended, AudioSessionInterruption::None);
    EXPECT_TRUE(m->isInterrupted());
    // With no context the first play returns CDSourceIdNone but clears the interrupted state and
    // restores the context, so the second play succeeds.
    EXPECT_EQ(SimpleAudioEngine::sharedEngine()->playEffect("touch.wav"), CDSourceIdNone);
    EXPECT_FALSE(m->isInterrupted());
    EXPECT_EQ(alcGetCurrentContext(), context);
    EXPECT_NE(SimpleAudioEngine::sharedEngine()->playEffect("touch.wav"), CDSourceIdNone);
}

// Reactivation that keeps failing is retried on the run loop's timer: the
// loop's 60 Hz frames go on undisturbed while it retries.
TEST_F(AudioManager, FrameLoopKeepsItsPaceWhileActivationIsRetried) {
    CDAudioManager* m = manager();
    ALCcontext* context = m->soundEngine()->openALContext();
    std::vector<double> frames;
    // The repeating 60 Hz timer records the clock at each firing, so any stall caused by a retry
    // would show as an uneven gap.
    loop.scheduleTimer(this, 1.0 / 60, true, [&] { frames.push_back(clock.now()); });

    loop.runFor(0.5);
    session().handleLifeCycleEvent(platform::LifeCycleEvent::WillResignActive);
    loop.runFor(0.5);
    // Four failed activations are queued before becoming active.
    session().failNextActivations(4);
    const int before = session().activationAttempts();
    const double resumedAt = clock.now();
    session().handleLifeCycleEvent(platform::LifeCycleEvent::DidBecomeActive);
    // Only one attempt is made inside the call, and the unchanged clock shows it did not wait.
    EXPECT_EQ(session().activationAttempts(), before + 1)
        << "the first attempt only, then back to the caller";
    EXPECT_EQ(clock.now(), resumedAt);
    EXPECT_TRUE(m->isResumePending());
    EXPECT_EQ(alcGetCurrentContext(), nullptr);

    // Retries run from the loop's timer: two more attempts by 1 s, then two more by 3 s, the last
    // of which succeeds.
    loop.runFor(1.0);
    EXPECT_EQ(session().activationAttempts(), before + 3);
    EXPECT_FALSE(session().isActive());
    loop.runFor(2.0);
    EXPECT_EQ(session().activationAttempts(), before + 5) << "four failures, then success";
    EXPECT_TRUE(session().isActive());
    EXPECT_FALSE(m->isResumePending());
    EXPECT_EQ(alcGetCurrentContext(), context);

    // The loop ran 0.5 + 0.5 + 1 + 2 = 4 s, which is 240 frames, each exactly 1/60 s apart within
    // 1e-9.
    ASSERT_EQ(frames.size(), 240u) << "four seconds at 60 Hz";
    for (std::size_t i = 1; i < frames.size(); ++i)
        ASSERT_NEAR(frames[i] - frames[i - 1], 1.0 / 60, 1e-9) << i;
    // The timer was registered with this as its target and is cancelled so it does not outlive the
    // test.
    loop.cancelPreviousPerformRequests(this);
}

TEST_F(AudioManager, ActivationThatNeverSucceedsGivesUpAndStillRestoresTheContext) {
    CDAudioManager* m = manager();
    // The interruption and resume handlers are called directly here, not through notifications.
    m->audioSessionInterrupted();
    session().failNextActivations(100);
    m->audioSessionResumed();
    loop.runFor(10.0);
    // The first attempt plus kResumeRetries retries all fail within 10 s; after that nothing more
    // is tried, yet the context is still current.
    EXPECT_EQ(session().activationAttempts(), 1 + CDAudioManager::kResumeRetries);
    EXPECT_FALSE(session().isActive());
    EXPECT_EQ(alcGetCurrentContext(), m->soundEngine()->openALContext());
}

TEST_F(AudioManager, AsynchronousInitialisationMakesOneManagerAndCanStartAgainAfterEnd) {
    // The observer runs on the making thread, so the count is atomic and the list is guarded by
    // the mutex.
    std::atomic<int> made{0};
    std::mutex mutex;
    std::condition_variable done;
    std::vector<std::thread::id> madeOn;
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kCDN_AudioManagerInitialised, nullptr, [&](const platform::Notification&) {
            std::lock_guard lock(mutex);
            madeOn.push_back(std::this_thread::get_id());
            ++made;
            done.notify_all();
        });
    for (int round = 0; round < 2; ++round) {
        // Two calls per round with different modes: only one manager is made, and it keeps the
        // first call's mode 0.
        CDAudioManager::initAsynchronously(CDModeEffectsOnly);
        CDAudioManager::initAsynchronously(CDModeEffectsAndMusic);
        {
            std::unique_lock lock(mutex);
            // Waits up to 60 s for this round's notification, counting from round + 1.
            ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(60), [&] { return made == round + 1; }));
        }
        EXPECT_EQ(CDAudioManager::sharedManagerState(), CDManagerInitialised);
        EXPECT_EQ(manager()->mode(), CDModeEffectsOnly);
        // end() returns the class to its starting state, so the second round initialises again and
        // the total ends at 2.
        CDAudioManager::end();
    }
    EXPECT_EQ(made, 2);
    for (const std::thread::id id : madeOn)
        EXPECT_NE(id, std::this_thread::get_id()) << "made on a thread of its own";
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// The initialiser's work is the shared manager's making, on whichever thread
// runs it; a second run finds the manager made.
TEST_F(AudioManager, TheAsynchronousInitialiserMakesTheSharedManagerWhereItRuns) {
    int posted = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kCDN_AudioManagerInitialised, nullptr, [&](const platform::Notification&) { ++posted; });
    ASSERT_EQ(CDAudioManager::existingManager(), nullptr);
    // main() runs on the test thread itself; the second run finds the manager made and posts
    // nothing more.
    auto initialiser = makeRef<CDAsynchInitialiser>();
    initialiser->main();
    EXPECT_NE(CDAudioManager::existingManager(), nullptr);
    EXPECT_EQ(CDAudioManager::sharedManagerState(), CDManagerInitialised);
    initialiser->main();
    EXPECT_EQ(posted, 1);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// The making thread belongs to the manager's class: end() at once after
// starting it waits for it and lets its manager go, so nothing is made (or
// left running) behind end()'s back.
TEST_F(AudioManager, EndRightAfterAsynchronousInitialisationLeavesNothingBehind) {
    // Three rounds of starting and ending at once must leave no manager and an uninitialised state
    // every time.
    for (int round = 0; round < 3; ++round) {
        CDAudioManager::initAsynchronously(CDModeEffectsOnly);
        CDAudioManager::end();
        EXPECT_EQ(CDAudioManager::existingManager(), nullptr) << round;
        EXPECT_EQ(CDAudioManager::sharedManagerState(), CDManagerUninitialised);
    }
}

} // namespace
