// The texture atlas: quad bookkeeping (insert, move, remove, resize) on
// quads told apart by a marker, index checks, and drawing any run of quads
// with one call, read back from the framebuffer.

#include "engine/textures/CCTextureAtlas.h"

#include <optional>
#include <string>

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include "engine/director/CCDirector.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/textures/CCTexture2D.h"
#include "tests/engine/support/NarrowIndices.h"
#include "tests/engine/textures/TextureTestSupport.h"

namespace {

using enginetest::ScopedNarrowIndices;
using enginetest::wideIndicesAvailable;
using texturetest::near;
using texturetest::Rgba;

// A quad recognisable by its marker, kept in the top-left vertex's x.
ccV3F_C4B_T2F_Quad marked(char marker) {
    ccV3F_C4B_T2F_Quad q{};
    q.tl.vertices.x = static_cast<float>(marker);
    return q;
}

// The markers of the quads in use, "." for a zeroed quad.
std::string markers(const CCTextureAtlas& atlas) {
    std::string s;
    for (unsigned long i = 0; i < atlas.totalQuads(); ++i) {
        const float x = atlas.quads()[i].tl.vertices.x;
        s += x == 0 ? '.' : static_cast<char>(x);
    }
    return s;
}

// A 1×1 white texture backs every atlas, so the textured quads in the drawing tests show their
// plain vertex colours.
class TextureAtlas : public texturetest::TextureGLTest {
protected:
    void SetUp() override {
        TextureGLTest::SetUp();
        const std::uint8_t white[] = {255, 255, 255, 255};
        texture = makeRef<CCTexture2D>();
        // An ASSERT in SetUp ends the test at once, so no test body runs without a texture.
        ASSERT_TRUE(texture->initWithData(white, CCPixelFormatRGBA8888, 1, 1, CGSizeMake(1, 1)));
    }

    // An atlas holding the markers of `text` in order.
    RefPtr<CCTextureAtlas> atlasWith(const std::string& text, unsigned long capacity = 10) {
        // updateQuad at index i raises totalQuads to i + 1, so after the loop totalQuads equals
        // text.size(); text longer than the capacity makes updateQuad throw.
        auto atlas = CCTextureAtlas::textureAtlasWithTexture(texture.get(), capacity);
        for (std::size_t i = 0; i < text.size(); ++i)
            atlas->updateQuad(marked(text[i]), i);
        return atlas;
    }

    RefPtr<CCTexture2D> texture;
};

TEST_F(TextureAtlas, NewAtlasHasZeroedQuadsAndTheIndexPattern) {
    const ScopedNarrowIndices narrow;
    auto atlas = CCTextureAtlas::textureAtlasWithTexture(texture.get(), 2);
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->capacity(), 2u);
    EXPECT_EQ(atlas->totalQuads(), 0u);
    EXPECT_TRUE(atlas->isDirty());
    EXPECT_EQ(atlas->texture(), texture.get());
    // Quad i uses vertices 4i to 4i + 3 as triangles (4i, 4i+1, 4i+2) and (4i+3, 4i+2, 4i+1); for
    // quad 1 that gives 4, 5, 6, 7, 6, 5.
    EXPECT_EQ(atlas->indices(), (std::vector<GLushort>{0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5}));
    // A const view reaches the const quads() overload, showing that unused quads exist and are
    // zeroed even though totalQuads is 0.
    const CCTextureAtlas& view = *atlas;
    EXPECT_EQ(view.quads()[1].br.vertices.y, 0.0f);
    // The expected text keeps the two spaces after '=' that description() writes.
    EXPECT_EQ(atlas->description().find("| totalQuads =  0>") != std::string::npos, true)
        << atlas->description();
}

// 32-bit indices where the GL takes them, 16-bit otherwise; each width
// bounds the capacity at creation and on resizing.
TEST_F(TextureAtlas, IndexWidthFollowsTheGLAndBoundsTheCapacity) {
    const std::vector<GLuint> pattern{0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5};
    for (const bool wide : {false, true}) {
        if (wide && !wideIndicesAvailable()) continue; // nothing to try on this GL
        SCOPED_TRACE(wide ? "32-bit" : "16-bit");
        // The optional keeps 16-bit indices forced only during the narrow pass; it is destroyed at
        // the end of each iteration.
        std::optional<ScopedNarrowIndices> narrow;
        if (!wide) narrow.emplace();
        const unsigned long limit = wide ? CCTextureAtlas::kMaxCapacity32 : CCTextureAtlas::kMaxCapacity16;

        auto atlas = CCTextureAtlas::textureAtlasWithTexture(texture.get(), 2);
        ASSERT_TRUE(atlas);
        EXPECT_EQ(atlas->indexType(), static_cast<GLenum>(wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT));
        EXPECT_EQ(atlas->maxCapacity(), limit);
        const std::vector<GLuint> made =
            wide ? atlas->indices32() : std::vector<GLuint>(atlas->indices().begin(), atlas->indices().end());
        EXPECT_EQ(made, pattern);
        // Only the 32-bit pass checks anything here: there the 16-bit array must stay empty.
        EXPECT_TRUE((wide ? atlas->indices() : std::vector<GLushort>{}).empty());
        // One past the limit is refused both by resizing and by creation, and the refused resize
        // keeps capacity 2.
        EXPECT_FALSE(atlas->resizeCapacity(limit + 1));
        EXPECT_EQ(atlas->capacity(), 2u);
        EXPECT_FALSE(CCTextureAtlas::textureAtlasWithTexture(texture.get(), limit + 1));
    }
    // The 16-bit limit itself is allowed; past it, only with 32-bit indices.
    const ScopedNarrowIndices narrow;
    // This runs under the narrowing declared just above, so 16-bit indices are in force.
    EXPECT_TRUE(CCTextureAtlas::textureAtlasWithTexture(texture.get(), CCTextureAtlas::kMaxCapacity16));
    // A batch node starts with no texture and no room.
    EXPECT_TRUE(CCTextureAtlas::textureAtlasWithTexture(nullptr, 0));
}

TEST_F(TextureAtlas, UpdateGrowsTheQuadsInUse) {
    auto atlas = CCTextureAtlas::textureAtlasWithTexture(texture.get(), 10);
    // Clearing the flag first proves that updateQuad sets it again.
    atlas->setDirty(false);
    // In an empty atlas, index 5 makes totalQuads 6, and quads 0 to 4 stay zeroed, reading
    // ".....".
    atlas->updateQuad(marked('A'), 5);
    EXPECT_EQ(atlas->totalQuads(), 6u);
    EXPECT_TRUE(atlas->isDirty());
    EXPECT_EQ(markers(*atlas), ".....A");
    // Updating below totalQuads replaces a quad without changing the count.
    atlas->updateQuad(marked('B'), 2);
    EXPECT_EQ(atlas->totalQuads(), 6u);
}

TEST_F(TextureAtlas, InsertShiftsTheRestUp) {
    auto atlas = atlasWith("ABC");
    const ccV3F_C4B_T2F_Quad two[] = {marked('x'), marked('y')};
    // Two quads go in at index 1: "ABC" becomes A, x, y, then B and C shifted up by two.
    atlas->insertQuads(two, 1, 2);
    EXPECT_EQ(markers(*atlas), "AxyBC");
    // An index equal to totalQuads appends.
    atlas->insertQuad(marked('z'), 5);
    EXPECT_EQ(markers(*atlas), "AxyBCz");
    atlas->insertQuad(marked('w'), 0);
    EXPECT_EQ(markers(*atlas), "wAxyBCz");
    // Quads taken from the atlas itself.
    const CCTextureAtlas& view = *atlas;
    // The source is the atlas's own first two quads, "wA", and they land intact at 1: "w" + "wA" +
    // "AxyBCz".
    atlas->insertQuads(view.quads(), 1, 2);
    EXPECT_EQ(markers(*atlas), "wwAAxyBCz");
}

// from, amount and to are the arguments of the three-argument moveQuadsFromIndex; result is the
// expected markers.
struct Move {
    unsigned long from, amount, to;
    const char* result;
};

class MoveQuads : public TextureAtlas, public ::testing::WithParamInterface<Move> {};

TEST_P(MoveQuads, MovesTheRunAndShiftsTheOthers) {
    auto atlas = atlasWith("ABCDE");
    atlas->moveQuadsFromIndex(GetParam().from, GetParam().amount, GetParam().to);
    EXPECT_EQ(markers(*atlas), GetParam().result);
    EXPECT_EQ(atlas->totalQuads(), 5u);
}

// Traces: {3,1,1} takes D to 1 giving ADBCE; {0,2,3} lifts AB out of ABCDE and puts it at 3 of CDE
// giving CDEAB; {2,1,2} changes nothing.
INSTANTIATE_TEST_SUITE_P(Runs, MoveQuads,
                         ::testing::Values(Move{3, 1, 1, "ADBCE"}, Move{1, 1, 3, "ACDBE"},
                                           Move{0, 2, 3, "CDEAB"}, Move{3, 2, 0, "DEABC"},
                                           Move{2, 1, 2, "ABCDE"}));

TEST_F(TextureAtlas, InsertFromIndexMovesOneQuad) {
    auto atlas = atlasWith("ABCDE");
    // Quad 4 (E) goes to index 1; then A leaves index 0 and "EBCD" takes it at 3, giving "EBCAD".
    atlas->insertQuadFromIndex(4, 1);
    EXPECT_EQ(markers(*atlas), "AEBCD");
    atlas->insertQuadFromIndex(0, 3);
    EXPECT_EQ(markers(*atlas), "EBCAD");
    atlas->setDirty(false);
    // Moving a quad onto its own index changes nothing and leaves the atlas clean.
    atlas->insertQuadFromIndex(2, 2);
    EXPECT_EQ(markers(*atlas), "EBCAD");
    EXPECT_FALSE(atlas->isDirty());
}

TEST_F(TextureAtlas, RemoveShiftsTheRestDown) {
    auto atlas = atlasWith("ABCDEF");
    atlas->removeQuadAtIndex(1);
    EXPECT_EQ(markers(*atlas), "ACDEF");
    // Three quads from index 1 of "ACDEF" are C, D and E, leaving "AF".
    atlas->removeQuadsAtIndex(1, 3);
    EXPECT_EQ(markers(*atlas), "AF");
    atlas->removeQuadAtIndex(1);
    EXPECT_EQ(markers(*atlas), "A");
    atlas->setDirty(false);
    // removeAllQuads only zeroes the count; it does not mark the atlas dirty.
    atlas->removeAllQuads();
    EXPECT_EQ(atlas->totalQuads(), 0u);
    EXPECT_FALSE(atlas->isDirty());
}

TEST_F(TextureAtlas, PlainMovesAndFills) {
    auto atlas = atlasWith("ABCD");
    // The two-argument move copies from index 2 up to totalQuads over to index 4 without changing
    // totalQuads, and C and D stay at 2 and 3.
    atlas->moveQuadsFromIndex(2, 4); // C D to 4 and 5
    atlas->increaseTotalQuadsWith(2);
    EXPECT_EQ(markers(*atlas), "ABCDCD");
    atlas->setDirty(false);
    // Zeroing two quads from index 2 shows as dots and does not set the dirty flag.
    atlas->fillWithEmptyQuadsFromIndex(2, 2);
    EXPECT_EQ(markers(*atlas), "AB..CD");
    EXPECT_FALSE(atlas->isDirty());
}

TEST_F(TextureAtlas, IndicesOutsideTheArraysThrow) {
    auto atlas = atlasWith("ABC", 4);
    // True only for a CCException named "CCTextureAtlas"; no throw gives false, and other
    // exception types escape the lambda.
    const auto throws = [](auto&& call) {
        try {
            call();
        } catch (const CCException& e) {
            return e.name() == "CCTextureAtlas";
        }
        return false;
    };
    // Capacity 4, totalQuads 3: index 4 is past the capacity, while the remove, move and draw
    // cases below reach past the three quads in use.
    EXPECT_TRUE(throws([&] { atlas->updateQuad(marked('x'), 4); }));
    EXPECT_TRUE(throws([&] { atlas->removeQuadAtIndex(3); }));
    EXPECT_TRUE(throws([&] { atlas->removeQuadsAtIndex(2, 2); }));
    EXPECT_TRUE(throws([&] { atlas->insertQuads(atlas->quads(), 2, 2); })); // 5 quads in 4
    EXPECT_TRUE(throws([&] { atlas->moveQuadsFromIndex(3, 2, 0); }));
    EXPECT_TRUE(throws([&] { atlas->insertQuadFromIndex(0, 4); }));
    // Two quads from index 3 would end at 5, past the capacity of 4.
    EXPECT_TRUE(throws([&] { atlas->fillWithEmptyQuadsFromIndex(3, 2); }));
    EXPECT_TRUE(throws([&] { atlas->increaseTotalQuadsWith(2); }));
    EXPECT_TRUE(throws([&] { atlas->moveQuadsFromIndex(1, 3); }));
    // Quads 3 and 4 do not exist among the three in use.
    EXPECT_TRUE(throws([&] { atlas->drawNumberOfQuads(2, 3); }));
    // None of the refused calls changed the quads.
    EXPECT_EQ(markers(*atlas), "ABC");
    atlas->removeAllQuads();
    // With no quads in use, even index 0 is out of range.
    EXPECT_TRUE(throws([&] { atlas->removeQuadAtIndex(0); }));
}

TEST_F(TextureAtlas, ResizeKeepsQuadsAndZeroesNewOnes) {
    auto atlas = atlasWith("ABCD", 4);
    // Six indices per quad: 8 quads need 48.
    ASSERT_TRUE(atlas->resizeCapacity(8));
    EXPECT_EQ(atlas->capacity(), 8u);
    // The index array of the atlas's own width follows the capacity.
    const bool wide = atlas->indexType() == GL_UNSIGNED_INT;
    ASSERT_EQ(wide ? atlas->indices32().size() : atlas->indices().size(), 48u);
    // Quad 7's indices are 28, 29, 30, 31, 30, 29, so the last is 29.
    EXPECT_EQ(wide ? atlas->indices32()[47] : atlas->indices()[47], 29u);
    atlas->increaseTotalQuadsWith(4);
    EXPECT_EQ(markers(*atlas), "ABCD....");
    // Grown quads are zeroed in every field, colour alpha included.
    EXPECT_EQ(atlas->quads()[7].br.colors.a, 0);

    // Shrinking below totalQuads trims the count to the new capacity, dropping D.
    ASSERT_TRUE(atlas->resizeCapacity(3));
    EXPECT_EQ(atlas->totalQuads(), 3u);
    EXPECT_EQ(markers(*atlas), "ABC");
}

TEST_F(TextureAtlas, FailedResizeLeavesTheAtlasAsItWas) {
    auto atlas = atlasWith("ABC", 4);
    atlas->setDirty(false);
    EXPECT_FALSE(atlas->resizeCapacity(atlas->maxCapacity() + 1));
    EXPECT_EQ(atlas->capacity(), 4u);
    EXPECT_EQ(markers(*atlas), "ABC");
    // After the refused resize, index 3 is still within capacity 4 and updates normally.
    atlas->updateQuad(marked('D'), 3);
    EXPECT_EQ(markers(*atlas), "ABCD");
}

// ---------------------------------------------------------------------------
// Drawing

// A w × h square at (x, y) in one colour.
ccV3F_C4B_T2F_Quad square(float x, float y, float size, ccColor4B colour) {
    ccV3F_C4B_T2F_Quad q{};
    // Texture y runs down: the top edge takes v = 0 and the bottom edge v = 1.
    q.tl = {{x, y + size, 0}, colour, {0, 0}};
    q.bl = {{x, y, 0}, colour, {0, 1}};
    q.tr = {{x + size, y + size, 0}, colour, {1, 0}};
    q.br = {{x + size, y, 0}, colour, {1, 1}};
    return q;
}

class AtlasDrawing : public TextureAtlas {
protected:
    void SetUp() override {
        TextureAtlas::SetUp();
        // Drawing needs the built-in position–texture–colour program in use with its built-in
        // uniforms set before any atlas draws.
        CCGLProgram* program =
            CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor);
        program->use();
        program->setUniformsForBuiltins();
    }

    // Quad i covers pixels 8i to 8i + 7 of the bottom rows.
    static Rgba at(int quad) { return pixel(8 * quad + 4, 4); }
};

TEST_F(AtlasDrawing, DrawsARunWithOneCall) {
    auto atlas = CCTextureAtlas::textureAtlasWithTexture(texture.get(), 4);
    const ccColor4B colours[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
    for (int i = 0; i < 4; ++i)
        atlas->updateQuad(square(8.0f * static_cast<float>(i), 0, 8, colours[i]), i);

    // Baseline of the global draw counter, so each check counts only this test's calls.
    const std::uint64_t draws = CCDrawCallCount;
    // Two quads from index 1 (green and blue) in a single call; the draw uploads the quads and
    // clears the dirty flag.
    atlas->drawNumberOfQuads(2, 1);
    EXPECT_EQ(CCDrawCallCount, draws + 1);
    EXPECT_FALSE(atlas->isDirty());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Undrawn quads leave the cleared colour, transparent black.
    EXPECT_TRUE(near(at(0), {0, 0, 0, 0}));
    EXPECT_TRUE(near(at(1), {0, 255, 0, 255}));
    EXPECT_TRUE(near(at(2), {0, 0, 255, 255}));
    EXPECT_TRUE(near(at(3), {0, 0, 0, 0}));

    // The upload held quads 0 to 2: they draw without another upload.
    glClear(GL_COLOR_BUFFER_BIT);
    atlas->drawNumberOfQuads(3);
    EXPECT_TRUE(near(at(0), {255, 0, 0, 255}));
    EXPECT_TRUE(near(at(2), {0, 0, 255, 255}));

    // A change is uploaded at the next draw.
    glClear(GL_COLOR_BUFFER_BIT);
    atlas->quads()[0] = square(0, 0, 8, {255, 255, 255, 255});
    atlas->drawQuads();
    // Three draw calls in all: the first run, the three quads and the whole atlas.
    EXPECT_EQ(CCDrawCallCount, draws + 3);
    EXPECT_TRUE(near(at(0), {255, 255, 255, 255}));
    EXPECT_TRUE(near(at(3), {255, 255, 0, 255}));
}

TEST_F(AtlasDrawing, GrownAtlasDrawsItsOldAndNewQuads) {
    // The atlas draws once at capacity 1 before growing, so the draw after resizing must use
    // storage for three quads.
    auto atlas = CCTextureAtlas::textureAtlasWithTexture(texture.get(), 1);
    atlas->updateQuad(square(0, 0, 8, {255, 0, 0, 255}), 0);
    atlas->drawQuads();
    ASSERT_TRUE(atlas->resizeCapacity(3));
    atlas->insertQuad(square(8, 0, 8, {0, 255, 0, 255}), 1);
    glClear(GL_COLOR_BUFFER_BIT);
    atlas->drawQuads();
    EXPECT_TRUE(near(at(0), {255, 0, 0, 255}));
    EXPECT_TRUE(near(at(1), {0, 255, 0, 255}));
    // Quad 2 was never written; drawQuads stops at totalQuads, 2.
    EXPECT_TRUE(near(at(2), {0, 0, 0, 0}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The last quad of the largest atlas each width allows (one past the 16-bit
// range for 32-bit indices) draws where it is, not where a wrapped index
// would take it (quad 1, red, at the left).
TEST_F(AtlasDrawing, DrawsTheLastQuadOfEitherIndexWidth) {
    for (const bool wide : {false, true}) {
        if (wide && !wideIndicesAvailable()) continue;
        SCOPED_TRACE(wide ? "32-bit" : "16-bit");
        std::optional<ScopedNarrowIndices> narrow;
        if (!wide) narrow.emplace();
        // Only quad 1 and quad capacity − 1 are set; the zeroed quads between them have all
        // corners at the origin and cover no pixels.
        const unsigned long capacity = CCTextureAtlas::kMaxCapacity16 + (wide ? 2 : 0);
        auto atlas = CCTextureAtlas::textureAtlasWithTexture(texture.get(), capacity);
        ASSERT_TRUE(atlas);
        atlas->updateQuad(square(0, 0, 8, {255, 0, 0, 255}), 1);
        atlas->updateQuad(square(8, 0, 8, {0, 255, 0, 255}), capacity - 1);
        glClear(GL_COLOR_BUFFER_BIT);
        atlas->drawNumberOfQuads(1, capacity - 1);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_TRUE(near(at(0), {0, 0, 0, 0}));
        EXPECT_TRUE(near(at(1), {0, 255, 0, 255}));
    }
}

TEST_F(AtlasDrawing, VertexArrayKeepsTheLayoutAndLeavesNothingBound) {
    auto atlas = CCTextureAtlas::textureAtlasWithTexture(texture.get(), 2);
    // Creating the atlas must leave no vertex array or array buffer bound.
    GLint bound = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    glBindVertexArray(atlas->VAOname());
    GLint stride = 0, normalised = 0;
    glGetVertexAttribiv(kCCVertexAttrib_Color, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    glGetVertexAttribiv(kCCVertexAttrib_Color, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalised);
    glBindVertexArray(0);
    // 24 bytes per vertex: three position floats (12), four colour bytes (4), two texture floats
    // (8).
    EXPECT_EQ(stride, 24);
    // Colour bytes are normalised, so 255 reaches the shader as 1.0.
    EXPECT_EQ(normalised, GL_TRUE);
}

} // namespace
