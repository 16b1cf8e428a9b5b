#pragma once
// The engine as the application starts it, with no display: an engine host
// on the headless backend (EGL, a virtual clock, scripted input), the shared
// director with its GL view set and laid out, in the projection and at the
// frame rate asked for. The host undoes everything at the end.
//
//     startest::HeadlessDirector engine({.device = "tablet"});
//     engine.director->runWithScene(scene.get());
//     engine.director->startAnimation();
//     engine.loop.runUntil(1.0);               // 30 frames on the virtual clock

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <GLES2/gl2.h>

#include "engine/host/EngineHost.h"
#include "platform/headless/HeadlessBackend.h"

namespace startest {

struct HeadlessDirectorOptions {
    const char* device = "phone";
    double animationInterval = 1.0 / 30;
    int projection = CCProjection2D;
    bool retina = true; // enableRetinaDisplay(true) whatever the device
    const char* pixelFormat = kEAGLColorFormatRGB565;
    GLuint depthFormat = 0;
    // The director draws only the frames in which something shown changed
    // (off: every frame, the engine's default).
    bool drawOnlyChangedFrames = false;
};

class HeadlessDirector {
public:
    explicit HeadlessDirector(const HeadlessDirectorOptions& options = {})
        : host(start(options)), backend(host->headless()), loop(host->loop()), director(host->director()),
          view(host->view()) {}

    HeadlessDirector(const HeadlessDirector&) = delete;
    HeadlessDirector& operator=(const HeadlessDirector&) = delete;

    double now() const { return backend->virtualClock().now(); }

    // The drawable's pixel at (x, y) in GL pixels (origin bottom left), RGBA;
    // from `pixels` when given (a readPixels() result), else read now.
    std::array<int, 4> pixel(int x, int y, const std::vector<std::uint8_t>* frame = nullptr) {
        const std::vector<std::uint8_t> read = frame ? std::vector<std::uint8_t>{} : backend->readPixels();
        const std::vector<std::uint8_t>& pixels = frame ? *frame : read;
        const platform::PixelSize size = backend->drawableSize();
        const std::size_t row = static_cast<std::size_t>(size.height - 1 - y);
        const std::size_t i = (row * static_cast<std::size_t>(size.width) + static_cast<std::size_t>(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }

    std::unique_ptr<host::EngineHost> host;
    platform::HeadlessBackend* backend;
    platform::RunLoop& loop;
    CCDirectorDisplayLink* director;
    CCGLView* view;

private:
    // A test cannot go on without its engine: a failed start ends the test
    // program with the reason.
    static std::unique_ptr<host::EngineHost> start(const HeadlessDirectorOptions& options) {
        const platform::DeviceProfile* profile = platform::findDeviceProfile(options.device);
        if (!profile) throw std::runtime_error(std::string("unknown device ") + options.device);
        std::string error;
        auto started =
            host::EngineHost::start({.backend = "headless",
                                     .device = profile,
                                     .animationInterval = options.animationInterval,
                                     .projection = options.projection,
                                     .retina = options.retina ? host::Retina::On : host::Retina::Off,
                                     .pixelFormat = options.pixelFormat,
                                     .depthFormat = options.depthFormat,
                                     .drawOnlyChangedFrames = options.drawOnlyChangedFrames},
                                    &error);
        if (!started) throw std::runtime_error("no engine host: " + error);
        return started;
    }
};

} // namespace startest
