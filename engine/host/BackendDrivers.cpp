/*
 * Keeps a fixed table of the two backends, each with a maker and an optional window-lost probe,
 * and picks one of them by name. The SDL maker first pins the software GL driver, then builds the
 * window backend from the device, title and height. The headless maker passes on only the device
 * and the start time. Lookup and listing walk the table in its order, and an empty name falls back
 * to sdl only when the environment names a display.
 */
#include "engine/host/BackendDrivers.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/headless/HeadlessBackend.h"
#include "platform/sdl/SdlBackend.h"

namespace host {
namespace {

// Mesa's software driver leaks a few bytes when SDL unloads it at exit, which
// the leak checker of the sanitizer builds reports; keeping it loaded for the
// whole process spares that (and costs nothing: it is loaded anyway).
void pinSoftwareDriver() {
    // The first directory whose driver loads ends the search; when none loads, SDL is still
    // started as usual.
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/dri", "/usr/lib/aarch64-linux-gnu/dri",
                            "/usr/lib64/dri", "/usr/lib/dri"}) {
        // RTLD_NODELETE keeps the library mapped even after a later dlclose.
        if (dlopen((std::string(dir) + "/swrast_dri.so").c_str(), RTLD_NOW | RTLD_NODELETE)) return;
    }
}

std::unique_ptr<platform::Backend> createSdl(const BackendDesc& desc, std::string* error) {
    pinSoftwareDriver();
    return platform::SdlBackend::create(
        {.device = desc.device, .title = desc.title, .windowHeight = desc.windowHeight}, error);
}

// The error argument is ignored here.
std::unique_ptr<platform::Backend> createHeadless(const BackendDesc& desc, std::string*) {
    return platform::HeadlessBackend::create({.device = desc.device, .startTime = desc.startTime});
}

constexpr std::array<BackendDriver, 2> kDrivers{{
    {"sdl", "a desktop window", createSdl, platform::SdlBackend::windowLost},
    {"headless", "no display: a virtual clock, nothing shown", createHeadless, nullptr},
}};

// An empty value counts as unset, so DISPLAY= alone does not count as a display.
bool isSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

} // namespace

std::span<const BackendDriver> backendDrivers() {
    return kDrivers;
}

const BackendDriver* findBackendDriver(std::string_view name) {
    for (const BackendDriver& driver : kDrivers)
        if (name == driver.name) return &driver;
    return nullptr;
}

std::string backendDriverNames() {
    std::string names;
    for (const BackendDriver& driver : kDrivers) {
        if (!names.empty()) names += ", ";
        names += driver.name;
    }
    return names;
}

bool windowLost() {
    // A driver with no probe, such as headless, never counts as lost.
    return std::any_of(kDrivers.begin(), kDrivers.end(),
                       [](const BackendDriver& driver) { return driver.windowLost && driver.windowLost(); });
}

bool hasDisplay() {
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("SDL_VIDEODRIVER");
}

const BackendDriver* chooseBackendDriver(std::string_view name, std::string* error) {
    if (name.empty()) {
        if (hasDisplay()) return findBackendDriver("sdl");
        if (error) *error = "no display: run with --backend=headless, or where DISPLAY is set";
        return nullptr;
    }
    const BackendDriver* driver = findBackendDriver(name);
    // With a null error pointer the result is still null; only the message goes unbuilt.
    if (!driver && error)
        *error = "unknown backend \"" + std::string(name) + "\"; known backends: " + backendDriverNames();
    return driver;
}

} // namespace host
