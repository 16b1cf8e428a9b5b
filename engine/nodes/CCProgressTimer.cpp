/*
 * Builds and draws a partial copy of a sprite: either a triangle fan that sweeps around the
 * midpoint (radial) or one or two triangle strips for a bar. Setters mark a redraw, and they
 * either drop the vertex array or rebuild it through updateProgress, which dispatches on the type
 * to updateRadial or updateBar. Both builders map "alpha points" (fractions of the sprite
 * rectangle) to positions and texture coordinates by interpolating between the bottom-left and
 * top-right corners of the sprite's quad. Colours are copied from the sprite into every vertex.
 * draw() submits the vertices with the sprite's texture and blend function.
 */
#include "engine/nodes/CCProgressTimer.h"

#include <cfloat>
#include <cstddef>
#include <utility>

#include "engine/core/ccPointMath.h"
#include "engine/core/ccRedraw.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/gl/ccDrawCallCount.h"
#include "engine/gl/ccGLStateCache.h"

namespace {

// 2π in single precision.
constexpr float kFullTurn = 6.2831854820251465f;
// Corners of the sprite rectangle; valid boundaryTexCoord indices are 0 to 3.
constexpr int kCorners = 4;

} // namespace

RefPtr<CCProgressTimer> CCProgressTimer::progressWithSprite(CCSprite* sprite) {
    return makeInit<CCProgressTimer>(&CCProgressTimer::initWithSprite, sprite);
}

bool CCProgressTimer::init() {
    return initWithSprite(nullptr);
}

// setMidpoint runs before rebuildAll_ is cleared, so the flag it raises for a moved midpoint does
// not force a rebuild at the first update. setSprite comes last because it sets the content size
// and drops any vertices.
bool CCProgressTimer::initWithSprite(CCSprite* sprite) {
    if (!CCNodeRGBA::init()) return false;
    percentage_ = 0;
    dropVertexData();
    setAnchorPoint(ccp(0.5, 0.5));
    type_ = kCCProgressTimerTypeRadial;
    reverseDirection_ = false;
    setMidpoint(ccp(0.5, 0.5));
    rebuildAll_ = false;
    setBarChangeRate(ccp(1, 1));
    setSprite(sprite);
    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
    return true;
}

void CCProgressTimer::dropVertexData() {
    vertexData_.clear();
    vertexDataCount_ = 0;
}

// A redraw is marked even when nothing changes. The clamp turns 150 into 100 and -5 into 0 before
// the geometry is rebuilt.
void CCProgressTimer::setPercentage(float percentage) {
    engine::markNeedsRedraw();
    if (percentage == percentage_) return;
    percentage_ = clampFloat(percentage, 0, 100);
    updateProgress();
}

// The sprite is retained through the RefPtr. A null sprite gives a zero content size, and every
// builder then returns early.
void CCProgressTimer::setSprite(CCSprite* sprite) {
    engine::markNeedsRedraw();
    if (sprite == sprite_.get()) return;
    sprite_ = retainRef(sprite);
    setContentSize(sprite_ ? sprite_->contentSize() : CGSize{});
    dropVertexData();
}

// Dropping first makes the update allocate the vertex count of the new kind instead of reusing the
// old array.
void CCProgressTimer::setType(std::int32_t type) {
    engine::markNeedsRedraw();
    if (type == type_) return;
    dropVertexData();
    type_ = type;
    updateProgress();
}

// No update follows, so the timer draws nothing until the next setPercentage or setType rebuilds
// the geometry.
void CCProgressTimer::setReverseDirection(bool reverse) {
    engine::markNeedsRedraw();
    if (reverse == reverseDirection_) return;
    reverseDirection_ = reverse;
    dropVertexData();
}

// The comparison is made against the clamped value, so (1.5, 0.5) clamps to (1, 0.5). It only
// flags a rebuild when that result differs from the stored midpoint.
void CCProgressTimer::setMidpoint(CGPoint midpoint) {
    engine::markNeedsRedraw();
    const CGPoint clamped = pointClamp(midpoint, ccp(0, 0), ccp(1, 1));
    if (clamped.x != midpoint_.x || clamped.y != midpoint_.y) rebuildAll_ = true;
    midpoint_ = clamped;
}

ccColor3B CCProgressTimer::color() const {
    return sprite_ ? sprite_->color() : CCNodeRGBA::color();
}

// The colour lives on the sprite. updateColor then copies the sprite's new vertex colour into the
// timer's own vertices.
void CCProgressTimer::setColor(const ccColor3B& color) {
    if (sprite_) sprite_->setColor(color);
    updateColor();
}

GLubyte CCProgressTimer::opacity() const {
    return sprite_ ? sprite_->opacity() : CCNodeRGBA::opacity();
}

void CCProgressTimer::setOpacity(GLubyte opacity) {
    if (sprite_) sprite_->setOpacity(opacity);
    updateColor();
}

// Linear interpolation between the quad's bottom-left and top-right texture coordinates. For
// example, with u running from 0.2 to 0.6, alpha.x 0.5 gives u 0.4.
ccTex2F CCProgressTimer::textureCoordFromAlphaPoint(CGPoint alpha) const {
    if (!sprite_) return {0, 0};
    const ccV3F_C4B_T2F_Quad quad = sprite_->quad();
    const ccTex2F min = quad.bl.texCoords, max = quad.tr.texCoords;
    // A rotated rectangle lies on its side in the texture.
    if (sprite_->textureRectRotated()) std::swap(alpha.x, alpha.y);
    return {static_cast<float>(min.u * (1 - alpha.x) + max.u * alpha.x),
            static_cast<float>(min.v * (1 - alpha.y) + max.v * alpha.y)};
}

// Same interpolation over the quad's positions. z is dropped, so alpha (1, 1) lands on the
// top-right vertex.
ccVertex2F CCProgressTimer::vertexFromAlphaPoint(CGPoint alpha) const {
    if (!sprite_) return {0, 0};
    const ccV3F_C4B_T2F_Quad quad = sprite_->quad();
    const ccVertex3F min = quad.bl.vertices, max = quad.tr.vertices;
    return {static_cast<float>(min.x * (1 - alpha.x) + max.x * alpha.x),
            static_cast<float>(min.y * (1 - alpha.y) + max.y * alpha.y)};
}

// Indices outside 0 to 3 return (0, 0) rather than reading past the four corners.
CGPoint CCProgressTimer::boundaryTexCoord(std::int8_t index) const {
    if (index < 0 || index >= kCorners) return ccp(0, 0);
    // The corners' bits packed in one byte: clockwise x is bit 2i+1 and y bit
    // 2i; counter-clockwise reads the byte from the other end.
    constexpr unsigned kBits = 0x4B;
    const int i = index;
    if (reverseDirection_) return ccp((kBits >> (7 - 2 * i)) & 1, (kBits >> (6 - 2 * i)) & 1);
    return ccp((kBits >> (2 * i + 1)) & 1, (kBits >> (2 * i)) & 1);
}

void CCProgressTimer::updateProgress() {
    engine::markNeedsRedraw();
    if (type_ == kCCProgressTimerTypeRadial)
        updateRadial();
    else if (type_ == kCCProgressTimerTypeBar)
        updateBar();
}

// The index must be below vertexData_.size(); nothing checks it here.
void CCProgressTimer::setVertex(std::size_t index, CGPoint alpha) {
    vertexData_[index].texCoords = textureCoordFromAlphaPoint(alpha);
    vertexData_[index].vertices = vertexFromAlphaPoint(alpha);
}

// The sweep end p is found by rotating the top-centre point around the midpoint. Forward, the
// rotation is by 1 − a of a turn; in reverse it is by a itself.
void CCProgressTimer::updateRadial() {
    if (!sprite_) return;
    const float a = percentage_ / 100.0f;
    const float angle = kFullTurn * (reverseDirection_ ? a : 1 - a);
    const CGPoint top = ccp(midpoint_.x, 1);
    const CGPoint p = pointRotateAround(top, midpoint_, angle);

    // k counts the corners the sweep has passed, and hit is where the ray from the midpoint
    // through p leaves the rectangle. At 100% all four corners are taken and hit stays at top,
    // which closes the fan.
    int k = 0;
    CGPoint hit = top;
    if (a == 1) {
        k = kCorners;
    } else if (a != 0) {
        // Edges 0 and 4 are the two parts of the top edge, split where the
        // sweep starts.
        float best = FLT_MAX;
        // Edge i runs from corner i to corner i−1. The edge with the nearest intersection at t ≥ 0
        // along the ray wins, and its index is also how many corners precede it.
        for (int i = 0; i <= kCorners; ++i) {
            CGPoint edgeA = boundaryTexCoord(static_cast<std::int8_t>(i % kCorners));
            CGPoint edgeB = boundaryTexCoord(static_cast<std::int8_t>((i + kCorners - 1) % kCorners));
            if (i == 0) edgeB = pointLerp(edgeA, edgeB, static_cast<float>(1 - midpoint_.x));
            if (i == kCorners) edgeA = pointLerp(edgeA, edgeB, static_cast<float>(1 - midpoint_.x));
            float s = 0, t = 0;
            if (!pointLineIntersect(edgeA, edgeB, midpoint_, p, &s, &t)) continue;
            // The two top halves only count when the hit lies within the segment, because their
            // ends were moved to the split point.
            if ((i == 0 || i == kCorners) && !(s >= 0 && s <= 1)) continue;
            if (t >= 0 && t < best) {
                best = t;
                k = i;
            }
        }
        // A midpoint on the border can leave the ray without an edge ahead:
        // then the fan stays empty rather than reaching out to infinity.
        if (best != FLT_MAX)
            hit = ccp(midpoint_.x + (p.x - midpoint_.x) * best, midpoint_.y + (p.y - midpoint_.y) * best);
    }

    // The fan is the midpoint, the top, k corners and the hit point; for example, k = 2 gives 5
    // vertices. At 0%, k is 0 and the fan is midpoint, top, top, which covers no area.
    const int count = k + 3;
    // The corners only change with the count or the midpoint. Otherwise only the last vertex, the
    // hit point, needs moving.
    if (count != vertexDataCount_ || rebuildAll_) {
        vertexData_.assign(static_cast<std::size_t>(count), ccV2F_C4B_T2F{});
        vertexDataCount_ = count;
        rebuildAll_ = false;
        // Runs after assign() so the freshly zeroed vertices get the sprite's colour.
        updateColor();
        setVertex(0, midpoint_);
        setVertex(1, top);
        for (int i = 0; i < k; ++i)
            setVertex(static_cast<std::size_t>(i + 2), boundaryTexCoord(static_cast<std::int8_t>(i)));
    } else {
        updateColor();
    }
    setVertex(static_cast<std::size_t>(count - 1), hit);
}

void CCProgressTimer::updateBar() {
    if (!sprite_) return;
    const float a = percentage_ / 100.0f;
    // On an axis with change rate 1, the half-size is a/2; with rate 0 it stays 0.5, the full
    // sprite. Example: a = 0.5 and rate (1, 0) give half = (0.25, 0.5).
    const CGPoint half = ccp((1 - barChangeRate_.x + barChangeRate_.x * a) * 0.5,
                             (1 - barChangeRate_.y + barChangeRate_.y * a) * 0.5);
    CGPoint min = ccp(midpoint_.x - half.x, midpoint_.y - half.y);
    CGPoint max = ccp(midpoint_.x + half.x, midpoint_.y + half.y);
    // Slide the bar back inside the sprite, keeping its size.
    const auto fit = [](double& lo, double& hi) {
        if (lo < 0) {
            hi += -lo;
            lo = 0;
        }
        if (hi > 1) {
            lo -= hi - 1;
            hi = 1;
        }
    };
    // Example: midpoint.x = 0 and half.x = 0.25 give −0.25…0.25, which is slid to 0…0.5.
    fit(min.x, max.x);
    fit(min.y, max.y);

    // Reverse uses eight vertices: a strip 0–3 from the left edge to the bar, and a strip 4–7 from
    // the bar to the right edge. The bar's own four corners sit at 2–5, so the bar area stays
    // empty.
    const std::size_t first = reverseDirection_ ? 2 : 0;
    const int count = reverseDirection_ ? 8 : 4;
    if (vertexDataCount_ != count) {
        vertexData_.assign(static_cast<std::size_t>(count), ccV2F_C4B_T2F{});
        vertexDataCount_ = count;
        // The outer edges never move, so they are written only when the array is allocated.
        if (reverseDirection_) {
            setVertex(0, ccp(0, 1));
            setVertex(1, ccp(0, 0));
            setVertex(6, ccp(1, 1));
            setVertex(7, ccp(1, 0));
        }
    }
    setVertex(first + 0, ccp(min.x, max.y));
    setVertex(first + 1, ccp(min.x, min.y));
    setVertex(first + 2, ccp(max.x, max.y));
    setVertex(first + 3, ccp(max.x, min.y));
    updateColor();
}

void CCProgressTimer::updateColor() {
    engine::markNeedsRedraw();
    if (!sprite_ || vertexData_.empty()) return;
    // The top-left vertex colour of the sprite's quad stands for the whole sprite.
    const ccColor4B color = sprite_->quad().tl.colors;
    for (ccV2F_C4B_T2F& v : vertexData_)
        v.colors = color;
}

void CCProgressTimer::draw() {
    CCGLProgram* program = shaderProgram();
    // Without vertices, a sprite or a program there is nothing to draw. An unknown type also
    // returns before any GL state is touched.
    if (vertexData_.empty() || !sprite_ || !program) return;
    if (type_ != kCCProgressTimerTypeRadial && type_ != kCCProgressTimerTypeBar) return;
    glCacheNoOp(static_cast<std::uint32_t>(glServerState()));
    program->use();
    program->setUniformsForBuiltins();
    const ccBlendFunc blend = sprite_->blendFunc();
    glCacheBlendFunc(blend.src, blend.dst);
    glCacheEnableVertexAttribs(kCCVertexAttribFlag_PosColorTex);
    // Texture 0 is bound when the sprite has none.
    glCacheBindTexture(sprite_->texture() ? sprite_->texture()->name() : 0);

    // The attribute pointers address vertexData_ in client memory, interleaved with one
    // ccV2F_C4B_T2F per vertex. The array must not change until glDrawArrays returns.
    constexpr GLsizei stride = sizeof(ccV2F_C4B_T2F);
    const auto* base = reinterpret_cast<const char*>(vertexData_.data());
    glVertexAttribPointer(kCCVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(ccV2F_C4B_T2F, vertices));
    glVertexAttribPointer(kCCVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(ccV2F_C4B_T2F, texCoords));
    glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          base + offsetof(ccV2F_C4B_T2F, colors));

    if (type_ == kCCProgressTimerTypeRadial) {
        glDrawArrays(GL_TRIANGLE_FAN, 0, vertexDataCount_);
        ++CCDrawCallCount;
    } else if (!reverseDirection_) {
        glDrawArrays(GL_TRIANGLE_STRIP, 0, vertexDataCount_);
        ++CCDrawCallCount;
    } else {
        // Reverse bar: two strips of four vertices each, the second starting at vertex 4.
        glDrawArrays(GL_TRIANGLE_STRIP, 0, vertexDataCount_ / 2);
        glDrawArrays(GL_TRIANGLE_STRIP, 4, vertexDataCount_ / 2);
        CCDrawCallCount += 2;
    }
}
