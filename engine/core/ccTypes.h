#pragma once
// Value types shared across the engine: geometry in points (64-bit floats, as
// the platform's 2D graphics defines them), colours, GL vertex records and the
// 2D affine transform of nodes. Plain aggregates so that vertex arrays can be
// handed to GL as they stand. Written in standard types identical to GL's
// (GLubyte, GLfloat, GLenum) so that the GL-free engine base can use them;
// engine/gl checks the identity.

#include <cmath>
#include <cstdint>

// ---------------------------------------------------------------------------
// Geometry in points

using CGFloat = double;

struct CGPoint {
    CGFloat x = 0;
    CGFloat y = 0;
};

struct CGSize {
    CGFloat width = 0;
    CGFloat height = 0;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
};

inline constexpr CGPoint CGPointZero{0, 0};
inline constexpr CGSize CGSizeZero{0, 0};
inline constexpr CGRect CGRectZero{{0, 0}, {0, 0}};

constexpr CGPoint CGPointMake(CGFloat x, CGFloat y) noexcept {
    return {x, y};
}
constexpr CGPoint ccp(CGFloat x, CGFloat y) noexcept {
    return {x, y};
}
constexpr CGSize CGSizeMake(CGFloat width, CGFloat height) noexcept {
    return {width, height};
}
constexpr CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height) noexcept {
    return {{x, y}, {width, height}};
}

constexpr bool CGPointEqualToPoint(CGPoint a, CGPoint b) noexcept {
    return a.x == b.x && a.y == b.y;
}
constexpr bool CGSizeEqualToSize(CGSize a, CGSize b) noexcept {
    return a.width == b.width && a.height == b.height;
}
constexpr bool CGRectEqualToRect(CGRect a, CGRect b) noexcept {
    return CGPointEqualToPoint(a.origin, b.origin) && CGSizeEqualToSize(a.size, b.size);
}

// A rectangle with a negative width or height covers the same area as its
// standardised form; the getters below measure that area.
constexpr CGRect CGRectStandardize(CGRect r) noexcept {
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}
constexpr CGFloat CGRectGetMinX(CGRect r) noexcept {
    return CGRectStandardize(r).origin.x;
}
constexpr CGFloat CGRectGetMinY(CGRect r) noexcept {
    return CGRectStandardize(r).origin.y;
}
constexpr CGFloat CGRectGetMaxX(CGRect r) noexcept {
    const CGRect s = CGRectStandardize(r);
    return s.origin.x + s.size.width;
}
constexpr CGFloat CGRectGetMaxY(CGRect r) noexcept {
    const CGRect s = CGRectStandardize(r);
    return s.origin.y + s.size.height;
}
constexpr CGFloat CGRectGetMidX(CGRect r) noexcept {
    return (CGRectGetMinX(r) + CGRectGetMaxX(r)) / 2;
}
constexpr CGFloat CGRectGetMidY(CGRect r) noexcept {
    return (CGRectGetMinY(r) + CGRectGetMaxY(r)) / 2;
}
constexpr CGFloat CGRectGetWidth(CGRect r) noexcept {
    return CGRectStandardize(r).size.width;
}
constexpr CGFloat CGRectGetHeight(CGRect r) noexcept {
    return CGRectStandardize(r).size.height;
}

// Half-open on the far edges, so that adjoining rectangles never both hold a point.
constexpr bool CGRectContainsPoint(CGRect r, CGPoint p) noexcept {
    return p.x >= CGRectGetMinX(r) && p.x < CGRectGetMaxX(r) && p.y >= CGRectGetMinY(r) &&
           p.y < CGRectGetMaxY(r);
}
constexpr bool CGRectIntersectsRect(CGRect a, CGRect b) noexcept {
    return CGRectGetMinX(a) < CGRectGetMaxX(b) && CGRectGetMinX(b) < CGRectGetMaxX(a) &&
           CGRectGetMinY(a) < CGRectGetMaxY(b) && CGRectGetMinY(b) < CGRectGetMaxY(a);
}

// ---------------------------------------------------------------------------
// 2D affine transform: [x' y' 1] = [x y 1] * | a  b  0 |
//                                           | c  d  0 |
//                                           | tx ty 1 |

struct CGAffineTransform {
    CGFloat a = 1, b = 0, c = 0, d = 1;
    CGFloat tx = 0, ty = 0;
};

inline constexpr CGAffineTransform CGAffineTransformIdentity{1, 0, 0, 1, 0, 0};

constexpr CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx,
                                                  CGFloat ty) noexcept {
    return {a, b, c, d, tx, ty};
}
constexpr CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty) noexcept {
    return {1, 0, 0, 1, tx, ty};
}
constexpr CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy) noexcept {
    return {sx, 0, 0, sy, 0, 0};
}
// Angle in radians, counter-clockwise in a y-up space.
inline CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle) noexcept {
    const CGFloat s = std::sin(angle), c = std::cos(angle);
    return {c, s, -s, c, 0, 0};
}

constexpr bool CGAffineTransformIsIdentity(const CGAffineTransform& t) noexcept {
    return t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && t.tx == 0 && t.ty == 0;
}
constexpr bool CGAffineTransformEqualToTransform(const CGAffineTransform& t1,
                                                 const CGAffineTransform& t2) noexcept {
    return t1.a == t2.a && t1.b == t2.b && t1.c == t2.c && t1.d == t2.d && t1.tx == t2.tx && t1.ty == t2.ty;
}

// t1 applied first, then t2.
constexpr CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1,
                                                    const CGAffineTransform& t2) noexcept {
    return {t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
            t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
            t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

// The operation is applied before t, as the platform's functions do.
constexpr CGAffineTransform CGAffineTransformTranslate(const CGAffineTransform& t, CGFloat tx,
                                                       CGFloat ty) noexcept {
    return CGAffineTransformConcat(CGAffineTransformMakeTranslation(tx, ty), t);
}
constexpr CGAffineTransform CGAffineTransformScale(const CGAffineTransform& t, CGFloat sx,
                                                   CGFloat sy) noexcept {
    return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), t);
}
inline CGAffineTransform CGAffineTransformRotate(const CGAffineTransform& t, CGFloat angle) noexcept {
    return CGAffineTransformConcat(CGAffineTransformMakeRotation(angle), t);
}

// A singular transform has no inverse: it is returned unchanged.
constexpr CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t) noexcept {
    const CGFloat det = t.a * t.d - t.b * t.c;
    if (det == 0) return t;
    return {t.d / det,
            -t.b / det,
            -t.c / det,
            t.a / det,
            (t.c * t.ty - t.d * t.tx) / det,
            (t.b * t.tx - t.a * t.ty) / det};
}

constexpr CGPoint CGPointApplyAffineTransform(CGPoint p, const CGAffineTransform& t) noexcept {
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}
constexpr CGSize CGSizeApplyAffineTransform(CGSize s, const CGAffineTransform& t) noexcept {
    return {t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height};
}
// The smallest upright rectangle holding the four transformed corners.
constexpr CGRect CGRectApplyAffineTransform(CGRect r, const CGAffineTransform& t) noexcept {
    const CGFloat x0 = CGRectGetMinX(r), y0 = CGRectGetMinY(r);
    const CGFloat x1 = CGRectGetMaxX(r), y1 = CGRectGetMaxY(r);
    const CGPoint p[4] = {CGPointApplyAffineTransform({x0, y0}, t), CGPointApplyAffineTransform({x1, y0}, t),
                          CGPointApplyAffineTransform({x0, y1}, t), CGPointApplyAffineTransform({x1, y1}, t)};
    CGFloat minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (const CGPoint& q : p) {
        minX = q.x < minX ? q.x : minX;
        maxX = q.x > maxX ? q.x : maxX;
        minY = q.y < minY ? q.y : minY;
        maxY = q.y > maxY ? q.y : maxY;
    }
    return {{minX, minY}, {maxX - minX, maxY - minY}};
}

// ---------------------------------------------------------------------------
// Single-precision vectors and 4x4 matrices for the GL transform stacks

struct kmVec3 {
    float x = 0, y = 0, z = 0;
};

struct kmVec4 {
    float x = 0, y = 0, z = 0, w = 0;
};

// Column-major: the element in row r, column c is mat[4 * c + r]; the
// translation sits in mat[12], mat[13], mat[14].
struct kmMat4 {
    float mat[16] = {};
};

// ---------------------------------------------------------------------------
// Colours

struct _ccColor3B {
    std::uint8_t r = 0, g = 0, b = 0;
};
using ccColor3B = _ccColor3B;

struct _ccColor4B {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};
using ccColor4B = _ccColor4B;

struct _ccColor4F {
    float r = 0, g = 0, b = 0, a = 0;
};
using ccColor4F = _ccColor4F;

constexpr ccColor3B ccc3(std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept {
    return {r, g, b};
}
constexpr ccColor4B ccc4(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) noexcept {
    return {r, g, b, a};
}
constexpr ccColor4F ccc4f(float r, float g, float b, float a) noexcept {
    return {r, g, b, a};
}

inline constexpr ccColor3B ccWHITE{255, 255, 255};
inline constexpr ccColor3B ccBLACK{0, 0, 0};

// ---------------------------------------------------------------------------
// Vertex records handed to GL

struct _ccVertex2F {
    float x = 0, y = 0;
};
using ccVertex2F = _ccVertex2F;

struct _ccVertex3F {
    float x = 0, y = 0, z = 0;
};
using ccVertex3F = _ccVertex3F;

struct _ccTex2F {
    float u = 0, v = 0;
};
using ccTex2F = _ccTex2F;

struct _ccV3F_C4B_T2F {
    ccVertex3F vertices;
    ccColor4B colors;
    ccTex2F texCoords;
};
using ccV3F_C4B_T2F = _ccV3F_C4B_T2F;

// Corner order: top-left, bottom-left, top-right, bottom-right.
struct _ccV3F_C4B_T2F_Quad {
    ccV3F_C4B_T2F tl;
    ccV3F_C4B_T2F bl;
    ccV3F_C4B_T2F tr;
    ccV3F_C4B_T2F br;
};
using ccV3F_C4B_T2F_Quad = _ccV3F_C4B_T2F_Quad;

static_assert(sizeof(ccV3F_C4B_T2F) == 24, "GL reads the vertex as 24 packed bytes");
static_assert(sizeof(ccV3F_C4B_T2F_Quad) == 96, "GL reads a quad as four packed vertices");

// A 2D vertex: the draw node, the progress timer and the motion streak.
struct _ccV2F_C4B_T2F {
    ccVertex2F vertices;
    ccColor4B colors;
    ccTex2F texCoords;
};
using ccV2F_C4B_T2F = _ccV2F_C4B_T2F;
static_assert(sizeof(ccV2F_C4B_T2F) == 20, "GL reads the 2D vertex as 20 packed bytes");

struct _ccBlendFunc {
    std::uint32_t src = 1; // GL_ONE
    std::uint32_t dst = 0; // GL_ZERO
};
using ccBlendFunc = _ccBlendFunc;
