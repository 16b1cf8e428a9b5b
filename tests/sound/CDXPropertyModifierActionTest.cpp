/*
 * Checks the interpolation curves directly against hand-worked values, then drives fades through
 * the fixture's action manager and reads back gains, playing state and the rendered output. Each
 * fade is advanced by calling actionManager->update, and rendering follows the update so that the
 * output reflects the gain just applied. The sound tests share the fixture's engine, shared audio
 * engine and action manager.
 */
#include "sound/actions/CDXPropertyModifierAction.h"

#include "tests/sound/SoundSystemFixture.h"

#include <cmath>

using namespace soundtest;

namespace {

// Every curve, in both directions, against values worked out by hand.
TEST(CDFloatInterpolator, CurvesMatchTheirTables) {
    // One table row: the curve type, its start and end values, the time t passed to interpolate,
    // and the expected result.
    struct Case {
        int type;
        float start, end, t, expected;
    };
    // The rising exponential rows sit 0.001 below the falling mirror at the complementary time: 0
    // to 1 at t 0.5 gives 0.03125 - 0.001 while 1 to 0 gives 0.03125, and 0 to 1 at 0.9 gives 0.5
    // - 0.001 while 1 to 0 at 0.1 gives 0.5.
    const Case cases[] = {
        {CDInterpolationLinear, 0, 1, 0.0f, 0.0f},
        {CDInterpolationLinear, 0, 1, 0.25f, 0.25f},
        {CDInterpolationLinear, 2, -2, 0.75f, -1.0f},
        {CDInterpolationSCurve, 0, 1, 0.25f, 0.15625f},
        {CDInterpolationSCurve, 0, 1, 0.5f, 0.5f},
        {CDInterpolationSCurve, 1, 0, 0.75f, 0.15625f},
        {CDInterpolationExponential, 0, 1, 0.0f, 0.0f},
        {CDInterpolationExponential, 0, 1, 0.5f, 0.03125f - 0.001f},
        {CDInterpolationExponential, 0, 1, 0.9f, 0.5f - 0.001f},
        {CDInterpolationExponential, 1, 0, 0.5f, 0.03125f},
        {CDInterpolationExponential, 1, 0, 0.1f, 0.5f},
        {CDInterpolationExponential, 0.5f, 0.5f, 0.3f, 0.5f},
        // Rising from silence: the curve's dip below its start is held at the start.
        {CDInterpolationExponential, 0, 1, 0.001f, 0.0f},
        {CDInterpolationExponential, -1, 1, 0.002f, -1.0f},
        // At or past the end, and NaN: the end value exactly.
        {CDInterpolationLinear, 0.1f, 0.7f, 1.0f, 0.7f},
        {CDInterpolationSCurve, 0.1f, 0.7f, 3.0f, 0.7f},
        {CDInterpolationExponential, 0.1f, 0.7f, NAN, 0.7f},
        {7, 0.1f, 0.7f, 1.0f, 0.7f},
        // An unknown curve gives 0 before the end.
        {7, 0.1f, 0.7f, 0.5f, 0.0f},
        {-1, 0.1f, 0.7f, 0.0f, 0.0f},
    };
    for (const Case& k : cases) {
        auto curve = CDFloatInterpolator::interpolator(k.type, k.start, k.end);
        // EXPECT_FLOAT_EQ allows only a few units in the last place, and the streamed message
        // names the failing row.
        EXPECT_FLOAT_EQ(curve->interpolate(k.t), k.expected)
            << "type " << k.type << " " << k.start << "->" << k.end << " at " << k.t;
    }
    // The rising exponential never leaves [start, end] anywhere.
    auto up = CDFloatInterpolator::interpolator(CDInterpolationExponential, 0, 1);
    // Samples 1001 evenly spaced times from 0 to 1 inclusive, and ASSERT stops at the first value
    // out of range, reporting its index.
    for (int i = 0; i <= 1000; ++i) {
        const float v = up->interpolate(static_cast<float>(i) / 1000);
        ASSERT_GE(v, 0.0f) << i;
        ASSERT_LE(v, 1.0f) << i;
    }
}

using Fades = SoundSystem;

TEST_F(Fades, ModifierAppliesValuesAndStopsItsTargetAtTheEnd) {
    CDSoundEngine* engine = manager()->soundEngine();
    auto fader = CDSoundEngineFader::modifier(engine, CDInterpolationLinear, 1.0f, 0.0f);
    fader->setEndValue(0.2f);
    EXPECT_EQ(fader->endValue(), 0.2f);
    // The end value was moved to 0.2, so linear at 0.5 gives 1 + (0.2 - 1) * 0.5 = 0.6.
    fader->modify(0.5f);
    EXPECT_FLOAT_EQ(engine->masterGain(), 0.6f);
    fader->setStopTargetWhenComplete(true);
    toneFile("t.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0, 440);
    // A sound must be playing so that the stop at completion shows up as silence in the mix.
    ASSERT_NE(SimpleAudioEngine::sharedEngine()->playEffect("t.wav"), CDSourceIdMuted);
    // At t 1.0 the end value is returned exactly, which is why the check below uses EXPECT_EQ.
    fader->modify(1.0f);
    EXPECT_EQ(engine->masterGain(), 0.2f);
    // The first 0.02 s lets the stop reach the mixer, and the next 0.1 s must then be near silent.
    renderFor(0.02);
    EXPECT_LT(renderFor(0.1).rms(-1), 2.0) << "every source stopped";
    // A modifier refuses a target of another class, and names the one it takes.
    EXPECT_FALSE(CDSoundSourceFader::modifier(nullptr, 0, 0, 1));
    EXPECT_EQ(fader->_allowableType(), typeid(CDSoundEngine));
}

// The effects' fade measured from the mixed output, frame by frame, against
// its curve.
TEST_F(Fades, EffectsFadeEnvelopeFollowsItsCurve) {
    toneFile("hum.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0, 441);
    SimpleAudioEngine* audio = SimpleAudioEngine::sharedEngine();
    // The number of samples in one 1/60 s frame at the fixture's rate.
    constexpr int kFrame = kRate / 60;
    for (const int curve : {CDInterpolationLinear, CDInterpolationSCurve, CDInterpolationExponential}) {
        SCOPED_TRACE(curve);
        audio->setEffectsVolume(1.0f);
        auto source = audio->soundSourceForFile("hum.wav");
        ASSERT_TRUE(source);
        source->setLooping(true);
        ASSERT_TRUE(source->play());
        renderFor(0.05);
        // The level of the unfaded looping tone, used as the baseline that each frame's level is
        // divided by.
        const double full = renderFor(0.1).rms(-1);
        ASSERT_GT(full, 5000);

        auto fade = CDXPropertyModifierAction::fadeSoundEffects(1.0, 0.0f, curve, false);
        ASSERT_TRUE(fade);
        auto expected = CDFloatInterpolator::interpolator(curve, 1.0f, 0.0f);
        actionManager->update(1.0 / 60); // the first step only starts the clock
        for (int frame = 1; frame <= 60; ++frame) {
            actionManager->update(1.0 / 60);
            Capture c;
            renderInto(c, device(), kFrame);
            const float t = static_cast<float>(frame) / 60;
            // The mixer moves to a new gain within its first update of a frame.
            const double measured = c.rms(-1, kFrame / 2, kFrame);
            EXPECT_NEAR(measured / full, expected->interpolate(t), 0.02) << "frame " << frame;
        }
        // Sixty steps of 1/60 s cover the one-second fade, so the action has finished and left the
        // engine.
        EXPECT_EQ(actionManager->numberOfRunningActionsInTarget(manager()->soundEngine()), 0u);
        source->stop();
    }
}

TEST_F(Fades, MusicFadeWithStopPausesTheChannel) {
    CDAudioManager::configure(CDModeEffectsAndMusic);
    toneFile("song.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2.0, 440);
    manager()->playBackgroundMusic("song.ogg", true);
    auto fade = CDXPropertyModifierAction::fadeBackgroundMusic(0.5, 0.0f, CDInterpolationLinear, true);
    ASSERT_TRUE(fade);
    // Forty steps of 1/60 s make about 0.67 s, which runs past the 0.5 s fade.
    for (int i = 0; i < 40; ++i) {
        actionManager->update(1.0 / 60);
        renderFor(1.0 / 60);
    }
    EXPECT_EQ(manager()->backgroundMusic()->volume(), 0.0f);
    EXPECT_FALSE(manager()->isBackgroundMusicPlaying());
    manager()->backgroundMusic()->setVolume(1.0f);
    manager()->resumeBackgroundMusic();
    EXPECT_TRUE(manager()->isBackgroundMusicPlaying()) << "paused, not stopped";
}

TEST_F(Fades, ChangingTheGainElsewhereEndsTheFadeKeepingThatValue) {
    toneFile("t.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0, 440);
    auto source = SimpleAudioEngine::sharedEngine()->soundSourceForFile("t.wav");
    ASSERT_TRUE(source);
    auto fade =
        CDXPropertyModifierAction::fadeSoundEffect(1.0, 0.0f, CDInterpolationLinear, false, source.get());
    ASSERT_TRUE(fade);
    actionManager->update(1.0 / 60);
    // Linear from 1 to 0 over one second, at 0.25 s, gives 0.75.
    actionManager->update(0.25);
    EXPECT_FLOAT_EQ(source->gain(), 0.75f);
    source->setGain(0.9f);
    // The gain no longer matches the value the fade last applied, so the fade ends and leaves 0.9
    // in place.
    actionManager->update(0.25);
    EXPECT_EQ(source->gain(), 0.9f);
    EXPECT_EQ(actionManager->numberOfRunningActionsInTarget(source.get()), 0u);

    // Copies share the modifier.
    auto copy = fade->copy();
    // Comparing the modifier pointers checks that the copy refers to the same modifier object.
    EXPECT_EQ(static_cast<CDXPropertyModifierAction*>(copy.get())->modifier(), fade->modifier());
}

} // namespace
