/*
 * Tests CCConfiguration: the packing of the system version, the GL facts and feature flags read
 * from an extension string or a live context, and the class of the running device. DeviceScope
 * swaps the current device profile and the whole engine context for one scope and puts both back
 * when it is destroyed, so no setting leaks into the next test. Facts are kept from their first
 * delivery through getOpenGLvariables, and any later delivery is ignored. The test without a GL
 * context has to run before any test that creates one, because that context stays current.
 */
#include "engine/gl/CCConfiguration.h"

#include <gtest/gtest.h>

#include "engine/core/ccEngineContext.h"
#include "platform/core/DeviceProfile.h"
#include "tests/support/GLTestContext.h"

namespace {

// Runs as a device with the given idiom and system version, the director's
// window at `winSize` and content scale `scale`; restores both afterwards.
class DeviceScope {
public:
    // Starts from the saved profile, so only the idiom and the version change. The engine context
    // is restored from a whole copy, which also undoes any other change the test makes to it.
    DeviceScope(platform::UserInterfaceIdiom idiom, CGSize winSize, float scale, std::string version = "15.0")
        : savedDevice_(platform::currentDevice()), savedContext_(engine::context()) {
        platform::DeviceProfile device = savedDevice_;
        device.idiom = idiom;
        device.systemVersion = std::move(version);
        platform::setCurrentDevice(device);
        engine::context().winSize = winSize;
        engine::context().contentScaleFactor = scale;
    }
    ~DeviceScope() {
        platform::setCurrentDevice(savedDevice_);
        engine::context() = savedContext_;
    }

private:
    platform::DeviceProfile savedDevice_;
    engine::Context savedContext_;
};

RefPtr<CCConfiguration> newConfiguration() {
    return makeInit<CCConfiguration>(&CCConfiguration::init);
}

// Kept first: the GL context the later tests make stays current for the
// whole process.
TEST(CCConfiguration, GLQuestionsWithoutAContextLeaveTheFactsUnread) {
    // With no current context glGetString returns null. If a context were current, init would read
    // real facts and the zeros below would not hold.
    if (glGetString(GL_EXTENSIONS)) GTEST_SKIP() << "a GL context is already current";
    auto configuration = newConfiguration();
    EXPECT_EQ(configuration->maxTextureSize(), 0);
    EXPECT_FALSE(configuration->supportsDiscardFramebuffer());
    EXPECT_FALSE(configuration->openGLInitialized());
    // Once facts arrive they are taken.
    configuration->getOpenGLvariables(CCGLFacts{"GL_EXT_discard_framebuffer", 2048, 8, 4});
    EXPECT_TRUE(configuration->openGLInitialized());
    EXPECT_EQ(configuration->maxTextureSize(), 2048);
}

TEST(CCConfiguration, PacksTheSystemVersionOneBytePerComponent) {
    const struct {
        const char* version;
        std::uint32_t packed;
    } cases[] = {
        {"15.6.1", 0x0F060100},
        {"15.6", 0x0F060000},
        {"9", 0x09000000},
        {"1.2.3.4.5", 0x01020304}, // components after the fourth add nothing
        {"", 0},
        {"beta", 0},
        {"4.x.2", 0x04000200}, // an unreadable component counts 0
        {"300.1", 0xFF010000}, // held to one byte: no carry into the next
        {"1.999", 0x01FF0000},
        {"-3.1", 0x00010000},
    };
    // Each component fills one byte, starting from the top: 15.6.1 is 15<<24 | 6<<16 | 1<<8 =
    // 0x0F060100. A component above 255 is held at 0xFF, and a negative one gives 0.
    for (const auto& c : cases)
        EXPECT_EQ(CCConfiguration::packVersion(c.version), c.packed) << c.version;

    DeviceScope device(platform::UserInterfaceIdiom::Phone, {320, 480}, 1, "15.6.1");
    // OSVersion packs the system version of the current device profile.
    EXPECT_EQ(newConfiguration()->OSVersion(), 0x0F060100u);
}

TEST(CCConfiguration, FeaturesFromAGivenExtensionString) {
    DeviceScope device(platform::UserInterfaceIdiom::Phone, {320, 480}, 1, "15.0");
    auto configuration = newConfiguration();
    configuration->getOpenGLvariables(
        CCGLFacts{"GL_OES_rgb8_rgba8 GL_APPLE_vertex_array_object", 4096, 8, 4});

    // Comes from GL_APPLE_vertex_array_object. NPOT is reported even though no extension names it,
    // and at system version 15 the sample count of 4 passes through.
    EXPECT_TRUE(configuration->supportsShareableVAO());
    EXPECT_FALSE(configuration->supportsPVRTC());
    EXPECT_FALSE(configuration->supportsBGRA8888());
    EXPECT_FALSE(configuration->supportsDiscardFramebuffer());
    EXPECT_TRUE(configuration->supportsNPOT());
    EXPECT_EQ(configuration->maxTextureSize(), 4096);
    EXPECT_EQ(configuration->maxTextureUnits(), 8);
    EXPECT_EQ(configuration->maxSamplesAllowed(), 4);
    EXPECT_EQ(ccGLExtensions(), "GL_OES_rgb8_rgba8 GL_APPLE_vertex_array_object");

    // Whole words only.
    EXPECT_TRUE(configuration->checkForGLExtension("GL_OES_rgb8_rgba8"));
    // A prefix or suffix of a listed name does not match.
    EXPECT_FALSE(configuration->checkForGLExtension("GL_APPLE_vertex"));
    EXPECT_FALSE(configuration->checkForGLExtension("GL_OES_rgb8"));
    EXPECT_FALSE(configuration->checkForGLExtension("rgba8"));
    EXPECT_FALSE(configuration->checkForGLExtension(""));

    // The facts are read once.
    configuration->getOpenGLvariables(CCGLFacts{"GL_IMG_texture_compression_pvrtc", 1, 1, 1});
    EXPECT_FALSE(configuration->supportsPVRTC());
    EXPECT_EQ(configuration->maxTextureSize(), 4096);
}

TEST(CCConfiguration, EachBGRANameAndTheSampleLimitBeforeVersion4) {
    // Version 3.2 is below 4, so the sample count of 4 is reported as 0.
    DeviceScope device(platform::UserInterfaceIdiom::Phone, {320, 480}, 1, "3.2");
    for (const char* name : {"GL_IMG_texture_format_BGRA8888", "GL_APPLE_texture_format_BGRA8888"}) {
        // A new configuration for each name, because facts are taken only once.
        auto configuration = newConfiguration();
        configuration->getOpenGLvariables(CCGLFacts{std::string("GL_X ") + name, 1024, 8, 4});
        EXPECT_TRUE(configuration->supportsBGRA8888()) << name;
        EXPECT_EQ(configuration->maxSamplesAllowed(), 0);
    }
}

TEST(CCConfiguration, RunningDeviceFromIdiomWindowAndScale) {
    using platform::UserInterfaceIdiom;
    const struct {
        UserInterfaceIdiom idiom;
        CGSize winSize;
        float scale;
        long device;
    } cases[] = {
        {UserInterfaceIdiom::Phone, {320, 480}, 1, kCCDevicePhone480},
        {UserInterfaceIdiom::Phone, {320, 480}, 2, kCCDevicePhone480HD},
        {UserInterfaceIdiom::Phone, {480, 320}, 2, kCCDevicePhone480HD},
        {UserInterfaceIdiom::Phone, {320, 568.9}, 1, kCCDevicePhone},
        {UserInterfaceIdiom::Phone, {320, 568.9}, 2, kCCDevicePhoneHD},
        {UserInterfaceIdiom::Phone, {320, 692.9}, 3, kCCDevicePhone}, // scale 2 exactly, or not retina
        {UserInterfaceIdiom::Pad, {768, 1024}, 1, kCCDeviceTablet},
        {UserInterfaceIdiom::Pad, {768, 1024}, 2, kCCDeviceTabletHD},
        {UserInterfaceIdiom::Pad, {320, 480}, 2, kCCDeviceTabletHD}, // the idiom decides first
        {static_cast<UserInterfaceIdiom>(3), {320, 480}, 1, kCCDeviceOther},
    };
    // One configuration serves every case, so runningDevice reads the current device, window and
    // scale on each call, not once at init.
    auto configuration = newConfiguration();
    for (const auto& c : cases) {
        DeviceScope device(c.idiom, c.winSize, c.scale);
        EXPECT_EQ(configuration->runningDevice(), c.device)
            << c.winSize.width << "x" << c.winSize.height << " @" << c.scale;
    }
}

class CCConfigurationGL : public startest::GLTest {};

TEST_F(CCConfigurationGL, ReadsTheDriversFactsWithoutLeavingAnError) {
    DeviceScope device(platform::UserInterfaceIdiom::Phone, {320, 568}, 2, "15.0");
    // Drains earlier errors, so the final check sees only what the configuration's own queries
    // leave behind.
    while (glGetError() != GL_NO_ERROR) {
    }
    // With a context current, init reads the facts by itself.
    auto configuration = newConfiguration();
    EXPECT_GE(configuration->maxTextureSize(), 2048);
    EXPECT_TRUE(configuration->openGLInitialized());
    EXPECT_GE(configuration->maxTextureUnits(), 8);
    // Mesa's software renderer lists the framebuffer discard and no PVRTC.
    EXPECT_TRUE(configuration->supportsDiscardFramebuffer());
    EXPECT_FALSE(configuration->supportsPVRTC());
    EXPECT_EQ(configuration->maxSamplesAllowed(), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
