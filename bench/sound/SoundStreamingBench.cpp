// Streaming a long music file against loading it whole: how soon the first
// buffer is queued after playBackgroundMusic, and the heap held while it
// plays. Everything mixes into a loopback device, rendered here.
#include "engine/core/CCFileUtils.h"
#include "platform/audio/AudioFilePlayer.h"
#include "platform/core/Resources.h"
#include "sound/CDAudioManager.h"
#include "sound/CDOpenALSupport.h"
#include "sound/CDSoundLog.h"

#include <AL/alext.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 180;

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A three-minute stereo tone, written once per run.
const std::string& longFile(const char* name, int format) {
    static std::map<std::string, std::string> made;
    auto& path = made[name];
    if (!path.empty()) return path;
    const auto dir = std::filesystem::temp_directory_path() / "star-sound-bench";
    std::filesystem::create_directories(dir);
    path = (dir / name).string();
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = kRate;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> second(2 * kRate);
    for (int s = 0; s < kSeconds; ++s) {
        for (int i = 0; i < kRate; ++i)
            second[2 * i] = second[2 * i + 1] =
                static_cast<float>(0.5 * std::sin(2 * M_PI * 440 * i / kRate));
        sf_writef_float(f, second.data(), kRate);
    }
    sf_close(f);
    CCFileUtils::sharedFileUtils()->setBundle(platform::ResourceBundle(dir));
    return path;
}

CDAudioManager* manager() {
    static bool once = [] {
        CDSoundEngine::setUsesLoopbackDevice(true);
        CDAudioManager::configure(CDModeEffectsAndMusic);
        // Emptying the channel between rounds loads "" on purpose: not news.
        sound::setLogHandler([](sound::LogItem, const std::string&) {});
        return true;
    }();
    (void)once;
    return CDAudioManager::sharedManager();
}

void render(ALCdevice* device, int frames) {
    static const auto renderSamples =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    std::vector<ALCshort> out(2 * 1024);
    while (frames > 0) {
        platform::audio::pumpAllPlayers();
        const int n = std::min(frames, 1024);
        renderSamples(device, out.data(), n);
        frames -= n;
    }
}

// From the call to the first buffer on the source: the player opens the file
// and decodes one ring ahead, nothing more.
void BM_PlayBackgroundMusicToFirstBuffer(benchmark::State& state, const char* name, int format) {
    const std::string path = longFile(name, format);
    platform::audio::setStreamingMode(platform::audio::StreamingMode::Threaded);
    CDAudioManager* m = manager();
    for (auto _ : state) {
        m->playBackgroundMusic(path, true);
        auto* player = m->backgroundMusic()->audioSourcePlayer();
        if (!player || player->buffersQueued() == 0) state.SkipWithError("nothing queued");
        state.PauseTiming();
        m->stopBackgroundMusic();
        m->preloadBackgroundMusic(""); // the next play opens the file afresh
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_PlayBackgroundMusicToFirstBuffer, ogg, "long.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlayBackgroundMusicToFirstBuffer, flac, "long.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16)
    ->Unit(benchmark::kMillisecond);

// Ten seconds of a three-minute file streamed; the peak heap growth is the
// counter to compare with loading the same file whole.
void BM_StreamLongFilePeakMemory(benchmark::State& state) {
    const std::string path = longFile("long.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    platform::audio::setStreamingMode(platform::audio::StreamingMode::Manual);
    CDAudioManager* m = manager();
    ALCdevice* device = m->soundEngine()->openALDevice();
    std::size_t peak = 0, growth = 0;
    for (auto _ : state) {
        m->preloadBackgroundMusic("");
        const std::size_t base = heapInUse();
        m->playBackgroundMusic(path, false);
        // The player's own mixing context and the decoder are made by now;
        // what follows is the streaming alone.
        const std::size_t started = heapInUse();
        for (int i = 0; i < 10 * kRate / 4096; ++i) {
            render(device, 4096);
            const std::size_t now = heapInUse();
            peak = std::max(peak, now - std::min(base, now));
            growth = std::max(growth, now - std::min(started, now));
        }
        m->stopBackgroundMusic();
    }
    state.counters["peak_heap_bytes"] = static_cast<double>(peak);
    state.counters["growth_while_streaming"] = static_cast<double>(growth);
    platform::audio::setStreamingMode(platform::audio::StreamingMode::Threaded);
}
BENCHMARK(BM_StreamLongFilePeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadLongFileWhole(benchmark::State& state) {
    const std::string path = longFile("long.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    std::size_t peak = 0, bytes = 0;
    for (auto _ : state) {
        const std::size_t base = heapInUse();
        auto data = readAudioFileData(path);
        peak = std::max(peak, heapInUse() - std::min(base, heapInUse()));
        bytes = data ? data->data.size() : 0;
        benchmark::DoNotOptimize(data);
    }
    state.counters["peak_heap_bytes"] = static_cast<double>(peak);
    state.counters["pcm_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LoadLongFileWhole)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
