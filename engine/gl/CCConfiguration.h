#pragma once
// Facts about the device and its OpenGL ES implementation that the engine
// consults: the system version, the running-device class, the largest texture,
// the texture units and samples and the optional GL features.
//
// The GL facts are read from the driver on the first question that needs them
// and kept; until a GL context is current there is nothing to read, so such a
// question answers the defaults (all features absent, sizes 0) and the facts
// are read on a later question. The device class is worked out afresh at each
// question from the device profile and the director's window size and content
// scale (engine::context()). Main thread only.

#include <cstdint>
#include <string>
#include <string_view>

#include <GLES2/gl2.h>

#include "engine/core/CCObject.h"
#include "engine/core/ccDeviceClass.h"

// What the driver reports; getOpenGLvariables() gathers it from the current context.
struct CCGLFacts {
    std::string extensions; // space-separated, as the driver lists them
    std::int32_t maxTextureSize = 0;
    std::int32_t maxTextureUnits = 0;
    std::int32_t maxSamples = 0; // GL_MAX_SAMPLES_APPLE where that exists
};

class CCConfiguration : public CCObject {
public:
    // The shared instance, made on first use.
    static CCConfiguration* sharedConfiguration();
    // Releases the shared instance; the next use makes a new one (reads the facts again).
    static void purgeSharedConfiguration();

    CCConfiguration() = default;
    // Reads the system version; makes no GL call.
    virtual bool init();

    // The system version packed one byte per component: "15.6.1" is 0x0F060100.
    std::uint32_t OSVersion() const noexcept { return OSVersion_; }
    bool openGLInitialized() const noexcept { return openGLInitialized_; }

    // Reads the GL facts of the current context, once. Without a current
    // context nothing is read and the facts stay unread.
    void getOpenGLvariables();
    // Takes the facts as given (the driver's, or a test's), once.
    void getOpenGLvariables(const CCGLFacts& facts);
    // Whether the kept extension list holds `name` as a whole word.
    bool checkForGLExtension(std::string_view name) const;

    std::int32_t maxTextureSize();
    std::int32_t maxTextureUnits();
    std::int32_t maxSamplesAllowed();
    // Every OpenGL ES 2.0 implementation takes non-power-of-two textures.
    bool supportsNPOT();
    bool supportsPVRTC();
    bool supportsBGRA8888();
    bool supportsDiscardFramebuffer();
    bool supportsShareableVAO();
    // Whether draw calls may take 32-bit element indices
    // (GL_OES_element_index_uint), so that one texture atlas can hold more
    // quads than 16-bit indices reach. False while forced off.
    bool supportsElementIndexUint();
    // Test hook: answers false to supportsElementIndexUint whatever the
    // driver says (true), or follows the driver again (false). Process-wide,
    // so it outlives a purge of the shared instance.
    static void forceElementIndexUintOff(bool off) noexcept;

    // The device class (CCDeviceClass) for the current device, window and scale.
    long runningDevice() const { return ccRunningDevice(); }

    // The director calls this whenever its view changes; there is nothing to show.
    void dumpInfo() const {}

    // The system version string packed as OSVersion() holds it; each component
    // is held to 0..255 so that a large one cannot spill into the next.
    static std::uint32_t packVersion(std::string_view version);

private:
    bool openGLInitialized_ = false;
    std::int32_t maxTextureSize_ = 0;
    bool supportsPVRTC_ = false;
    bool supportsBGRA8888_ = false;
    bool supportsDiscardFramebuffer_ = false;
    bool supportsShareableVAO_ = false;
    bool supportsElementIndexUint_ = false;
    std::int32_t maxSamplesAllowed_ = 0;
    std::int32_t maxTextureUnits_ = 0;
    std::uint32_t OSVersion_ = 0;
    std::string extensions_;
};

// The extension list of the last GL facts read, engine-wide; empty until then.
const std::string& ccGLExtensions();
