// PVR textures from files the tests write: every container, mipmaps, the
// premultiplication flags, and the files this GL cannot or must not take.

#include "engine/textures/CCTexturePVR.h"

#include <gtest/gtest.h>

#include "engine/textures/CCTexture2D.h"
#include "tests/engine/textures/PVRFixtures.h"
#include "tests/engine/textures/TextureTestSupport.h"

namespace {

using namespace texturetest;

// Rows top first: red, green / blue, white, all opaque.
const Bytes kRGBA2x2 = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

// Each test gets a fresh ResourceRoot, so files written under short names are found by that name.
// load either returns the texture or returns null and keeps the message.
class PVRTexture : public TextureGLTest {
protected:
    // The premultiplication flag belongs to the class, not to one texture; without this reset, a
    // test that sets it to true would change what later tests load.
    void TearDown() override { CCTexture2D::PVRImagesHavePremultipliedAlpha(false); }

    RefPtr<CCTexture2D> load(const std::string& name) {
        auto texture = makeRef<CCTexture2D>();
        if (!texture->initWithPVRFile(name)) {
            error = texture->error();
            return nullptr;
        }
        return texture;
    }

    // PVR textures come without a program, so this borrows the one from a 1 × 1 RGBA8888 texture.
    // Alias parameters sample without blending neighbouring texels, so each texel lands whole on
    // one framebuffer pixel. The file's first row (red, green) is expected at framebuffer row 1,
    // and its second row (blue, white) at row 0.
    void expectDrawsTheTwoByTwo(CCTexture2D& texture) {
        auto program = makeRef<CCTexture2D>(); // a program to draw with, from any ordinary texture
        const std::uint8_t pixel[] = {0, 0, 0, 0};
        ASSERT_TRUE(program->initWithData(pixel, CCPixelFormatRGBA8888, 1, 1, CGSizeMake(1, 1)));
        texture.setShaderProgram(program->shaderProgram());
        texture.setAliasTexParameters();
        texture.drawAtPoint(CGPointMake(0, 0));
        EXPECT_TRUE(near(this->pixel(0, 1), {255, 0, 0, 255}));
        EXPECT_TRUE(near(this->pixel(1, 1), {0, 255, 0, 255}));
        EXPECT_TRUE(near(this->pixel(0, 0), {0, 0, 255, 255}));
        EXPECT_TRUE(near(this->pixel(1, 0), {255, 255, 255, 255}));
    }

    ResourceRoot root;
    std::string error;
};

TEST_F(PVRTexture, Version3LoadsAndDraws) {
    root.write("a.pvr", pvr3(kPVR3RGBA8888, 2, 2, 2, 1, kRGBA2x2));
    const RefPtr<CCTexture2D> texture = load("a.pvr");
    ASSERT_TRUE(texture) << error;
    EXPECT_NE(texture->name(), 0u);
    EXPECT_EQ(texture->pixelFormat(), CCPixelFormatRGBA8888);
    EXPECT_EQ(texture->pixelsWide(), 2u);
    EXPECT_EQ(texture->contentSizeInPixels().height, 2);
    EXPECT_EQ(texture->maxS(), 1.0f);
    EXPECT_TRUE(texture->hasPremultipliedAlpha());
    EXPECT_FALSE(texture->hasMipmaps());
    // PVR textures come without a program: drawing does nothing until one is set.
    EXPECT_EQ(texture->shaderProgram(), nullptr);
    // With no program, the framebuffer stays cleared to transparent black.
    texture->drawAtPoint(CGPointMake(0, 0));
    EXPECT_TRUE(near(pixel(0, 0), {0, 0, 0, 0}));
    expectDrawsTheTwoByTwo(*texture);
}

TEST_F(PVRTexture, PremultiplicationFromTheFileOrTheClassFlag) {
    // Set before loading: the version 3 file's flags 0 still win, while the version 2 file, whose
    // header has no such flag, takes the class value.
    CCTexture2D::PVRImagesHavePremultipliedAlpha(true);
    root.write("v3.pvr", pvr3(kPVR3RGBA8888, 0, 2, 2, 1, kRGBA2x2));
    root.write("v2.pvr", pvr2(2, 2, kPVR2RGBA8888, kRGBA2x2, 16, 0xFF));
    const RefPtr<CCTexture2D> v3 = load("v3.pvr"), v2 = load("v2.pvr");
    ASSERT_TRUE(v3 && v2) << error;
    EXPECT_FALSE(v3->hasPremultipliedAlpha()); // the file says not
    EXPECT_TRUE(v2->hasPremultipliedAlpha());  // the file says nothing
    CCTexture2D::PVRImagesHavePremultipliedAlpha(false);
    // Reloaded with the flag off, the same file gives false, so version 2 takes its value from the
    // flag at load time.
    EXPECT_FALSE(load("v2.pvr")->hasPremultipliedAlpha());
}

TEST_F(PVRTexture, MipmapLevelsAreUploaded) {
    // RGB565 4 × 4, 2 × 2 and 1 × 1: 32 + 8 + 2 bytes.
    root.write("m.pvr", pvr2(4, 4, kPVR2RGB565, Bytes(42, 0x5A)));
    const RefPtr<CCTexture2D> texture = load("m.pvr");
    ASSERT_TRUE(texture) << error;
    EXPECT_EQ(texture->pixelFormat(), CCPixelFormatRGB565);
    EXPECT_TRUE(texture->hasMipmaps());
    // glGetTexParameteriv reads from whichever texture is bound, so this checks the texture that
    // load has just left bound.
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PVRTexture, CompressedContainersByTheirSuffix) {
    const Bytes file = pvr3(kPVR3RGBA8888, 2, 2, 2, 1, kRGBA2x2);
    root.write("c.PVR.CCZ", ccz(file));
    root.write("g.pvr.gz", gzip(file));
    // The upper-case ".PVR.CCZ" is expected to load as well as the lower-case gzip name.
    for (const char* name : {"c.PVR.CCZ", "g.pvr.gz"}) {
        SCOPED_TRACE(name);
        const RefPtr<CCTexture2D> texture = load(name);
        ASSERT_TRUE(texture) << error;
        // Clearing between names stops the second check from passing on pixels left by the first.
        glClear(GL_COLOR_BUFFER_BIT);
        expectDrawsTheTwoByTwo(*texture);
    }
}

TEST_F(PVRTexture, EmptyVersion2FileHasNoGLTexture) {
    // The header claims zero bytes: the object is still made, but with no GL name and no levels.
    root.write("e.pvr", pvr2(2, 2, kPVR2RGBA8888, {}));
    auto pvr = CCTexturePVR::pvrTextureWithContentsOfFile((root.path() / "e.pvr").string());
    ASSERT_TRUE(pvr);
    EXPECT_EQ(pvr->name(), 0u);
    EXPECT_EQ(pvr->numberOfMipmaps(), 0u);
    EXPECT_FALSE(pvr->forcePremultipliedAlpha());
}

TEST_F(PVRTexture, TheReleasedObjectKeepsATakenName) {
    root.write("a.pvr", pvr3(kPVR3RGBA8888, 2, 2, 2, 1, kRGBA2x2));
    GLuint name = 0;
    {
        auto pvr = CCTexturePVR::pvrTextureWithContentsOfURL("file://" + (root.path() / "a.pvr").string());
        ASSERT_TRUE(pvr);
        name = pvr->name();
        pvr->setRetainName(true);
    }
    EXPECT_TRUE(glIsTexture(name));
    // The name was kept, so the test deletes it itself.
    glDeleteTextures(1, &name);
    {
        auto pvr = CCTexturePVR::pvrTextureWithContentsOfFile((root.path() / "a.pvr").string());
        ASSERT_TRUE(pvr);
        name = pvr->name();
    }
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_FALSE(CCTexturePVR::pvrTextureWithContentsOfURL("http://example.invalid/a.pvr"));
}

// Files that must give no texture, each with a message saying why.
struct Refused {
    const char* what;
    const char* name;
    Bytes file;
    const char* message; // part of the error
};

// Inherits PVRTexture, so each case gets a fresh root, load, and the flag reset.
class RefusedPVR : public PVRTexture, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedPVR, GivesNoTextureAndSaysWhy) {
    // MissingFile writes nothing, so the lookup itself must fail.
    if (std::string(GetParam().what) != "MissingFile") root.write(GetParam().name, GetParam().file);
    EXPECT_FALSE(load(GetParam().name));
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
    // A refusal must leave no pending GL error.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Each case names the part of the message it expects. For example, the header claims 16 bytes
// against 10 given; 4 × 4 RGBA8888 needs 64 bytes against 63; 51 bytes is one short of the 52-byte
// header; the CCZ is marked as version 3; 6 bytes is shorter than the 16 that ccz writes. Test
// names come from `what`.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedPVR,
    ::testing::Values(
        Refused{"PVRTCWithoutTheExtension", "t.pvr", pvr3(kPVR3PVRTC4RGBA, 0, 8, 8, 1, Bytes(32)), "PVRTC"},
        Refused{"BGRAWithoutTheExtension", "b.pvr", pvr2(2, 2, kPVR2BGRA8888, Bytes(16)), "BGRA"},
        Refused{"HeaderClaimsMoreThanTheFile", "s.pvr", pvr2(2, 2, kPVR2RGBA8888, Bytes(10), 16),
                "more data"},
        Refused{"LevelLongerThanTheData", "l.pvr", pvr3(kPVR3RGBA8888, 0, 4, 4, 1, Bytes(63)), "larger than"},
        Refused{"ShorterThanAHeader", "h.pvr", Bytes(51, 0), "shorter"},
        Refused{"NotAPVRFile", "n.pvr", Bytes(80, 7), "not a PVR"},
        // Megabytes of zeros packed small: refused by their head, not inflated whole.
        Refused{"ZerosInACCZ", "z.pvr.ccz", ccz(Bytes(4'000'000, 0)), "not a PVR"},
        Refused{"ZerosInAGzip", "z.pvr.gz", gzip(Bytes(4'000'000, 0)), "not a PVR"},
        Refused{"CCZOfAnotherVersion", "v.pvr.ccz", ccz(Bytes(60, 1), 3), "version"},
        Refused{"CCZShorterThanItsHeader", "x.pvr.ccz", Bytes{'C', 'C', 'Z', '!', 0, 0},
                "shorter than its header"},
        Refused{"MissingFile", "absent.pvr", {}, "not found"}),
    [](const ::testing::TestParamInfo<Refused>& instance) { return instance.param.what; });

} // namespace
