/*
 * Builds the triangles for dots, round-capped segments and polygons into one CPU-side vertex
 * array, and draws them all with a single glDrawArrays. Each shape call first reserves room with
 * ensureCapacity, then appends vertices whose texture coordinate gives the distance from the
 * shape's edge on a unit scale. append sets the dirty flag. draw sets blending and the program,
 * then render re-uploads the whole array, only when dirty, and draws bufferCount vertices. init
 * must run with the GL context current, because render relies on the vertex array object and
 * buffer that init creates.
 */
#include "engine/nodes/CCDrawNode.h"

#include <algorithm>
#include <cstddef>

#include <GLES3/gl3.h>

#include "engine/core/ccPointMath.h"
#include "engine/core/ccRedraw.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/gl/ccDrawCallCount.h"
#include "engine/gl/ccGLBuffers.h"
#include "engine/gl/ccGLError.h"
#include "engine/gl/ccGLStateCache.h"

namespace {

// Room for 512 vertices before the first growth, so the first upload already sends a block of this
// size.
constexpr std::uint64_t kInitialVertexCapacity = 512;

using engine::bufferOffset;

// channel × 255 in single precision, truncated. Out-of-range and NaN channels
// are clamped first: converting them to a byte is undefined.
GLubyte channelByte(float channel) {
    // Example: 0.5 scales to 127.5 and truncates to 127, and 1.2 scales to 306 and is clamped to
    // 255.
    const float scaled = channel * 255.0f;
    // The negated comparison also catches NaN, which compares false with everything, so NaN and
    // negative channels become 0.
    if (!(scaled > 0.0f)) return 0;
    return static_cast<GLubyte>(std::min(scaled, 255.0f));
}

ccColor4B colorBytes(ccColor4F c) {
    return {channelByte(c.r), channelByte(c.g), channelByte(c.b), channelByte(c.a)};
}

// Single-precision vector arithmetic: every shape is computed on the floats
// the buffer holds.
struct V {
    float x = 0, y = 0;
};
V operator+(V a, V b) {
    return {a.x + b.x, a.y + b.y};
}
V operator-(V a, V b) {
    return {a.x - b.x, a.y - b.y};
}
V operator-(V a) {
    return {-a.x, -a.y};
}
V operator*(V a, float k) {
    return {a.x * k, a.y * k};
}
float dot(V a, V b) {
    return a.x * b.x + a.y * b.y;
}
V perp(V v) {
    return {-v.y, v.x};
}
V normalize(V v) {
    const CGPoint n = pointNormalize(CGPoint{v.x, v.y});
    return {static_cast<float>(n.x), static_cast<float>(n.y)};
}
V toV(CGPoint p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}
// Converts to the two-float layouts the vertex struct stores, without further rounding.
ccVertex2F vertex(V v) {
    return {v.x, v.y};
}
ccTex2F coord(V v) {
    return {v.x, v.y};
}

} // namespace

bool CCDrawNode::init() {
    if (!CCNode::init()) return false;
    blendFunc_ = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionLengthTexureColor));
    ensureCapacity(kInitialVertexCapacity);

    // The vertex array records the attribute layout below together with vbo_, so render only
    // rebinds the vertex array and never repeats these calls.
    glGenVertexArrays(1, &vao_);
    glCacheBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // Allocates the buffer at the full capacity; render sends the same size whenever it uploads.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bufferCapacity_ * sizeof(ccV2F_C4B_T2F)),
                 buffer_.data(), GL_STREAM_DRAW);
    constexpr GLsizei stride = sizeof(ccV2F_C4B_T2F);
    glEnableVertexAttribArray(kCCVertexAttrib_Position);
    glVertexAttribPointer(kCCVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, stride,
                          bufferOffset(offsetof(ccV2F_C4B_T2F, vertices)));
    glEnableVertexAttribArray(kCCVertexAttrib_Color);
    glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          bufferOffset(offsetof(ccV2F_C4B_T2F, colors)));
    glEnableVertexAttribArray(kCCVertexAttrib_TexCoords);
    glVertexAttribPointer(kCCVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, stride,
                          bufferOffset(offsetof(ccV2F_C4B_T2F, texCoords)));
    // Unbinding the array buffer is harmless after the attribute pointers are set, because the
    // vertex array keeps its own reference to vbo_.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glCacheBindVertexArray(0);
    CC_LOG_GL_ERROR("CCDrawNode::init");
    // Marks the node dirty so the first render uploads whatever was appended after init.
    dirty_ = true;
    engine::markNeedsRedraw();
    return true;
}

CCDrawNode::~CCDrawNode() {
    // The handles stay 0 if init never reached GL, so nothing is deleted then.
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (vao_) glCacheDeleteVertexArray(vao_);
}

void CCDrawNode::ensureCapacity(std::uint64_t count) {
    // Growth is needed only when the vertices in use plus the new ones exceed the capacity.
    // Example: 510 in use plus 6 against 512 grows the capacity by max(512, 6) to 1024. Because
    // the increase is at least count, a single step always suffices.
    if (static_cast<std::uint64_t>(bufferCount_) + count <= bufferCapacity_) return;
    bufferCapacity_ += std::max(bufferCapacity_, count);
    buffer_.resize(bufferCapacity_);
}

void CCDrawNode::append(ccVertex2F position, ccColor4B color, ccTex2F coordinate) {
    // There is no bounds check: every caller must reserve room with ensureCapacity before it
    // appends.
    buffer_[static_cast<std::size_t>(bufferCount_++)] = {position, color, coordinate};
    dirty_ = true;
    engine::markNeedsRedraw();
}

void CCDrawNode::drawDot(CGPoint position, CGFloat radius, ccColor4F color) {
    // Two triangles make the square around the dot. Corner coordinates of ±1 let the program cut
    // the round dot out of the square.
    ensureCapacity(6);
    const V c = toV(position);
    const auto r = static_cast<float>(radius);
    const ccColor4B col = colorBytes(color);
    const V bl{c.x - r, c.y - r}, tl{c.x - r, c.y + r}, tr{c.x + r, c.y + r}, br{c.x + r, c.y - r};
    append(vertex(bl), col, {-1, -1});
    append(vertex(tl), col, {-1, 1});
    append(vertex(tr), col, {1, 1});
    append(vertex(bl), col, {-1, -1});
    append(vertex(tr), col, {1, 1});
    append(vertex(br), col, {1, -1});
}

void CCDrawNode::drawSegmentFrom(CGPoint from, CGPoint to, CGFloat radius, ccColor4F color) {
    const V a = toV(from), b = toV(to);
    // The segment is treated as degenerate only when the endpoints coincide after conversion to
    // float.
    if (a.x == b.x && a.y == b.y) {
        drawDot(from, radius, color);
        return;
    }
    // Eighteen vertices form six triangles: two for the cap beyond b, two for the body, and two
    // for the cap beyond a.
    ensureCapacity(18);
    const auto r = static_cast<float>(radius);
    const ccColor4B col = colorBytes(color);
    // n is the unit side normal. t points from b toward a, so b - tw lies past b and a + tw lies
    // past a.
    const V n = normalize(perp(b - a));
    const V t = perp(n); // from b back towards a
    const V nw = n * r, tw = t * r;
    const auto put = [&](V p, V c) { append(vertex(p), col, coord(c)); };

    // The cap corners carry coordinates of length about 1.41, such as -(n+t), so the program
    // rounds the cap. Points on the centreline ends carry only ±n.
    put(b - nw - tw, -(n + t)), put(b + nw - tw, n - t), put(b - nw, -n);
    put(b + nw, n), put(b + nw - tw, n - t), put(b - nw, -n);
    put(b + nw, n), put(a - nw, -n), put(b - nw, -n);
    put(b + nw, n), put(a - nw, -n), put(a + nw, n);
    put(a - nw + tw, t - n), put(a - nw, -n), put(a + nw, n);
    put(a - nw + tw, t - n), put(a + nw + tw, n + t), put(a + nw, n);
}

void CCDrawNode::drawPolyWithVerts(const CGPoint* verts, std::uint64_t count, ccColor4F fillColor,
                                   CGFloat borderWidth, ccColor4F borderColor) {
    if (!verts || count < 2) return;
    // This reserves 3(count-2) fill vertices plus 6 per edge, which is 9·count-6. Example: a
    // triangle needs 3 + 18 = 21, and 2 vertices need 0 + 12 = 12.
    ensureCapacity(9 * count - 6);

    std::vector<V> v(count), offsets(count), normals(count);
    for (std::uint64_t i = 0; i < count; ++i)
        v[i] = toV(verts[i]);
    for (std::uint64_t i = 0; i < count; ++i) {
        // p, q and r are the previous, current and next vertices, with wrap-around at both ends.
        const V p = v[(i + count - 1) % count], q = v[i], r = v[(i + 1) % count];
        const V e = normalize(perp(q - p)), f = normalize(perp(r - q));
        // Dividing the sum of the two edge normals by (dot+1) gives the corner offset: edges moved
        // by distance d meet at q + offset·d. Example: at a right angle the dot is 0, so the
        // offset is e+f, of length √2.
        const double k = 1.0 / static_cast<double>(dot(e, f) + 1.0f);
        const V sum = e + f;
        offsets[i] = {static_cast<float>(sum.x * k), static_cast<float>(sum.y * k)};
        normals[i] = f;
    }

    const bool outline = borderWidth > 0 && borderColor.a > 0;
    // Without an outline the fill shrinks by half a point and a half-point soft rim is added
    // around it. With an outline the fill keeps its full size and the border covers the edge.
    const float inset = outline ? 0.0f : 0.5f;
    const ccColor4B fill = colorBytes(fillColor);
    // The fill is a fan from the first vertex, giving count-2 triangles, all with coordinate 0 so
    // they are never faded.
    for (std::uint64_t i = 0; i + 2 < count; ++i) {
        append(vertex(v[0] - offsets[0] * inset), fill, {0, 0});
        append(vertex(v[i + 1] - offsets[i + 1] * inset), fill, {0, 0});
        append(vertex(v[i + 2] - offsets[i + 2] * inset), fill, {0, 0});
    }

    const float d = outline ? static_cast<float>(borderWidth) : 0.5f;
    const ccColor4B edge = outline ? colorBytes(borderColor) : fill;
    // Each edge becomes a quad from the inner line (vertices pushed by -d along their offsets) to
    // the outer line (+d), made of two triangles.
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t j = (i + 1) % count;
        // Without an outline the inner side has coordinate 0 and so keeps full colour. With an
        // outline both sides reach length 1, so both sides of the border fade.
        const V inner = outline ? -normals[i] : V{};
        const V outer = normals[i];
        const V inner0 = v[i] - offsets[i] * d, inner1 = v[j] - offsets[j] * d;
        const V outer0 = v[i] + offsets[i] * d, outer1 = v[j] + offsets[j] * d;
        append(vertex(inner0), edge, coord(inner));
        append(vertex(inner1), edge, coord(inner));
        append(vertex(outer1), edge, coord(outer));
        append(vertex(inner0), edge, coord(inner));
        append(vertex(outer0), edge, coord(outer));
        append(vertex(outer1), edge, coord(outer));
    }
}

void CCDrawNode::clear() {
    // Only the count is reset. The capacity and the stored bytes stay for reuse, and dirty makes
    // the next render upload the array again.
    bufferCount_ = 0;
    dirty_ = true;
    engine::markNeedsRedraw();
}

void CCDrawNode::draw() {
    CCGLProgram* program = shaderProgram();
    if (!program) return;
    glCacheBlendFunc(blendFunc_.src, blendFunc_.dst);
    // The program must be current before its built-in uniforms, such as the matrices, can be set.
    program->use();
    program->setUniformsForBuiltins();
    render();
}

void CCDrawNode::render() {
    // glBufferData reallocates at the current capacity, so an upload after growth also resizes the
    // GL buffer.
    if (dirty_) {
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bufferCapacity_ * sizeof(ccV2F_C4B_T2F)),
                     buffer_.data(), GL_STREAM_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        dirty_ = false;
    }
    glCacheBindVertexArray(vao_);
    // Only the first bufferCount vertices are drawn; the rest of the uploaded block is ignored.
    glDrawArrays(GL_TRIANGLES, 0, bufferCount_);
    ++CCDrawCallCount;
    CC_LOG_GL_ERROR("CCDrawNode::render");
}
