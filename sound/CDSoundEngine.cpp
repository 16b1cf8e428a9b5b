/*
 * Owns the OpenAL device and context, a fixed array of sources and a growing table of buffer
 * records, and plays loaded sounds on sources shared out among source groups. Each record is
 * published as one atomic word holding the AL buffer name, a load state and a flag tested with
 * kPans. Plays read that word without loadLock_; loads and unloads take the lock, publish the
 * record as empty, then wait for playsInFlight_ to reach zero before touching sources or buffers.
 * A group status int holds a source index shifted left one bit, and its low bit locks that source
 * to a CDSoundSource. Loads and plays check functioning_, which initWith sets only once OpenAL has
 * opened.
 */
#include "sound/CDSoundEngine.h"

#include "engine/core/CCFileUtils.h"
#include "platform/audio/QuietDeviceOpen.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/ccLog.h"
#include "sound/CDOpenALSupport.h"
#include "sound/CDSoundLog.h"
#include "sound/CDSoundSource.h"

#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Process-wide settings, read only when an engine opens OpenAL; mixerSampleRateSet tells a chosen
// rate apart from the 44100 Hz that initOpenAL otherwise writes.
float mixerSampleRate = 0.0f;
bool mixerSampleRateSet = false;
// Read only by init(); initWithLoopbackDevice opens a loopback device whatever this holds.
bool loopbackByDefault = false;

using MixerOutputRateProc = ALvoid (*)(const ALdouble);

// Buffer storage the loader fills itself (the mixer's experimental mapping
// extension): the mixer holds its buffer lock, which every play's buffer
// binding takes too, only to allocate, not for the copy of the samples.
using MapBits = unsigned int;
using BufferStorageProc = void(AL_APIENTRY*)(ALuint, ALenum, const ALvoid*, ALsizei, ALsizei, MapBits);
using MapBufferProc = void*(AL_APIENTRY*)(ALuint, ALsizei, ALsizei, MapBits);
using UnmapBufferProc = void(AL_APIENTRY*)(ALuint);
// Passed both to the storage call and to the map call, so that the mapped range may be written.
constexpr MapBits kMapWriteBit = 0x2;

// All three pointers are set together or all stay null; uploadBufferData tests only `storage`.
struct BufferMapping {
    BufferStorageProc storage = nullptr;
    MapBufferProc map = nullptr;
    UnmapBufferProc unmap = nullptr;
};

// Asked with our context current; the answer is the library's, the same for
// every context.
const BufferMapping& bufferMapping() {
    static const BufferMapping mapping = [] {
        BufferMapping m;
        // Either extension name is accepted; with neither, all three pointers stay null and every
        // upload goes through alBufferData.
        if (!alIsExtensionPresent("AL_SOFTX_map_buffer") && !alIsExtensionPresent("AL_SOFT_map_buffer"))
            return m;
        m.storage = reinterpret_cast<BufferStorageProc>(alGetProcAddress("alBufferStorageSOFT"));
        m.map = reinterpret_cast<MapBufferProc>(alGetProcAddress("alMapBufferSOFT"));
        m.unmap = reinterpret_cast<UnmapBufferProc>(alGetProcAddress("alUnmapBufferSOFT"));
        // One missing entry point disables the mapped path entirely.
        if (!m.storage || !m.map || !m.unmap) m = {};
        return m;
    }();
    return mapping;
}

// Only these formats take the mapped path; float formats, for example, go through alBufferData.
bool isPlainPcm(ALenum format) {
    return format == AL_FORMAT_MONO8 || format == AL_FORMAT_MONO16 || format == AL_FORMAT_STEREO8 ||
           format == AL_FORMAT_STEREO16;
}

// Unlike isPlainPcm, this includes the mono float format; its result is the third value packRecord
// stores when a load succeeds.
bool isMono(ALenum format) {
    return format == AL_FORMAT_MONO8 || format == AL_FORMAT_MONO16 || format == AL_FORMAT_MONO_FLOAT32;
}

// Used after a failed alSourcePlay: the notification goes out only when no context is current at
// all.
void postBadContextIfNoneCurrent() {
    if (alcGetCurrentContext() == nullptr)
        platform::NotificationCenter::defaultCenter().post(kCDN_BadAlContext);
}

} // namespace

// A NaN pan counts as centre. The result is a listener-relative position on the horizontal plane
// and a gain correction for a mono source.
sound::PanPlacement sound::panPlacement(float pan) {
    if (!(pan == pan)) pan = 0.0f;
    pan = std::clamp(pan, -1.0f, 1.0f);
    // The mixer's stereo law for a mono source at widened azimuth p (positive
    // to the right): right = 1/2 + sin(p)/2 + c cos(p), left the same with
    // -sin(p), p = min(1.5 x azimuth, 90 degrees).
    constexpr double c = 5.52305643e-2 * 1.7320508075688772;
    constexpr double widening = 1.5;
    // The target split is right:left = sin(a):cos(a), so pan 0 asks for equal channels and pan ±1
    // for a silent far channel.
    const double a = (std::abs(static_cast<double>(pan)) + 1.0) * M_PI / 4.0; // pi/4 .. pi/2
    const double ca = std::cos(a), sa = std::sin(a);
    // right cos(a) = left sin(a), solved for p: A sin p + B cos p = D.
    const double A = 0.5 * (ca + sa), B = c * (ca - sa), D = 0.5 * (sa - ca);
    // Both clamps keep rounding from sending asin a value outside -1..1 or yielding an angle
    // outside 0..90 degrees; the side is applied only afterwards, by copysign.
    const double p = std::clamp(std::asin(std::clamp(D / std::hypot(A, B), -1.0, 1.0)) - std::atan2(B, A),
                                0.0, M_PI / 2.0);
    const double louder = 0.5 + 0.5 * std::sin(p) + c * std::cos(p);
    // Scales the louder channel to √2·(0.5 + c)·sin(a), its centre level times √2·sin(a).
    const double gain = std::sqrt(2.0) * (0.5 + c) * sa / louder;
    const double azimuth = std::copysign(p / widening, static_cast<double>(pan));
    // Pan 0: p = 0, louder = 0.5 + c, gain 1, position (0, 0, -1), straight ahead. Pan 1: A = 0.5,
    // B = -c, D = 0.5 give p = 90 degrees, louder = 1, gain = √2·(0.5 + c) ≈ 0.842, azimuth 60
    // degrees, position ≈ (0.866, 0, -0.5).
    return {{static_cast<float>(std::sin(azimuth)), 0.0f, static_cast<float>(-std::cos(azimuth))},
            static_cast<float>(gain)};
}

// Takes effect at the next initOpenAL; an engine that is already open keeps its rate.
void CDSoundEngine::setMixerSampleRate(float hertz) {
    mixerSampleRate = hertz;
    mixerSampleRateSet = true;
}

void CDSoundEngine::setUsesLoopbackDevice(bool loopback) {
    loopbackByDefault = loopback;
}

bool CDSoundEngine::init() {
    return initWith(loopbackByDefault);
}

bool CDSoundEngine::initWithLoopbackDevice() {
    return initWith(true);
}

// The first blocks and bufferTotal_ must exist before initOpenAL generates buffers into their
// records, and the default group needs sourceTotal_, which generateSources sets.
bool CDSoundEngine::initWith(bool loopback) {
    asynchLoadProgress_ = 0.0f;
    // One block per kBufferTotalIncrement ids, indexed the same way resizeBuffers indexes them.
    for (int i = 0; i < kInitialBufferTotal / kBufferTotalIncrement; ++i)
        blocks_[static_cast<std::size_t>(i)] = std::make_unique<BufferBlock>();
    bufferTotal_.store(kInitialBufferTotal, std::memory_order_release);
    if (!initOpenAL(loopback)) {
        functioning_ = false;
        return false;
    }
    // Every source goes into one group, group 0, until the game defines its own groups.
    const int all = sourceTotal_;
    setUpSourceGroups(&all, 1);
    functioning_ = true;
    preMuteGain_ = masterGain();
    mute_ = false;
    enabled_ = true;
    // Leaves source 0's gain at 0.7; playSound sets a source's gain before every play.
    testGetGain();
    return true;
}

bool CDSoundEngine::initOpenAL(bool loopback) {
    context_ = nullptr;
    // A rate set before the first init is kept; otherwise 44100 Hz is written on every init, since
    // mixerSampleRateSet is set only by setMixerSampleRate.
    if (!mixerSampleRateSet) mixerSampleRate = 44100.0f;
    // No device is a line of ours (below), not a dozen of the audio system's.
    const platform::audio::QuietDeviceOpen quiet;

    // Looked up once per process. Where the library lacks this entry point the call is skipped,
    // and the rate reaches only a loopback context, through its attributes.
    static const auto mixerOutputRate =
        reinterpret_cast<MixerOutputRateProc>(alcGetProcAddress(nullptr, "alcMacOSXMixerOutputRate"));
    if (mixerOutputRate) mixerOutputRate(mixerSampleRate);

    // Loopback output is fixed at stereo 16-bit at the mixer rate, and the trailing 0 ends the
    // list; a fractional rate is truncated, so 22050.7 becomes 22050.
    const ALCint loopbackAttributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                         ALC_STEREO_SOFT,
                                         ALC_FORMAT_TYPE_SOFT,
                                         ALC_SHORT_SOFT,
                                         ALC_FREQUENCY,
                                         static_cast<ALCint>(mixerSampleRate),
                                         0};
    if (loopback) {
        const auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        // A library without the loopback entry point leaves device_ null, which is then reported
        // below as no device.
        device_ = open ? open(nullptr) : nullptr;
    } else {
        device_ = alcOpenDevice(nullptr);
    }
    // Said once here; every load and play after it is refused without a word.
    if (!device_) {
        ccLog(CCLogLevel::Warning, CCLogItem::SOUND_NO_DEVICE,
              "no audio device can be opened: the game plays silently");
        return false;
    }

    // Without a context nothing can play: the engine is not functioning.
    context_ = alcCreateContext(device_, loopback ? loopbackAttributes : nullptr);
    if (!context_) {
        alcCloseDevice(device_);
        device_ = nullptr;
        ccLog(CCLogLevel::Warning, CCLogItem::SOUND_NO_DEVICE,
              "the audio device refuses a context at %g Hz: the game plays silently",
              static_cast<double>(mixerSampleRate));
        return false;
    }
    // Buffers and sources are generated only after the context is current, because AL objects
    // belong to the current context; the final alGetError clears whatever error generation left
    // behind.
    alcMakeContextCurrent(context_);
    generateBuffers(0, bufferTotal_.load() - 1);
    generateSources();
    alGetError();
    return true;
}

// The range is inclusive. A failed alGenBuffers marks its record CDBufferFailed, so
// validateBufferId never accepts it, and the loop goes on with the next id.
void CDSoundEngine::generateBuffers(int startIndex, int endIndex) {
    alGetError();
    for (int i = startIndex; i <= endIndex; ++i) {
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        const bool failed = alGetError() != AL_NO_ERROR;
        record(i).published.store(packRecord(buffer, failed ? CDBufferFailed : CDBufferEmpty, false),
                                  std::memory_order_release);
    }
}

// Creates sources until the library refuses one or kMaxSources is reached. A source that cannot
// take buffer 0 is deleted and ends the loop, so the sourceTotal_ sources that pass both steps
// fill the front of sources_.
void CDSoundEngine::generateSources() {
    for (SourceInfo& s : sources_) {
        s.usable = false;
        s.sourceId = 0;
        s.attachedBufferId = 0;
    }
    sourceTotal_ = 0;
    while (sourceTotal_ < kMaxSources) {
        SourceInfo& s = sources_[static_cast<std::size_t>(sourceTotal_)];
        alGetError();
        alGenSources(1, &s.sourceId);
        if (alGetError() != AL_NO_ERROR) break;
        alSourcei(s.sourceId, AL_BUFFER, 0);
        if (alGetError() != AL_NO_ERROR) {
            alDeleteSources(1, &s.sourceId);
            break;
        }
        s.usable = true;
        ++sourceTotal_;
    }
    // The slot that failed may still hold the id of a source that was just deleted; resetting it
    // leaves id 0 past the last usable source.
    for (int i = sourceTotal_; i < kMaxSources; ++i)
        sources_[static_cast<std::size_t>(i)].sourceId = 0;
}

// Setting 0 and then 0.7 and reading the value back tells whether alGetSourcef reports the gain
// that was set; with no sources, getGainWorks_ keeps its earlier value.
void CDSoundEngine::testGetGain() {
    if (sourceTotal_ == 0) return;
    const ALuint source = sources_[0].sourceId;
    alSourcef(source, AL_GAIN, 0.0f);
    alSourcef(source, AL_GAIN, 0.7f);
    ALfloat read = 0.0f;
    alGetSourcef(source, AL_GAIN, &read);
    getGainWorks_ = read == 0.7f;
}

CDSoundEngine::~CDSoundEngine() {
    // Loaders first: they use the table and the context torn down below.
    endAsynchLoading();
    if (context_) {
        // Tear down in our own context, whichever one the program has current
        // and whichever thread lets the engine go: a thread context where the
        // library offers one, else the process-wide one for the moment.
        static const auto setThreadContext =
            reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
        static const auto getThreadContext =
            reinterpret_cast<PFNALCGETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcGetThreadContext"));
        // With thread contexts, only this thread's context is swapped and later restored, and the
        // process-wide current context is left alone; without them, the process-wide context is
        // switched only when another one was current.
        const bool threadLocal = setThreadContext && getThreadContext;
        ALCcontext* const previousThread = threadLocal ? getThreadContext() : nullptr;
        ALCcontext* const previous = alcGetCurrentContext();
        if (threadLocal)
            setThreadContext(context_);
        else if (previous != context_)
            alcMakeContextCurrent(context_);

        // All sources are stopped before any buffer is detached or deleted, so none is playing a
        // buffer as it goes.
        for (int i = 0; i < sourceTotal_; ++i)
            alSourceStop(sources_[static_cast<std::size_t>(i)].sourceId);
        sourceGroups_.clear();
        for (int i = 0; i < sourceTotal_; ++i) {
            const ALuint source = sources_[static_cast<std::size_t>(i)].sourceId;
            alSourcei(source, AL_BUFFER, 0);
            alDeleteSources(1, &source);
            lastErrorCode_ = alGetError();
        }
        const int total = bufferTotal_.load();
        for (int i = 0; i < total; ++i)
            if (const ALuint buffer = recordBuffer(record(i).published.load()); buffer != 0)
                alDeleteBuffers(1, &buffer);
        alGetError();

        // Restores whatever was current, unless it was this context, which is about to be
        // destroyed; in that case nothing is left current. Thread-local, with process context X
        // current: the thread slot is restored and X is untouched, because the second call runs
        // only when X was this context.
        if (threadLocal) setThreadContext(previousThread != context_ ? previousThread : nullptr);
        if (!threadLocal || previous == context_)
            alcMakeContextCurrent(previous != context_ ? previous : nullptr);
        alcDestroyContext(context_);
    }
    // Closed even when no context was ever made; a refused context has already closed the device
    // and nulled device_.
    if (device_) alcCloseDevice(device_);
}

// --- buffers ----------------------------------------------------------------

std::optional<std::string> CDUtilities::fullPathFromRelativePath(const std::string& path) {
    return CCFileUtils::sharedFileUtils()->fullPathForFilenameIgnoringResolutions(path);
}

std::string CDUtilities::whyNotFound(const std::string& path) {
    CCFileUtils* files = CCFileUtils::sharedFileUtils();
    // The sound lookup's own search, device variants left out as it leaves them.
    std::string why = files->whyNotFoundIgnoringResolutions(path);
    // Names are looked up under the resource root, not the working
    // directory: say where, or a relative name seems to vanish.
    if (why == "file not found")
        why = "not found under the resource root \"" + files->bundle().resourcePath() + "\"";
    return why;
}

bool CDSoundEngine::loadBuffer(int soundId, const std::string& filePath) {
    // Without a device nothing is ever loaded, and the engine said so once
    // when it opened: a file is neither read nor reported on every play.
    if (!functioning_) return false;
    const auto path = CDUtilities::fullPathFromRelativePath(filePath);
    // An unfound name leaves its record untouched and costs no AL call.
    if (!path) {
        loadFailures_.cannotLoad(filePath, CDUtilities::whyNotFound(filePath));
        return false;
    }
    std::string why;
    const auto sound = readAudioFileData(*path, &why);
    if (!sound) {
        loadFailures_.cannotLoad(filePath, "\"" + *path + "\" " + why);
        // A file that is found but cannot be read still marks its record CDBufferFailed, because
        // loadBufferFromData with null data does exactly that and returns false.
        return loadBufferFromData(soundId, nullptr, 0, 0, 0);
    }
    if (!loadBufferFromData(soundId, sound->data.data(), sound->format,
                            static_cast<ALsizei>(sound->data.size()), sound->frequency)) {
        // lastErrorCode_ is set on an upload or unload failure; a refusal for an id past
        // kMaxSoundIds sets nothing, so the code shown is whatever was recorded last.
        loadFailures_.cannotLoad(filePath, "the audio device refused its data (error " +
                                               std::to_string(lastErrorCode_) + ")");
        return false;
    }
    loadFailures_.loaded(filePath);
    return true;
}

bool CDSoundEngine::loadBufferFromData(int soundId, const void* soundData, ALenum format, ALsizei size,
                                       ALsizei freq) {
    if (soundId < 0 || !functioning_) return false;
    std::lock_guard lock(loadLock_);
    const long old = bufferTotal_.load();
    // Growth is in whole increments. With an increment of 32 and 64 records, id 64 grows the table
    // to 96; id 130 gives 96, then adds (35 + 31) / 32 · 32 = 64, for 160.
    if (soundId >= old) {
        const long wanted = static_cast<long>(soundId) + 1;
        long total = old + kBufferTotalIncrement;
        if (wanted > total)
            total +=
                (wanted - total + kBufferTotalIncrement - 1) / kBufferTotalIncrement * kBufferTotalIncrement;
        // Past kMaxSoundIds, or when blocks cannot be allocated, the load is refused and
        // bufferTotal_ stays as it was.
        if (total > kMaxSoundIds || !resizeBuffers(static_cast<int>(total))) return false;
    }
    BufferInfo& b = record(soundId);
    // Null data only marks the record failed and keeps its buffer name; loadBuffer uses this to
    // record an unreadable file.
    if (!soundData) {
        b.published.store(packRecord(recordBuffer(b.published.load()), CDBufferFailed, false));
        return false;
    }
    // A loaded or failed record is emptied first: its sources are stopped and detached, and a
    // fresh buffer name is swapped in. If that fails, the load is refused.
    if (recordState(b.published.load()) != CDBufferEmpty && !unloadBufferLocked(soundId)) return false;
    // The record reads empty until the sound is in place: no play binds its
    // buffer meanwhile, and none waits for it.
    const ALuint buffer = recordBuffer(b.published.load());
    if (const ALenum error = uploadBufferData(buffer, format, soundData, size, freq); error != AL_NO_ERROR) {
        lastErrorCode_ = error;
        b.published.store(packRecord(buffer, CDBufferFailed, false));
        return false;
    }
    // The details are stored relaxed ahead of the sequentially consistent publish below, so a
    // reader that sees CDBufferLoaded also sees these values.
    b.format.store(format, std::memory_order_relaxed);
    b.sizeInBytes.store(size, std::memory_order_relaxed);
    b.frequencyInHz.store(freq, std::memory_order_relaxed);
    b.published.store(packRecord(buffer, CDBufferLoaded, isMono(format)));
    return true;
}

// Returns the AL error rather than a bool, so that the caller can keep the code. Empty or non-PCM
// data, or a library without mapping, goes through alBufferData; otherwise storage of `size` bytes
// is allocated with no data, mapped for writing, filled and unmapped.
ALenum CDSoundEngine::uploadBufferData(ALuint bufferId, ALenum format, const void* data, ALsizei size,
                                       ALsizei freq) {
    alGetError();
    const BufferMapping& mapping = bufferMapping();
    if (!mapping.storage || !isPlainPcm(format) || size <= 0) {
        alBufferData(bufferId, format, data, size, freq);
        return alGetError();
    }
    mapping.storage(bufferId, format, nullptr, size, freq, kMapWriteBit);
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) return error;
    void* storage = mapping.map(bufferId, 0, size, kMapWriteBit);
    if (!storage) {
        const ALenum error = alGetError();
        // A null mapping with no AL error pending still counts as a failure and is reported as
        // AL_INVALID_OPERATION.
        return error != AL_NO_ERROR ? error : AL_INVALID_OPERATION;
    }
    std::memcpy(storage, data, static_cast<std::size_t>(size));
    mapping.unmap(bufferId);
    return alGetError();
}

// Runs under loadLock_. Existing blocks stay where they are, and the larger total is released only
// after the new records hold their buffers, so a play that acquires the new total finds those
// records ready.
bool CDSoundEngine::resizeBuffers(int newTotal) {
    const int old = bufferTotal_.load();
    try {
        for (int i = old / kBufferTotalIncrement; i < newTotal / kBufferTotalIncrement; ++i)
            if (!blocks_[static_cast<std::size_t>(i)])
                blocks_[static_cast<std::size_t>(i)] = std::make_unique<BufferBlock>();
    } catch (const std::bad_alloc&) {
        return false; // the blocks made stay for the next growth; the total is unchanged
    }
    generateBuffers(old, newTotal - 1);
    bufferTotal_.store(newTotal, std::memory_order_release);
    return true;
}

bool CDSoundEngine::unloadBuffer(int soundId) {
    std::lock_guard lock(loadLock_);
    return unloadBufferLocked(soundId);
}

bool CDSoundEngine::unloadBufferLocked(int soundId) {
    if (soundId < 0 || soundId >= bufferTotal_.load() || !functioning_) return false;
    BufferInfo& b = record(soundId);
    const ALuint buffer = recordBuffer(b.published.load());
    // New plays refuse the record from here on; a play that read it before
    // is let finish noting its buffer on its source, so the walk below finds
    // it. Plays never wait on a load, only this waits on a play.
    b.published.store(packRecord(buffer, CDBufferEmpty, false));
    // PlayInFlight counts the plays and attaches that sit between reading a record and noting its
    // buffer on a source. The wait spins without a timeout, which is why playSound posts its
    // notification outside the counted part.
    while (playsInFlight_.load() != 0)
        std::this_thread::yield();
    for (int i = 0; i < sourceTotal_; ++i) {
        SourceInfo& s = sources_[static_cast<std::size_t>(i)];
        // Only sources whose noted buffer is this one are detached; a source whose detach fails
        // keeps its note.
        if (s.attachedBufferId.load() != buffer) continue;
        alGetError();
        alSourceStop(s.sourceId);
        alSourcei(s.sourceId, AL_BUFFER, 0);
        const ALenum error = alGetError();
        lastErrorCode_ = error;
        if (error == AL_NO_ERROR) s.attachedBufferId = 0;
    }
    b.format.store(0, std::memory_order_relaxed);
    b.sizeInBytes.store(0, std::memory_order_relaxed);
    b.frequencyInHz.store(0, std::memory_order_relaxed);
    alGetError();
    alDeleteBuffers(1, &buffer);
    ALenum error = alGetError();
    // The buffer is deleted and a new name generated, not refilled, so the record always names a
    // buffer. On any error the record is published failed, holding the name in `fresh`.
    ALuint fresh = buffer;
    if (error == AL_NO_ERROR) {
        alGenBuffers(1, &fresh);
        error = alGetError();
    }
    if (error != AL_NO_ERROR) {
        lastErrorCode_ = error;
        b.published.store(packRecord(fresh, CDBufferFailed, false));
        return false;
    }
    b.published.store(packRecord(fresh, CDBufferEmpty, false));
    return true;
}

std::uint64_t CDSoundEngine::publishedRecord(int soundId) const {
    // An id outside the table reads as word 0; bufferTotal_ is acquired so that records published
    // by resizeBuffers are visible.
    if (soundId < 0 || soundId >= bufferTotal_.load(std::memory_order_acquire)) return 0;
    return record(soundId).published.load();
}

bool CDSoundEngine::validateBufferId(int soundId) {
    return recordState(publishedRecord(soundId)) == CDBufferLoaded;
}

bool CDSoundEngine::_soundPans(int soundId) const {
    const std::uint64_t word = publishedRecord(soundId);
    return recordState(word) == CDBufferLoaded && (word & kPans) != 0;
}

// -1 when the sound is not loaded. The factor is 1 / bytes per frame: a STEREO16 buffer of 176400
// bytes at 44100 Hz gives 0.25 · 176400 / 44100 = 1 second. Formats outside the four listed, float
// ones for example, give 0.
float CDSoundEngine::bufferDurationInSeconds(int soundId) {
    if (!validateBufferId(soundId)) return -1.0f;
    const BufferInfo& b = record(soundId);
    float factor = 0.0f;
    switch (b.format.load(std::memory_order_relaxed)) {
    case AL_FORMAT_MONO8:
        factor = 1.0f;
        break;
    case AL_FORMAT_MONO16:
    case AL_FORMAT_STEREO8:
        factor = 0.5f;
        break;
    case AL_FORMAT_STEREO16:
        factor = 0.25f;
        break;
    default:
        break;
    }
    const ALsizei frequency = b.frequencyInHz.load(std::memory_order_relaxed);
    if (frequency <= 0) return 0.0f;
    return factor * static_cast<float>(b.sizeInBytes.load(std::memory_order_relaxed)) /
           static_cast<float>(frequency);
}

int CDSoundEngine::bufferSizeInBytes(int soundId) {
    return validateBufferId(soundId) ? record(soundId).sizeInBytes.load(std::memory_order_relaxed) : -1;
}

int CDSoundEngine::bufferFrequencyInHertz(int soundId) {
    return validateBufferId(soundId) ? record(soundId).frequencyInHz.load(std::memory_order_relaxed) : -1;
}

int CDSoundEngine::bufferTotal() {
    return bufferTotal_.load(std::memory_order_acquire);
}

// --- source groups ------------------------------------------------------------

bool CDSoundEngine::setUpSourceGroups(const int* definitions, int total) {
    if (total < 0 || (total > 0 && !definitions)) return false;
    long members = 0;
    for (int i = 0; i < total; ++i) {
        if (definitions[i] < 0) return false;
        members += definitions[i];
    }
    // Groups may only share out the sources that exist.
    if (members > sourceTotal_) return false;
    std::vector<SourceGroup> groups(static_cast<std::size_t>(total));
    int first = 0;
    for (int i = 0; i < total; ++i) {
        SourceGroup& g = groups[static_cast<std::size_t>(i)];
        g.totalSources = definitions[i];
        g.sourceStatuses.resize(static_cast<std::size_t>(g.totalSources));
        for (int j = 0; j < g.totalSources; ++j)
            g.sourceStatuses[static_cast<std::size_t>(j)] = (first + j) << 1;
        first += g.totalSources;
    }
    sourceGroups_ = std::move(groups);
    return true;
}

bool CDSoundEngine::redefineSourceGroups(const int* definitions, int total) {
    // Every source is stopped first, whatever group it was in.
    if (!sourceGroups_.empty()) stopAllSounds();
    return setUpSourceGroups(definitions, total);
}

bool CDSoundEngine::defineSourceGroups(const std::vector<int>& sourceGroupDefinitions) {
    return redefineSourceGroups(sourceGroupDefinitions.data(),
                                static_cast<int>(sourceGroupDefinitions.size()));
}

bool CDSoundEngine::defineSourceGroups(const int* sourceGroupDefinitions, int total) {
    return redefineSourceGroups(sourceGroupDefinitions, total);
}

void CDSoundEngine::setSourceGroupNonInterruptible(int sourceGroupId, bool isNonInterruptible) {
    if (sourceGroupId >= 0 && sourceGroupId < static_cast<int>(sourceGroups_.size()))
        sourceGroups_[static_cast<std::size_t>(sourceGroupId)].nonInterruptible = isNonInterruptible;
}

void CDSoundEngine::setSourceGroupEnabled(int sourceGroupId, bool enabled) {
    if (sourceGroupId >= 0 && sourceGroupId < static_cast<int>(sourceGroups_.size()))
        sourceGroups_[static_cast<std::size_t>(sourceGroupId)].blocked = enabled;
}

bool CDSoundEngine::sourceGroupEnabled(int sourceGroupId) const {
    if (sourceGroupId < 0 || sourceGroupId >= static_cast<int>(sourceGroups_.size())) return false;
    return sourceGroups_[static_cast<std::size_t>(sourceGroupId)].blocked;
}

// A round robin starting at startIndex. A status with its lock bit clear is taken, unless the
// group is non-interruptible and its source is playing; the next search starts just after it. With
// 3 sources, startIndex 1 and status 1 locked, position 2 is taken and startIndex becomes 3, then
// wraps to 0. When nothing qualifies, -1 is returned and startIndex is unchanged.
int CDSoundEngine::getSourceIndexForSourceGroup(int sourceGroupId) {
    if (sourceGroupId < 0 || sourceGroupId >= static_cast<int>(sourceGroups_.size())) return -1;
    SourceGroup& g = sourceGroups_[static_cast<std::size_t>(sourceGroupId)];
    if (g.totalSources == 0) return -1;
    int found = -1;
    int position = g.startIndex;
    do {
        g.currentIndex = position;
        const int status = g.sourceStatuses[static_cast<std::size_t>(position)];
        if ((status & 1) == 0) {
            bool take = true;
            if (g.nonInterruptible) {
                ALint state = AL_STOPPED;
                alGetSourcei(sources_[static_cast<std::size_t>(status >> 1)].sourceId, AL_SOURCE_STATE,
                             &state);
                take = state != AL_PLAYING;
            }
            if (take) {
                found = status >> 1;
                g.startIndex = position + 1;
                break;
            }
        }
        position = position + 1 < g.totalSources ? position + 1 : 0;
    } while (position != g.startIndex);
    if (g.startIndex >= g.totalSources) g.startIndex = 0;
    return found;
}

// --- playing --------------------------------------------------------------------

ALuint CDSoundEngine::playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain,
                                bool loop) {
    // CDSourceIdMuted answers a disabled engine, an unloaded sound and a blocked group;
    // CDSourceIdNone answers a bad group id, no free source and a failed start.
    if (!enabled_ || !functioning_) return CDSourceIdMuted;
    bool startFailed = false;
    const ALuint result = [&]() -> ALuint {
        // Counts this play as reading the table until the lambda returns. An unload waits for that
        // count, so the buffer read below cannot be deleted before it is noted in
        // attachedBufferId.
        const PlayInFlight inFlight(playsInFlight_);
        const std::uint64_t word = publishedRecord(soundId);
        if (recordState(word) != CDBufferLoaded) return CDSourceIdMuted;
        const ALuint buffer = recordBuffer(word);
        if (sourceGroupId < 0 || sourceGroupId >= static_cast<int>(sourceGroups_.size()))
            return CDSourceIdNone;
        if (sourceGroups_[static_cast<std::size_t>(sourceGroupId)].blocked) return CDSourceIdMuted;

        const int index = getSourceIndexForSourceGroup(sourceGroupId);
        if (index < 0) return CDSourceIdNone;
        SourceInfo& s = sources_[static_cast<std::size_t>(index)];

        alGetError();
        ALint state = AL_STOPPED;
        alGetSourcei(s.sourceId, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) alSourceStop(s.sourceId);
        alSourcei(s.sourceId, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcef(s.sourceId, AL_PITCH, pitch);
        alSourcei(s.sourceId, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        const sound::PanPlacement placement = sound::panPlacement(pan);
        // Only records carrying the kPans flag get the placement's gain correction; every sound
        // gets the position.
        alSourcef(s.sourceId, AL_GAIN, (word & kPans) != 0 ? gain * placement.gain : gain);
        alSourcefv(s.sourceId, AL_POSITION, placement.position.data());
        s.attachedBufferId = buffer; // bound now, whether the start succeeds or not
        alGetError();
        alSourcePlay(s.sourceId);
        const ALenum error = alGetError();
        lastErrorCode_ = error;
        if (error == AL_NO_ERROR) return s.sourceId;
        startFailed = true;
        return CDSourceIdNone;
    }();
    // Posted once the play no longer counts as reading the table: an
    // observer may unload a sound on this very thread.
    if (startFailed) postBadContextIfNoneCurrent();
    return result;
}

void CDSoundEngine::stopSound(ALuint sourceId) {
    if (functioning_) alSourceStop(sourceId);
}

void CDSoundEngine::stopSourceGroup(int sourceGroupId) {
    if (!functioning_ || sourceGroupId < 0 || sourceGroupId >= static_cast<int>(sourceGroups_.size())) return;
    // Locked sources are stopped too.
    for (const int status : sourceGroups_[static_cast<std::size_t>(sourceGroupId)].sourceStatuses)
        alSourceStop(sources_[static_cast<std::size_t>(status >> 1)].sourceId);
}

void CDSoundEngine::stopAllSounds() {
    if (!functioning_) return;
    for (int i = 0; i < sourceTotal_; ++i)
        alSourceStop(sources_[static_cast<std::size_t>(i)].sourceId);
}

// --- gain, mute, enable ------------------------------------------------------------

float CDSoundEngine::masterGain() {
    // While muted, or without a context, the stored gain is the answer, because the listener then
    // holds 0 or does not exist.
    if (mute_ || !context_) return preMuteGain_;
    ALfloat gain = preMuteGain_;
    alGetListenerf(AL_GAIN, &gain);
    return gain;
}

void CDSoundEngine::setMasterGain(float gain) {
    // While muted the new gain is only stored, and it reaches the listener on unmute.
    if (mute_ || !context_)
        preMuteGain_ = gain;
    else
        alListenerf(AL_GAIN, gain);
}

void CDSoundEngine::setMute(bool mute) {
    if (mute == mute_) return;
    if (mute) {
        // The gain is saved before mute_ is set, because masterGain reads the listener only while
        // unmuted.
        preMuteGain_ = masterGain();
        mute_ = true;
        if (context_) alListenerf(AL_GAIN, 0.0f);
    } else {
        mute_ = false;
        if (context_) alListenerf(AL_GAIN, preMuteGain_);
    }
}

void CDSoundEngine::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // Disabling stops every source; enabling only lets later plays through.
    if (!enabled_) stopAllSounds();
}

// --- sound sources -------------------------------------------------------------------

RefPtr<CDSoundSource> CDSoundEngine::soundSourceForSound(int soundId, int sourceGroupId) {
    if (!functioning_) return nullptr;
    const int index = getSourceIndexForSourceGroup(sourceGroupId);
    if (index < 0) return nullptr;
    auto source = makeInit<CDSoundSource>(&CDSoundSource::init,
                                          sources_[static_cast<std::size_t>(index)].sourceId, index, this);
    if (!source) return nullptr;
    // The lock bit makes getSourceIndexForSourceGroup, and so playSound, skip this source while
    // the CDSoundSource holds it.
    _lockSource(index, true);
    if (!_soundSourceAttachToBuffer(source.get(), soundId)) return nullptr; // releasing it unlocks the index
    // Reset to neutral values because the source keeps whatever its last play set.
    source->setPitch(1.0f);
    source->setPan(0.0f);
    source->setGain(1.0f);
    source->setLooping(false);
    return source;
}

// Unlike playSound, this binds the record's buffer whatever state the record is in, as long as the
// id is inside the table.
bool CDSoundEngine::_soundSourceAttachToBuffer(CDSoundSource* soundSource, int soundId) {
    if (soundId < 0 || soundId >= bufferTotal_.load(std::memory_order_acquire)) return false;
    const PlayInFlight inFlight(playsInFlight_);
    const ALuint buffer = recordBuffer(publishedRecord(soundId));
    const ALuint source = soundSource->sourceId_;
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) alSourceStop(source);
    alGetError();
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    const ALenum error = alGetError();
    lastErrorCode_ = error;
    if (error != AL_NO_ERROR) return false;
    // Noted so that unloading this sound detaches the source.
    sources_[soundSource->sourceIndex_].attachedBufferId = buffer;
    soundSource->soundId_ = soundId;
    return true;
}

void CDSoundEngine::_soundSourcePreRelease(CDSoundSource* soundSource) {
    _lockSource(static_cast<int>(soundSource->sourceIndex_), false);
}

// Sets or clears the low bit of the status naming this index in each group; setUpSourceGroups
// gives every index to at most one group.
void CDSoundEngine::_lockSource(int sourceIndex, bool lock) {
    for (SourceGroup& g : sourceGroups_) {
        for (int& status : g.sourceStatuses) {
            if ((status >> 1) != sourceIndex) continue;
            status = lock ? (status | 1) : (status & ~1);
            break;
        }
    }
}
