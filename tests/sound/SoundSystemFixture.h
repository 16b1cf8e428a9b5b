#pragma once
// The whole sound system as the program has it (facade, audio manager,
// engine, streaming channels) on a loopback device that mixes only when the
// test renders, a main run loop on a virtual clock, a fresh audio session,
// resources in a temporary bundle, an action manager for fades, and the log
// lines captured.

#include "engine/actions/CCActionManager.h"
#include "engine/core/CCFileUtils.h"
#include "engine/core/ccEngineContext.h"
#include "platform/audio/AudioSession.h"
#include "platform/core/Resources.h"
#include "platform/core/RunLoop.h"
#include "sound/CDSoundLog.h"
#include "sound/SimpleAudioEngine.h"
#include "tests/sound/AudioCapture.h"
#include "tests/sound/SoundFixtures.h"

#include <gtest/gtest.h>

namespace soundtest {

class SoundSystem : public ::testing::Test {
protected:
    static constexpr int kRate = 44100;

    void SetUp() override {
        CDSoundEngine::setUsesLoopbackDevice(true);
        CDAudioManager::configure(CDModeMusicUnlessOtherAudio);
        platform::audio::setStreamingMode(platform::audio::StreamingMode::Manual);
        platform::RunLoop::setMainRunLoop(&loop);
        session().reset();
        sound::setLogHandler([this](sound::LogItem item, const std::string& message) {
            if (item == sound::LogItem::CannotLoadSound) logged.push_back(message);
        });
        CCFileUtils::sharedFileUtils()->setBundle(platform::ResourceBundle(dir.path));
        CCFileUtils::sharedFileUtils()->purgeCachedEntries();
        actionManager = makeInit<CCActionManager>(&CCActionManager::init);
        engine::context().actionManager = actionManager.get();
    }

    void TearDown() override {
        SimpleAudioEngine::end();
        CDAudioManager::end();
        engine::context().actionManager = nullptr;
        actionManager = nullptr;
        sound::setLogHandler(nullptr);
        session().reset();
        platform::RunLoop::setMainRunLoop(nullptr);
        platform::audio::setStreamingMode(platform::audio::StreamingMode::Threaded);
        CDSoundEngine::setUsesLoopbackDevice(false);
        CCFileUtils::sharedFileUtils()->setBundle(platform::ResourceBundle::mainBundle());
        CCFileUtils::sharedFileUtils()->purgeCachedEntries();
    }

    static platform::audio::AudioSession& session() {
        return platform::audio::AudioSession::sharedInstance();
    }
    static CDAudioManager* manager() { return CDAudioManager::sharedManager(); }
    static ALCdevice* device() { return manager()->soundEngine()->openALDevice(); }

    // A sine tone file in the bundle, written through the library.
    std::string toneFile(const std::string& name, int format, double seconds, double hertz,
                         int channels = 1) {
        const auto samples = sineFloats(static_cast<int>(seconds * kRate), channels, hertz, kRate, 0.5);
        EXPECT_TRUE(writeWithLibrary(dir / name, format, channels, kRate, samples)) << name;
        return name;
    }

    Capture renderFor(double seconds) { return render(device(), static_cast<std::size_t>(seconds * kRate)); }

    TempDir dir;
    platform::VirtualClock clock;
    platform::RunLoop loop{clock};
    RefPtr<CCActionManager> actionManager;
    std::vector<std::string> logged;
};

} // namespace soundtest
