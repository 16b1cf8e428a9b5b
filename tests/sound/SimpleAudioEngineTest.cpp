#include "sound/SimpleAudioEngine.h"

#include "tests/sound/SoundSystemFixture.h"

using namespace soundtest;

namespace {

constexpr int kWav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

using Facade = SoundSystem;

TEST_F(Facade, EffectIsHeardAtItsFrequencyAndLengthAndLoadsOnce) {
    toneFile("touch.wav", kWav, 0.25, 880);
    SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
    const ALuint first = audio->playEffect("touch.wav");
    ASSERT_NE(first, CDSourceIdMuted);
    ASSERT_NE(first, CDSourceIdNone);
    const Capture c = renderFor(0.5);
    const auto [from, to] = c.span(500);
    EXPECT_NEAR(static_cast<double>(to - from) / kRate, 0.25, 0.002);
    EXPECT_NEAR(c.frequency(from, to), 880.0, 1.0);
    EXPECT_NEAR(c.balance(), 0.0, 0.01);

    // A second play while the first still sounds takes the next source of
    // group 0, with the same sound id.
    const ALuint second = audio->playEffect("touch.wav");
    EXPECT_NE(second, first) << "round robin in group 0";
    EXPECT_NE(second, CDSourceIdMuted);
    EXPECT_EQ(audio->bufferManager()->bufferForFile("touch.wav", false), 0);
    EXPECT_TRUE(logged().empty());
}

// Pan follows the equal-power law through the whole range, measured in the
// mixed output: left = G cos a, right = G sin a with a = (pan + 1) pi / 4,
// G the centre's level times sqrt 2. So each step of pan moves the sound by
// the same angle at the same loudness, and only -1 and 1 are fully on one
// side. The same holds for a held source's setPan; a stereo effect is not
// moved (the mixer plays it as it is) and keeps its level.
TEST_F(Facade, PanFollowsTheEqualPowerLawOverTheWholeRange) {
    toneFile("move.wav", kWav, 0.5, 441);
    toneFile("wide.wav", kWav, 0.5, 441, 2);
    SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
    const double toneRms = 0.5 * 32767 / std::sqrt(2.0);
    struct Levels {
        double left, right;
    };
    // Plays (through `start`) and measures both channels away from the ends.
    auto measure = [&](auto start) {
        start();
        const Capture c = renderFor(0.55); // the whole tone: nothing sounds on into the next
        return Levels{c.rms(0, 2205, 17640) / toneRms, c.rms(1, 2205, 17640) / toneRms};
    };
    auto played = [&](const char* name, float pan) {
        return measure([&] { ASSERT_NE(audio->playEffect(name, 1.0f, pan, 1.0f), CDSourceIdMuted); });
    };
    const Levels centre = played("move.wav", 0.0f);
    ASSERT_GT(centre.left, 0.3);
    EXPECT_NEAR(centre.left, centre.right, 0.002);
    const double g = std::sqrt(2.0) * centre.left;

    auto source = audio->soundSourceForFile("move.wav");
    ASSERT_TRUE(source);
    const float pans[] = {-1.0f, -0.75f, -0.5f, -0.25f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (const float pan : pans) {
        SCOPED_TRACE(pan);
        const double a = (pan + 1.0) * M_PI / 4.0;
        const Levels effect = played("move.wav", pan);
        source->setPan(pan);
        EXPECT_FLOAT_EQ(source->pan(), pan);
        EXPECT_FLOAT_EQ(source->gain(), 1.0f) << "the gain as set, whatever the pan";
        // The source stays on the unit circle in front of the listener.
        ALfloat x = 0, y = 0, z = 0;
        alGetSource3f(source->sourceId(), AL_POSITION, &x, &y, &z);
        EXPECT_NEAR(x * x + y * y + z * z, 1.0, 1e-6);
        EXPECT_LE(z, 0.0f);
        const Levels held = measure([&] {
            source->rewind();
            ASSERT_TRUE(source->play());
        });
        source->stop();
        for (const Levels& l : {effect, held}) {
            EXPECT_NEAR(l.left, g * std::cos(a), 0.005 * g);
            EXPECT_NEAR(l.right, g * std::sin(a), 0.005 * g);
        }
        if (pan == -1.0f) {
            EXPECT_LT(effect.right, 0.001);
        }
        if (pan == 1.0f) {
            EXPECT_LT(effect.left, 0.001);
        }
    }
    source = nullptr;

    // Out-of-range pans are the ends; a stereo effect ignores pan.
    const Levels beyond = played("move.wav", 3.0f);
    EXPECT_NEAR(beyond.right, g, 0.005 * g);
    const Levels wideCentre = played("wide.wav", 0.0f), wideLeft = played("wide.wav", -0.75f);
    EXPECT_NEAR(wideLeft.left, wideCentre.left, 0.002);
    EXPECT_NEAR(wideLeft.right, wideCentre.right, 0.002);
}

TEST_F(Facade, FilesThatCannotBeLoadedAreRefusedAndLoggedWithTheReason) {
    Bytes truncated = wav({1, 1, 16, 22050, tone16(2000, 1, 440, 22050)});
    truncated.resize(30);
    Bytes oversizedHeader = wav({1, 1, 16, 22050, tone16(100, 1, 440, 22050)});
    oversizedHeader[16] = 0xF0, oversizedHeader[17] = 0xFF, oversizedHeader[18] = 0xFF,
    oversizedHeader[19] = 0x7F;
    toneFile("vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.1, 440);
    std::filesystem::rename(dir / "vorbis.ogg", dir / "mislabelled.wav");
    writeFile(dir / "empty.wav", {});
    writeFile(dir / "truncated.wav", truncated);
    writeFile(dir / "oversized.wav", oversizedHeader);
    writeFile(dir / "text.mp3", Bytes{'n', 'o', 't', ' ', 's', 'o', 'u', 'n', 'd'});
    // A header and no data: no sound, whatever the header claims.
    writeFile(dir / "silent.wav", wav({1, 1, 16, 22050, {}}));
    writeFile(dir / "hollow.wav", wav({1, 1, 16, 22050, {}, 4000}));
    struct Case {
        const char* name;
        const char* says;
    };
    const Case cases[] = {
        {"missing.wav", "not found under the resource root"},
        {"empty.wav", "not a readable sound file"},
        {"truncated.wav", "not a readable sound file"},
        {"oversized.wav", "not a readable sound file"},
        {"mislabelled.wav", "is not 8- or 16-bit PCM"},
        {"text.mp3", "not a readable sound file"},
        {"silent.wav", "holds no sound data"},
        {"hollow.wav", "holds no sound data (its header claims 4000 bytes)"},
    };
    SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        capture->clear();
        audio->preloadEffect(k.name);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(audio->playEffect(k.name), CDSourceIdMuted) << "each play tries again";
        EXPECT_FALSE(audio->soundSourceForFile(k.name));
        ASSERT_EQ(logged().size(), 1u) << "said once, not on every play";
        EXPECT_NE(logged()[0].find(std::string("cannot load sound \"") + k.name + "\""), std::string::npos)
            << logged()[0];
        EXPECT_NE(logged()[0].find(k.says), std::string::npos) << logged()[0];
        EXPECT_EQ(capture->records().size(), 1u) << "and nothing else about it";
    }
    // A file mended while the game runs is played; broken again, it is said again.
    toneFile("missing.wav", kWav, 0.1, 440);
    capture->clear();
    EXPECT_NE(audio->playEffect("missing.wav"), CDSourceIdMuted);
    audio->unloadEffect("missing.wav");
    writeFile(dir / "missing.wav", wav({1, 1, 16, 22050, {}}));
    EXPECT_EQ(audio->playEffect("missing.wav"), CDSourceIdMuted);
    EXPECT_EQ(audio->playEffect("missing.wav"), CDSourceIdMuted);
    ASSERT_EQ(logged().size(), 1u);
    EXPECT_NE(logged()[0].find("holds no sound data"), std::string::npos) << logged()[0];
    std::filesystem::remove(dir / "missing.wav");
    // Every failed load gave its id back: the first good file still gets 0.
    toneFile("touch.wav", kWav, 0.1, 440);
    audio->preloadEffect("touch.wav");
    EXPECT_EQ(audio->bufferManager()->bufferForFile("touch.wav", false), 0);
    // Ids that never were, and groups that do not exist, are refused too.
    CDSoundEngine* engine = manager()->soundEngine();
    EXPECT_EQ(engine->playSound(9999, 0, 1, 0, 1, false), CDSourceIdMuted);
    EXPECT_EQ(engine->playSound(-1, 0, 1, 0, 1, false), CDSourceIdMuted);
    EXPECT_EQ(engine->playSound(0, 7, 1, 0, 1, false), CDSourceIdNone);
}

TEST_F(Facade, WithoutADeviceTheGameSaysOnceThatItPlaysSilently) {
    // A loopback device refuses a context at 1 Hz: an engine with no device.
    CDSoundEngine::setMixerSampleRate(1.0f);
    CDAudioManager::configure(CDModeEffectsAndMusic);
    SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
    CDSoundEngine::setMixerSampleRate(kRate);
    ASSERT_FALSE(manager()->soundEngine()->functioning());
    toneFile("touch.wav", kWav, 0.1, 440);
    toneFile("music.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.1, 330);
    for (const char* name : {"touch.wav", "missing.wav", "touch.wav"}) {
        audio->preloadEffect(name);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(audio->playEffect(name), CDSourceIdMuted) << name;
    }
    audio->playBackgroundMusic("music.ogg");
    audio->playBackgroundMusic("missing.ogg");
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    EXPECT_EQ(capture->count(CCLogItem::SOUND_NO_DEVICE), 1u);
    EXPECT_EQ(capture->records().size(), 1u) << "one line for the whole game";
}

TEST_F(Facade, FreedIdsAreReusedLastInFirstOut) {
    toneFile("touch.wav", kWav, 0.1, 440);
    toneFile("move.wav", kWav, 0.1, 440);
    toneFile("removeFly.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 0.1, 440);
    SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
    audio->preloadEffect("touch.wav");
    audio->preloadEffect("move.wav");
    EXPECT_EQ(audio->bufferManager()->bufferForFile("move.wav", false), 1);
    audio->unloadEffect("move.wav");
    EXPECT_EQ(audio->bufferManager()->bufferForFile("move.wav", false), CDBufferIdNone);
    EXPECT_NE(audio->playEffect("removeFly.mp3"), CDSourceIdMuted);
    EXPECT_EQ(audio->bufferManager()->bufferForFile("removeFly.mp3", false), 1);
}

TEST_F(Facade, MuteAndEnableReachEffectsAndMusic) {
    toneFile("touch.wav", kWav, 0.2, 440);
    SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
    audio->setEffectsVolume(0.5f);
    audio->setMute(true);
    audio->setMute(true);
    EXPECT_TRUE(manager()->mute());
    EXPECT_TRUE(manager()->backgroundMusic()->mute());
    EXPECT_EQ(audio->effectsVolume(), 0.5f) << "the gain unmuting restores";
    EXPECT_NE(audio->playEffect("touch.wav"), CDSourceIdMuted);
    EXPECT_LT(renderFor(0.1).rms(-1), 2.0);
    audio->setMute(false);
    EXPECT_EQ(audio->effectsVolume(), 0.5f);

    audio->setEnabled(false);
    EXPECT_EQ(audio->playEffect("touch.wav"), CDSourceIdMuted);
    EXPECT_FALSE(manager()->backgroundMusic()->enabled());
    audio->setEnabled(true);
    EXPECT_NE(audio->playEffect("touch.wav"), CDSourceIdMuted);
}

TEST_F(Facade, EndTearsDownAndANewStartWorks) {
    toneFile("touch.wav", kWav, 0.1, 440);
    SimpleAudioEngine::sharedEngine()->preloadEffect("touch.wav");
    SimpleAudioEngine::end();
    EXPECT_EQ(CDAudioManager::existingManager(), nullptr);
    EXPECT_EQ(CDAudioManager::sharedManagerState(), CDManagerUninitialised);
    SimpleAudioEngine* again = SimpleAudioEngine::sharedEngine();
    EXPECT_EQ(again->bufferManager()->bufferForFile("touch.wav", false), CDBufferIdNone) << "a fresh table";
    EXPECT_NE(again->playEffect("touch.wav"), CDSourceIdMuted);
    EXPECT_GT(renderFor(0.05).rms(-1), 1000);
}

TEST_F(Facade, BackgroundMusicLoopsThroughTheManager) {
    CDAudioManager::configure(CDModeEffectsAndMusic);
    toneFile("music.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.3, 330, 2);
    SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
    audio->setEffectsVolume(0.25f); // the effects' gain leaves the music alone
    audio->playBackgroundMusic("music.ogg");
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    const Capture c = renderFor(1.0);
    const auto [from, to] = c.span(500);
    EXPECT_LT(from, 500u);
    EXPECT_EQ(to, c.frames()) << "still sounding after three times its length";
    EXPECT_NEAR(c.frequency(from, to), 330.0, 1.0);
    EXPECT_NEAR(c.rms(-1, 0, c.frames()), 0.5 * 32767 / std::sqrt(2.0), 500);
    EXPECT_NEAR(c.balance(), 0.0, 0.01);

    audio->setBackgroundMusicVolume(0.5f);
    EXPECT_EQ(audio->backgroundMusicVolume(), 0.5f);
    renderFor(0.02); // the gain settles within a mixer update
    EXPECT_NEAR(renderFor(0.2).rms(-1), 0.25 * 32767 / std::sqrt(2.0), 300);
    audio->pauseBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->resumeBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->stopBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
}

} // namespace
