// Quad particles drawn on their own and through a batch node, and particle
// descriptions (with embedded images) written by the tests.
#include "engine/effects/CCParticleSystemQuad.h"

#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/support/HostileNames.h"

#include "engine/director/CCDirector.h"
#include "engine/effects/CCParticleBatchNode.h"
#include "engine/effects/CCParticleExamples.h"
#include "engine/effects/ParticleDescription.h"
#include "engine/nodes/CCSpriteFrame.h"
#include "platform/core/Random.h"
#include "platform/core/ccLog.h"
#include "tests/engine/nodes/SpriteTestSupport.h"
#include "tests/engine/support/NarrowIndices.h"

namespace {

using texturetest::Rgba;

// Standard base64: each group of up to three bytes becomes a 24-bit number and four 6-bit digits,
// and a short last group is padded with '=', so one byte gives two digits and "==".
std::string base64(const std::vector<std::uint8_t>& in) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        // Missing second and third bytes count as zero, so the digits taken from them are only
        // padding.
        const std::uint32_t n = (std::uint32_t{in[i]} << 16) | (i + 1 < in.size() ? in[i + 1] << 8 : 0) |
                                (i + 2 < in.size() ? in[i + 2] : 0);
        out += abc[(n >> 18) & 63];
        out += abc[(n >> 12) & 63];
        out += i + 1 < in.size() ? abc[(n >> 6) & 63] : '=';
        out += i + 2 < in.size() ? abc[n & 63] : '=';
    }
    return out;
}

// Gzip-compresses the whole input in one call, the form the descriptions' textureImageData takes
// in these tests.
std::vector<std::uint8_t> gzip(const std::vector<std::uint8_t>& in) {
    z_stream z{};
    // A window-bits value of 31 (15 + 16) asks zlib for a gzip wrapper rather than a raw zlib
    // stream; level 9 is the strongest compression.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The output buffer is sized from deflateBound plus slack, so a single Z_FINISH call must end
    // the stream.
    std::vector<std::uint8_t> out(deflateBound(&z, in.size()) + 32);
    z.next_in = const_cast<std::uint8_t*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // Trims the buffer to the bytes actually written.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Particle tests on the sprite GL fixture, with their own scheduler installed for the engine and a
// resource root that the tests write files into.
class ParticleQuadTest : public spritetest::SpriteGLTest {
protected:
    void SetUp() override {
        SpriteGLTest::SetUp();
        // Systems schedule their updates on this scheduler; no action manager is installed for
        // these tests.
        engine::context().scheduler = scheduler_.get();
        engine::context().actionManager = nullptr;
    }
    void TearDown() override {
        // Drops every update still scheduled before the base fixture tears the GL context down.
        scheduler_->unscheduleAll();
        SpriteGLTest::TearDown();
    }

    // One particle of `size` at the emitter, living long, no variation.
    static RefPtr<CCParticleSystemQuad> system(unsigned long pool, float size = 8) {
        // An emission rate of 10000 wants 100 particles in a 0.01 s update, so any pool of up to
        // 100 fills on the first step; a life of 100 keeps them alive.
        auto s = CCParticleSystemQuad::particleWithTotalParticles(pool);
        EXPECT_TRUE(s);
        s->setDuration(kCCParticleDurationInfinity);
        s->setEmissionRate(10000);
        s->setLife(100);
        s->setStartSize(size);
        // The end size follows the start size, so particles never shrink or grow.
        s->setEndSize(kCCParticleStartSizeEqualToEndSize);
        s->setStartColor(ccc4f(1, 1, 1, 1));
        s->setEndColor(ccc4f(1, 1, 1, 1));
        // Grouped particles move with the emitter, so quad corners are relative to the system's
        // own position.
        s->setPositionType(kCCPositionTypeGrouped);
        return s;
    }

    // Wraps the given keys in a plist dictionary and writes it under the resource root.
    void writeDescription(const std::string& name, const std::string& body) {
        const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" +
                                body + "</dict></plist>\n";
        root_.write(name, std::span(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()));
    }
    // Values written this way are plist reals, even the counts.
    static std::string key(const std::string& k, const std::string& v) {
        return "<key>" + k + "</key><real>" + v + "</real>";
    }
    static std::string text(const std::string& k, const std::string& v) {
        return "<key>" + k + "</key><string>" + v + "</string>";
    }
    // A solid red, half-transparent PNG, gzipped and then base64-encoded.
    static std::string embeddedPNG(std::uint32_t w, std::uint32_t h) {
        return base64(gzip(texturetest::encodePNG(texturetest::solidImage(w, h, {255, 0, 0, 128}))));
    }

    // Every draw from the effects random source returns the same value, so particle placement
    // repeats from run to run.
    platform::ScopedEffectsRandomSource random_{[] { return 1L << 30; }};
    RefPtr<CCScheduler> scheduler_ = makeInit<CCScheduler>(&CCScheduler::init);
    texturetest::ResourceRoot root_;
};

TEST_F(ParticleQuadTest, RotatedQuadCornersAndTruncatedColours) {
    auto s = system(1, 10);
    // A spin of 90 at start and end turns the corners clockwise: bl at (−5, −5) lands on (−5, 5),
    // and tr at (5, 5) on (5, −5).
    s->setStartSpin(90);
    s->setEndSpin(90);
    s->setStartColor(ccc4f(0.5f, 1, 1, 0.5f));
    s->setEndColor(ccc4f(0.5f, 1, 1, 0.5f));
    // With opacityModifyRGB on, colour channels are multiplied by alpha and truncated: 0.5 · 0.5 ·
    // 255 = 63.75 becomes 63.
    s->setOpacityModifyRGB(true);
    s->update(0.01);
    const ccV3F_C4B_T2F_Quad& q = s->quads()[0];
    EXPECT_FLOAT_EQ(q.bl.vertices.x, -5);
    EXPECT_FLOAT_EQ(q.bl.vertices.y, 5);
    EXPECT_FLOAT_EQ(q.tr.vertices.x, 5);
    EXPECT_FLOAT_EQ(q.tr.vertices.y, -5);
    EXPECT_EQ(q.tl.colors.r, 63);  // 0.5 · 0.5 · 255
    EXPECT_EQ(q.tl.colors.a, 127); // 0.5 · 255
}

TEST_F(ParticleQuadTest, DrawsLiveQuadsOnly) {
    auto s = system(4, 8);
    s->setTexture(rawTexture(2, 2).get());
    s->setPosition(ccp(32, 32));
    // GL_ONE, GL_ZERO writes the quad's colour as it is, so the pixel checks need no blending
    // tolerance.
    s->setBlendFunc({GL_ONE, GL_ZERO});

    const auto before = CCDrawCallCount;
    s->visit(); // nothing emitted yet: no indices
    // Even with no live quad, visit still issues one draw call, and it leaves the pixel untouched.
    EXPECT_EQ(CCDrawCallCount, before + 1);
    EXPECT_TRUE(texturetest::near(pixel(32, 32), {0, 0, 0, 0}, 0));

    // Lowering the total to one keeps only a single particle, which the next update emits.
    s->setTotalParticles(1);
    s->update(0.01);
    ASSERT_EQ(s->particleIdx(), 1u);
    s->visit();
    // An 8-pixel quad centred on (32, 32) spans 28 to 36, so (33, 33) is covered and (40, 40) is
    // not.
    EXPECT_TRUE(texturetest::near(pixel(33, 33), {255, 255, 255, 255}));
    EXPECT_TRUE(texturetest::near(pixel(40, 40), {0, 0, 0, 0}, 0));
}

TEST_F(ParticleQuadTest, TextureRectAndDisplayFrameSetTexCoords) {
    auto s = system(2);
    auto texture = rawTexture(8, 4);
    // With an 8 × 4 texture and the rect (2, 1, 4, 2), u runs from 2/8 to 6/8 and v from 1/4 to
    // 3/4, with v growing toward the rect's bottom; every quad, used or not, gets these
    // coordinates.
    s->setTexture(texture.get(), CGRectMake(2, 1, 4, 2));
    const ccV3F_C4B_T2F_Quad& q = s->quads()[1];
    EXPECT_FLOAT_EQ(q.tl.texCoords.u, 0.25f);
    EXPECT_FLOAT_EQ(q.tl.texCoords.v, 0.25f);
    EXPECT_FLOAT_EQ(q.bl.texCoords.v, 0.75f);
    EXPECT_FLOAT_EQ(q.br.texCoords.u, 0.75f);

    auto frame = CCSpriteFrame::frameWithTexture(texture.get(), CGRectMake(4, 0, 4, 4));
    // The frame (4, 0, 4, 4) covers the texture's right half: u from 0.5 to 1, v from 0 to 1.
    s->setDisplayFrame(frame.get());
    EXPECT_FLOAT_EQ(s->quads()[0].tl.texCoords.u, 0.5f);
    EXPECT_FLOAT_EQ(s->quads()[0].br.texCoords.u, 1.0f);
    EXPECT_FLOAT_EQ(s->quads()[0].br.texCoords.v, 1.0f);
}

TEST_F(ParticleQuadTest, GrowingRebuildsAndShrinkingOnlyLowersTheCount) {
    auto s = system(50);
    s->setTexture(rawTexture(4, 4).get());
    s->update(0.01);
    // The 100 particles wanted in 0.01 s are capped at the pool of 50.
    EXPECT_EQ(s->particleCount(), 50u);
    s->setTotalParticles(200);
    EXPECT_EQ(s->allocatedParticles(), 200u);
    // Six indices per quad: 200 · 6 = 1200.
    EXPECT_EQ(s->indices().size(), 1200u);
    // In each group of six, the fourth index is the quad's fourth vertex, 4 · n + 3.
    EXPECT_EQ(s->indices()[6 * 199 + 3], 4 * 199 + 3);
    EXPECT_FLOAT_EQ(s->quads()[199].tr.texCoords.u, 1.0f); // new quads show the texture too
    s->setEmissionRate(0);
    s->update(0.01);
    // No particle could have died of age in 0.01 s, yet the count is zero: growing the pool
    // discards the live particles.
    EXPECT_EQ(s->particleCount(), 0u);
    s->setTotalParticles(20);
    EXPECT_EQ(s->totalParticles(), 20u);
    // Shrinking lowers only the limit; the 200 allocated quads stay.
    EXPECT_EQ(s->allocatedParticles(), 200u);
    s->setTotalParticles(CCParticleSystemQuad::kMaxParticles + 1);
    // A total above kMaxParticles is ignored, and the factory refuses it outright.
    EXPECT_EQ(s->totalParticles(), 20u);
    EXPECT_FALSE(CCParticleSystemQuad::particleWithTotalParticles(CCParticleSystemQuad::kMaxParticles + 1));
}

// ---- batch node ----

class ParticleBatchTest : public ParticleQuadTest {
protected:
    void SetUp() override {
        ParticleQuadTest::SetUp();
        // A 4 × 4 texture shared by the batch and every member, with room for 10 quads at first.
        texture_ = rawTexture(4, 4);
        batch_ = CCParticleBatchNode::batchNodeWithTexture(texture_.get(), 10);
        ASSERT_TRUE(batch_);
    }
    RefPtr<CCParticleSystemQuad> member(unsigned long pool) {
        // Members are 2 pixels wide, so a particle at x has corners at x − 1 and x + 1.
        auto s = system(pool, 2);
        s->setTexture(texture_.get());
        return s;
    }
    CCTextureAtlas& atlas() { return *batch_->textureAtlas(); }

    RefPtr<CCTexture2D> texture_;
    RefPtr<CCParticleBatchNode> batch_;
};

TEST_F(ParticleBatchTest, SlicesFollowChildOrderAndCloseGaps) {
    auto a = member(4), b = member(5), c = member(6);
    // Slices follow z order, then order of adding: c (z 0, 6 quads) takes 0–5, a takes 6–9 and b
    // takes 10–14.
    batch_->addChild(a.get(), 1);
    batch_->addChild(b.get(), 1);
    batch_->addChild(c.get(), 0);
    EXPECT_EQ(c->atlasIndex(), 0u);
    EXPECT_EQ(a->atlasIndex(), 6u);
    EXPECT_EQ(b->atlasIndex(), 10u);
    EXPECT_EQ(atlas().totalQuads(), 15u);
    // The atlas grows from its capacity of 10 to exactly the 15 quads needed.
    EXPECT_EQ(atlas().capacity(), 15u); // grown to exactly what is needed
    // Once batched, a system writes its quads into the atlas and keeps none of its own.
    EXPECT_TRUE(a->quads().empty());

    b->setPosition(ccp(7, 0));
    b->update(0.01);
    // b's particle sits at its position of 7, so its first quad's bl.x is 6.
    EXPECT_FLOAT_EQ(atlas().quads()[10].bl.vertices.x, 6);

    // Removing a closes the gap: b's slice slides down to 6, its quads with it, and a gets its own
    // 4 quads back.
    batch_->removeChild(a.get(), true);
    EXPECT_EQ(b->atlasIndex(), 6u);
    EXPECT_FLOAT_EQ(atlas().quads()[6].bl.vertices.x, 6); // moved with its slice
    EXPECT_EQ(atlas().totalQuads(), 11u);
    EXPECT_EQ(a->batchNode(), nullptr);
    EXPECT_EQ(a->quads().size(), 4u);
}

TEST_F(ParticleBatchTest, ReorderMovesTheSlice) {
    auto a = member(2), b = member(3);
    batch_->addChild(a.get(), 0);
    batch_->addChild(b.get(), 1);
    b->update(0.01);
    // Moving b to z −1 puts its 3 quads first, pushing a to index 3.
    batch_->reorderChild(b.get(), -1);
    EXPECT_EQ(b->atlasIndex(), 0u);
    EXPECT_EQ(a->atlasIndex(), 3u);
    EXPECT_EQ(b->zOrder(), -1);
}

TEST_F(ParticleBatchTest, DeadParticleCollapsesItsQuad) {
    auto s = member(2);
    s->setLife(0.5f);
    s->setPosition(ccp(10, 10));
    // Both particles of the pool are emitted at (10, 10) by the first update.
    batch_->addChild(s.get());
    s->update(0.25);
    // Corners are at 10 ± 1 with the 2-pixel size.
    EXPECT_FLOAT_EQ(atlas().quads()[0].tr.vertices.x, 11);
    s->setEmissionRate(0);
    // Both particles reach their life of 0.5, and a dead particle's quad is zeroed in the atlas
    // rather than left showing.
    s->update(0.5);
    EXPECT_EQ(s->particleCount(), 0u);
    EXPECT_FLOAT_EQ(atlas().quads()[0].tr.vertices.x, 0);
    EXPECT_FLOAT_EQ(atlas().quads()[1].bl.vertices.y, 0);
}

TEST_F(ParticleBatchTest, GrowingABatchedSystemStaysInsideItsSlice) {
    auto a = member(2), b = member(2), c = member(3);
    batch_->addChild(a.get(), 0);
    batch_->addChild(b.get(), 1);
    // Slices start as a at 0, b at 2 and c at 4, two, two and three quads long.
    batch_->addChild(c.get(), 2);
    c->setPosition(ccp(20, 0));
    c->update(0.01);
    // Growing b to six quads pushes c from 4 to 2 + 6 = 8 and the total to 11.
    b->setTotalParticles(6);
    EXPECT_EQ(b->atlasIndex(), 2u);
    EXPECT_EQ(c->atlasIndex(), 8u);
    EXPECT_EQ(atlas().totalQuads(), 11u);
    EXPECT_FLOAT_EQ(atlas().quads()[8].bl.vertices.x, 19); // c's quads moved ahead of b's growth
    b->update(0.01);                                       // old particles die
    b->update(0.01);                                       // six new ones
    EXPECT_EQ(b->particleCount(), 6u);
    EXPECT_FLOAT_EQ(atlas().quads()[8].bl.vertices.x, 19);
    // b's last quad, index 7, belongs to a particle at b's origin: 0 − 1 = −1, while c's quads at
    // 8 are untouched.
    EXPECT_FLOAT_EQ(atlas().quads()[7].bl.vertices.x, -1);
    b->setTotalParticles(1);
    // Inside a batch, shrinking does give the slice back: c moves to 2 + 1 = 3 and the total falls
    // to 6.
    EXPECT_EQ(c->atlasIndex(), 3u);
    EXPECT_EQ(atlas().totalQuads(), 6u);
}

TEST_F(ParticleBatchTest, DrawsEveryChildInOneCall) {
    auto a = member(1), b = member(1);
    a->setPosition(ccp(10, 10));
    b->setPosition(ccp(50, 50));
    batch_->setBlendFunc({GL_ONE, GL_ZERO});
    batch_->addChild(a.get());
    batch_->addChild(b.get());
    a->update(0.01);
    b->update(0.01);
    const auto before = CCDrawCallCount;
    batch_->visit();
    // Both children come out of one draw of the shared atlas.
    EXPECT_EQ(CCDrawCallCount, before + 1);
    EXPECT_TRUE(texturetest::near(pixel(10, 10), {255, 255, 255, 255}));
    EXPECT_TRUE(texturetest::near(pixel(50, 50), {255, 255, 255, 255}));
}

TEST_F(ParticleBatchTest, RefusesWhatItCannotHold) {
    // 16-bit indices: the limit a test can reach.
    const enginetest::ScopedNarrowIndices narrow;
    batch_ = CCParticleBatchNode::batchNodeWithTexture(texture_.get());
    auto node = CCNode::node();
    // A batch takes only particle systems; any other node throws.
    EXPECT_THROW(batch_->addChild(node.get()), CCException);
    auto big = CCParticleSystemQuad::particleWithTotalParticles(CCTextureAtlas::kMaxCapacity16);
    batch_->addChild(member(1).get());
    // A system of kMaxCapacity16 quads cannot fit beside the one already added, and the refused
    // add leaves only that one child.
    EXPECT_THROW(batch_->addChild(big.get()), CCException);
    EXPECT_EQ(batch_->children()->count(), 1u);
}

// ---- descriptions ----

TEST_F(ParticleQuadTest, LoadsADescriptionWithAnEmbeddedImage) {
    writeDescription("fx/glow.plist",
                     key("maxParticles", "12") + key("particleLifespan", "2") + key("duration", "-1") +
                         key("blendFuncSource", "1") + key("blendFuncDestination", "771") +
                         key("sourcePositionx", "5") + key("sourcePositiony", "6") + key("gravityy", "-3") +
                         key("maxRadius", "99") + key("startColorRed", "0.25") +
                         text("textureFileName", "glow.png") + text("textureImageData", embeddedPNG(4, 2)));
    auto s = CCParticleSystemQuad::particleWithFile("fx/glow.plist");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->totalParticles(), 12u);
    // With no emission rate in the file, the rate is the pool over the lifespan: 12 / 2 = 6 per
    // second.
    EXPECT_EQ(s->emissionRate(), 6.0f);
    EXPECT_EQ(s->position().x, 5);
    EXPECT_EQ(s->gravity().y, -3.0f);
    // With no emitterType key, the system is in gravity mode, so maxRadius is ignored.
    EXPECT_EQ(s->startRadius(), 0.0f); // gravity mode reads no radius key
    EXPECT_EQ(s->startColor().r, 0.25f);
    ASSERT_TRUE(s->texture());
    EXPECT_EQ(s->texture()->pixelsWide(), 4u);
    // The image is cached under the name beside the description.
    EXPECT_EQ(CCTextureCache::sharedTextureCache()->textureForKey("fx/glow.png").get(), s->texture());
    // This file's blend pair leaves opacityModifyRGB on.
    EXPECT_TRUE(s->doesOpacityModifyRGB());
}

TEST_F(ParticleQuadTest, NamedImageBesideTheDescriptionWins) {
    // A real 8 × 8 image at the path textureFileName resolves to.
    root_.write("fx/star.png", texturetest::encodePNG(texturetest::solidImage(8, 8, {0, 0, 255, 255})));
    writeDescription("fx/a.plist", key("maxParticles", "1") + text("textureFileName", "star.png") +
                                       text("textureImageData", embeddedPNG(2, 2)) + key("emitterType", "1") +
                                       key("gravityx", "7") + key("maxRadius", "9") + key("minRadius", "3"));
    // "fx/star.png" already starts with the folder, so it resolves to the same cache key as
    // "star.png" does in fx/a.plist.
    writeDescription("fx/b.plist", key("maxParticles", "1") + text("textureFileName", "fx/star.png"));
    auto a = CCParticleSystemQuad::particleWithFile("fx/a.plist");
    auto b = CCParticleSystemQuad::particleWithFile("fx/b.plist");
    ASSERT_TRUE(a && b && a->texture());
    // The 8-pixel file is used, not the 2 × 2 embedded image.
    EXPECT_EQ(a->texture()->pixelsWide(), 8u);
    EXPECT_EQ(a->texture(), b->texture());
    // emitterType 1 selects radius mode, where maxRadius becomes the start radius and minRadius
    // the end radius; a missing variation reads as 0.
    EXPECT_EQ(a->emitterMode(), kCCParticleModeRadius);
    EXPECT_EQ(a->startRadius(), 9.0f);
    EXPECT_EQ(a->endRadius(), 3.0f);
    EXPECT_EQ(a->endRadiusVar(), 0.0f);
}

// The secret outside the root is 7 x 5 pixels: no texture of that size may
// ever come out of a description, asked for by a relative or an absolute name.
TEST_F(ParticleQuadTest, TextureNamesMayNotLeadOutOfTheDescriptionsFolder) {
    // Places a 7 × 5 image outside the fx folder, with names in cases() that try to reach it.
    const hostile::OutsideFile outside(root_.path() / "fx",
                                       texturetest::encodePNG(texturetest::solidImage(7, 5, {9, 9, 9, 255})));
    for (const bool absolute : {false, true}) {
        for (const hostile::Case& c : outside.cases()) {
            SCOPED_TRACE(std::string(c.what) + (absolute ? ", absolute description" : ""));
            // Emptying the cache each round keeps an earlier texture from answering for this
            // case's name.
            CCTextureCache::sharedTextureCache()->removeAllTextures();
            writeDescription("fx/evil.plist", key("maxParticles", "1") + text("textureFileName", c.name) +
                                                  text("textureImageData", embeddedPNG(2, 2)));
            // The same names are tried from a description loaded by relative and by absolute path.
            const std::string file = absolute ? (root_.path() / "fx/evil.plist").string() : "fx/evil.plist";
            // Stderr is captured only to keep refusal messages out of the test output.
            testing::internal::CaptureStderr();
            auto s = CCParticleSystemQuad::particleWithFile(file);
            testing::internal::GetCapturedStderr();
            ASSERT_TRUE(s);
            // The embedded image stands in for a name that cannot be used.
            ASSERT_TRUE(s->texture());
            // 2 pixels wide means the embedded image was used, not the 7 × 5 one.
            EXPECT_EQ(s->texture()->pixelsWide(), 2u);
        }
    }
}

TEST_F(ParticleQuadTest, BrokenDescriptionsAreRefusedOrLeftWithoutImage) {
    root_.write("junk.plist", std::vector<std::uint8_t>{'<', 'p', 'l', 'i', 's', 't', 0xff});
    writeDescription("negative.plist", key("maxParticles", "-1"));
    writeDescription("huge.plist", key("maxParticles", "1e12"));
    // A missing file, bytes that are not a plist, a negative pool and a pool of 1e12 each make the
    // factory return null.
    EXPECT_FALSE(CCParticleSystemQuad::particleWithFile("missing.plist"));
    EXPECT_FALSE(CCParticleSystemQuad::particleWithFile("junk.plist"));
    EXPECT_FALSE(CCParticleSystemQuad::particleWithFile("negative.plist"));
    EXPECT_FALSE(CCParticleSystemQuad::particleWithFile("huge.plist"));

    const std::string png = base64(texturetest::encodePNG(texturetest::solidImage(2, 2, {1, 2, 3, 255})));
    // The images: not base64, base64 of bytes that are not gzip, a PNG in base64 without gzip,
    // gzip of bytes that are no image, and half of the PNG string.
    const std::string images[] = {"!!!!", base64({1, 2, 3, 4, 5}), png, base64(gzip({'n', 'o', 'p', 'e'})),
                                  png.substr(0, png.size() / 2)};
    // "none.png" does not exist, so every case falls back to the embedded image.
    for (const std::string& image : images) {
        writeDescription("bad-image.plist", key("maxParticles", "3") + text("textureFileName", "none.png") +
                                                text("textureImageData", image));
        CCTextureCache::sharedTextureCache()->removeAllTextures();
        auto s = CCParticleSystemQuad::particleWithFile("bad-image.plist");
        ASSERT_TRUE(s) << image;
        // An unusable image still gives a system, only without a texture.
        EXPECT_EQ(s->texture(), nullptr) << image;
    }
}

// An image that cannot be had is said once; once it loads, a later failure
// is news again. Dictionaries handed in without a file are told apart by
// their images, not all said under one empty name.
TEST_F(ParticleQuadTest, AnImageFailureIsSaidOnceUntilTheImageLoads) {
    writeDescription("fx/spark.plist", key("maxParticles", "1") + text("textureFileName", "spark.png") +
                                           text("textureImageData", "!!!!"));
    auto* cache = CCTextureCache::sharedTextureCache();
    // Empties the cache first so every call tries the image again rather than finding it cached.
    const auto make = [&](int expectedWidth) {
        cache->removeAllTextures();
        auto s = CCParticleSystemQuad::particleWithFile("fx/spark.plist");
        ASSERT_TRUE(s);
        if (expectedWidth == 0) {
            EXPECT_EQ(s->texture(), nullptr);
        } else {
            ASSERT_TRUE(s->texture() && s->texture()->pixelsWide() == static_cast<unsigned>(expectedWidth));
        }
    };
    CCLogCapture log;
    make(0);
    // The second identical failure adds no log line.
    make(0);
    EXPECT_EQ(log.messages(CCLogItem::PARTICLE_IMAGE_FAILED).size(), 1u) << "said once";
    // Writing the named file lets the next load succeed, which resets the failure's once-only
    // state.
    root_.write("fx/spark.png", texturetest::encodePNG(texturetest::solidImage(4, 4, {0, 0, 255, 255})));
    make(4);
    std::filesystem::remove(root_.path() / "fx/spark.png");
    make(0);
    const auto said = log.messages(CCLogItem::PARTICLE_IMAGE_FAILED);
    ASSERT_EQ(said.size(), 2u) << "broken again after it loaded: said again";
    // The repeated message names the resolved path "fx/spark.png".
    EXPECT_NE(said[1].find("\"fx/spark.png\""), std::string::npos) << said[1];

    log.clear();
    // Two distinct images give two lines; the repeat of "!!!!" is not said again.
    for (const char* image : {"!!!!", "@@@@", "!!!!"}) {
        platform::plist::Dictionary d;
        d.set("maxParticles", platform::plist::Value("1"));
        d.set("textureImageData", platform::plist::Value(image));
        auto s = makeRef<CCParticleSystemQuad>();
        ASSERT_TRUE(s->initWithDictionary(d));
        EXPECT_EQ(s->texture(), nullptr);
    }
    EXPECT_EQ(log.messages(CCLogItem::PARTICLE_IMAGE_FAILED).size(), 2u) << "two images, two lines";
}

TEST_F(ParticleQuadTest, BlendFactorsGLRefusesAreNamedAndReplacedByTheDefault) {
    const struct {
        const char* src;
        const char* dst;
        const char* says; // nullptr: the pair is taken
    } cases[] = {
        {"1", "771", nullptr},
        {"32769", "0", nullptr}, // constant colour, zero
        {"776", "771", nullptr}, // saturation as a source
        {"-7", "99999", "blendFuncSource -7 and blendFuncDestination 99999 are not GL blend factors"},
        {"770", "776", "blendFuncDestination 776 is not a GL blend factor"}, // not as a destination
        {"1e12", "771", "blendFuncSource 1e+12 is not a GL blend factor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.src) + ", " + c.dst);
        writeDescription("fx/blend.plist", key("maxParticles", "4") + key("particleLifespan", "10") +
                                               key("duration", "-1") + key("startParticleSize", "4") +
                                               key("blendFuncSource", c.src) +
                                               key("blendFuncDestination", c.dst));
        CCLogCapture log;
        auto s = CCParticleSystemQuad::particleWithFile("fx/blend.plist");
        ASSERT_TRUE(s);
        s->update(0.1);
        s->visit();
        // The system is drawn after the update, so GL sees whatever pair the system ended up with.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "GL is never handed a bad factor";
        const auto said = log.messages(CCLogItem::PARTICLE_BLEND_REFUSED);
        if (!c.says) {
            EXPECT_TRUE(said.empty());
            // An accepted pair is used as written, read here from the same text with stod.
            EXPECT_EQ(s->blendFunc().src, static_cast<GLenum>(std::stod(c.src)));
            continue;
        }
        // A refused pair falls back to GL_ONE, GL_ONE_MINUS_SRC_ALPHA.
        EXPECT_EQ(s->blendFunc().src, static_cast<GLenum>(GL_ONE));
        EXPECT_EQ(s->blendFunc().dst, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("\"fx/blend.plist\""), std::string::npos) << said[0];
        // The message quotes the file, names each key that failed, and prints the number as
        // written: 1e12 comes out as 1e+12.
        EXPECT_NE(said[0].find(c.says), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("default blending (GL_ONE, GL_ONE_MINUS_SRC_ALPHA)"), std::string::npos)
            << said[0];
    }
}

TEST_F(ParticleQuadTest, APoolTooLargeIsNamedAsTheFileWritesIt) {
    const struct {
        const char* element;
        const char* says;
    } cases[] = {
        {"<real>1e30</real>", "maxParticles 1e+30 is outside"},
        {"<real>16384.5</real>", nullptr},
        {"<real>16385.5</real>", "maxParticles 16385.5 is outside"},
        {"<string>99999999999999999999</string>", "maxParticles \"99999999999999999999\" is outside"},
        {"<integer>-3</integer>", "maxParticles -3 is outside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        writeDescription("pool.plist", std::string("<key>maxParticles</key>") + c.element);
        CCLogCapture log;
        auto s = CCParticleSystemQuad::particleWithFile("pool.plist");
        // Only 16384.5 is accepted; each refused pool gives exactly one PARTICLE_FILE_FAILED line.
        EXPECT_EQ(static_cast<bool>(s), c.says == nullptr);
        const auto said = log.messages(CCLogItem::PARTICLE_FILE_FAILED);
        ASSERT_EQ(said.size(), c.says ? 1u : 0u);
        if (!c.says) continue;
        EXPECT_NE(said[0].find(c.says), std::string::npos) << said[0];
        // The message must not show the signed 64-bit maximum in place of the value the file held.
        EXPECT_EQ(said[0].find("9223372036854775807"), std::string::npos) << said[0];
    }
}

TEST(ParticleDescription, TextureNamesAndValuesReadLeniently) {
    // A bare name is placed under the description's folder; a name already under that folder, or
    // an empty folder, leaves it as is.
    EXPECT_EQ(effects::particleTextureName("a.png", "fx").value_or("?"), "fx/a.png");
    EXPECT_EQ(effects::particleTextureName("fx/a.png", "fx").value_or("?"), "fx/a.png");
    EXPECT_EQ(effects::particleTextureName("a.png", "").value_or("?"), "a.png");
    // The folder is the path without its last component.
    EXPECT_EQ(effects::directoryOfPath("fx/b/c.plist"), "fx/b");

    platform::plist::Dictionary d;
    d.set("maxParticles", platform::plist::Value("7"));
    // Numbers stored as strings are read, a leading space included; an array where a number
    // belongs reads as 0.
    d.set("speed", platform::plist::Value(" 2.5"));
    d.set("angle", platform::plist::Value(platform::plist::ValueArray{}));
    const auto read = effects::readParticleDescription(d);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->maxParticles, 7u);
    EXPECT_EQ(read->speed, 2.5f);
    EXPECT_EQ(read->angle, 0.0f);
}

// ---- presets ----

TEST_F(ParticleQuadTest, PresetsTakeTheirPoolRateAndPlace) {
    // Writes fire.png at the root so that the fire preset finds a texture.
    root_.write("fire.png", texturetest::encodePNG(texturetest::solidImage(4, 4, {255, 255, 255, 255})));
    auto fire = CCParticleFire::node();
    ASSERT_TRUE(fire && fire->texture());
    EXPECT_EQ(fire->totalParticles(), 250u);
    // The fire preset's rate is its pool of 250 divided by 3.
    EXPECT_EQ(fire->emissionRate(), 250.0f / 3.0f);
    EXPECT_EQ(fire->position().x, startest::kGLTestWidth / 2.0);
    EXPECT_EQ(fire->position().y, 60);
    EXPECT_TRUE(fire->blendAdditive());

    auto small = CCParticleGalaxy::particleWithTotalParticles(10);
    // Galaxy's rate is computed from the pool of 10 passed in, not from its default pool.
    EXPECT_EQ(small->emissionRate(), 10.0f / 4.0f); // from the pool actually given
    EXPECT_EQ(CCParticleSnow::particleWithTotalParticles(10)->emissionRate(), 10.0f);
    EXPECT_EQ(CCParticleRain::node()->emissionRate(), 20.0f);
    auto sun = CCParticleSun::node();
    // The sun keeps GL_ONE as its source factor, and its end size follows the start size.
    EXPECT_EQ(sun->blendFunc().src, static_cast<GLenum>(GL_ONE)); // premultiplied image: kept
    EXPECT_EQ(sun->endSize(), kCCParticleStartSizeEqualToEndSize);
}

TEST_F(ParticleQuadTest, ExplosionStopsAfterItsDurationAndRemovesItself) {
    auto parent = CCNode::node();
    auto explosion = CCParticleExplosion::particleWithTotalParticles(20);
    ASSERT_TRUE(explosion);
    // No fire.png is written in this test, so the explosion has no texture.
    EXPECT_EQ(explosion->texture(), nullptr); // no "fire.png": drawn without a texture
    explosion->setAutoRemoveOnFinish(true);
    parent->addChild(explosion.get());
    explosion->update(0.05);
    EXPECT_TRUE(explosion->isActive());
    explosion->update(0.075);
    // After 0.05 + 0.075 = 0.125 s the emitter has stopped, with all 20 particles already emitted.
    EXPECT_FALSE(explosion->isActive());
    EXPECT_EQ(explosion->particleCount(), 20u);
    // Each 1-second update ages the particles; the loop stops as soon as the parent has no
    // children.
    for (int i = 0; i < 10 && parent->children()->count(); ++i)
        explosion->update(1);
    // With auto-remove on, the finished system takes itself out of its parent.
    EXPECT_EQ(parent->children()->count(), 0u);
}

} // namespace
