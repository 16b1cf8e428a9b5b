#include "platform/audio/AudioFilePlayer.h"

#include "platform/audio/AudioSession.h"
#include "platform/core/RunLoop.h"
#include "platform/core/ccLog.h"
#include "tests/sound/AudioCapture.h"
#include "tests/sound/SoundFixtures.h"

#include <AL/alext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

using namespace soundtest;
using platform::audio::AudioFilePlayer;
using platform::audio::AudioFilePlayerDelegate;
using platform::audio::AudioStreamDecoder;

namespace {

constexpr int kRate = 44100;

// Files that must be refused, each with what the refusal says.
struct BadFile {
    const char* name;
    Bytes bytes;
    const char* says;
};

std::vector<BadFile> badFiles() {
    Bytes truncated = wav({1, 1, 16, 22050, tone16(2000, 1, 440, 22050)});
    truncated.resize(30); // cut inside the format chunk
    Bytes oversizedHeader = wav({1, 1, 16, 22050, tone16(100, 1, 440, 22050)});
    // The format chunk claims almost 2 GB of itself.
    oversizedHeader[16] = 0xF0;
    oversizedHeader[17] = 0xFF;
    oversizedHeader[18] = 0xFF;
    oversizedHeader[19] = 0x7F;
    Bytes threeChannels = wav({1, 3, 16, 22050, tone16(100, 3, 440, 22050)});
    return {
        {"empty.ogg", {}, "not a readable sound file"},
        {"truncated.wav", truncated, "not a readable sound file"},
        {"mislabelled.mp3", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'},
         "not a readable sound file"},
        {"oversized-header.wav", oversizedHeader, "not a readable sound file"},
        {"three-channels.wav", threeChannels, "3 channels"},
        {"silent.wav", wav({1, 1, 16, 22050, {}}), "holds no sound data"},
        {"hollow.wav", wav({1, 1, 16, 22050, {}, 4000}), "holds no sound data"},
    };
}

class Delegate : public AudioFilePlayerDelegate {
public:
    void audioPlayerDidFinishPlaying(AudioFilePlayer*, bool successfully) override {
        ++finished;
        ok = successfully;
    }
    void audioPlayerBeginInterruption(AudioFilePlayer*) override { ++begun; }
    void audioPlayerEndInterruption(AudioFilePlayer* player) override {
        ++ended;
        player->play();
    }
    int finished = 0, begun = 0, ended = 0;
    bool ok = false;
};

// A loopback device (mixed only when the test renders), a main run loop on a
// virtual clock for the players' completion, and manual pumping.
class AudioFilePlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::audio::setStreamingMode(platform::audio::StreamingMode::Manual);
        platform::RunLoop::setMainRunLoop(&loop);
        const auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        device = open(nullptr);
        ASSERT_TRUE(device);
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                     ALC_STEREO_SOFT,
                                     ALC_FORMAT_TYPE_SOFT,
                                     ALC_SHORT_SOFT,
                                     ALC_FREQUENCY,
                                     kRate,
                                     0};
        base = alcCreateContext(device, attributes);
        ASSERT_TRUE(base);
    }
    void TearDown() override {
        platform::RunLoop::setMainRunLoop(nullptr);
        platform::audio::setStreamingMode(platform::audio::StreamingMode::Threaded);
        alcDestroyContext(base);
        alcCloseDevice(device);
    }

    std::unique_ptr<AudioFilePlayer> make(const std::string& path, std::string* error = nullptr) {
        return AudioFilePlayer::create(path, {.device = device}, error);
    }

    std::string toneFile(const char* name, int format, double seconds, int channels = 1, int rate = kRate) {
        const std::string path = dir / name;
        EXPECT_TRUE(writeWithLibrary(path, format, channels, rate,
                                     sineFloats(static_cast<int>(seconds * rate), channels, 440, rate, 0.5)));
        return path;
    }

    TempDir dir;
    platform::VirtualClock clock;
    platform::RunLoop loop{clock};
    ALCdevice* device = nullptr;
    ALCcontext* base = nullptr;
};

TEST_F(AudioFilePlayerTest, BadFilesAreRefusedWithAReason) {
    for (const BadFile& bad : badFiles()) {
        writeFile(dir / bad.name, bad.bytes);
        std::string error;
        EXPECT_FALSE(make(dir / bad.name, &error)) << bad.name;
        EXPECT_NE(error.find(bad.says), std::string::npos) << bad.name << ": " << error;
        EXPECT_FALSE(AudioStreamDecoder::openMemory(bad.bytes)) << bad.name;
    }
    std::string error;
    EXPECT_FALSE(make(dir / "missing.ogg", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(
        AudioFilePlayer::create(toneFile("t.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.1), {}, &error));
    EXPECT_EQ(error, "no audio device");
}

TEST_F(AudioFilePlayerTest, DataShorterThanItsHeaderClaimsPlaysWhatIsThere) {
    // The data chunk claims 2 GB; the file holds a tenth of a second.
    writeFile(dir / "short.wav", wav({1, 1, 16, kRate, tone16(kRate / 10, 1, 440, kRate), 0x7FFFFF00}));
    CCLogCapture log;
    auto player = make(dir / "short.wav");
    ASSERT_TRUE(player);
    Delegate d;
    player->setDelegate(&d);
    ASSERT_TRUE(player->play());
    const Capture c = render(device, kRate / 2);
    const auto [first, last] = c.span(200);
    EXPECT_NEAR(static_cast<double>(last - first), kRate / 10.0, 200);
    loop.runOnce();
    EXPECT_EQ(d.finished, 1);
    const auto said = log.messages(CCLogItem::SOUND_FILE_CUT_SHORT);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("short.wav"), std::string::npos) << said[0];

    // A whole file read to its end, twice over, says nothing.
    writeFile(dir / "whole.wav", wav({1, 1, 16, kRate, tone16(kRate / 10, 1, 440, kRate)}));
    CCLogCapture quiet;
    auto decoder = AudioStreamDecoder::open(dir / "whole.wav");
    ASSERT_TRUE(decoder);
    std::vector<std::int16_t> out(kRate);
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(decoder->read(out.data(), out.size()), static_cast<std::size_t>(kRate / 10));
        ASSERT_TRUE(decoder->seek(0));
    }
    EXPECT_TRUE(quiet.messages(CCLogItem::SOUND_FILE_CUT_SHORT).empty());
}

// Every format the player streams comes out as the same tone, as long as the file.
TEST_F(AudioFilePlayerTest, StreamsEachFormatAtItsFrequencyAndLength) {
    struct Case {
        const char* name;
        int format;
        double lengthTolerance; // seconds; lossy coders pad and delay
    };
    const Case cases[] = {
        {"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.002},
        {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0.002},
        {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.01},
        {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 0.08},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string path = dir / k.name;
        if (!writeWithLibrary(path, k.format, 1, kRate, sineFloats(kRate, 1, 440, kRate, 0.5))) {
            ADD_FAILURE() << "cannot write " << k.name;
            continue;
        }
        auto player = make(path);
        ASSERT_TRUE(player);
        Delegate d;
        player->setDelegate(&d);
        ASSERT_TRUE(player->play());
        const Capture c = render(device, kRate * 3 / 2);
        const auto [first, last] = c.span(500);
        EXPECT_NEAR(static_cast<double>(last - first) / kRate, 1.0, k.lengthTolerance);
        EXPECT_NEAR(c.frequency(first, last), 440.0, 1.0);
        EXPECT_NEAR(c.balance(), 0.0, 0.01);
        EXPECT_FALSE(player->isPlaying());
        EXPECT_EQ(d.finished, 0) << "completion waits for the main loop";
        loop.runOnce();
        EXPECT_EQ(d.finished, 1);
        EXPECT_TRUE(d.ok);
    }
}

// The bytes of the first MPEG-1 layer III frame at the start of `mp3`, which
// the encoder here fills with the header that states the stream's length.
std::size_t firstFrameBytes(const Bytes& mp3) {
    static constexpr int kBitrates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr int kRates[] = {44100, 48000, 32000};
    if (mp3.size() < 4 || mp3[0] != 0xFF || (mp3[1] & 0xFE) != 0xFA) return 0; // MPEG-1, layer III
    const int bitrate = (mp3[2] >> 4) < 15 ? kBitrates[mp3[2] >> 4] * 1000 : 0;
    const int rateIndex = (mp3[2] >> 2) & 3;
    if (bitrate == 0 || rateIndex == 3) return 0;
    return static_cast<std::size_t>(144 * bitrate / kRates[rateIndex] + ((mp3[2] >> 1) & 1));
}

bool statesItsLength(const Bytes& mp3) {
    const std::size_t end = std::min(firstFrameBytes(mp3), mp3.size());
    for (std::size_t i = 4; i + 4 <= end; ++i)
        for (const char* tag : {"Xing", "Info"})
            if (std::memcmp(mp3.data() + i, tag, 4) == 0) return true;
    return false;
}

// One second of tone as MP3 at the encoder's constant or variable bit rate.
Bytes encodedMp3(const std::string& path, int bitrateMode) {
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = kRate;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return {};
    sf_command(f, SFC_SET_BITRATE_MODE, &bitrateMode, sizeof bitrateMode);
    const std::vector<float> tone = sineFloats(kRate, 1, 440, kRate, 0.5);
    const bool written = sf_writef_float(f, tone.data(), kRate) == kRate;
    sf_close(f);
    std::ifstream in(path, std::ios::binary);
    return written ? Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()} : Bytes{};
}

// An MP3 knows its length whether or not its first frame states it: the
// duration, and a seek past the end stops at the end. Without the header a
// constant bit rate gives the length from the size alone; a variable one
// needs the scan of its frames.
TEST_F(AudioFilePlayerTest, Mp3KnowsItsLengthWithOrWithoutTheHeaderThatStatesIt) {
    const Bytes constant = encodedMp3(dir / "constant.mp3", SF_BITRATE_MODE_CONSTANT);
    const Bytes variable = encodedMp3(dir / "variable.mp3", SF_BITRATE_MODE_VARIABLE);
    ASSERT_TRUE(statesItsLength(constant)) << "the encoder wrote no length header";
    ASSERT_TRUE(statesItsLength(variable)) << "the encoder wrote no length header";
    const auto withoutHeader = [](const Bytes& mp3) {
        return Bytes(mp3.begin() + static_cast<std::ptrdiff_t>(firstFrameBytes(mp3)), mp3.end());
    };
    const Bytes bareConstant = withoutHeader(constant), bareVariable = withoutHeader(variable);
    writeFile(dir / "bare-constant.mp3", bareConstant);
    writeFile(dir / "bare-variable.mp3", bareVariable);

    const struct {
        const char* name;
        const Bytes& bytes;
    } cases[] = {{"constant.mp3", constant},
                 {"bare-constant.mp3", bareConstant},
                 {"variable.mp3", variable},
                 {"bare-variable.mp3", bareVariable}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(statesItsLength(k.bytes), std::string_view(k.name).substr(0, 4) != "bare");
        CCLogCapture log;
        // One second of sound; the coder's delay and padding come on top
        // where no header says to take them off.
        auto decoder = AudioStreamDecoder::open(dir / k.name);
        ASSERT_TRUE(decoder);
        EXPECT_NEAR(static_cast<double>(decoder->claimedFrames()) / kRate, 1.0, 0.08);
        auto inMemory = AudioStreamDecoder::openMemory(k.bytes);
        ASSERT_TRUE(inMemory);
        EXPECT_EQ(inMemory->claimedFrames(), decoder->claimedFrames());

        auto player = make(dir / k.name);
        ASSERT_TRUE(player);
        EXPECT_NEAR(player->duration(), 1.0, 0.08);
        player->setCurrentTime(60);
        EXPECT_NEAR(player->currentTime(), player->duration(), 1e-9) << "a seek past the end stops there";
        player->setCurrentTime(0.5);
        EXPECT_NEAR(player->currentTime(), 0.5, 1e-4);

        // Read to its end, the stream says nothing of being cut short: a
        // length the decoder works out is no claim.
        std::vector<std::int16_t> out(kRate * 2);
        EXPECT_GT(decoder->read(out.data(), out.size()), static_cast<std::size_t>(kRate * 9 / 10));
        EXPECT_TRUE(log.messages(CCLogItem::SOUND_FILE_CUT_SHORT).empty());
    }
}

TEST_F(AudioFilePlayerTest, LoopsPauseResumeAndSeek) {
    auto player = make(toneFile("quarter.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0.25));
    ASSERT_TRUE(player);
    player->setNumberOfLoops(2); // three times in all
    ASSERT_TRUE(player->play());
    Capture c = render(device, kRate);
    auto [first, last] = c.span(500);
    EXPECT_NEAR(static_cast<double>(last - first) / kRate, 0.75, 0.002);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_NEAR(player->currentTime(), 0.0, 1e-9) << "a finished player is back at the start";

    player->setNumberOfLoops(0);
    ASSERT_TRUE(player->play());
    render(device, kRate / 10);
    player->pause();
    EXPECT_NEAR(player->currentTime(), 0.1, 0.002);
    render(device, 512); // the mixer fades a pause out over one update
    EXPECT_LT(render(device, kRate / 10).rms(-1), 2.0) << "paused is silent";
    ASSERT_TRUE(player->play());
    c = render(device, kRate / 2);
    std::tie(first, last) = c.span(500);
    EXPECT_NEAR(static_cast<double>(last - first) / kRate, 0.15, 0.002) << "resumes where it paused";

    player->setCurrentTime(0.2);
    ASSERT_TRUE(player->play());
    c = render(device, kRate / 2);
    std::tie(first, last) = c.span(500);
    EXPECT_NEAR(static_cast<double>(last - first) / kRate, 0.05, 0.002);
}

TEST_F(AudioFilePlayerTest, LongFileStartsWithAFewBuffersAndNeverDecodesWhole) {
    // Three minutes at 8 kHz; the ring holds four buffers of 4096 frames.
    auto player = make(toneFile("long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 180, 1, 8000));
    ASSERT_TRUE(player);
    EXPECT_NEAR(player->duration(), 180.0, 1e-9);
    EXPECT_EQ(player->buffersQueued(), 0u);
    EXPECT_TRUE(player->prepareToPlay());
    EXPECT_EQ(player->buffersQueued(), 4u) << "prepared: the ring is full, nothing more is decoded";
    ASSERT_TRUE(player->play());
    render(device, kRate); // one second: 8000 frames of the file played
    EXPECT_NEAR(player->currentTime(), 1.0, 0.02);
    // Only what was played has been replaced: at most one buffer ahead.
    EXPECT_LE(player->buffersQueued(), 4u + 8000 / 4096 + 1);
    player->setCurrentTime(179.5);
    EXPECT_NEAR(player->currentTime(), 179.5, 0.001);
}

TEST_F(AudioFilePlayerTest, InterruptionPausesAndTheDelegateDecidesToResume) {
    auto player = make(toneFile("t.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1.0));
    ASSERT_TRUE(player);
    Delegate d;
    player->setDelegate(&d);
    auto& session = platform::audio::AudioSession::sharedInstance();
    session.reset();
    ASSERT_TRUE(player->play());
    render(device, 1024);
    session.handleLifeCycleEvent(platform::LifeCycleEvent::WillResignActive);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(d.begun, 1);
    session.handleLifeCycleEvent(platform::LifeCycleEvent::DidEnterBackground);
    session.handleLifeCycleEvent(platform::LifeCycleEvent::DidBecomeActive);
    EXPECT_EQ(d.ended, 1);
    EXPECT_TRUE(player->isPlaying());
    session.reset();
}

// The worker thread keeps the ring full by itself while the device mixes.
TEST_F(AudioFilePlayerTest, WorkerThreadStreamsToTheEnd) {
    platform::audio::setStreamingMode(platform::audio::StreamingMode::Threaded);
    auto player = make(toneFile("t.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0.5));
    ASSERT_TRUE(player);
    Delegate d;
    player->setDelegate(&d);
    ASSERT_TRUE(player->play());
    static const auto renderSamples =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    std::vector<ALCshort> out(2 * 64);
    // Bounded by mixed frames, not time: the worker may lag, the file may
    // then play with gaps, but it must end and say so on the main loop.
    for (int i = 0; i < 2'000'000 && d.finished == 0; ++i) {
        renderSamples(device, out.data(), 64);
        loop.runOnce();
    }
    EXPECT_EQ(d.finished, 1);
}

} // namespace
