/*
 * Runs the sound engine on an OpenAL loopback device, where nothing is mixed until a test calls
 * render, so a sound playing stays playing and audibility is measured as the mean square of
 * samples rendered by hand. The SoundEngine fixture builds a fresh engine for each test and SetUp
 * stops any test whose engine is not functioning. The tests cover source groups, the growth of the
 * buffer table, gains and mute, file loading, sound sources and interrupt groups. A subclass parks
 * uploads mid-way to show that plays never wait on a load and that releasing the engine ends its
 * loader. Observers go on the shared default notification center and are removed before each test
 * ends.
 */
#include "sound/CDSoundEngine.h"

#include "platform/core/NotificationCenter.h"
#include "platform/core/ccLog.h"
#include "sound/CDAsynchBufferLoader.h"
#include "sound/CDAudioInterruptTargetGroup.h"
#include "sound/CDBufferManager.h"
#include "sound/CDSoundSource.h"
#include "tests/sound/SoundFixtures.h"

#include <AL/alext.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

using namespace soundtest;

namespace {

// The engine on a loopback device: nothing is mixed until the test renders.
class SoundEngine : public ::testing::Test {
protected:
    // The rate of every tone and upload in the fixture. Bufferable durations follow from it: 22050
    // bytes of mono 16-bit data last half a second.
    static constexpr int kRate = 22050;
    // The mixer dithers its 16-bit output: silence is a mean square below one.
    static constexpr double kSilence = 1.0;
    // Built at construction, before SetUp; SetUp then asserts it exists and functions, so no test
    // body runs on a failed engine.
    RefPtr<CDSoundEngine> engine = makeInit<CDSoundEngine>(&CDSoundEngine::initWithLoopbackDevice);
    // Half a second of mono 16-bit data (SoundSourceTransportAndGain reads 0.5 s back), so its
    // byte size is what bufferSizeInBytes should answer after loadTone.
    Bytes tone = tone16(kRate / 2, 1, 440, kRate);

    void SetUp() override {
        ASSERT_TRUE(engine);
        ASSERT_TRUE(engine->functioning());
    }

    // Answers whether the engine accepted the tone as record soundId; a refused id leaves the
    // table as it was.
    bool loadTone(int soundId) {
        return engine->loadBufferFromData(soundId, tone.data(), AL_FORMAT_MONO16,
                                          static_cast<ALsizei>(tone.size()), kRate);
    }

    // Mixes `frames` stereo frames and answers their mean square.
    double render(int frames) {
        // Looked up once per process through the extension's entry point, with no device needed
        // for the lookup.
        static const auto renderSamples =
            reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        // Two 16-bit samples per frame, as the stereo short output it reads.
        std::vector<ALCshort> out(static_cast<std::size_t>(frames) * 2);
        renderSamples(engine->openALDevice(), out.data(), frames);
        // Mean square of every sample: 2048 frames give 4096 samples, and a result above 1e6 means
        // a root mean square above 1000 of the 32767 full scale.
        double sum = 0;
        for (ALCshort s : out)
            sum += double(s) * s;
        return sum / static_cast<double>(out.size());
    }

    // Only the sound, group and loop vary here; the other arguments stay at one fixed set
    // throughout.
    ALuint play(int soundId, int group = 0, bool loop = false) {
        return engine->playSound(soundId, group, 1.0f, 0.0f, 1.0f, loop);
    }
};

// Init's defaults: thirty-two sources in a single group, a table of 64 records, enabled, unmuted,
// and its context made current.
TEST_F(SoundEngine, StartsWithOneGroupOfThirtyTwoSources) {
    EXPECT_EQ(engine->sourceTotal(), 32);
    EXPECT_EQ(engine->sourceGroupTotal(), 1u);
    EXPECT_EQ(engine->bufferTotal(), 64);
    EXPECT_TRUE(engine->enabled());
    EXPECT_FALSE(engine->mute());
    EXPECT_TRUE(engine->getGainWorks());
    EXPECT_EQ(alcGetCurrentContext(), engine->openALContext());
}

TEST_F(SoundEngine, PlayedToneIsHeardAndStopSilencesIt) {
    ASSERT_TRUE(loadTone(0));
    EXPECT_LT(render(512), kSilence);
    const ALuint source = play(0);
    EXPECT_NE(source, CDSourceIdMuted);
    EXPECT_NE(source, CDSourceIdNone);
    EXPECT_GT(render(2048), 1e6);
    engine->stopSound(source);
    // Discarded, so a fade after the stop does not count against the silence check below.
    render(512); // a stop may fade out over a few frames
    EXPECT_LT(render(512), kSilence);

    // Muting is a gain of zero: the play is accepted but silent.
    engine->setMute(true);
    // Muted plays still take a source; only the listener's gain is zero.
    EXPECT_NE(play(0), CDSourceIdMuted);
    EXPECT_LT(render(2048), kSilence);
}

// Bad sounds (failed, empty, negative, beyond the table, unloaded, or the engine disabled) answer
// CDSourceIdMuted, while a bad group answers CDSourceIdNone.
TEST_F(SoundEngine, RefusedPlays) {
    ASSERT_TRUE(loadTone(0));
    // Null data of size zero is refused and leaves record 1 failed.
    EXPECT_FALSE(engine->loadBufferFromData(1, nullptr, AL_FORMAT_MONO16, 0, kRate));
    EXPECT_EQ(play(1), CDSourceIdMuted) << "failed record";
    EXPECT_EQ(play(2), CDSourceIdMuted) << "empty record";
    EXPECT_EQ(play(-1), CDSourceIdMuted);
    EXPECT_EQ(play(1000), CDSourceIdMuted);
    EXPECT_EQ(play(0, 1), CDSourceIdNone) << "no such group";
    EXPECT_EQ(play(0, -1), CDSourceIdNone);

    // Here true blocks the group's plays and false lets them through again, as the checks around
    // it show.
    engine->setSourceGroupEnabled(0, true);
    EXPECT_TRUE(engine->sourceGroupEnabled(0));
    EXPECT_EQ(play(0), CDSourceIdMuted) << "blocked group";
    engine->setSourceGroupEnabled(0, false);

    // Looping, so it is certainly still playing when the engine is disabled.
    const ALuint playing = play(0, 0, true);
    engine->setEnabled(false);
    EXPECT_EQ(play(0), CDSourceIdMuted);
    ALint state = 0;
    alGetSourcei(playing, AL_SOURCE_STATE, &state);
    EXPECT_NE(state, AL_PLAYING) << "disabling stops every sound";
    engine->setEnabled(true);
    EXPECT_NE(play(0), CDSourceIdMuted);

    // Unloading empties the record: it plays nothing and its size reads -1.
    ASSERT_TRUE(engine->unloadBuffer(0));
    EXPECT_EQ(play(0), CDSourceIdMuted);
    EXPECT_EQ(engine->bufferSizeInBytes(0), -1);
}

// With no rendering the tone never ends, so each source handed out stays busy and order alone
// decides the next one.
TEST_F(SoundEngine, GroupsHandOutTheirSourcesRoundRobin) {
    ASSERT_TRUE(loadTone(0));
    std::vector<ALuint> names;
    for (int i = 0; i < 33; ++i)
        names.push_back(play(0));
    EXPECT_EQ(std::set<ALuint>(names.begin(), names.begin() + 32).size(), 32u);
    // Thirty-two sources, so play 33 wraps to the first.
    EXPECT_EQ(names[32], names[0]) << "the 33rd play cuts the least recently taken source";

    // Group 0 takes the first two sources and group 1 the next thirty; handing out restarts at
    // each group's start, so group 0 answers names[0], names[1], then names[0] again.
    ASSERT_TRUE(engine->defineSourceGroups(std::vector<int>{2, 30}));
    EXPECT_EQ(engine->sourceGroupTotal(), 2u);
    const ALuint a = play(0, 0), b = play(0, 0), c = play(0, 0);
    EXPECT_EQ(a, names[0]);
    EXPECT_EQ(b, names[1]);
    EXPECT_EQ(c, a);
    EXPECT_EQ(play(0, 1), names[2]);

    // A non-interruptible group whose members all play has nothing to give.
    engine->setSourceGroupNonInterruptible(0, true);
    // Both members of group 0 are still playing, so the non-interruptible group refuses instead of
    // cutting one.
    EXPECT_EQ(play(0, 0, true), CDSourceIdNone);
    engine->stopSourceGroup(0);
    EXPECT_NE(play(0, 0), CDSourceIdNone);

    // More members than sources, or negative counts, change nothing.
    EXPECT_FALSE(engine->defineSourceGroups(std::vector<int>{16, 17}));
    EXPECT_FALSE(engine->defineSourceGroups(std::vector<int>{-1, 2}));
    EXPECT_EQ(engine->sourceGroupTotal(), 2u);
    // An empty group plays nothing.
    ASSERT_TRUE(engine->defineSourceGroups(std::vector<int>{0, 32}));
    EXPECT_EQ(play(0, 0), CDSourceIdNone);
    EXPECT_NE(play(0, 1), CDSourceIdNone);
}

// The table grows to the next multiple of sixteen above the id: 63 fits in 64, 64 needs 80, 100
// gives 112, 112 gives 128.
TEST_F(SoundEngine, BufferTableGrowsInStepsOfSixteen) {
    struct Case {
        int soundId, total;
    } cases[] = {{63, 64}, {64, 80}, {100, 112}, {112, 128}};
    for (const Case& c : cases) {
        ASSERT_TRUE(loadTone(c.soundId)) << c.soundId;
        EXPECT_EQ(engine->bufferTotal(), c.total) << c.soundId;
        EXPECT_NE(play(c.soundId), CDSourceIdMuted);
    }
    // Refused outright, so the table stays at 128.
    EXPECT_FALSE(loadTone(1 << 30)) << "a wild id asks for no giant table";
    EXPECT_EQ(engine->bufferTotal(), 128);
    // Reloading a loaded record replaces its sound.
    ASSERT_TRUE(loadTone(63));
    EXPECT_EQ(engine->bufferSizeInBytes(63), static_cast<int>(tone.size()));
}

// 88200 bytes at 22050 Hz: stereo 16-bit uses 4 bytes a frame (1 s), mono 16-bit and stereo 8-bit
// use 2 (2 s), and mono 8-bit uses 1 (4 s).
TEST_F(SoundEngine, BufferFacts) {
    const Bytes second(4 * kRate, 0x80);
    struct Case {
        ALenum format;
        float seconds;
    } cases[] = {{AL_FORMAT_STEREO16, 1.0f},
                 {AL_FORMAT_MONO16, 2.0f},
                 {AL_FORMAT_STEREO8, 2.0f},
                 {AL_FORMAT_MONO8, 4.0f}};
    for (const Case& c : cases) {
        ASSERT_TRUE(engine->loadBufferFromData(5, second.data(), c.format,
                                               static_cast<ALsizei>(second.size()), kRate));
        EXPECT_FLOAT_EQ(engine->bufferDurationInSeconds(5), c.seconds);
        EXPECT_EQ(engine->bufferFrequencyInHertz(5), kRate);
        EXPECT_EQ(engine->bufferSizeInBytes(5), 4 * kRate);
    }
    // An unloaded id and a negative id both answer -1.
    EXPECT_EQ(engine->bufferDurationInSeconds(6), -1.0f);
    EXPECT_EQ(engine->bufferFrequencyInHertz(-3), -1);
}

// The master gain is kept apart from the listener's gain: while muted, the listener stays at zero
// and the master gain is only stored, then applied on unmute.
TEST_F(SoundEngine, MuteRestoresTheMasterGain) {
    auto listenerGain = [] {
        ALfloat g = -1;
        alGetListenerf(AL_GAIN, &g);
        return g;
    };
    engine->setMasterGain(0.5f);
    engine->setMute(true);
    EXPECT_EQ(listenerGain(), 0.0f);
    EXPECT_EQ(engine->masterGain(), 0.5f);
    engine->setMasterGain(0.3f);
    EXPECT_EQ(listenerGain(), 0.0f);
    // A repeated mute, or a repeated unmute below, must not lose the stored gain.
    engine->setMute(true);
    engine->setMute(false);
    EXPECT_EQ(listenerGain(), 0.3f);
    engine->setMute(false);
    EXPECT_EQ(engine->masterGain(), 0.3f);
}

TEST_F(SoundEngine, FilesLoadThroughTheReaders) {
    TempDir dir;
    writeFile(dir / "touch.wav", wav({1, 1, 16, kRate, tone}));
    // Just a RIFF tag and nothing after it: the reader refuses it and record 4 stays unplayable.
    writeFile(dir / "bad.wav", Bytes{'R', 'I', 'F', 'F'});
    EXPECT_TRUE(engine->loadBuffer(3, dir / "touch.wav"));
    EXPECT_EQ(engine->bufferSizeInBytes(3), static_cast<int>(tone.size()));
    EXPECT_NE(play(3), CDSourceIdMuted);
    EXPECT_GT(render(1024), 1e6);
    EXPECT_FALSE(engine->loadBuffer(4, dir / "bad.wav"));
    EXPECT_EQ(play(4), CDSourceIdMuted);
}

// A sound source keeps its AL source out of group 0's round robin until it is released.
TEST_F(SoundEngine, SoundSourcesAreLockedOutOfPlainPlays) {
    ASSERT_TRUE(loadTone(0));
    std::vector<RefPtr<CDSoundSource>> held;
    for (int i = 0; i < 32; ++i) {
        held.push_back(engine->soundSourceForSound(0, 0));
        ASSERT_TRUE(held.back()) << i;
    }
    // All thirty-two are held, so neither path has a source left.
    EXPECT_FALSE(engine->soundSourceForSound(0, 0));
    EXPECT_EQ(play(0), CDSourceIdNone);
    const ALuint freed = held[7]->sourceId();
    held[7] = nullptr;
    // Dropping the last reference to held[7] hands its source straight back to plain plays.
    EXPECT_EQ(play(0), freed);
    held[8] = nullptr;
    EXPECT_TRUE(engine->soundSourceForSound(0, 0));
    EXPECT_FALSE(engine->soundSourceForSound(999, 0)) << "a sound id outside the table";
}

// Rendering with no pause in between shows the loopback is actually mixing the source.
TEST_F(SoundEngine, SoundSourceTransportAndGain) {
    ASSERT_TRUE(loadTone(0));
    auto source = engine->soundSourceForSound(0, 0);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->soundId(), 0);
    EXPECT_FLOAT_EQ(source->durationInSeconds(), 0.5f);
    EXPECT_EQ(source->pitch(), 1.0f);
    EXPECT_FALSE(source->looping());

    source->setLooping(true);
    EXPECT_TRUE(source->looping());
    ASSERT_TRUE(source->play());
    EXPECT_TRUE(source->isPlaying());
    EXPECT_GT(render(1024), 1e6);
    ASSERT_TRUE(source->pause());
    EXPECT_FALSE(source->isPlaying());
    // Discarded so the pause's fade does not count against the silence check.
    render(512);
    EXPECT_LT(render(512), kSilence);
    ASSERT_TRUE(source->play());
    EXPECT_GT(render(1024), 1e6);

    // The source's own mute, like the engine's, keeps its gain: AL reads zero while muted, and the
    // gain set during the mute applies on unmute.
    source->setGain(0.8f);
    source->setMute(true);
    EXPECT_FLOAT_EQ(source->gain(), 0.8f);
    ALfloat al = -1;
    alGetSourcef(source->sourceId(), AL_GAIN, &al);
    EXPECT_EQ(al, 0.0f);
    source->setGain(0.4f);
    source->setMute(false);
    alGetSourcef(source->sourceId(), AL_GAIN, &al);
    EXPECT_FLOAT_EQ(al, 0.4f);

    // A disabled source stops and refuses to play.
    source->setEnabled(false);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_FALSE(source->play());
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(SoundEngine, FailedStartWithoutContextIsPosted) {
    ASSERT_TRUE(loadTone(0));
    int posted = 0;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, kCDN_BadAlContext, nullptr, [&](const platform::Notification&) { ++posted; });
    // With no context current the play fails, posts kCDN_BadAlContext once and leaves an AL error
    // in lastErrorCode.
    alcMakeContextCurrent(nullptr);
    EXPECT_EQ(play(0), CDSourceIdNone);
    // Restored before the observer goes, so the rest of the test runs with the engine's context
    // again.
    alcMakeContextCurrent(engine->openALContext());
    center.removeObserver(this);
    EXPECT_EQ(posted, 1);
    EXPECT_NE(engine->lastErrorCode(), AL_NO_ERROR);
}

TEST(SoundEngineLife, ReleaseDestroysOnlyItsOwnContext) {
    auto engine = makeInit<CDSoundEngine>(&CDSoundEngine::initWithLoopbackDevice);
    ASSERT_TRUE(engine);
    // Another context of the program is current when the engine goes.
    const auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    // A second loopback device and context, unrelated to the engine, asked for stereo shorts at
    // 44100 Hz; the attribute list ends in 0.
    ALCdevice* device = open(nullptr);
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_SHORT_SOFT,
                                 ALC_FREQUENCY,
                                 44100,
                                 0};
    ALCcontext* other = alcCreateContext(device, attributes);
    ASSERT_TRUE(other);
    ASSERT_TRUE(alcMakeContextCurrent(other));
    // The engine's release must not clear or destroy the context current at that moment.
    engine = nullptr;
    EXPECT_EQ(alcGetCurrentContext(), other);
    ALuint source = 0;
    // Clears any pending error so the check below sees only alGenSources.
    alGetError();
    alGenSources(1, &source);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    alDeleteSources(1, &source);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(other);
    alcCloseDevice(device);
}

TEST(SoundEngineLife, NoContextMeansNotFunctioning) {
    // A loopback device refuses a context at a rate of 1 Hz.
    CDSoundEngine::setMixerSampleRate(1.0f);
    auto engine = makeRef<CDSoundEngine>();
    // Counts the log records from here on: exactly one, the no-device line, and none from the
    // refused calls below.
    CCLogCapture log;
    EXPECT_FALSE(engine->initWithLoopbackDevice());
    EXPECT_EQ(log.count(CCLogItem::SOUND_NO_DEVICE), 1u) << "the engine says it plays silently";
    CDSoundEngine::setMixerSampleRate(44100.0f);
    EXPECT_FALSE(engine->functioning());
    EXPECT_EQ(engine->openALContext(), nullptr);
    const Bytes tone = tone16(100, 1, 440, 22050);
    // 100 mono 16-bit frames make the 200 bytes passed.
    EXPECT_FALSE(engine->loadBufferFromData(0, tone.data(), AL_FORMAT_MONO16, 200, 22050));
    EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, false), CDSourceIdMuted);
    EXPECT_FALSE(engine->soundSourceForSound(0, 0));
    EXPECT_FALSE(engine->loadBuffer(0, "any.wav"));
    EXPECT_EQ(log.records().size(), 1u) << "and nothing more";
}

TEST(SoundEngineLife, DefaultDeviceOnTheNullBackEnd) {
    // Opens the default device, so it depends on the environment naming the null driver.
    auto engine = makeInit<CDSoundEngine>(&CDSoundEngine::init);
    ASSERT_TRUE(engine) << "needs ALSOFT_DRIVERS=null without a sound card";
    EXPECT_TRUE(engine->functioning());
    const Bytes tone = tone16(100, 1, 440, 22050);
    ASSERT_TRUE(engine->loadBufferFromData(0, tone.data(), AL_FORMAT_MONO16, 200, 22050));
    EXPECT_NE(engine->playSound(0, 0, 1, 0, 1, false), CDSourceIdNone);
}

} // namespace

namespace {

// Counts only real changes: each setter adds one when the value differs, then stores it.
class Switch : public CCObject, public CDAudioInterruptProtocol {
public:
    int changes = 0;
    bool mute() const override { return mute_; }
    void setMute(bool m) override { changes += m != mute_, mute_ = m; }
    bool enabled() const override { return enabled_; }
    void setEnabled(bool e) override { changes += e != enabled_, enabled_ = e; }

private:
    bool mute_ = false, enabled_ = true;
};

// The group forwards only changes: a sees true then false, and the second false is not counted,
// giving 2.
TEST(SoundInterruptGroup, PassesSwitchesOnToItsTargets) {
    auto group = CDAudioInterruptTargetGroup::node();
    auto a = makeRef<Switch>(), b = makeRef<Switch>();
    group->addAudioInterruptTarget(a.get());
    group->setMute(true);
    EXPECT_TRUE(a->mute());
    group->addAudioInterruptTarget(b.get());
    EXPECT_TRUE(b->mute()) << "a new target takes the group's values at once";
    group->setMute(false);
    group->setMute(false);
    EXPECT_FALSE(a->mute());
    EXPECT_EQ(a->changes, 2);
    group->removeAudioInterruptTarget(a.get());
    group->setEnabled(false);
    EXPECT_TRUE(a->enabled());
    EXPECT_FALSE(b->enabled());
    // One reference is the test's and the other the group's.
    EXPECT_EQ(b->retainCount(), 2) << "the group holds its targets";
}

TEST_F(SoundEngine, BackgroundLoadingWhilePlaying) {
    TempDir dir;
    std::vector<RefPtr<CDBufferLoadRequest>> batch;
    for (int i = 0; i < 4; ++i) {
        const std::string path = dir / ("s" + std::to_string(i) + ".wav");
        writeFile(path, wav({1, 1, 16, kRate, tone16(1000 + i, 1, 440, kRate)}));
        // Ids 1, 2, 3 and 300; 300 grows the table to 304, the next multiple of sixteen above it.
        batch.push_back(CDBufferLoadRequest::request(i == 3 ? 300 : i + 1, path)); // 300 grows the table
    }
    // Missing, so record 5 ends unloaded while the batch still completes.
    batch.push_back(CDBufferLoadRequest::request(5, dir / "missing.wav"));
    ASSERT_TRUE(loadTone(0));

    std::mutex m;
    std::condition_variable cv;
    int done = 0;
    std::thread::id poster;
    auto& center = platform::NotificationCenter::defaultCenter();
    // Counted under the mutex, with the posting thread recorded, so the test can see completion
    // came from the loader's thread.
    center.addObserver(this, kCDN_AsynchLoadComplete, nullptr, [&](const platform::Notification&) {
        std::lock_guard lock(m);
        ++done;
        poster = std::this_thread::get_id();
        cv.notify_all();
    });
    engine->loadBuffersAsynchronously(batch);
    // Plays read the record table while the loader may grow it.
    for (int i = 0; i < 2000; ++i)
        EXPECT_NE(play(i % 2 == 0 ? 0 : 300), CDSourceIdNone);
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::minutes(1), [&] { return done == 1; }))
            << "the batch did not complete within a minute";
    }
    EXPECT_NE(poster, std::this_thread::get_id());
    EXPECT_EQ(engine->asynchLoadProgress(), 1.0f);
    for (int id : {1, 2, 3, 300})
        EXPECT_TRUE(engine->validateBufferId(id)) << id;
    EXPECT_FALSE(engine->validateBufferId(5));
    // 1003 mono 16-bit frames take 2006 bytes.
    EXPECT_EQ(engine->bufferSizeInBytes(300), 2 * 1003);
    EXPECT_EQ(engine->bufferTotal(), 304);

    // An empty batch still reports completion.
    engine->loadBuffersAsynchronously({});
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::minutes(1), [&] { return done == 2; }))
            << "the empty batch did not complete within a minute";
    }
    center.removeObserver(this);
    EXPECT_EQ(engine->asynchLoadProgress(), 1.0f);
}

} // namespace

namespace {

// An engine whose uploads stop half-way until the test lets them go: what a
// play finds while a long sound is being put into place on another thread.
class ParkedUploadEngine : public CDSoundEngine {
public:
    // Guards the flags below, which the loader thread and the test's thread both touch.
    std::mutex m;
    std::condition_variable cv;
    bool armed = false, parked = false, released = false, timedOut = false;
    // Shared so the count can still be read after the engine is released.
    std::shared_ptr<std::atomic<int>> uploads = std::make_shared<std::atomic<int>>(0);

    // Waits (a minute at most) until an armed upload has stopped.
    bool waitUntilParked() {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::minutes(1), [&] { return parked; });
    }
    // (Not `release`: that name is the reference count's.)
    void letGo() {
        std::lock_guard lock(m);
        released = true;
        cv.notify_all();
    }
    void arm(bool on) {
        std::lock_guard lock(m);
        armed = on;
    }

protected:
    // Ends the loader first: the base destructor runs only after this class's mutex and flags are
    // destroyed, and a parked upload still uses them.
    ~ParkedUploadEngine() override { endAsynchLoading(); }

    // Counts every upload; while armed it marks itself parked, wakes waitUntilParked, then holds
    // until let go, cancelled or timed out.
    ALenum uploadBufferData(ALuint bufferId, ALenum format, const void* data, ALsizei size,
                            ALsizei freq) override {
        ++*uploads;
        {
            std::unique_lock lock(m);
            if (armed) {
                parked = true;
                cv.notify_all();
                // Until the test lets go or the engine is being released (it
                // does not signal: looked at every millisecond). Bounded: an
                // engine whose plays waited for this upload would otherwise
                // never let the test go on.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                while (!released && !_asynchLoadCancelled() && std::chrono::steady_clock::now() < deadline)
                    cv.wait_for(lock, std::chrono::milliseconds(1));
                // Set only when the minute ran out, meaning something kept the wait from ending.
                timedOut = !released && !_asynchLoadCancelled();
            }
        }
        return CDSoundEngine::uploadBufferData(bufferId, format, data, size, freq);
    }
};

// A loader thread parks inside the upload for id 200 while this thread makes a frame's calls; none
// of them may wait for that upload.
TEST(SoundEngineLoading, PlaysNeverWaitForALoadInProgress) {
    auto engine = makeInit<ParkedUploadEngine>(&CDSoundEngine::initWithLoopbackDevice);
    ASSERT_TRUE(engine);
    const Bytes tone = tone16(22050, 1, 440, 22050);
    ASSERT_TRUE(engine->loadBufferFromData(0, tone.data(), AL_FORMAT_MONO16,
                                           static_cast<ALsizei>(tone.size()), 22050));
    ASSERT_TRUE(engine->loadBufferFromData(1, tone.data(), AL_FORMAT_MONO16,
                                           static_cast<ALsizei>(tone.size()), 22050));
    engine->arm(true);
    // Id 200 grows the table before its upload; id 1 is replaced while loaded.
    std::thread loader([&] {
        EXPECT_TRUE(engine->loadBufferFromData(200, tone.data(), AL_FORMAT_MONO16,
                                               static_cast<ALsizei>(tone.size()), 22050));
        // Disarmed so the second load, the stereo replacement of id 1, uploads without parking.
        engine->arm(false);
        EXPECT_TRUE(engine->loadBufferFromData(1, tone.data(), AL_FORMAT_STEREO16,
                                               static_cast<ALsizei>(tone.size()), 22050));
    });
    ASSERT_TRUE(engine->waitUntilParked()) << "the upload never started";
    // Everything a frame asks of the engine, while the loader is stopped in
    // the middle of its upload.
    const ALuint played = engine->playSound(0, 0, 1.0f, 0.5f, 1.0f, false);
    const bool valid = engine->validateBufferId(0);
    const ALuint notYet = engine->playSound(200, 0, 1.0f, 0.0f, 1.0f, false);
    const float seconds = engine->bufferDurationInSeconds(0);
    auto source = engine->soundSourceForSound(1, 0);
    engine->letGo();
    loader.join();
    // Read under the mutex, where the loader wrote timedOut.
    std::lock_guard lock(engine->m);
    EXPECT_FALSE(engine->timedOut) << "a call on this thread waited for the upload";
    EXPECT_NE(played, CDSourceIdMuted);
    EXPECT_NE(played, CDSourceIdNone);
    EXPECT_TRUE(valid);
    EXPECT_EQ(notYet, CDSourceIdMuted) << "a sound still loading is not played";
    // 22050 mono 16-bit frames at 22050 Hz last one second.
    EXPECT_FLOAT_EQ(seconds, 1.0f);
    ASSERT_TRUE(source);
    // Id 200 grew the table to 208, the next multiple of sixteen above it.
    EXPECT_EQ(engine->bufferTotal(), 208);
    EXPECT_NE(engine->playSound(200, 0, 1.0f, 0.0f, 1.0f, false), CDSourceIdMuted);
    EXPECT_EQ(engine->bufferSizeInBytes(1), static_cast<int>(tone.size()));
    // The same bytes read as stereo hold half the frames: 0.5 s.
    EXPECT_FLOAT_EQ(engine->bufferDurationInSeconds(1), 0.5f) << "replaced by the stereo upload";
}

// The engine owns its loaders: letting it go in the middle of a batch waits
// for the sound being loaded, drops the rest, and leaves no thread behind
// holding the batch (or the engine).
TEST(SoundEngineLoading, ReleaseJoinsTheLoaderAndDropsTheRestOfTheBatch) {
    TempDir dir;
    std::vector<RefPtr<CDBufferLoadRequest>> batch;
    for (int i = 0; i < 3; ++i) {
        const std::string path = dir / ("s" + std::to_string(i) + ".wav");
        writeFile(path, wav({1, 1, 16, 22050, tone16(1000, 1, 440, 22050)}));
        batch.push_back(CDBufferLoadRequest::request(i, path));
    }
    int posted = 0;
    auto& center = platform::NotificationCenter::defaultCenter();
    // Keyed by the counter's address, as there is no fixture object here.
    center.addObserver(&posted, kCDN_AsynchLoadComplete, nullptr,
                       [&](const platform::Notification&) { ++posted; });
    auto engine = makeInit<ParkedUploadEngine>(&CDSoundEngine::initWithLoopbackDevice);
    ASSERT_TRUE(engine);
    const auto uploads = engine->uploads;
    engine->arm(true);
    engine->loadBuffersAsynchronously(batch);
    ASSERT_TRUE(engine->waitUntilParked()) << "the batch never reached its first upload";
    // Only the test holds the engine while the loader is parked.
    EXPECT_EQ(engine->retainCount(), 1) << "the loader does not hold the engine";
    // The release cancels the batch, so the parked upload ends its wait and the loader is joined.
    engine = nullptr; // returns once the loader is done
    center.removeObserver(&posted);
    // Only the first of three sounds reached its upload; the rest were dropped.
    EXPECT_EQ(*uploads, 1);
    EXPECT_EQ(posted, 0) << "a batch cut short is not complete";
    for (const auto& request : batch)
        EXPECT_EQ(request->retainCount(), 1) << "the loader let go of request " << request->soundId();
}

TEST_F(SoundEngine, BufferManagerLoadsEachNameOnceAndReusesFreedIds) {
    TempDir dir;
    const std::string touch = dir / "touch.wav", move = dir / "move.wav", fly = dir / "removeFly.wave";
    writeFile(touch, wav({1, 1, 16, kRate, tone}));
    writeFile(move, wav({1, 2, 16, kRate, tone}));
    writeFile(fly, wav({1, 1, 8, kRate, ramp8(100)}));
    auto manager = makeInit<CDBufferManager>(&CDBufferManager::initWithEngine, engine.get());
    ASSERT_TRUE(manager);

    // False only looks the name up; nothing loaded answers CDBufferIdNone.
    EXPECT_EQ(manager->bufferForFile(touch, false), CDBufferIdNone);
    const int a = manager->bufferForFile(touch, true);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(manager->bufferForFile(touch, true), a);
    const ALuint first = play(a), second = play(a);
    EXPECT_NE(first, second) << "round robin in group 0";

    // A missing file takes an id, gives it back, and takes it again next time.
    EXPECT_EQ(manager->bufferForFile(dir / "missing.wav", true), CDBufferIdNone);
    EXPECT_EQ(manager->bufferForFile(dir / "missing.wav", true), CDBufferIdNone);
    EXPECT_EQ(manager->bufferForFile(move, true), 1) << "the failed id is reused";

    // Releasing unloads the record and frees id 1 for the next new name.
    manager->releaseBufferForFile(move);
    EXPECT_FALSE(engine->validateBufferId(1));
    EXPECT_EQ(manager->bufferForFile(fly, true), 1) << "the freed id goes to the next new name";
    // 100 one-byte samples come back as 200 bytes once they are widened.
    EXPECT_EQ(engine->bufferSizeInBytes(1), 200) << "8-bit data converted to 16-bit";
    // A name never loaded: releasing it leaves touch's id in place.
    manager->releaseBufferForFile(dir / "never.wav");
    EXPECT_EQ(manager->bufferForFile(touch, false), a);
}

} // namespace
