/*
 * Answers questions about the device and its GL driver from one shared instance. init() packs the
 * system version, and each GL question first calls getOpenGLvariables(), which reads the driver's
 * facts once a context is current and stores them with the feature flags derived from the
 * extension list. Once taken, the facts are never read again by that instance; only a purge and a
 * new instance read them afresh. The extension list is also copied to a file-level string that
 * outlives the instance, and the forced-off switch for 32-bit indices lives at file level for the
 * same reason.
 */
#include "engine/gl/CCConfiguration.h"

#include <algorithm>
#include <cctype>

#include <GLES2/gl2.h>

#include "engine/core/ccEngineContext.h"
#include "engine/core/ccShared.h"
#include "platform/core/DeviceProfile.h"

namespace {

// GL_MAX_SAMPLES_APPLE; the EXT multisampled-render-to-texture name has the same value.
constexpr GLenum kMaxSamples = 0x8D57;

bool elementIndexUintForcedOff = false;

// A function-local static, so the engine-wide copy exists from its first use and survives
// purgeSharedConfiguration().
std::string& sharedExtensions() {
    static std::string extensions;
    return extensions;
}

// The integer at the start of `text` as a number reader of version strings
// takes it: blanks skipped, an optional sign, the digits; 0 when none. Held
// to 0..255, one byte of the packed version.
std::uint32_t versionComponent(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint32_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Capping at each digit keeps value at most 255 before the multiply, so value * 10 + 9
        // never exceeds 2559 and cannot wrap; " 300" reads as 255, "-3" as 0 and "7b" as 7.
        value = std::min<std::uint32_t>(value * 10 + static_cast<std::uint32_t>(text[i] - '0'), 255);
    }
    return negative ? 0 : value;
}

} // namespace

const std::string& ccGLExtensions() {
    return sharedExtensions();
}

CCConfiguration* CCConfiguration::sharedConfiguration() {
    return engine::sharedInstance<CCConfiguration>(
        [] { return makeInit<CCConfiguration>(&CCConfiguration::init); });
}

void CCConfiguration::purgeSharedConfiguration() {
    engine::purgeShared<CCConfiguration>();
}

bool CCConfiguration::init() {
    OSVersion_ = packVersion(platform::currentDevice().systemVersion);
    return true;
}

std::uint32_t CCConfiguration::packVersion(std::string_view version) {
    std::uint32_t packed = 0;
    // At most four components are read, the k-th shifted into byte 3-k: "10.3" gives 0x0A030000,
    // an empty string gives 0 and a fifth component is ignored.
    for (int k = 0; k < 4; ++k) {
        const std::size_t dot = version.find('.');
        packed += versionComponent(version.substr(0, dot)) << (24 - 8 * k);
        if (dot == std::string_view::npos) break;
        version.remove_prefix(dot + 1);
    }
    return packed;
}

void CCConfiguration::getOpenGLvariables() {
    if (openGLInitialized_) return;
    // Without a current context GL answers nothing: leave the facts unread so
    // that a later question, once the GL view exists, reads them.
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!extensions) return;

    CCGLFacts facts;
    facts.extensions = extensions;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &facts.maxTextureSize);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &facts.maxTextureUnits);
    // The sample limit exists only with a multisample extension; asking
    // without one would leave a GL error behind for the next caller.
    extensions_ = facts.extensions;
    // checkForGLExtension reads extensions_, so the list is stored just above, before these
    // checks; the overload below stores it again with the rest.
    if (checkForGLExtension("GL_APPLE_framebuffer_multisample") ||
        checkForGLExtension("GL_EXT_multisampled_render_to_texture"))
        glGetIntegerv(kMaxSamples, &facts.maxSamples);
    getOpenGLvariables(facts);
}

void CCConfiguration::getOpenGLvariables(const CCGLFacts& facts) {
    if (openGLInitialized_) return;
    extensions_ = facts.extensions;
    sharedExtensions() = facts.extensions;
    // The packed version's top byte is the major component, so only a system of major version 4 or
    // later reports a sample limit; below that it stays 0.
    maxSamplesAllowed_ = OSVersion_ >= 0x04000000 ? facts.maxSamples : 0;
    maxTextureSize_ = facts.maxTextureSize;
    maxTextureUnits_ = facts.maxTextureUnits;
    supportsPVRTC_ = checkForGLExtension("GL_IMG_texture_compression_pvrtc");
    supportsBGRA8888_ = checkForGLExtension("GL_IMG_texture_format_BGRA8888") ||
                        checkForGLExtension("GL_APPLE_texture_format_BGRA8888");
    supportsDiscardFramebuffer_ = checkForGLExtension("GL_EXT_discard_framebuffer");
    supportsShareableVAO_ = checkForGLExtension("GL_APPLE_vertex_array_object");
    supportsElementIndexUint_ = checkForGLExtension("GL_OES_element_index_uint");
    openGLInitialized_ = true;
}

bool CCConfiguration::checkForGLExtension(std::string_view name) const {
    // An empty name would otherwise match the empty word between two adjacent spaces or after a
    // trailing one.
    if (name.empty()) return false;
    std::string_view rest = extensions_;
    while (!rest.empty()) {
        const std::size_t space = rest.find(' ');
        // substr with npos takes the whole last word, and comparing whole words keeps "GL_EXT_foo"
        // from matching inside "GL_EXT_foo_bar".
        if (rest.substr(0, space) == name) return true;
        if (space == std::string_view::npos) break;
        rest.remove_prefix(space + 1);
    }
    return false;
}

std::int32_t CCConfiguration::maxTextureSize() {
    getOpenGLvariables();
    return maxTextureSize_;
}

std::int32_t CCConfiguration::maxTextureUnits() {
    getOpenGLvariables();
    return maxTextureUnits_;
}

std::int32_t CCConfiguration::maxSamplesAllowed() {
    getOpenGLvariables();
    return maxSamplesAllowed_;
}

bool CCConfiguration::supportsNPOT() {
    // The answer is fixed, but the call still triggers the first read of the GL facts like every
    // other question.
    getOpenGLvariables();
    return true;
}

bool CCConfiguration::supportsPVRTC() {
    getOpenGLvariables();
    return supportsPVRTC_;
}

bool CCConfiguration::supportsBGRA8888() {
    getOpenGLvariables();
    return supportsBGRA8888_;
}

bool CCConfiguration::supportsDiscardFramebuffer() {
    getOpenGLvariables();
    return supportsDiscardFramebuffer_;
}

bool CCConfiguration::supportsShareableVAO() {
    getOpenGLvariables();
    return supportsShareableVAO_;
}

bool CCConfiguration::supportsElementIndexUint() {
    getOpenGLvariables();
    return supportsElementIndexUint_ && !elementIndexUintForcedOff;
}

void CCConfiguration::forceElementIndexUintOff(bool off) noexcept {
    elementIndexUintForcedOff = off;
}
