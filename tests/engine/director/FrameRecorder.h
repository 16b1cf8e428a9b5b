#pragma once
// What the screen shows after every frame of a headless run: a digest of the
// drawable, read back half a display refresh after each refresh, recorded
// once per frame the director runs (its totalFrames), whether the frame was
// drawn or skipped. Two runs of the same script, one drawing every frame and
// one drawing only frames that changed, must record the same digests.
//
//     FrameRecorder recorder(engine.loop, *engine.backend, *engine.director);
//     engine.loop.runUntil(10);
//     recorder.finish();                      // the last frame too
//     expectSameFrames(reference.frames, recorder.frames, "the menu");
//
// Reading the drawable back costs a few milliseconds: a frame the director
// did not draw (its drawnFrames unchanged) is not read again but recorded
// with the digest of the last one read, unless `readEveryFrame` asks.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/director/CCDirector.h"
#include "platform/core/RunLoop.h"
#include "platform/headless/HeadlessBackend.h"

namespace startest {

// 64-bit digest of a frame's bytes, eight at a time.
inline std::uint64_t frameDigest(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull ^ bytes.size();
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        h = (h ^ word) * 0x100000001b3ull;
        h ^= h >> 29;
    }
    for (; i < bytes.size(); ++i)
        h = (h ^ bytes[i]) * 0x100000001b3ull;
    return h;
}

// What a run showed: a digest per frame, and when it was recorded.
struct RecordedFrames {
    std::vector<std::uint64_t> digests;
    std::vector<double> times;
};

class FrameRecorder {
public:
    FrameRecorder(platform::RunLoop& loop, platform::HeadlessBackend& backend, CCDirector& director,
                  bool readEveryFrame = false)
        : loop_(loop), backend_(backend), director_(director), readEveryFrame_(readEveryFrame) {
        // Half a refresh after the next refresh of the 60 Hz grid, then every
        // refresh: after each frame, before the next one.
        const double now = loop.clock().now();
        const double first = (static_cast<double>(static_cast<long long>(now * 60)) + 1.5) / 60;
        timer_ = loop.performAt(this, first, [this] {
            record();
            timer_ = loop_.scheduleTimer(this, 1.0 / 60, true, [this] { record(); });
        });
    }
    ~FrameRecorder() { loop_.cancelPreviousPerformRequests(this); }
    FrameRecorder(const FrameRecorder&) = delete;
    FrameRecorder& operator=(const FrameRecorder&) = delete;

    // Records the frame the loop ended on.
    void finish() { record(); }

    RecordedFrames frames;
    long readBacks = 0;

private:
    void record() {
        const std::uint64_t total = director_.totalFrames();
        if (total == seenFrames_) return;
        if (total != seenFrames_ + 1 && seenFrames_ != 0)
            ADD_FAILURE() << "frames " << seenFrames_ + 1 << " to " << total - 1 << " went unrecorded";
        seenFrames_ = total;
        const std::uint64_t drawn = director_.drawnFrames();
        if (readEveryFrame_ || drawn != seenDrawn_ || frames.digests.empty()) {
            last_ = frameDigest(backend_.readPixels());
            ++readBacks;
            seenDrawn_ = drawn;
        }
        frames.digests.push_back(last_);
        frames.times.push_back(loop_.clock().now());
    }

    platform::RunLoop& loop_;
    platform::HeadlessBackend& backend_;
    CCDirector& director_;
    bool readEveryFrame_;
    platform::TimerId timer_ = 0;
    std::uint64_t seenFrames_ = 0;
    std::uint64_t seenDrawn_ = 0;
    std::uint64_t last_ = 0;
};

// The two recordings agree frame by frame; says where they part.
inline void expectSameFrames(const RecordedFrames& everyFrame, const RecordedFrames& changedOnly,
                             const std::string& what) {
    EXPECT_EQ(everyFrame.digests.size(), changedOnly.digests.size()) << what << ": not the same frames";
    const std::size_t n = std::min(everyFrame.digests.size(), changedOnly.digests.size());
    std::size_t differing = 0, first = n;
    for (std::size_t i = 0; i < n; ++i)
        if (everyFrame.digests[i] != changedOnly.digests[i] && differing++ == 0) first = i;
    EXPECT_EQ(differing, 0u) << what << ": " << differing << " of " << n << " frames differ, the first at "
                             << (first < n ? everyFrame.times[first] : 0.0) << " s (frame " << first << ")";
}

} // namespace startest
