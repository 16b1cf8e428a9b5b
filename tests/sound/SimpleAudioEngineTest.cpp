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
    EXPECT_TRUE(logged.empty());
}

// Pan moves an effect from left to right along an arc at unit distance: the
// balance rises steadily, with no jump to one side and no distance falloff.
TEST_F(Facade, PanMovesTheEffectSmoothlyAtEqualLoudness) {
    toneFile("move.wav", kWav, 0.2, 440);
    SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
    const float pans[] = {-1.0f, -0.75f, -0.5f, -0.25f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    double previous = -2;
    double power0 = 0;
    // The source itself sits on the unit circle in front of the listener.
    auto source = audio->soundSourceForFile("move.wav");
    ASSERT_TRUE(source);
    for (const float pan : pans) {
        source->setPan(pan);
        ALfloat x = 0, y = 0, z = 0;
        alGetSource3f(source->sourceId(), AL_POSITION, &x, &y, &z);
        EXPECT_FLOAT_EQ(source->pan(), pan);
        EXPECT_NEAR(x * x + y * y + z * z, 1.0, 1e-6);
        EXPECT_LE(z, 0.0f);
    }
    source = nullptr;
    for (const float pan : pans) {
        SCOPED_TRACE(pan);
        ASSERT_NE(audio->playEffect("move.wav", 1.0f, pan, 1.0f), CDSourceIdMuted);
        const Capture c = renderFor(0.25);
        const double balance = c.balance();
        EXPECT_GT(balance, previous + 0.05);
        previous = balance;
        // No distance falloff: what changes is only the mixer's panning law
        // (3 dB down per side at the centre), never silence or a boost.
        const double power = c.rms(0) * c.rms(0) + c.rms(1) * c.rms(1);
        if (power0 == 0) power0 = power;
        EXPECT_GT(power / power0, 0.65);
        EXPECT_LT(power / power0, 1.05);
        if (pan == -1.0f) {
            EXPECT_LT(balance, -0.9);
        } else if (pan == 0.0f) {
            EXPECT_NEAR(balance, 0.0, 0.01);
        } else if (pan == 1.0f) {
            EXPECT_GT(balance, 0.9);
        }
    }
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
    struct Case {
        const char* name;
        const char* says;
    };
    const Case cases[] = {
        {"missing.wav", "not found under the resource root"}, {"empty.wav", "not a readable sound file"},
        {"truncated.wav", "not a readable sound file"},       {"oversized.wav", "not a readable sound file"},
        {"mislabelled.wav", "is not 8- or 16-bit PCM"},       {"text.mp3", "not a readable sound file"},
    };
    SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        logged.clear();
        EXPECT_EQ(audio->playEffect(k.name), CDSourceIdMuted);
        EXPECT_EQ(audio->playEffect(k.name), CDSourceIdMuted) << "each play tries again";
        ASSERT_EQ(logged.size(), 2u);
        EXPECT_NE(logged[0].find(std::string("cannot load sound \"") + k.name + "\""), std::string::npos)
            << logged[0];
        EXPECT_NE(logged[0].find(k.says), std::string::npos) << logged[0];
        EXPECT_FALSE(audio->soundSourceForFile(k.name));
    }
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
