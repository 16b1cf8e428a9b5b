#pragma once
// The engine as the application starts it, with no display: a headless
// backend (EGL, a virtual clock) as the main run loop's event source, the
// shared director with its GL view set and laid out, in the projection and
// at the frame rate asked for. Everything is undone at the end: the director
// ends and is purged, the loop and the backend go.
//
//     startest::HeadlessDirector engine({.device = "tablet"});
//     engine.director->runWithScene(scene.get());
//     engine.director->startAnimation();
//     engine.loop.runUntil(1.0);               // 30 frames on the virtual clock

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <GLES2/gl2.h>

#include "engine/core/ScreenInfo.h"
#include "engine/director/CCDirector.h"
#include "engine/gl/CCGLView.h"
#include "platform/core/DeviceProfile.h"
#include "platform/core/RunLoop.h"
#include "platform/headless/HeadlessBackend.h"

namespace startest {

struct HeadlessDirectorOptions {
    const char* device = "phone";
    double animationInterval = 1.0 / 30;
    int projection = CCProjection2D;
    bool retina = true;
    const char* pixelFormat = kEAGLColorFormatRGB565;
    GLuint depthFormat = 0;
};

class HeadlessDirector {
public:
    explicit HeadlessDirector(const HeadlessDirectorOptions& options = {})
        : backend(makeBackend(options.device)), loop(backend->clock()) {
        loop.setEventSource(backend.get());
        platform::RunLoop::setMainRunLoop(&loop);
        platform::Backend::setCurrent(backend.get());
        director = static_cast<CCDirectorDisplayLink*>(CCDirector::sharedDirector());
        const platform::Size screen = backend->viewBounds();
        view = CCGLView::viewWithFrame(CGRectMake(0, 0, screen.width, screen.height), options.pixelFormat,
                                       options.depthFormat);
        if (!view) {
            ADD_FAILURE() << "no GL view";
            return;
        }
        director->setView(view.get());
        director->setAnimationInterval(options.animationInterval);
        director->setProjection(options.projection);
        if (options.retina) director->enableRetinaDisplay(true);
        view->layoutSubviews();
    }

    ~HeadlessDirector() {
        director->end();
        CCDirector::purgeSharedDirector();
        view = nullptr;
        platform::Backend::setCurrent(nullptr);
        platform::RunLoop::setMainRunLoop(nullptr);
        ScreenInfo::reset();
        platform::setCurrentDevice(platform::defaultDeviceProfile());
    }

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

    std::unique_ptr<platform::HeadlessBackend> backend;
    platform::RunLoop loop;
    CCDirectorDisplayLink* director = nullptr;
    RefPtr<CCGLView> view;

private:
    static std::unique_ptr<platform::HeadlessBackend> makeBackend(const char* device) {
        const platform::DeviceProfile* profile = platform::findDeviceProfile(device);
        EXPECT_NE(profile, nullptr) << device;
        return platform::HeadlessBackend::create({.device = profile});
    }
};

} // namespace startest
