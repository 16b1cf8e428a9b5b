#include "sound/CDSoundEngine.h"

#include "engine/core/CCFileUtils.h"
#include "platform/core/NotificationCenter.h"
#include "sound/CDOpenALSupport.h"
#include "sound/CDSoundLog.h"
#include "sound/CDSoundSource.h"

#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

float mixerSampleRate = 0.0f;
bool mixerSampleRateSet = false;
bool loopbackByDefault = false;

// Far beyond any table a program needs; keeps a wild id from asking for
// gigabytes of records and billions of buffer names.
constexpr long kMaxSoundIds = 1 << 16;

using MixerOutputRateProc = ALvoid (*)(const ALdouble);

void postBadContextIfNoneCurrent() {
    if (alcGetCurrentContext() == nullptr)
        platform::NotificationCenter::defaultCenter().post(kCDN_BadAlContext);
}

} // namespace

std::array<float, 3> sound::panPosition(float pan) {
    if (!(pan == pan)) pan = 0.0f;
    const float x = std::clamp(pan, -1.0f, 1.0f);
    return {x, 0.0f, -std::sqrt(1.0f - x * x)};
}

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

bool CDSoundEngine::initWith(bool loopback) {
    asynchLoadProgress_ = 0.0f;
    buffers_.assign(kInitialBufferTotal, BufferInfo{});
    if (!initOpenAL(loopback)) {
        functioning_ = false;
        return false;
    }
    const int all = sourceTotal_;
    setUpSourceGroups(&all, 1);
    functioning_ = true;
    preMuteGain_ = masterGain();
    mute_ = false;
    enabled_ = true;
    testGetGain();
    return true;
}

bool CDSoundEngine::initOpenAL(bool loopback) {
    context_ = nullptr;
    if (!mixerSampleRateSet) mixerSampleRate = 44100.0f;

    static const auto mixerOutputRate =
        reinterpret_cast<MixerOutputRateProc>(alcGetProcAddress(nullptr, "alcMacOSXMixerOutputRate"));
    if (mixerOutputRate) mixerOutputRate(mixerSampleRate);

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
        device_ = open ? open(nullptr) : nullptr;
    } else {
        device_ = alcOpenDevice(nullptr);
    }
    if (!device_) return false;

    // Without a context nothing can play: the engine is not functioning.
    context_ = alcCreateContext(device_, loopback ? loopbackAttributes : nullptr);
    if (!context_) {
        alcCloseDevice(device_);
        device_ = nullptr;
        return false;
    }
    alcMakeContextCurrent(context_);
    generateBuffers(0, static_cast<int>(buffers_.size()) - 1);
    generateSources();
    alGetError();
    return true;
}

void CDSoundEngine::generateBuffers(int startIndex, int endIndex) {
    alGetError();
    for (int i = startIndex; i <= endIndex; ++i) {
        BufferInfo& b = buffers_[static_cast<std::size_t>(i)];
        alGenBuffers(1, &b.bufferId);
        b.bufferState = alGetError() != AL_NO_ERROR ? CDBufferFailed : CDBufferEmpty;
    }
}

void CDSoundEngine::generateSources() {
    sources_.fill(SourceInfo{});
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
    for (int i = sourceTotal_; i < kMaxSources; ++i)
        sources_[static_cast<std::size_t>(i)] = SourceInfo{};
}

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
    if (context_) {
        // Tear down in our own context, whichever one the program has current
        // and whichever thread lets the engine go: a thread context where the
        // library offers one, else the process-wide one for the moment.
        static const auto setThreadContext =
            reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
        static const auto getThreadContext =
            reinterpret_cast<PFNALCGETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcGetThreadContext"));
        const bool threadLocal = setThreadContext && getThreadContext;
        ALCcontext* const previousThread = threadLocal ? getThreadContext() : nullptr;
        ALCcontext* const previous = alcGetCurrentContext();
        if (threadLocal)
            setThreadContext(context_);
        else if (previous != context_)
            alcMakeContextCurrent(context_);

        for (int i = 0; i < sourceTotal_; ++i)
            alSourceStop(sources_[static_cast<std::size_t>(i)].sourceId);
        sourceGroups_.clear();
        for (int i = 0; i < sourceTotal_; ++i) {
            const ALuint source = sources_[static_cast<std::size_t>(i)].sourceId;
            alSourcei(source, AL_BUFFER, 0);
            alDeleteSources(1, &source);
            lastErrorCode_ = alGetError();
        }
        for (const BufferInfo& b : buffers_)
            if (b.bufferId != 0) alDeleteBuffers(1, &b.bufferId);
        alGetError();

        if (threadLocal) setThreadContext(previousThread != context_ ? previousThread : nullptr);
        if (!threadLocal || previous == context_)
            alcMakeContextCurrent(previous != context_ ? previous : nullptr);
        alcDestroyContext(context_);
    }
    if (device_) alcCloseDevice(device_);
}

// --- buffers ----------------------------------------------------------------

std::optional<std::string> CDUtilities::fullPathFromRelativePath(const std::string& path) {
    return CCFileUtils::sharedFileUtils()->fullPathForFilenameIgnoringResolutions(path);
}

bool CDSoundEngine::loadBuffer(int soundId, const std::string& filePath) {
    const auto path = CDUtilities::fullPathFromRelativePath(filePath);
    if (!path) {
        // Names are looked up under the resource root, not the working
        // directory: say where, or a relative name seems to vanish.
        sound::logCannotLoadSound(filePath, "not found under the resource root \"" +
                                                CCFileUtils::sharedFileUtils()->bundle().resourcePath() +
                                                "\"");
        return false;
    }
    std::string why;
    const auto sound = readAudioFileData(*path, &why);
    if (!sound) {
        sound::logCannotLoadSound(filePath, "\"" + *path + "\" " + why);
        return loadBufferFromData(soundId, nullptr, 0, 0, 0);
    }
    if (!loadBufferFromData(soundId, sound->data.data(), sound->format,
                            static_cast<ALsizei>(sound->data.size()), sound->frequency)) {
        sound::logCannotLoadSound(filePath, functioning_ ? "the audio device refused its data (error " +
                                                               std::to_string(lastErrorCode_) + ")"
                                                         : "no audio device is open");
        return false;
    }
    return true;
}

bool CDSoundEngine::loadBufferFromData(int soundId, const void* soundData, ALenum format, ALsizei size,
                                       ALsizei freq) {
    std::lock_guard lock(bufferLock_);
    if (soundId < 0 || !functioning_) return false;
    const long old = static_cast<long>(buffers_.size());
    if (soundId >= old) {
        const long wanted = static_cast<long>(soundId) + 1;
        long total = old + kBufferTotalIncrement;
        if (wanted > total)
            total +=
                (wanted - total + kBufferTotalIncrement - 1) / kBufferTotalIncrement * kBufferTotalIncrement;
        if (total > kMaxSoundIds || !resizeBuffers(static_cast<int>(total))) return false;
    }
    BufferInfo& b = buffers_[static_cast<std::size_t>(soundId)];
    if (!soundData) {
        b.bufferState = CDBufferFailed;
        return false;
    }
    if (b.bufferState != CDBufferEmpty && !unloadBufferLocked(soundId)) return false;
    alGetError();
    alBufferData(b.bufferId, format, soundData, size, freq);
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
        lastErrorCode_ = error;
        b.bufferState = CDBufferFailed;
        return false;
    }
    b.format = format;
    b.sizeInBytes = size;
    b.frequencyInHz = freq;
    b.bufferState = CDBufferLoaded;
    return true;
}

bool CDSoundEngine::resizeBuffers(int newTotal) {
    const int old = static_cast<int>(buffers_.size());
    try {
        buffers_.resize(static_cast<std::size_t>(newTotal));
    } catch (const std::bad_alloc&) {
        return false;
    }
    generateBuffers(old, newTotal - 1);
    return true;
}

bool CDSoundEngine::unloadBuffer(int soundId) {
    std::lock_guard lock(bufferLock_);
    return unloadBufferLocked(soundId);
}

bool CDSoundEngine::unloadBufferLocked(int soundId) {
    if (soundId < 0 || soundId >= static_cast<int>(buffers_.size()) || !functioning_) return false;
    BufferInfo& b = buffers_[static_cast<std::size_t>(soundId)];
    for (int i = 0; i < sourceTotal_; ++i) {
        SourceInfo& s = sources_[static_cast<std::size_t>(i)];
        if (s.attachedBufferId != b.bufferId) continue;
        alGetError();
        alSourceStop(s.sourceId);
        alSourcei(s.sourceId, AL_BUFFER, 0);
        lastErrorCode_ = alGetError();
        if (lastErrorCode_ == AL_NO_ERROR) s.attachedBufferId = 0;
    }
    b.format = 0;
    b.sizeInBytes = 0;
    b.frequencyInHz = 0;
    alGetError();
    alDeleteBuffers(1, &b.bufferId);
    ALenum error = alGetError();
    if (error == AL_NO_ERROR) {
        alGenBuffers(1, &b.bufferId);
        error = alGetError();
    }
    if (error != AL_NO_ERROR) {
        lastErrorCode_ = error;
        b.bufferState = CDBufferFailed;
        return false;
    }
    b.bufferState = CDBufferEmpty;
    return true;
}

bool CDSoundEngine::validBufferLocked(int soundId) const {
    return soundId >= 0 && soundId < static_cast<int>(buffers_.size()) &&
           buffers_[static_cast<std::size_t>(soundId)].bufferState == CDBufferLoaded;
}

bool CDSoundEngine::validateBufferId(int soundId) {
    std::lock_guard lock(bufferLock_);
    return validBufferLocked(soundId);
}

float CDSoundEngine::bufferDurationInSeconds(int soundId) {
    std::lock_guard lock(bufferLock_);
    if (!validBufferLocked(soundId)) return -1.0f;
    const BufferInfo& b = buffers_[static_cast<std::size_t>(soundId)];
    float factor = 0.0f;
    switch (b.format) {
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
    if (b.frequencyInHz <= 0) return 0.0f;
    return factor * static_cast<float>(b.sizeInBytes) / static_cast<float>(b.frequencyInHz);
}

int CDSoundEngine::bufferSizeInBytes(int soundId) {
    std::lock_guard lock(bufferLock_);
    return validBufferLocked(soundId) ? buffers_[static_cast<std::size_t>(soundId)].sizeInBytes : -1;
}

int CDSoundEngine::bufferFrequencyInHertz(int soundId) {
    std::lock_guard lock(bufferLock_);
    return validBufferLocked(soundId) ? buffers_[static_cast<std::size_t>(soundId)].frequencyInHz : -1;
}

int CDSoundEngine::bufferTotal() {
    std::lock_guard lock(bufferLock_);
    return static_cast<int>(buffers_.size());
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
    if (!enabled_ || !functioning_) return CDSourceIdMuted;
    ALuint buffer = 0;
    {
        std::lock_guard lock(bufferLock_);
        if (!validBufferLocked(soundId)) return CDSourceIdMuted;
        buffer = buffers_[static_cast<std::size_t>(soundId)].bufferId;
    }
    if (sourceGroupId < 0 || sourceGroupId >= static_cast<int>(sourceGroups_.size())) return CDSourceIdNone;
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
    alSourcef(s.sourceId, AL_GAIN, gain);
    const auto position = sound::panPosition(pan);
    alSourcefv(s.sourceId, AL_POSITION, position.data());
    alGetError();
    alSourcePlay(s.sourceId);
    lastErrorCode_ = alGetError();
    if (lastErrorCode_ == AL_NO_ERROR) {
        std::lock_guard lock(bufferLock_); // a background unload reads it
        s.attachedBufferId = buffer;
        return s.sourceId;
    }
    postBadContextIfNoneCurrent();
    return CDSourceIdNone;
}

void CDSoundEngine::stopSound(ALuint sourceId) {
    if (functioning_) alSourceStop(sourceId);
}

void CDSoundEngine::stopSourceGroup(int sourceGroupId) {
    if (!functioning_ || sourceGroupId < 0 || sourceGroupId >= static_cast<int>(sourceGroups_.size())) return;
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
    if (mute_ || !context_) return preMuteGain_;
    ALfloat gain = preMuteGain_;
    alGetListenerf(AL_GAIN, &gain);
    return gain;
}

void CDSoundEngine::setMasterGain(float gain) {
    if (mute_ || !context_)
        preMuteGain_ = gain;
    else
        alListenerf(AL_GAIN, gain);
}

void CDSoundEngine::setMute(bool mute) {
    if (mute == mute_) return;
    if (mute) {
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
    _lockSource(index, true);
    if (!_soundSourceAttachToBuffer(source.get(), soundId)) return nullptr; // releasing it unlocks the index
    source->setPitch(1.0f);
    source->setPan(0.0f);
    source->setGain(1.0f);
    source->setLooping(false);
    return source;
}

bool CDSoundEngine::_soundSourceAttachToBuffer(CDSoundSource* soundSource, int soundId) {
    ALuint buffer = 0;
    {
        std::lock_guard lock(bufferLock_);
        if (soundId < 0 || soundId >= static_cast<int>(buffers_.size())) return false;
        buffer = buffers_[static_cast<std::size_t>(soundId)].bufferId;
    }
    const ALuint source = soundSource->sourceId_;
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) alSourceStop(source);
    alGetError();
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    lastErrorCode_ = alGetError();
    if (lastErrorCode_ != AL_NO_ERROR) return false;
    {
        std::lock_guard lock(bufferLock_);
        sources_[soundSource->sourceIndex_].attachedBufferId = buffer;
    }
    soundSource->soundId_ = soundId;
    return true;
}

void CDSoundEngine::_soundSourcePreRelease(CDSoundSource* soundSource) {
    _lockSource(static_cast<int>(soundSource->sourceIndex_), false);
}

void CDSoundEngine::_lockSource(int sourceIndex, bool lock) {
    for (SourceGroup& g : sourceGroups_) {
        for (int& status : g.sourceStatuses) {
            if ((status >> 1) != sourceIndex) continue;
            status = lock ? (status | 1) : (status & ~1);
            break;
        }
    }
}
