// How long one effect play takes on the calling (main) thread while other
// sounds load in the background: the worst call is what a frame feels, so
// each case reports the slowest play it saw beside the median. The engine
// mixes into a loopback device that nobody renders, so only the calls count.
//
// On a busy machine the scheduler alone stalls a call now and then, load or
// no load (see BM_PlayAlone). So each call also notes the thread's context
// switches: a call the scheduler took the processor from (an involuntary
// switch) is machine noise and counts only in worst_play_ms; one that slept
// (a voluntary switch: it waited on a lock) counts in blocked_plays, and
// worst_unpreempted_ms is the slowest call the scheduler left alone.
#include "engine/core/CCFileUtils.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Resources.h"
#include "platform/core/ccLog.h"
#include "sound/CDAsynchBufferLoader.h"
#include "sound/CDOpenALSupport.h"
#include "sound/CDSoundEngine.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kLongSeconds = 60;
constexpr int kBatch = 4;

using Clock = std::chrono::steady_clock;

// One minute of stereo 16-bit tone per file (10.6 MB of samples each).
std::vector<std::string> longFiles() {
    static std::vector<std::string> paths;
    if (!paths.empty()) return paths;
    const auto dir = std::filesystem::temp_directory_path() / "star-sound-play-bench";
    std::filesystem::create_directories(dir);
    std::vector<float> second(2 * kRate);
    for (int i = 0; i < kRate; ++i)
        second[2 * i] = second[2 * i + 1] = static_cast<float>(0.5 * std::sin(2 * M_PI * 440 * i / kRate));
    for (int n = 0; n < kBatch; ++n) {
        const std::string path = (dir / ("long" + std::to_string(n) + ".wav")).string();
        SF_INFO info{};
        info.channels = 2;
        info.samplerate = kRate;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        for (int s = 0; s < kLongSeconds; ++s)
            sf_writef_float(f, second.data(), kRate);
        sf_close(f);
        paths.push_back(path);
    }
    CCFileUtils::sharedFileUtils()->setBundle(platform::ResourceBundle(dir));
    return paths;
}

CDSoundEngine* engine() {
    static RefPtr<CDSoundEngine> made = [] {
        ccSetLogSink([](const CCLogRecord&) {});
        auto e = makeInit<CDSoundEngine>(&CDSoundEngine::initWithLoopbackDevice);
        static std::vector<std::int16_t> blip(2 * kRate / 10, 1000);
        e->loadBufferFromData(0, blip.data(), AL_FORMAT_STEREO16, static_cast<ALsizei>(blip.size() * 2),
                              kRate);
        return e;
    }();
    return made.get();
}

struct Switches {
    long voluntary = 0, involuntary = 0;
    static Switches now() {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return {usage.ru_nvcsw, usage.ru_nivcsw};
    }
};

struct PlayTimes {
    std::vector<double> ms;
    double worstUnpreempted = 0;
    long blocked = 0, preempted = 0;

    // Times one call of `play`.
    template <class F> void time(F&& play) {
        const Switches before = Switches::now();
        const auto start = Clock::now();
        play();
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const Switches after = Switches::now();
        ms.push_back(took);
        blocked += after.voluntary != before.voluntary;
        if (after.involuntary != before.involuntary)
            ++preempted;
        else
            worstUnpreempted = std::max(worstUnpreempted, took);
    }
    void report(benchmark::State& state) {
        if (ms.empty()) return;
        std::sort(ms.begin(), ms.end());
        state.counters["plays"] = static_cast<double>(ms.size());
        state.counters["median_play_ms"] = ms[ms.size() / 2];
        state.counters["worst_play_ms"] = ms.back();
        state.counters["worst_unpreempted_ms"] = worstUnpreempted;
        state.counters["blocked_plays"] = static_cast<double>(blocked);
        state.counters["preempted_plays"] = static_cast<double>(preempted);
    }
};

// Plays on this thread until `done`, each call timed.
void playUntil(const std::atomic<bool>& done, PlayTimes& times) {
    CDSoundEngine* e = engine();
    while (!done.load(std::memory_order_acquire)) {
        ALuint source = 0;
        times.time([&] { source = e->playSound(0, 0, 1.0f, 0.0f, 1.0f, false); });
        if (source == CDSourceIdMuted || source == CDSourceIdNone) std::abort();
    }
}

// A batch of four one-minute files decoded and uploaded on the engine's
// loader while the main thread plays a short sound over and over.
void BM_PlayWhileLoadingFiles(benchmark::State& state) {
    const auto files = longFiles();
    CDSoundEngine* e = engine();
    std::atomic<bool> done{false};
    platform::NotificationCenter::defaultCenter().addObserver(
        &done, kCDN_AsynchLoadComplete, nullptr,
        [&done](const platform::Notification&) { done.store(true, std::memory_order_release); });
    PlayTimes times;
    int nextId = 100;
    for (auto _ : state) {
        // New sound ids each round, as a game loading its next level's
        // sounds (the previous round's are unloaded below, untimed).
        std::vector<RefPtr<CDBufferLoadRequest>> batch;
        for (int n = 0; n < kBatch; ++n)
            batch.push_back(CDBufferLoadRequest::request(nextId + n, files[static_cast<std::size_t>(n)]));
        done = false;
        e->loadBuffersAsynchronously(batch);
        playUntil(done, times);
        state.PauseTiming();
        for (int n = 0; n < kBatch; ++n)
            e->unloadBuffer(nextId + n);
        nextId += kBatch;
        state.ResumeTiming();
    }
    platform::NotificationCenter::defaultCenter().removeObserver(&done);
    times.report(state);
}
BENCHMARK(BM_PlayWhileLoadingFiles)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The upload alone: ready samples (one minute, stereo 16-bit) handed to the
// engine over and over from another thread.
void BM_PlayWhileUploading(benchmark::State& state) {
    CDSoundEngine* e = engine();
    static std::vector<std::int16_t> minute(2 * kRate * kLongSeconds, 1000);
    PlayTimes times;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread loader([&] {
            for (int n = 0; n < 8; ++n)
                e->loadBufferFromData(10, minute.data(), AL_FORMAT_STEREO16,
                                      static_cast<ALsizei>(minute.size() * 2), kRate);
            done.store(true, std::memory_order_release);
        });
        playUntil(done, times);
        loader.join();
    }
    times.report(state);
}
BENCHMARK(BM_PlayWhileUploading)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Decoding alone (no engine call on the loading thread).
void BM_PlayWhileDecoding(benchmark::State& state) {
    const auto files = longFiles();
    PlayTimes times;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread loader([&] {
            for (const auto& f : files)
                benchmark::DoNotOptimize(readAudioFileData(f));
            done.store(true, std::memory_order_release);
        });
        playUntil(done, times);
        loader.join();
    }
    times.report(state);
}
BENCHMARK(BM_PlayWhileDecoding)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// No load at all: the play's own cost.
void BM_PlayAlone(benchmark::State& state) {
    CDSoundEngine* e = engine();
    PlayTimes times;
    for (auto _ : state)
        times.time([&] { benchmark::DoNotOptimize(e->playSound(0, 0, 1.0f, 0.0f, 1.0f, false)); });
    times.report(state);
}
BENCHMARK(BM_PlayAlone)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
