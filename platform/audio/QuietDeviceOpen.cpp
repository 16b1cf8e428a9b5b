#include "platform/audio/QuietDeviceOpen.h"

#include <cstdlib>
#include <mutex>
#include <string_view>

#include <dlfcn.h>

namespace platform::audio {

namespace {

// ALSA's handler type, spelled here so that no ALSA header is needed.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt,
                                  ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler handler);

void dropAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Whether the mixer may try ALSA, by its drivers list ("null", "alsa,pulse",
// "-alsa,", ...; a trailing comma lets the unnamed ones follow). When it
// will not, ALSA is not loaded just to be quietened.
bool mixerMayUseAlsa() {
    const char* drivers = std::getenv("ALSOFT_DRIVERS");
    if (!drivers || !*drivers) return true;
    const std::string_view list(drivers);
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string_view::npos) end = list.size();
        std::string_view item = list.substr(start, end - start);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ')
            item.remove_suffix(1);
        if (item == "alsa") return true;
        if (item == "-alsa") return false;
        start = end + 1;
    }
    return list.back() == ',';
}

struct Setup {
    bool userAsked = false;                       // the user set the mixer's log level
    AlsaSetErrorHandler setAlsaHandler = nullptr; // null when ALSA is not installed
};

// Read once: setenv is only safe before other threads read the environment,
// and the first device opening comes before any mixing thread.
const Setup& setup() {
    static const Setup s = [] {
        Setup r;
        r.userAsked = std::getenv("ALSOFT_LOGLEVEL") != nullptr;
        if (r.userAsked) return r;
        ::setenv("ALSOFT_LOGLEVEL", "0", 0);
        // Kept loaded for good: the mixer dlopens the same library, and a
        // handler must never point into an unloaded one.
        if (!mixerMayUseAlsa()) return r;
        if (void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL))
            r.setAlsaHandler =
                reinterpret_cast<AlsaSetErrorHandler>(::dlsym(alsa, "snd_lib_error_set_handler"));
        return r;
    }();
    return s;
}

std::mutex& alsaHandlerMutex() {
    static std::mutex m;
    return m;
}

} // namespace

QuietDeviceOpen::QuietDeviceOpen() {
    const Setup& s = setup();
    if (s.userAsked || !s.setAlsaHandler) return;
    alsaHandlerMutex().lock();
    s.setAlsaHandler(&dropAlsaError);
    quietedAlsa_ = true;
}

QuietDeviceOpen::~QuietDeviceOpen() {
    if (!quietedAlsa_) return;
    // ALSA's own default again: later errors (a device lost mid-game) are heard.
    setup().setAlsaHandler(nullptr);
    alsaHandlerMutex().unlock();
}

} // namespace platform::audio
