#pragma once
// The OpenAL sound engine: one device and context of its own, a growable
// table of decoded sounds addressed by small integer sound ids, at most 32
// sources divided into source groups that hand out their members round robin.
//
// The engine never throws and never logs: results, `lastErrorCode()` and the
// notification "kCDN_BadAlContext" carry every failure.

#include "engine/core/CCObject.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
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
    int lastErrorCode() const { return lastErrorCode_; }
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

protected:
    ~CDSoundEngine() override;

private:
    struct BufferInfo {
        ALuint bufferId = 0;
        CDBufferState bufferState = CDBufferEmpty;
        ALenum format = 0;
        ALsizei sizeInBytes = 0;
        ALsizei frequencyInHz = 0;
    };
    struct SourceInfo {
        bool usable = false;
        ALuint sourceId = 0;
        ALuint attachedBufferId = 0;
    };
    struct SourceGroup {
        int startIndex = 0;
        int currentIndex = 0;
        int totalSources = 0;
        bool blocked = false;
        bool nonInterruptible = false;
        std::vector<int> sourceStatuses; // (source index << 1) | locked
    };

    bool initWith(bool loopback);
    bool initOpenAL(bool loopback);
    void finishInit();
    void generateBuffers(int startIndex, int endIndex);
    void generateSources();
    void testGetGain();
    bool setUpSourceGroups(const int* definitions, int total);
    bool redefineSourceGroups(const int* definitions, int total);
    int getSourceIndexForSourceGroup(int sourceGroupId);
    bool resizeBuffers(int newTotal);
    bool unloadBufferLocked(int soundId);
    bool validBufferLocked(int soundId) const;

    // The record table is read by plays while uploads may grow it from
    // another thread: every access holds this lock.
    mutable std::mutex bufferLock_;
    std::vector<BufferInfo> buffers_;
    std::array<SourceInfo, kMaxSources> sources_{};
    std::vector<SourceGroup> sourceGroups_;
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    float preMuteGain_ = 1.0f;
    bool mute_ = false;
    bool enabled_ = false;
    int lastErrorCode_ = 0;
    bool functioning_ = false;
    std::atomic<float> asynchLoadProgress_{0.0f};
    std::mutex asynchLock_;
    bool getGainWorks_ = false;
    int sourceTotal_ = 0;
};

namespace sound {

// Where a sound of this pan sits: on the unit circle in front of the
// listener (at the origin, facing -z), so that pan moves it smoothly from
// full left (-1) to full right (1) at an unchanged distance, hence loudness.
// Pan is clamped to -1..1; NaN counts as 0.
std::array<float, 3> panPosition(float pan);

} // namespace sound

// File lookup for sound names.
class CDUtilities {
public:
    // The full path of a resource name (or an absolute path), or nothing.
    static std::optional<std::string> fullPathFromRelativePath(const std::string& path);
};
