/*
 * Streams an audio file through OpenAL, decoding it piece by piece into a small ring of buffers
 * queued on one source, in a context of its own on the given device. The player owns a shared
 * State that is reached by its worker thread, the interruption observer and the finished call; the
 * last two go through weak pointers, so they do nothing once the player is gone. In threaded mode,
 * a worker started by the first play keeps the ring topped up; otherwise pump or pumpAllPlayers
 * must be called. OpenAL calls run with the player's context made current for this thread only.
 */
#include "platform/audio/AudioFilePlayer.h"

#include "platform/audio/AudioSession.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"

#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::audio {

namespace {

// Only create reads this, so a player keeps the mode it was made in.
std::atomic<StreamingMode> gMode{StreamingMode::Threaded};

// How long the worker waits between rounds while playing: a quarter of the
// shortest ring it could be feeding, so it is never far behind.
constexpr auto kWorkerPeriod = std::chrono::milliseconds(5);

// Runs OpenAL calls in `context` on this thread only, whatever context the
// program has current, and puts the thread's previous context back.
class ScopedThreadContext {
public:
    explicit ScopedThreadContext(ALCcontext* context) {
        // The two entry points are looked up once. They are valid only because create refuses a
        // device without the per-thread-context extension before any scope is made.
        static const auto get =
            reinterpret_cast<PFNALCGETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcGetThreadContext"));
        static const auto set =
            reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
        set_ = set;
        previous_ = get();
        set_(context);
    }
    ~ScopedThreadContext() { set_(previous_); }
    ScopedThreadContext(const ScopedThreadContext&) = delete;
    ScopedThreadContext& operator=(const ScopedThreadContext&) = delete;

private:
    PFNALCSETTHREADCONTEXTPROC set_;
    ALCcontext* previous_;
};

bool threadContextsAvailable() {
    static const bool available = alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context") == ALC_TRUE;
    return available;
}

// The registry holds weak pointers, so a destroyed player drops out on its own; create sweeps
// expired entries, and pumpAllPlayers skips them.
std::mutex gRegistryMutex;
std::vector<std::weak_ptr<AudioFilePlayer::State>>& registry() {
    static std::vector<std::weak_ptr<AudioFilePlayer::State>> players;
    return players;
}

} // namespace

void setStreamingMode(StreamingMode mode) {
    gMode = mode;
}
StreamingMode streamingMode() {
    return gMode;
}

struct AudioFilePlayer::State : std::enable_shared_from_this<State> {
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool quit = false;
    std::thread worker;
    bool threaded = true;

    ALCcontext* context = nullptr;
    ALuint source = 0;
    std::vector<ALuint> buffers;
    std::vector<ALuint> freeBuffers;
    // Holds one entry per buffer on the source, oldest first. unqueueProcessed and dropQueue keep
    // it in step with the source's queue.
    std::deque<std::int64_t> queuedStarts; // first frame of each queued buffer
    AudioStreamDecoder decoder;
    std::vector<std::int16_t> scratch;
    ALenum format = AL_FORMAT_MONO16;
    int bufferFrames = 4096;

    std::int64_t decodeFrame = 0; // next frame the decoder gives
    // Stays zero until then, so positions are not wrapped before the first pass through the file
    // has ended.
    std::int64_t fileFrames = 0;  // learnt at the first end of the stream
    bool endOfData = false;
    // numberOfLoops is the setting that is restored after each finish. loopsLeft counts down while
    // playing; a negative value is never decremented, so the file loops without end.
    long numberOfLoops = 0;
    long loopsLeft = 0;
    bool playing = false;
    bool interruptedWhilePlaying = false;
    float volume = 1.0f;
    std::uint64_t buffersQueued = 0;

    // Main thread only.
    AudioFilePlayerDelegate* delegate = nullptr;
    // The destructor clears delegate and owner, and the finished and interruption calls check them
    // before use.
    AudioFilePlayer* owner = nullptr;

    explicit State(AudioStreamDecoder d) : decoder(std::move(d)) {}

    // --- under `mutex`, in `context` ------------------------------------------

    void unqueueProcessed() {
        ALint processed = 0;
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        // The loop is also bounded by queuedStarts, so a processed count larger than the queue
        // cannot pop an empty deque; a zero buffer name stops it.
        while (processed-- > 0 && !queuedStarts.empty()) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(source, 1, &buffer);
            if (buffer == 0) break;
            freeBuffers.push_back(buffer);
            queuedStarts.pop_front();
        }
    }

    void rewindDecoder(std::int64_t frame) {
        decoder.seek(frame);
        decodeFrame = frame;
        endOfData = false;
    }

    // Decodes into every free buffer and queues it, looping as asked.
    void refill() {
        const auto channels = static_cast<std::size_t>(decoder.channels());
        while (!freeBuffers.empty() && !endOfData) {
            const std::size_t got = decoder.read(scratch.data(), static_cast<std::size_t>(bufferFrames));
            if (got == 0) {
                // A zero read marks the end of the stream; the frame count reached is the file's
                // length, which framePosition uses to wrap positions.
                if (decodeFrame > 0) fileFrames = decodeFrame;
                // An empty or undecodable stream never loops: it would spin.
                if (loopsLeft != 0 && decodeFrame > 0 && decoder.seek(0)) {
                    if (loopsLeft > 0) --loopsLeft;
                    decodeFrame = 0;
                    continue;
                }
                endOfData = true;
                break;
            }
            const ALuint buffer = freeBuffers.back();
            freeBuffers.pop_back();
            // The byte count is frames times channels times two for 16-bit samples; for example,
            // 4096 stereo frames fill 16384 bytes.
            alBufferData(buffer, format, scratch.data(), static_cast<ALsizei>(got * channels * 2),
                         decoder.sampleRate());
            alSourceQueueBuffers(source, 1, &buffer);
            queuedStarts.push_back(decodeFrame);
            decodeFrame += static_cast<std::int64_t>(got);
            ++buffersQueued;
        }
    }

    void dropQueue() {
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0); // unqueues everything
        // After the detach, all buffers are free again and no start is queued.
        freeBuffers = buffers;
        queuedStarts.clear();
    }

    // Adds the source's sample offset, counted from the oldest queued buffer, to that buffer's
    // first frame, then wraps by the file length once it is known. For example, with a 10000-frame
    // file, a front buffer starting at 8192 and an offset of 3000, the result is 11192 mod 10000 =
    // 1192.
    std::int64_t framePosition() const {
        if (queuedStarts.empty()) return decodeFrame;
        ALint offset = 0;
        alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
        std::int64_t frame = queuedStarts.front() + offset;
        if (fileFrames > 0) frame %= fileFrames;
        return frame;
    }

    // One round; answers true when the player finished in it.
    bool pumpLocked() {
        if (!playing) return false;
        ScopedThreadContext scope(context);
        unqueueProcessed();
        refill();
        ALint state = AL_STOPPED;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) return false;
        // A source that stopped with buffers still queued had starved rather than ended; an empty
        // queue after the refill means every decoded frame has played.
        if (!queuedStarts.empty()) {
            alSourcePlay(source); // ran dry before the refill: go on
            return false;
        }
        // Everything was played: back to the start, ready for another play.
        playing = false;
        dropQueue();
        rewindDecoder(0);
        // loopsLeft is reset so the next play loops as many times as the setting says.
        loopsLeft = numberOfLoops;
        return true;
    }

    void deliverFinished() {
        // The call holds only a weak pointer, so a player destroyed before the main loop runs it
        // is skipped.
        std::function<void()> call = [weak = weak_from_this()] {
            if (auto self = weak.lock())
                if (self->delegate) self->delegate->audioPlayerDidFinishPlaying(self->owner, true);
        };
        if (!RunLoop::postToMain(call)) call();
    }

    bool pump() {
        bool finished;
        {
            std::lock_guard lock(mutex);
            finished = pumpLocked();
        }
        // The delegate is told outside the lock, because a delegate that called the player's
        // locking methods directly would otherwise block on the non-recursive mutex.
        if (finished) deliverFinished();
        return finished;
    }

    // This is the worker. While playing, it pumps every kWorkerPeriod; otherwise it sleeps until
    // play sets playing or the destructor sets quit, and both of those notify wake.
    void run() {
        std::unique_lock lock(mutex);
        while (!quit) {
            bool finished = pumpLocked();
            if (finished) {
                lock.unlock();
                deliverFinished();
                lock.lock();
                continue;
            }
            if (playing)
                wake.wait_for(lock, kWorkerPeriod);
            else
                wake.wait(lock, [this] { return quit || playing; });
        }
    }
};

// Each failure returns nullptr, with a message when error is given. The checks run in this order:
// device, per-thread contexts, decoder, context, then source and buffers.
std::unique_ptr<AudioFilePlayer>
AudioFilePlayer::create(const std::string& path, const AudioFilePlayerDesc& desc, std::string* error) {
    if (!desc.device) {
        if (error) *error = "no audio device";
        return nullptr;
    }
    if (!threadContextsAvailable()) {
        if (error) *error = "the audio library has no per-thread contexts";
        return nullptr;
    }
    auto decoder = AudioStreamDecoder::open(path, error);
    if (!decoder) return nullptr;

    auto state = std::make_shared<State>(std::move(*decoder));
    // Zero or negative sizes fall back to 4096 frames per buffer and 4 buffers.
    state->bufferFrames = desc.bufferFrames > 0 ? desc.bufferFrames : 4096;
    const int count = desc.bufferCount > 0 ? desc.bufferCount : 4;
    state->format = state->decoder.channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    state->scratch.resize(static_cast<std::size_t>(state->bufferFrames * state->decoder.channels()));

    // A context of its own on the device: the effects' listener and current
    // context stay theirs. A loopback device needs its format restated.
    state->context = alcCreateContext(desc.device, nullptr);
    // The first attempt uses the device's defaults. When that is refused, a second attempt asks
    // for stereo 16-bit at the device's own frequency, or 44100 if the query leaves it unset.
    if (!state->context) {
        ALCint frequency = 44100;
        alcGetIntegerv(desc.device, ALC_FREQUENCY, 1, &frequency);
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                     ALC_STEREO_SOFT,
                                     ALC_FORMAT_TYPE_SOFT,
                                     ALC_SHORT_SOFT,
                                     ALC_FREQUENCY,
                                     frequency,
                                     0};
        state->context = alcCreateContext(desc.device, attributes);
    }
    if (!state->context) {
        if (error) *error = "the audio device refused a context";
        return nullptr;
    }
    {
        ScopedThreadContext scope(state->context);
        alGetError();
        alGenSources(1, &state->source);
        state->buffers.resize(static_cast<std::size_t>(count));
        alGenBuffers(count, state->buffers.data());
        // alGetError was cleared just before, so any error here came from generating the source or
        // buffers; the context is destroyed before giving up.
        if (alGetError() != AL_NO_ERROR) {
            if (error) *error = "the audio device refused a source or buffers";
            alcDestroyContext(state->context);
            state->context = nullptr;
            return nullptr;
        }
        // Music is not placed in space: it plays as the file holds it.
        alSourcei(state->source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(state->source, AL_POSITION, 0, 0, 0);
        state->freeBuffers = state->buffers;
    }
    state->threaded = gMode == StreamingMode::Threaded;
    {
        std::lock_guard lock(gRegistryMutex);
        auto& players = registry();
        std::erase_if(players, [](const auto& w) { return w.expired(); });
        players.push_back(state);
    }
    auto player = std::unique_ptr<AudioFilePlayer>(new AudioFilePlayer(state));
    state->owner = player.get();

    // The observer is keyed by the State's address, and the destructor removes it first.
    NotificationCenter::defaultCenter().addObserver(
        state.get(), kAudioSessionInterruptionNotification, nullptr,
        [weak = std::weak_ptr<State>(state)](const Notification& n) {
            auto self = weak.lock();
            const auto* info = std::any_cast<AudioSessionInterruption>(&n.userInfo);
            if (!self || !info || !self->owner) return;
            AudioFilePlayer* owner = self->owner;
            if (info->type == AudioSessionInterruption::Began) {
                // A player that was not playing is left alone and remembers nothing, so the end of
                // that interruption is not reported.
                if (!owner->isPlaying()) return;
                owner->pause();
                self->interruptedWhilePlaying = true;
                if (self->delegate) self->delegate->audioPlayerBeginInterruption(owner);
            } else if (self->interruptedWhilePlaying) {
                self->interruptedWhilePlaying = false;
                if (self->delegate) self->delegate->audioPlayerEndInterruption(owner);
            }
        });
    return player;
}

AudioFilePlayer::AudioFilePlayer(std::shared_ptr<State> state) : state_(std::move(state)) {}

// The order matters. The observer goes first; then quit and the cleared delegate and owner are set
// under the lock; then the worker is woken and joined. Only after that are the source, buffers and
// context released.
AudioFilePlayer::~AudioFilePlayer() {
    NotificationCenter::defaultCenter().removeObserver(state_.get());
    {
        std::lock_guard lock(state_->mutex);
        state_->quit = true;
        state_->delegate = nullptr;
        state_->owner = nullptr;
    }
    state_->wake.notify_all();
    if (state_->worker.joinable()) state_->worker.join();
    std::lock_guard lock(state_->mutex);
    {
        ScopedThreadContext scope(state_->context);
        alSourceStop(state_->source);
        alSourcei(state_->source, AL_BUFFER, 0);
        alDeleteSources(1, &state_->source);
        alDeleteBuffers(static_cast<ALsizei>(state_->buffers.size()), state_->buffers.data());
    }
    alcDestroyContext(state_->context);
}

// Tops up the ring without starting the source, and returns true when at least one buffer is
// queued.
bool AudioFilePlayer::prepareToPlay() {
    std::lock_guard lock(state_->mutex);
    ScopedThreadContext scope(state_->context);
    state_->unqueueProcessed();
    state_->refill();
    return !state_->queuedStarts.empty();
}

bool AudioFilePlayer::play() {
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        if (s.playing) return true;
        ScopedThreadContext scope(s.context);
        s.unqueueProcessed();
        s.refill();
        // An empty or undecodable file queues nothing, so play reports false.
        if (s.queuedStarts.empty()) return false; // nothing to play at all
        alSourcef(s.source, AL_GAIN, s.volume);
        alSourcePlay(s.source);
        s.playing = true;
        // The worker is started once, by the first play, and runs until the destructor; later
        // plays just wake it.
        if (s.threaded && !s.worker.joinable()) s.worker = std::thread([&s] { s.run(); });
    }
    s.wake.notify_all();
    return true;
}

// Pausing keeps the queue and the decoder where they are, so play resumes from the same sample;
// meanwhile the worker sleeps until play.
void AudioFilePlayer::pause() {
    std::lock_guard lock(state_->mutex);
    if (!state_->playing) return;
    ScopedThreadContext scope(state_->context);
    alSourcePause(state_->source);
    state_->playing = false;
}

// Unlike a finish, stop keeps the position: the queue is dropped and the decoder re-seeks to the
// frame being heard, so the next play refills from there.
void AudioFilePlayer::stop() {
    std::lock_guard lock(state_->mutex);
    ScopedThreadContext scope(state_->context);
    const std::int64_t frame = state_->framePosition();
    state_->playing = false;
    state_->dropQueue();
    state_->rewindDecoder(frame);
}

bool AudioFilePlayer::isPlaying() const {
    std::lock_guard lock(state_->mutex);
    return state_->playing;
}

double AudioFilePlayer::currentTime() const {
    std::lock_guard lock(state_->mutex);
    ScopedThreadContext scope(state_->context);
    return static_cast<double>(state_->framePosition()) / state_->decoder.sampleRate();
}

void AudioFilePlayer::setCurrentTime(double seconds) {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    ScopedThreadContext scope(s.context);
    double frame = seconds * s.decoder.sampleRate();
    if (!(frame > 0)) frame = 0; // NaN and negatives: the start
    const auto last = s.decoder.claimedFrames();
    // The 9e15 cap keeps the conversion inside int64, and a claimed length, when known, caps the
    // target at the end of the file.
    auto target = static_cast<std::int64_t>(std::min(frame, 9.0e15));
    if (last > 0) target = std::min(target, last);
    const bool wasPlaying = s.playing;
    s.dropQueue();
    s.rewindDecoder(target);
    // A playing player refills and restarts at once; a paused or stopped one refills on its next
    // play.
    if (wasPlaying) {
        s.refill();
        alSourcePlay(s.source);
    }
}

double AudioFilePlayer::duration() const {
    return static_cast<double>(state_->decoder.claimedFrames()) / state_->decoder.sampleRate();
}

float AudioFilePlayer::volume() const {
    std::lock_guard lock(state_->mutex);
    return state_->volume;
}

void AudioFilePlayer::setVolume(float volume) {
    std::lock_guard lock(state_->mutex);
    state_->volume = std::max(0.0f, volume);
    ScopedThreadContext scope(state_->context);
    alSourcef(state_->source, AL_GAIN, state_->volume);
}

long AudioFilePlayer::numberOfLoops() const {
    std::lock_guard lock(state_->mutex);
    return state_->numberOfLoops;
}

// Resets the countdown too, so a change made mid-play counts from the new value.
void AudioFilePlayer::setNumberOfLoops(long loops) {
    std::lock_guard lock(state_->mutex);
    state_->numberOfLoops = loops;
    state_->loopsLeft = loops;
}

void AudioFilePlayer::setDelegate(AudioFilePlayerDelegate* delegate) {
    state_->delegate = delegate;
}

AudioFilePlayerDelegate* AudioFilePlayer::delegate() const {
    return state_->delegate;
}

bool AudioFilePlayer::pump() {
    return state_->pump();
}

std::uint64_t AudioFilePlayer::buffersQueued() const {
    std::lock_guard lock(state_->mutex);
    return state_->buffersQueued;
}

ALuint AudioFilePlayer::sourceName() const {
    return state_->source;
}

ALCcontext* AudioFilePlayer::context() const {
    return state_->context;
}

// Copies the live players under the registry lock and pumps them after releasing it, so a pump
// never holds both the registry's mutex and a player's mutex.
void pumpAllPlayers() {
    std::vector<std::shared_ptr<AudioFilePlayer::State>> live;
    {
        std::lock_guard lock(gRegistryMutex);
        for (const auto& w : registry())
            if (auto s = w.lock()) live.push_back(std::move(s));
    }
    for (const auto& s : live)
        s->pump();
}

} // namespace platform::audio
