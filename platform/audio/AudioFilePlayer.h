#pragma once
// The audio-file player behind the long audio channels: it streams a file
// (MP3, Ogg Vorbis, FLAC, WAV and whatever else the decoder reads) through a
// small ring of OpenAL buffers on one source of its own, so a long file
// starts at once and is never decoded whole.
//
// - Threads. A worker thread per playing player decodes ahead and keeps the
//   ring full; every OpenAL call of the player runs under the player's lock
//   in the player's own context (a context of its own on the given device, so
//   the effects' listener gain and a lost current context do not touch it).
//   With StreamingMode::Manual no worker is started and pumpAllPlayers()
//   does the same rounds on the caller's thread (tests, benchmarks).
// - Completion reaches the delegate on the main run loop's thread (posted);
//   without a main run loop it is called on the thread that found it.
// - Interruptions of the audio session pause a playing player and tell the
//   delegate; the delegate decides whether to play again when they end.
//
// Public members are main-thread only.

#include "platform/audio/AudioStreamDecoder.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <cstdint>
#include <memory>
#include <string>

namespace platform::audio {

class AudioFilePlayer;

class AudioFilePlayerDelegate {
public:
    virtual void audioPlayerDidFinishPlaying(AudioFilePlayer* player, bool successfully) = 0;
    virtual void audioPlayerBeginInterruption(AudioFilePlayer*) {}
    virtual void audioPlayerEndInterruption(AudioFilePlayer*) {}

protected:
    ~AudioFilePlayerDelegate() = default;
};

// Zero means the default.
struct AudioFilePlayerDesc {
    ALCdevice* device = nullptr; // required: the player mixes into this device
    int bufferFrames = 0;        // frames per buffer (4096)
    int bufferCount = 0;         // buffers in the ring (4)
};

enum class StreamingMode { Threaded, Manual };
// Applies to players made afterwards.
void setStreamingMode(StreamingMode mode);
StreamingMode streamingMode();
// One refill round of every live player, on the calling thread.
void pumpAllPlayers();

class AudioFilePlayer {
public:
    // nullptr with `error` set when the file cannot be streamed or the
    // device refuses a context.
    static std::unique_ptr<AudioFilePlayer> create(const std::string& path, const AudioFilePlayerDesc& desc,
                                                   std::string* error = nullptr);
    ~AudioFilePlayer();
    AudioFilePlayer(const AudioFilePlayer&) = delete;
    AudioFilePlayer& operator=(const AudioFilePlayer&) = delete;

    // Fills the ring ahead of play (decoding a few buffers only).
    bool prepareToPlay();
    bool play();
    void pause();
    // Stops and lets the ring go; the position is kept.
    void stop();
    bool isPlaying() const;

    // Seconds from the start of the file, of what is being heard.
    double currentTime() const;
    void setCurrentTime(double seconds);
    // As the header claims it (0 when it does not say).
    double duration() const;

    float volume() const;
    void setVolume(float volume);
    // 0 plays once, n repeats n more times, a negative count loops for ever.
    long numberOfLoops() const;
    void setNumberOfLoops(long loops);

    void setDelegate(AudioFilePlayerDelegate* delegate);
    AudioFilePlayerDelegate* delegate() const;

    // One refill round (what the worker does); false once finished or idle.
    bool pump();
    // Buffers queued since creation (the first one marks the start of sound).
    std::uint64_t buffersQueued() const;
    ALuint sourceName() const;
    ALCcontext* context() const;

    struct State;

private:
    explicit AudioFilePlayer(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

} // namespace platform::audio
