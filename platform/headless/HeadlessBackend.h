#pragma once
// The headless backend: the whole frame loop with no display, for tests.
//
// - GL: a HeadlessGLContext (EGL surfaceless, Mesa's software renderer) and
//   the GL view's drawable as a framebuffer object of its own with a colour
//   renderbuffer (RGB565 unless RGBA8 is asked for), resized with the view.
//   present() flushes the frame's GL commands (nothing else would carry
//   them out) and counts; readPixels() reads the drawable back. Asked for
//   samples (ContextDesc::samples), the drawing goes to the context's
//   multisampled surface instead (an EGL pbuffer: framebuffer 0, with the
//   depth and stencil bits asked for), and present() resolves it into the
//   drawable (then a texture), unless resolveMultisampled() already has.
// - Time: a VirtualClock. The run loop waiting on this backend jumps the
//   clock to its next deadline, stopping at every scripted event on the way.
// - Input: touches, life-cycle events, keys and the window's exposures (what
//   it showed lost, as a window's backend says when the window comes back)
//   scripted at virtual times, delivered
//   by pollEvents() once the clock has reached them, in time order and, at
//   equal times, in the order they were scripted. Fingers are the script's
//   own small numbers; each press of a finger becomes a touch with a fresh
//   id. A step that does not fit (a finger that begins while down, or moves,
//   ends or is cancelled while up) is dropped and counted.
// - The window's loss, scripted as the rest (scriptWindowLoss): as on the
//   window backend, the context is let go of (current nowhere, never made
//   current again: makeCurrent(), present() and readPixels() fail, and the
//   context's objects go with it, not one by one), then the application
//   resigns and terminates.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/Platform.h"
#include "platform/headless/HeadlessGLContext.h"

namespace platform {

// A zero (default) field means the default.
struct HeadlessDesc {
    const DeviceProfile* device = nullptr; // default: defaultDeviceProfile()
    double startTime = 0;                  // the virtual clock's first reading
};

// One finger of a scripted touch step.
struct ScriptedFinger {
    int finger = 0;
    Point location;
};

class HeadlessBackend final : public Backend {
public:
    // Makes the profile the current device.
    static std::unique_ptr<HeadlessBackend> create(const HeadlessDesc& desc = {});
    ~HeadlessBackend() override;

    VirtualClock& virtualClock() { return clock_; }

    // --- script ---------------------------------------------------------------
    // Several fingers changing together: one set of touches in one phase.
    void scriptTouches(double time, TouchPhase phase, std::vector<ScriptedFinger> fingers);
    // A cancelled touch keeps its last location whatever the script says.
    void scriptTouch(double time, TouchPhase phase, int finger, Point location = {}) {
        scriptTouches(time, phase, {{finger, location}});
    }
    void scriptLifeCycle(double time, LifeCycleEvent event);
    void scriptKey(double time, Key key);
    void scriptWindowLoss(double time);
    bool windowLost() const { return windowLost_; }
    // What the screen showed is lost at `time` (a window shown again or
    // exposed): takeNeedsDisplay() answers true from then on, until taken.
    void scriptExposure(double time);
    std::size_t pendingScriptEvents() const { return script_.size(); }
    // The time of the next scripted event; kNever when none is left.
    double nextScriptTime() const { return script_.empty() ? kNever : script_.begin()->first; }
    std::size_t rejectedScriptSteps() const { return rejected_; }

    // --- read-back ------------------------------------------------------------
    // The drawable as RGBA bytes, rows from the top; empty without a context.
    // Makes the context current; the bound framebuffer is kept.
    std::vector<std::uint8_t> readPixels();
    long presentCount() const { return presentCount_; }
    // How often the multisampled surface was resolved into the drawable.
    long resolveCount() const { return resolveCount_; }

    // --- GL entry points ------------------------------------------------------
    // getProcAddress(name) answers `function` instead of the driver's from
    // now on (nullptr: the driver's again), so a test can watch what the
    // engine calls through an extension's entry point.
    void overrideProcAddress(std::string name, void* function);

    // --- Backend ----------------------------------------------------------------
    const DeviceProfile& device() const override { return device_; }
    bool createContext(const ContextDesc& desc) override;
    void destroyContext() override;
    bool hasContext() const override { return context_ != nullptr; }
    bool makeCurrent() override;
    bool isCurrent() const override;
    void* getProcAddress(const char* name) const override;
    bool resizeDrawable() override;
    PixelSize drawableSize() const override { return drawableSize_; }
    unsigned framebuffer() const override { return framebuffer_; }
    ColorFormat colorFormat() const override { return colorFormat_; }
    int samples() const override;
    unsigned colorRenderbuffer() const override;
    bool resolveMultisampled() override;
    bool present() override;
    // The drawable is a framebuffer object and the multisampled surface a
    // pbuffer, which no swap touches: both keep their contents.
    bool preservesBackbuffer() const override { return context_ != nullptr; }

    Clock& clock() override { return clock_; }
    void pollEvents() override;
    void waitUntil(double deadline) override;
    void wake() override {}

private:
    bool resizeMultisampled(PixelSize size);
    struct TouchStep {
        TouchPhase phase;
        std::vector<ScriptedFinger> fingers;
    };
    struct WindowLoss {};
    struct Exposure {};
    using Step = std::variant<TouchStep, LifeCycleEvent, Key, WindowLoss, Exposure>;

    HeadlessBackend() = default;
    void deliver(double time, const TouchStep& step);
    void loseWindow();

    DeviceProfile device_;
    VirtualClock clock_;
    std::multimap<double, Step> script_; // equal times keep their order
    std::map<int, Touch> fingersDown_;
    std::uint64_t nextTouchId_ = 1;
    std::size_t rejected_ = 0;

    std::unique_ptr<HeadlessGLContext> context_;
    void* eglContext_ = nullptr; // the EGLContext beneath context_
    unsigned framebuffer_ = 0;
    unsigned colorBuffer_ = 0;
    // Multisampled: the drawable's colour is this texture, into which
    // present() resolves the context's multisampled surface (colorBuffer_
    // is then unused).
    unsigned resolveTexture_ = 0;
    PixelSize drawableSize_;
    ColorFormat requestedFormat_ = ColorFormat::Default;
    ColorFormat colorFormat_ = ColorFormat::Default;
    long presentCount_ = 0;
    long resolveCount_ = 0;
    bool resolved_ = false; // resolved since the last present()
    bool windowLost_ = false;
    std::map<std::string, void*, std::less<>> procOverrides_;
};

} // namespace platform
