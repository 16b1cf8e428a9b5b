#pragma once
// A node that gathers filled shapes (round dots, round-capped segments and
// polygons with an optional outline) in one growing vertex buffer and draws
// them all with one draw call. Shapes stay until `clear`.
//
// Every vertex carries, besides position and colour, a coordinate on a unit
// scale around the shape's edge; the node's program fades the colour out
// where that coordinate's length passes 1, so dots come out round, segment
// ends round and every edge soft.

#include <cstdint>
#include <vector>

#include <GLES2/gl2.h>

#include "engine/core/ccTypes.h"
#include "engine/nodes/CCNode.h"

class CCDrawNode : public CCNode {
public:
    CC_CONSTRUCTOR(CCDrawNode, node)
    // Needs the GL context current: makes the vertex array and its buffer.
    bool init() override;

    // Makes room for `count` more vertices: the capacity grows by the larger
    // of itself and `count`, so appending is amortised constant time.
    void ensureCapacity(std::uint64_t count);

    void drawDot(CGPoint position, CGFloat radius, ccColor4F color);
    // Ends that coincide have no direction: the segment is drawn as a dot.
    void drawSegmentFrom(CGPoint from, CGPoint to, CGFloat radius, ccColor4F color);
    // Fewer than two vertices form nothing and are skipped. Without an
    // outline (width 0 or a transparent border colour) the edges are only
    // the fill's soft half-point rim.
    void drawPolyWithVerts(const CGPoint* verts, std::uint64_t count, ccColor4F fillColor,
                           CGFloat borderWidth, ccColor4F borderColor);
    // Forgets the shapes; the storage stays.
    void clear();

    void draw() override;
    // Uploads the whole buffer when it changed, then one draw call.
    void render();

    ccBlendFunc blendFunc() const noexcept { return blendFunc_; }
    void setBlendFunc(ccBlendFunc blendFunc) noexcept {
        blendFunc_ = blendFunc;
        engine::markNeedsRedraw();
    }

    std::uint64_t bufferCapacity() const noexcept { return bufferCapacity_; }
    std::int32_t bufferCount() const noexcept { return bufferCount_; }
    // The vertices in use (bufferCount of them).
    const ccV2F_C4B_T2F* buffer() const noexcept { return buffer_.data(); }
    bool isDirty() const noexcept { return dirty_; }

protected:
    ~CCDrawNode() override;

private:
    void append(ccVertex2F position, ccColor4B color, ccTex2F coordinate);

    GLuint vao_ = 0;
    GLuint vbo_ = 0;
    std::uint64_t bufferCapacity_ = 0;
    std::int32_t bufferCount_ = 0;
    // Always bufferCapacity_ long: the upload sends the whole block.
    std::vector<ccV2F_C4B_T2F> buffer_;
    ccBlendFunc blendFunc_;
    bool dirty_ = false;
};
