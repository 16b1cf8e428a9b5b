#include "platform/audio/QuietDeviceOpen.h"

#include <AL/alc.h>
#include <AL/alext.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/audio/SoundOutputs.h"

#include <dirent.h>
#include <dlfcn.h>

namespace platform::audio {

namespace {

// ALSA's handler type, spelled here so that no ALSA header is needed.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt,
                                  ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler handler);

// The PulseAudio client's log target, through its own parser: the target's
// layout is the library's business.
using PulseParseTarget = void* (*)(const char* name);
using PulseSetTarget = void (*)(void* target);
using PulseFreeTarget = void (*)(void* target);

void dropAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Whether the mixer may try `driver`, by the outputs list it will use
// (`named`: "null", "alsa,pulse", "-alsa,", ...; an empty item lets the
// unnamed ones follow; none, or one that cannot be told, may try any). When
// it will not, the library is not loaded just to be quietened.
bool mixerMayUse(const platform::NamedOutputs& named, std::string_view driver) {
    if (named.cannotTell || !named.list) return true;
    bool rest = false;
    for (const std::string_view item : platform::soundOutputItems(*named.list)) {
        if (item == driver) return true;
        if (item.starts_with('-') && item.substr(1) == driver) return false;
        rest = rest || item.empty();
    }
    return rest;
}

struct Pulse {
    PulseParseTarget parse = nullptr;
    PulseSetTarget set = nullptr;
    PulseFreeTarget free = nullptr;

    void target(const char* name) const {
        if (void* t = parse(name)) {
            set(t);
            free(t);
        }
    }
};

struct Setup {
    bool userAsked = false;                       // the user set the mixer's log level
    AlsaSetErrorHandler setAlsaHandler = nullptr; // null when ALSA is not to be quietened
    Pulse pulse;                                  // null members: PulseAudio is left alone
};

// Read and loaded once, from whichever thread opens a device first. Nothing
// here writes the environment. The libraries stay loaded for good: the mixer
// dlopens the same ones, and a handler must never point into an unloaded one.
const Setup& setup() {
    static const Setup s = [] {
        Setup r;
        r.userAsked = std::getenv("ALSOFT_LOGLEVEL") != nullptr;
        if (r.userAsked) return r;
        // Read once: with no variable set, it comes from the mixer's files.
        const platform::NamedOutputs named = platform::namedSoundOutputs();
        if (mixerMayUse(named, "alsa")) {
            if (void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL))
                r.setAlsaHandler =
                    reinterpret_cast<AlsaSetErrorHandler>(::dlsym(alsa, "snd_lib_error_set_handler"));
        }
        const bool pulseLogAsked =
            std::getenv("PULSE_LOG") || std::getenv("PULSE_LOG_SYSLOG") || std::getenv("PULSE_LOG_JOURNAL");
        if (mixerMayUse(named, "pulse") && !pulseLogAsked) {
            if (void* pulse = ::dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL)) {
                Pulse p{reinterpret_cast<PulseParseTarget>(::dlsym(pulse, "pa_log_parse_target")),
                        reinterpret_cast<PulseSetTarget>(::dlsym(pulse, "pa_log_set_target")),
                        reinterpret_cast<PulseFreeTarget>(::dlsym(pulse, "pa_log_target_free"))};
                if (p.parse && p.set && p.free) r.pulse = p;
            }
        }
        return r;
    }();
    return s;
}

std::mutex& librariesMutex() {
    static std::mutex m;
    return m;
}

// Set once the mixer has been opened: it has read its log level then.
std::atomic<bool> gMixerStarted{false};

// How many threads the process runs; 0 when that cannot be told.
int threadCount() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return 0;
    int count = 0;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(tasks);
    return count;
}

// Before main, with the process's one thread (a write of the environment
// beside another thread's read is unsafe, so with one about it stays as
// it is): the outputs the mixer would try in its own order by a name another
// user can make first are left out, unless a list the user named holds
// (SoundOutputs.h). The mixer reads the list once, at its first use,
// whoever's program it is and whenever that comes.
__attribute__((constructor)) void leaveSharedOutputsOut() {
    if (threadCount() > 1) return;
    platform::holdSoundOutputs(false);
}

} // namespace

QuietDeviceOpen::QuietDeviceOpen() {
    const Setup& s = setup();
    if (s.userAsked) return;
    // Openings are one at a time: one's end does not give the libraries
    // their voices back in the middle of another.
    librariesMutex().lock();
    quietedLibraries_ = true;
    if (s.setAlsaHandler) s.setAlsaHandler(&dropAlsaError);
    if (s.pulse.set) s.pulse.target("null");
}

QuietDeviceOpen::~QuietDeviceOpen() {
    gMixerStarted.store(true);
    if (!quietedLibraries_) return;
    // Their own defaults again: later errors (a device lost mid-game) are heard.
    const Setup& s = setup();
    if (s.setAlsaHandler) s.setAlsaHandler(nullptr);
    if (s.pulse.set) s.pulse.target("stderr");
    librariesMutex().unlock();
}

bool QuietDeviceOpen::quietMixerLog() {
    if (setup().userAsked || gMixerStarted.load() || std::getenv("ALSOFT_LOGLEVEL")) return false;
    // glibc's setenv and unsetenv may free what another thread's getenv is
    // reading: with any other thread about, the environment stays as it is.
    if (threadCount() != 1) return false;
    const auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    if (!openLoopback) return false;
    ::setenv("ALSOFT_LOGLEVEL", "0", 1);
    {
        // A device with no output: the mixer reads its settings and loads
        // its back ends. Loading them may start a thread (the PulseAudio
        // back end probes the server on one, and joins it before returning);
        // the variable is set before it starts and taken away after it ends.
        const QuietDeviceOpen quiet;
        if (ALCdevice* device = openLoopback(nullptr)) alcCloseDevice(device);
    }
    // Should the mixer have left a thread behind after all, the variable
    // stays: inherited by a program the game starts, it only quiets that
    // program's own mixer, where a write beside a reading thread may crash.
    if (threadCount() == 1) ::unsetenv("ALSOFT_LOGLEVEL");
    return true;
}

} // namespace platform::audio
