/*
 * Every tick `update` ages the samples through `fade`, which drops the spent ones and moves the
 * rest down, then appends the followed point through `sample` when it has moved far enough, and
 * finally widens the samples into the vertex array. The buffers hold `maxPoints_` samples. Each
 * sample has two vertices, two texture coordinates and two colours, one for each edge of the
 * ribbon. Nothing is sampled until `setPosition` has been called once. `draw` hands the first `2 *
 * nuPoints_` entries of each array to GL as one triangle strip.
 */
#include "engine/nodes/CCMotionStreak.h"

#include "engine/core/ccLineStrip.h"
#include "engine/core/ccRedraw.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/gl/ccDrawCallCount.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/textures/CCTextureCache.h"

namespace {

// `minSeg_` is stored squared, so distances are compared squared and no square root is needed.
double distanceSquared(CGPoint a, CGPoint b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

} // namespace

RefPtr<CCMotionStreak> CCMotionStreak::streakWithFade(float fade, float minSeg, float stroke, ccColor3B color,
                                                      std::string_view path) {
    // Returns null when initialisation fails.
    auto streak = makeRef<CCMotionStreak>();
    return streak->initWithFade(fade, minSeg, stroke, color, path) ? streak : nullptr;
}

RefPtr<CCMotionStreak> CCMotionStreak::streakWithFade(float fade, float minSeg, float stroke, ccColor3B color,
                                                      CCTexture2D* texture) {
    auto streak = makeRef<CCMotionStreak>();
    return streak->initWithFade(fade, minSeg, stroke, color, texture) ? streak : nullptr;
}

bool CCMotionStreak::initWithFade(float fade, float minSeg, float stroke, ccColor3B color,
                                  std::string_view path) {
    RefPtr<CCTexture2D> texture = CCTextureCache::sharedTextureCache()->addImage(path);
    return initWithFade(fade, minSeg, stroke, color, texture.get());
}

bool CCMotionStreak::initWithFade(float fade, float minSeg, float stroke, ccColor3B color,
                                  CCTexture2D* texture) {
    if (!CCNodeRGBA::init()) return false;
    // Calls the base setter on purpose: this class's own `setPosition` would set the followed
    // point and start sampling.
    CCNode::setPosition(ccp(0, 0));
    setAnchorPoint(ccp(0, 0));
    setIgnoreAnchorPointForPosition(true);
    startingPositionInitialized_ = false;
    positionR_ = ccp(0, 0);
    fastMode_ = true;
    // The threshold is the segment length squared. For example, with stroke 10 and minSeg −1 the
    // segment is 2 and `minSeg_` is 4.
    const float segment = minSeg == -1.0f ? stroke / 5.0f : minSeg;
    minSeg_ = segment * segment;
    stroke_ = stroke;
    // Each sample starts with state 1 and loses `dt × fadeDelta_` per tick, so it lasts about
    // `fade` seconds. With fade 0.5 it loses 1/30 per tick at dt 1/60, which is 30 ticks.
    fadeDelta_ = 1.0f / fade;

    // The integer part of fade × 60, never below 0 (a negative count would
    // wrap to an impossible allocation).
    const float perFrame = fade * 60.0f;
    // With fade 0.5, `perFrame` is 30 and `maxPoints_` is 32.
    maxPoints_ = (perFrame > 0 ? static_cast<std::uint64_t>(perFrame) : 0) + 2;
    nuPoints_ = previousNuPoints_ = 0;
    // The per-edge arrays are twice as long as the per-sample arrays.
    pointState_.assign(maxPoints_, 0.0f);
    pointVertexes_.assign(maxPoints_, CGPoint{});
    vertices_.assign(2 * maxPoints_, ccVertex2F{});
    texCoords_.assign(2 * maxPoints_, ccTex2F{});
    colorPointer_.assign(2 * maxPoints_, ccColor4B{});

    blendFunc_ = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
    setTexture(texture);
    setColor(color);
    // From here `update` runs every tick, but it returns at once until a position has been set.
    scheduleUpdate();
    return true;
}

void CCMotionStreak::setPosition(CGPoint position) {
    // The first call is what lets `update` start sampling.
    startingPositionInitialized_ = true;
    positionR_ = position;
}

void CCMotionStreak::tintWithColor(ccColor3B color) {
    // Only r, g and b are replaced, so the alpha each vertex got from fading stays.
    engine::markNeedsRedraw();
    setColor(color);
    for (std::uint64_t i = 0; i < 2 * nuPoints_; ++i) {
        colorPointer_[i].r = color.r;
        colorPointer_[i].g = color.g;
        colorPointer_[i].b = color.b;
    }
}

void CCMotionStreak::update(double dt) {
    if (!startingPositionInitialized_) return;
    // A streak with samples fades every tick; an empty one shows nothing.
    if (nuPoints_ > 0) engine::markNeedsRedraw();
    fade(static_cast<float>(dt) * fadeDelta_);
    sample();
    // Checked again because `sample` may just have added the first point to an empty streak.
    if (nuPoints_ > 0) engine::markNeedsRedraw();
    // In slow mode every sample is widened again each tick. Fast mode widened only the new one
    // inside `sample`.
    if (!fastMode_) widenLineStrip(pointVertexes_.data(), stroke_, vertices_.data(), 0, nuPoints_);

    // The v coordinate runs from 0 at the oldest sample in steps of 1 / count, with u 0 and 1 on
    // the two edges. With 4 samples v is 0, 0.25, 0.5 and 0.75. The coordinates are rebuilt only
    // when the count changes.
    if (nuPoints_ > 0 && nuPoints_ != previousNuPoints_) {
        const float step = 1.0f / static_cast<float>(nuPoints_);
        for (std::uint64_t i = 0; i < nuPoints_; ++i) {
            texCoords_[2 * i] = {0, step * static_cast<float>(i)};
            texCoords_[2 * i + 1] = {1, step * static_cast<float>(i)};
        }
        previousNuPoints_ = nuPoints_;
    }
}

// Ages every sample, drops the spent ones and closes the gaps in order.
void CCMotionStreak::fade(float delta) {
    // `moved` counts the spent samples seen so far, and each survivor shifts down by that many.
    // For example, states 0.1, 0.5, 0.9 with delta 0.2 become 0.3 and 0.7 in slots 0 and 1.
    std::uint64_t moved = 0;
    for (std::uint64_t i = 0; i < nuPoints_; ++i) {
        pointState_[i] -= delta;
        if (pointState_[i] <= 0) {
            ++moved;
            continue;
        }
        const std::uint64_t to = i - moved;
        if (moved > 0) {
            pointState_[to] = pointState_[i];
            pointVertexes_[to] = pointVertexes_[i];
            vertices_[2 * to] = vertices_[2 * i];
            vertices_[2 * to + 1] = vertices_[2 * i + 1];
            colorPointer_[2 * to] = colorPointer_[2 * i];
            colorPointer_[2 * to + 1] = colorPointer_[2 * i + 1];
        }
        // The remaining life becomes the alpha, truncated: 0.3 gives 76. A surviving state lies in
        // (0, 1], so the value fits a byte.
        const auto alpha = static_cast<GLubyte>(pointState_[to] * 255.0f);
        colorPointer_[2 * to].a = alpha;
        colorPointer_[2 * to + 1].a = alpha;
    }
    nuPoints_ -= moved;
}

void CCMotionStreak::sample() {
    // A full streak takes no new samples until fading frees slots.
    if (nuPoints_ >= maxPoints_) return;
    if (nuPoints_ > 0) {
        const double last = distanceSquared(pointVertexes_[nuPoints_ - 1], positionR_);
        // A sample on top of the last has no direction to widen along.
        if (last < minSeg_ || last == 0) return;
        // The second-to-last sample is checked too, against twice the squared threshold.
        if (nuPoints_ > 1 && distanceSquared(pointVertexes_[nuPoints_ - 2], positionR_) < minSeg_ * 2.0f)
            return;
    }
    pointVertexes_[nuPoints_] = positionR_;
    pointState_[nuPoints_] = 1.0f;
    const ccColor3B c = displayedColor();
    // A new sample starts fully opaque in the node's displayed colour.
    colorPointer_[2 * nuPoints_] = colorPointer_[2 * nuPoints_ + 1] = {c.r, c.g, c.b, 255};
    // When the second sample arrives, both are widened together, because the first had no
    // direction of its own. After that only the new sample is widened.
    if (fastMode_ && nuPoints_ > 0) {
        if (nuPoints_ > 1)
            widenLineStrip(pointVertexes_.data(), stroke_, vertices_.data(), nuPoints_, 1);
        else
            widenLineStrip(pointVertexes_.data(), stroke_, vertices_.data(), 0, 2);
    }
    ++nuPoints_;
}

void CCMotionStreak::draw() {
    CCGLProgram* program = shaderProgram();
    // A strip needs at least two samples.
    if (nuPoints_ <= 1 || !program) return;
    glCacheNoOp(static_cast<std::uint32_t>(glServerState()));
    program->use();
    program->setUniformsForBuiltins();
    glCacheEnableVertexAttribs(kCCVertexAttribFlag_PosColorTex);
    glCacheBlendFunc(blendFunc_.src, blendFunc_.dst);
    glCacheBindTexture(texture_ ? texture_->name() : 0);
    glVertexAttribPointer(kCCVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, vertices_.data());
    glVertexAttribPointer(kCCVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, 0, texCoords_.data());
    glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colorPointer_.data());
    // The ribbon is drawn with two vertices per sample.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(2 * nuPoints_));
    ++CCDrawCallCount;
}
