#pragma once
// The OpenAL sound engine: one device and context of its own, a growable
// table of decoded sounds addressed by small integer sound ids, at most 32
// sources divided into source groups that hand out their members round robin.
//
// The engine never throws: results, `lastErrorCode()` and the notification
// "kCDN_BadAlContext" carry every failure. It logs two things only: a sound
// file it cannot load (once per name and reason), and, once, that it has no
// device to play on.

#include "engine/core/CCObject.h"
#include "sound/CDSoundLog.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CDSoundSource;
class CDBufferLoadRequest;

// Results of a play.
inline constexpr ALuint CDSourceIdMuted = 0xFEEDBAB; // refused: disabled, not loaded, group blocked
inline constexpr ALuint CDSourceIdNone = 0xFEEDFAC;  // no source to be had, or the start failed

enum CDBufferState : std::int32_t { CDBufferEmpty = 0, CDBufferLoaded = 1, CDBufferFailed = 2 };

// Posted (no object) when a start fails because no OpenAL context is current.
inline constexpr const char* kCDN_BadAlContext = "kCDN_BadAlContext";

class CDAudioInterruptProtocol {
public:
    virtual bool mute() const = 0;
    virtual void setMute(bool mute) = 0;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;

protected:
    ~CDAudioInterruptProtocol() = default;
};

class CDSoundEngine : public CCObject, public CDAudioInterruptProtocol {
public:
    static constexpr int kMaxSources = 32;
    static constexpr int kInitialBufferTotal = 64;
    static constexpr int kBufferTotalIncrement = 16;
    // Far beyond any table a program needs; keeps a wild id from asking for
    // gigabytes of records and billions of buffer names.
    static constexpr int kMaxSoundIds = 1 << 16;

    // Takes effect when the next engine opens OpenAL.
    static void setMixerSampleRate(float hertz);
    // When set, plain init() opens a loopback device as initWithLoopbackDevice
    // does (tests and offline rendering through the audio manager).
    static void setUsesLoopbackDevice(bool loopback);

    CDSoundEngine() = default;
    // Opens the default device. Refuses (false, not functioning) when no
    // device or no context can be had.
    virtual bool init();
    // As init, on a loopback device at the mixer rate (stereo, 16-bit) that
    // mixes only when asked to (`alcRenderSamplesSOFT` on `openALDevice()`):
    // offline rendering with no sound hardware.
    virtual bool initWithLoopbackDevice();

    // --- buffers ----------------------------------------------------------
    // Loads and unloads may come from any thread; they are serialised with
    // each other but never make a play wait: a play reads its record without
    // a lock, and a record is published only once its sound is in place.
    //
    // Resolves the name through the file lookup, decodes and uploads it.
    bool loadBuffer(int soundId, const std::string& filePath);
    bool loadBufferFromData(int soundId, const void* soundData, ALenum format, ALsizei size, ALsizei freq);
    bool unloadBuffer(int soundId);
    bool validateBufferId(int soundId);
    float bufferDurationInSeconds(int soundId);
    int bufferSizeInBytes(int soundId);
    int bufferFrequencyInHertz(int soundId);
    int bufferTotal();
    // Loads the batch on a thread of its own (see CDAsynchBufferLoader.h).
    // The engine owns the thread: its release waits for the sound being
    // loaded and drops the rest of the batch.
    void loadBuffersAsynchronously(const std::vector<RefPtr<CDBufferLoadRequest>>& loadRequests);

    // --- source groups ----------------------------------------------------
    // Member counts per group, consecutive sources in order. Refused (false,
    // groups unchanged) when the counts exceed the created sources.
    bool defineSourceGroups(const std::vector<int>& sourceGroupDefinitions);
    bool defineSourceGroups(const int* sourceGroupDefinitions, int total);
    unsigned long sourceGroupTotal() const { return static_cast<unsigned long>(sourceGroups_.size()); }
    void setSourceGroupNonInterruptible(int sourceGroupId, bool isNonInterruptible);
    // Enabled here means blocked: plays on the group are refused while set.
    void setSourceGroupEnabled(int sourceGroupId, bool enabled);
    bool sourceGroupEnabled(int sourceGroupId) const;
    // A diagnostic hook for the groups' state; it reports nothing.
    void _dumpSourceGroupsInfo() const {}

    // --- playing ----------------------------------------------------------
    // The OpenAL source name that plays, or CDSourceIdMuted / CDSourceIdNone.
    ALuint playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain, bool loop);
    // A source of the group locked for the caller until it is released.
    RefPtr<CDSoundSource> soundSourceForSound(int soundId, int sourceGroupId);
    void stopSound(ALuint sourceId);
    void stopSourceGroup(int sourceGroupId);
    void stopAllSounds();

    // --- gain, mute, enable -----------------------------------------------
    float masterGain();
    void setMasterGain(float gain);
    bool mute() const override { return mute_; }
    void setMute(bool mute) override;
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;

    ALCcontext* openALContext() const { return context_; }
    ALCdevice* openALDevice() const { return device_; }
    int lastErrorCode() const { return lastErrorCode_.load(std::memory_order_relaxed); }
    bool functioning() const { return functioning_; }
    bool getGainWorks() const { return getGainWorks_; }
    int sourceTotal() const { return sourceTotal_; }
    float asynchLoadProgress() const { return asynchLoadProgress_.load(std::memory_order_acquire); }
    void setAsynchLoadProgress(float progress) {
        asynchLoadProgress_.store(progress, std::memory_order_release);
    }

    // --- for CDSoundSource ------------------------------------------------
    bool _soundSourceAttachToBuffer(CDSoundSource* soundSource, int soundId);
    void _soundSourcePreRelease(CDSoundSource* soundSource);
    void _lockSource(int sourceIndex, bool lock);
    // Whether the loaded sound is mono, so that a position pans it (the mixer
    // plays other sounds as they are, wherever the source stands).
    bool _soundPans(int soundId) const;
    // For the background loader: the engine is going, stop loading.
    bool _asynchLoadCancelled() const { return ending_.load(std::memory_order_acquire); }

protected:
    ~CDSoundEngine() override;
    // Stops the background loaders after the sound each is loading and joins
    // them; later batches are refused. The destructor begins with it; a
    // subclass that overrides uploadBufferData calls it in its own
    // destructor, while its override still exists.
    void endAsynchLoading();
    // Puts samples into a buffer no play can bind yet (its record reads
    // empty); answers the OpenAL error. Runs on the loading thread with no
    // lock held that a play takes.
    virtual ALenum uploadBufferData(ALuint bufferId, ALenum format, const void* data, ALsizei size,
                                    ALsizei freq);

private:
    // A record's playable facts in one word, so that a play reads them whole
    // without a lock: the buffer name, the state, and whether it pans.
    static constexpr std::uint64_t kPans = std::uint64_t{1} << 34;
    static std::uint64_t packRecord(ALuint bufferId, CDBufferState state, bool pans) {
        return bufferId | (std::uint64_t{static_cast<std::uint32_t>(state)} << 32) | (pans ? kPans : 0);
    }
    static ALuint recordBuffer(std::uint64_t word) { return static_cast<ALuint>(word); }
    static CDBufferState recordState(std::uint64_t word) {
        return static_cast<CDBufferState>((word >> 32) & 3);
    }

    struct BufferInfo {
        std::atomic<std::uint64_t> published{0};
        // Written before the record is published as loaded.
        std::atomic<ALenum> format{0};
        std::atomic<ALsizei> sizeInBytes{0};
        std::atomic<ALsizei> frequencyInHz{0};
    };
    // Records live in blocks that never move: growing the table adds blocks
    // and only then raises `bufferTotal_`, so a play on another thread reads
    // a record while a load grows the table.
    struct BufferBlock {
        std::array<BufferInfo, kBufferTotalIncrement> records;
    };
    struct SourceInfo {
        bool usable = false;
        ALuint sourceId = 0;
        // Written by plays, read by unloads on a loading thread.
        std::atomic<ALuint> attachedBufferId{0};
    };
    struct SourceGroup {
        int startIndex = 0;
        int currentIndex = 0;
        int totalSources = 0;
        bool blocked = false;
        bool nonInterruptible = false;
        std::vector<int> sourceStatuses; // (source index << 1) | locked
    };
    struct LoaderThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // Counts a play (or a source binding) reading a record from the moment
    // it reads the record until it has noted the buffer on its source; an
    // unload waits for it to reach zero (it never waits the other way).
    class PlayInFlight {
    public:
        explicit PlayInFlight(std::atomic<int>& count) : count_(count) { count_.fetch_add(1); }
        ~PlayInFlight() { count_.fetch_sub(1); }
        PlayInFlight(const PlayInFlight&) = delete;
        PlayInFlight& operator=(const PlayInFlight&) = delete;

    private:
        std::atomic<int>& count_;
    };

    bool initWith(bool loopback);
    bool initOpenAL(bool loopback);
    void generateBuffers(int startIndex, int endIndex);
    void generateSources();
    void testGetGain();
    bool setUpSourceGroups(const int* definitions, int total);
    bool redefineSourceGroups(const int* definitions, int total);
    int getSourceIndexForSourceGroup(int sourceGroupId);
    bool resizeBuffers(int newTotal);
    bool unloadBufferLocked(int soundId);
    void joinLoaders(bool all);
    BufferInfo& record(int soundId) const {
        return blocks_[static_cast<std::size_t>(soundId / kBufferTotalIncrement)]
            ->records[static_cast<std::size_t>(soundId % kBufferTotalIncrement)];
    }
    // The record's word, or 0 (an empty record of no buffer) outside the table.
    std::uint64_t publishedRecord(int soundId) const;

    // Serialises loads, unloads and growth; plays never take it.
    std::mutex loadLock_;
    // The names whose failure to load has been said.
    sound::LoadFailures loadFailures_;
    std::array<std::unique_ptr<BufferBlock>, kMaxSoundIds / kBufferTotalIncrement> blocks_;
    std::atomic<int> bufferTotal_{0};
    std::atomic<int> playsInFlight_{0};
    std::array<SourceInfo, kMaxSources> sources_{};
    std::vector<SourceGroup> sourceGroups_;
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    float preMuteGain_ = 1.0f;
    bool mute_ = false;
    bool enabled_ = false;
    std::atomic<int> lastErrorCode_{0};
    bool functioning_ = false;
    std::atomic<float> asynchLoadProgress_{0.0f};
    std::mutex asynchLock_;
    std::vector<LoaderThread> loaders_;
    std::atomic<bool> ending_{false};
    bool getGainWorks_ = false;
    int sourceTotal_ = 0;
};

namespace sound {

// Where a mono sound of this pan sits, and the factor its gain takes there,
// so that the stereo mix follows the equal-power law: left = G cos a, right
// = G sin a with a = (pan + 1) pi / 4, the same total power at every pan,
// fully on one side only at -1 and 1. The mixer pans a direction between
// its two speakers by its own law (a first-order decode, front azimuths
// widened by half, so everything beyond 60 degrees is fully on one side);
// the position undoes that law and the factor evens its loudness. G is the
// mixer's own level at the centre, so a centred sound is mixed exactly as
// before (factor 1). The source stays on the unit circle in front of the
// listener (at the origin, facing -z): no distance falloff. Pan is clamped to
// -1..1; NaN counts as 0.
struct PanPlacement {
    std::array<float, 3> position;
    float gain;
};
PanPlacement panPlacement(float pan);

} // namespace sound

// File lookup for sound names.
class CDUtilities {
public:
    // The full path of a resource name (or an absolute path), or nothing.
    static std::optional<std::string> fullPathFromRelativePath(const std::string& path);
    // Why that finds nothing, for the log: something there that is not a
    // regular file, or where the name was looked for.
    static std::string whyNotFound(const std::string& path);
};
