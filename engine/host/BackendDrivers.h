#pragma once
// The platform backends a program can run on, chosen by name at run time:
//   "sdl"       a desktop window (SDL2); needs a display
//   "headless"  no display: EGL surfaceless, a virtual clock, scripted input
// Every program takes the same list, so each of them runs headless in CI
// with --backend=headless and needs no virtual X server.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/Platform.h"

namespace host {

// What every backend is made from; a zero field means the default.
struct BackendDesc {
    const platform::DeviceProfile* device = nullptr; // default: defaultDeviceProfile()
    const char* title = nullptr;                     // window: its title
    int windowHeight = 0;                            // window: its height in pixels
    double startTime = 0;                            // headless: the virtual clock's first reading
};

struct BackendDriver {
    const char* name;
    const char* description;
    // The backend, made current device's; null with the reason in `error`.
    std::unique_ptr<platform::Backend> (*create)(const BackendDesc& desc, std::string* error);
    // Whether a window of this backend's was lost in this process so far
    // (another program destroyed it, or the display's connection broke),
    // with the backend or after it; null for a backend with no window.
    bool (*windowLost)();
};

// In the order a program lists them.
std::span<const BackendDriver> backendDrivers();
// nullptr for an unknown name.
const BackendDriver* findBackendDriver(std::string_view name);
// "sdl, headless" (for messages).
std::string backendDriverNames();

// Whether any backend's window was lost in this process (BackendDriver::
// windowLost): a start that failed for it is the window closing, not an error.
bool windowLost();

// Whether a window can be shown: an X or Wayland display is set, or SDL has
// been told which video driver to use.
bool hasDisplay();

// The driver for `name`; an empty name picks "sdl" when there is a display.
// Null, with the reason in `error`, for an unknown name, or for no name and
// no display (a window nobody can see would run for ever).
const BackendDriver* chooseBackendDriver(std::string_view name, std::string* error);

} // namespace host
