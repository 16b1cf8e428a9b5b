/*
 * Implements the concrete effects on the continuous mesh. Each effect has a factory that makes it
 * and runs its init, returning null when the init fails; the older-order factories and inits
 * forward to these, and copy rebuilds the effect from its stored parameters. Each update(t) builds
 * its shape from the grid's original vertices rather than its current ones, so shapes do not pile
 * up from frame to frame. The wave-like effects share the phase 2π·t·waves and scale their
 * amplitude by amplitudeRate_, which the amplitude modifiers drive. Lens3D computes its shape only
 * when marked dirty, Shaky3D draws new offsets on every call, and PageTurn3D curls the page around
 * a cone.
 */
#include "engine/effects/CCActionGrid3D.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/effects/ccGridEffectMath.h"

namespace {

using grideffects::kPi;
using grideffects::randomOffset;
// Turns a coordinate in points into radians of phase: a vertex 100 points further along is 1
// radian ahead in the wave.
constexpr float kWaveScale = 0.01f;

// The phase every wave-like effect shares at progress t.
double wavePhase(double t, std::uint64_t waves) {
    // Over the whole action the wave runs through `waves` full cycles. For example, with waves 5
    // at t = 0.5 the phase is 5π.
    return kPi * t * static_cast<double>(waves) * 2;
}

float sinOf(double x) {
    // The argument is rounded to float before the sine, so the phase is taken at float precision.
    return std::sin(static_cast<float>(x));
}

float cosOf(double x) {
    return std::cos(static_cast<float>(x));
}

// Calls f(i, j) for every vertex of the grid (0...w, 0...h), columns first.
template <class F> void forEachVertex(CGSize gridSize, F&& f) {
    // The grid size is truncated to int, and both bounds are inclusive, so a 15 × 10 grid visits
    // 16 × 11 = 176 vertices.
    const auto w = static_cast<int>(gridSize.width), h = static_cast<int>(gridSize.height);
    for (int i = 0; i <= w; ++i)
        for (int j = 0; j <= h; ++j)
            f(i, j);
}

double length(double x, double y) {
    return std::sqrt(x * x + y * y);
}

} // namespace

// ---- CCWaves3D ----------------------------------------------------------------------

RefPtr<CCWaves3D> CCWaves3D::actionWithDuration(double duration, CGSize gridSize, unsigned long waves,
                                                float amplitude) {
    auto action = makeRef<CCWaves3D>();
    // Yields null instead of a half-made action when the init fails.
    if (!action->initWithDuration(duration, gridSize, waves, amplitude)) return nullptr;
    return action;
}

bool CCWaves3D::initWithDuration(double duration, CGSize gridSize, unsigned long waves, float amplitude) {
    if (!CCGridAction::initWithDuration(duration, gridSize)) return false;
    waves_ = waves;
    amplitude_ = amplitude;
    // The rate goes back to 1 here, so a re-init drops any rate that a modifier has set.
    amplitudeRate_ = 1;
    return true;
}

RefPtr<CCWaves3D> CCWaves3D::actionWithWaves(int waves, float amplitude, CGSize gridSize, double duration) {
    return actionWithDuration(duration, gridSize, static_cast<unsigned long>(waves), amplitude);
}

bool CCWaves3D::initWithWaves(int waves, float amplitude, CGSize gridSize, double duration) {
    return initWithDuration(duration, gridSize, static_cast<unsigned long>(waves), amplitude);
}

RefPtr<CCAction> CCWaves3D::copy() const {
    // The copy starts again with amplitude rate 1.
    return actionWithDuration(duration(), gridSize(), waves_, amplitude_);
}

void CCWaves3D::update(double t) {
    const double phase = wavePhase(t, waves_);
    forEachVertex(gridSize(), [&](int i, int j) {
        const CGPoint at = ccp(i, j);
        ccVertex3F v = originalVertex(at);
        // Vertices with the same x + y rise together, so the crests run diagonally. With amplitude
        // 40, rate 1 and phase 0, the vertex (50, 50) rises by sin(1)·40 ≈ 33.7.
        v.z += sinOf(phase + static_cast<double>((v.y + v.x) * kWaveScale)) * amplitude_ * amplitudeRate_;
        setVertex(at, v);
    });
}

// ---- CCFlipX3D / CCFlipY3D ----------------------------------------------------------

RefPtr<CCFlipX3D> CCFlipX3D::actionWithDuration(double duration) {
    auto action = makeRef<CCFlipX3D>();
    if (!action->initWithDuration(duration)) return nullptr;
    return action;
}

bool CCFlipX3D::initWithDuration(double duration) {
    return initWithSize(CGSizeMake(1, 1), duration);
}

bool CCFlipX3D::initWithSize(CGSize gridSize, double duration) {
    // A grid size other than 1 × 1 throws here instead of making the init return false.
    if (gridSize.width != 1 || gridSize.height != 1) throw CCException("FlipX3D", "Grid size must be (1,1)");
    return CCGridAction::initWithDuration(duration, gridSize);
}

RefPtr<CCAction> CCFlipX3D::copy() const {
    auto action = makeRef<CCFlipX3D>();
    if (!action->initWithSize(gridSize(), duration())) return nullptr;
    return action;
}

namespace {

// The flip of a 1 × 1 grid along one axis (x or y): the near pair of
// corners moves to the turning edge and out of the screen, the far pair by
// as much towards it and into the screen.
struct FlipCorners {
    CGPoint near1, near2, far1, far2;
};

// One flip for both axes: `along` selects the coordinate that is flipped, and z gives depth.
void flip(CCGrid3DAction& action, double t, float ccVertex3F::*along) {
    // At t = 1 the angle is π, so the sine used for depth is back to 0 and cos(angle / 2) has
    // fallen to 0.
    const double angle = kPi * t;
    const float mz = sinOf(angle);
    const float mcos = cosOf(angle / 2);

    const ccVertex3F high = action.originalVertex(ccp(1, 1)), low = action.originalVertex(ccp(0, 0));
    // The corners (1, 1) and (0, 0) decide which pair lies further along the axis, and m is the
    // larger of their two coordinates.
    const bool highFurther = high.*along > low.*along;
    const float m = highFurther ? high.*along : low.*along;
    FlipCorners c;
    // For x the pairs are columns of corners; for y they are rows.
    if (along == &ccVertex3F::x) {
        c = highFurther ? FlipCorners{ccp(0, 0), ccp(0, 1), ccp(1, 0), ccp(1, 1)}
                        : FlipCorners{ccp(1, 0), ccp(1, 1), ccp(0, 0), ccp(0, 1)};
    } else {
        c = highFurther ? FlipCorners{ccp(0, 0), ccp(1, 0), ccp(0, 1), ccp(1, 1)}
                        : FlipCorners{ccp(0, 1), ccp(1, 1), ccp(0, 0), ccp(1, 0)};
    }
    // d runs from 0 to m: with m = 100 at t = 0.5 it is 100·(1 − 0.7071) ≈ 29.3.
    const float d = m - m * mcos;
    // The depth offset peaks at the middle of the flip: with m = 100 at t = 0.5 it is 25, and it
    // is 0 at both ends.
    const float dz = std::fabs(std::floor(m * mz / 4.0f));
    for (CGPoint at : {c.near1, c.near2}) {
        ccVertex3F v = action.originalVertex(at);
        // The near pair's coordinate is set to d rather than moved by it. At t = 1 the near
        // corners stand at m and the far ones at m − m = 0, so the two sides have swapped.
        v.*along = d;
        v.z += dz;
        action.setVertex(at, v);
    }
    for (CGPoint at : {c.far1, c.far2}) {
        ccVertex3F v = action.originalVertex(at);
        v.*along -= d;
        v.z -= dz;
        action.setVertex(at, v);
    }
}

} // namespace

void CCFlipX3D::update(double t) {
    // Without a grid there is nothing to flip, so the update does no work.
    if (mesh()) flip(*this, t, &ccVertex3F::x);
}

RefPtr<CCFlipY3D> CCFlipY3D::actionWithDuration(double duration) {
    auto action = makeRef<CCFlipY3D>();
    if (!action->initWithDuration(duration)) return nullptr;
    return action;
}

RefPtr<CCAction> CCFlipY3D::copy() const {
    auto action = makeRef<CCFlipY3D>();
    if (!action->initWithSize(gridSize(), duration())) return nullptr;
    return action;
}

void CCFlipY3D::update(double t) {
    // The same flip along y.
    if (mesh()) flip(*this, t, &ccVertex3F::y);
}

// ---- CCLens3D -----------------------------------------------------------------------

RefPtr<CCLens3D> CCLens3D::actionWithDuration(double duration, CGSize gridSize, CGPoint position,
                                              float radius) {
    auto action = makeRef<CCLens3D>();
    if (!action->initWithDuration(duration, gridSize, position, radius)) return nullptr;
    return action;
}

bool CCLens3D::initWithDuration(double duration, CGSize gridSize, CGPoint position, float radius) {
    if (!CCGridAction::initWithDuration(duration, gridSize)) return false;
    // A sentinel value, so that setPosition stores any position other than (−1, −1). dirty_ is set
    // below in any case.
    position_ = ccp(-1, -1);
    setPosition(position);
    radius_ = radius;
    // lensEffect_ is both the exponent of the falloff and the factor applied to the bulge.
    lensEffect_ = 0.7f;
    dirty_ = true;
    return true;
}

RefPtr<CCLens3D> CCLens3D::actionWithPosition(CGPoint position, float radius, CGSize gridSize,
                                              double duration) {
    return actionWithDuration(duration, gridSize, position, radius);
}

bool CCLens3D::initWithPosition(CGPoint position, float radius, CGSize gridSize, double duration) {
    return initWithDuration(duration, gridSize, position, radius);
}

RefPtr<CCAction> CCLens3D::copy() const {
    return actionWithDuration(duration(), gridSize(), position_, radius_);
}

void CCLens3D::setPosition(CGPoint position) {
    // Moving the lens to the point where it already is does not force a new computation.
    if (CGPointEqualToPoint(position, position_)) return;
    position_ = position;
    dirty_ = true;
}

void CCLens3D::update(double /*t*/) {
    // Only a computed shape clears the flag: an update before the node has
    // its grid must not use up the first computation.
    if (!dirty_ || !mesh()) return;
    // t is not used: the shape depends only on the position and the radius, so it is computed once
    // after each change.
    forEachVertex(gridSize(), [&](int i, int j) {
        const CGPoint at = ccp(i, j);
        ccVertex3F v = originalVertex(at);
        const double dx = position_.x - v.x, dy = position_.y - v.y;
        const double r = length(dx, dy);
        // r > 0 excludes the vertex at the centre, whose direction dx / r would divide by zero.
        // Vertices at or beyond the radius keep their original position.
        if (r > 0 && r < radius_) {
            // k is ((radius − r) / radius)^0.7, computed through exp and log. With radius 100 and
            // r = 50 it is 0.5^0.7 ≈ 0.616.
            const auto k = std::exp(std::log(static_cast<float>((radius_ - r) / radius_)) * lensEffect_);
            // |unit(d) · radius · k| is radius · k.
            const double bulge = length(dx / r * radius_ * k, dy / r * radius_ * k);
            v.z += static_cast<float>(bulge * lensEffect_);
        }
        // Every vertex is written, including those outside the lens, so the shape for an earlier
        // position is erased.
        setVertex(at, v);
    });
    dirty_ = false;
}

// ---- CCRipple3D ---------------------------------------------------------------------

RefPtr<CCRipple3D> CCRipple3D::actionWithDuration(double duration, CGSize gridSize, CGPoint position,
                                                  float radius, int waves, float amplitude) {
    auto action = makeRef<CCRipple3D>();
    if (!action->initWithDuration(duration, gridSize, position, radius, waves, amplitude)) return nullptr;
    return action;
}

bool CCRipple3D::initWithDuration(double duration, CGSize gridSize, CGPoint position, float radius, int waves,
                                  float amplitude) {
    if (!CCGridAction::initWithDuration(duration, gridSize)) return false;
    position_ = position;
    radius_ = radius;
    waves_ = static_cast<std::uint64_t>(waves);
    amplitude_ = amplitude;
    amplitudeRate_ = 1;
    return true;
}

RefPtr<CCRipple3D> CCRipple3D::actionWithPosition(CGPoint position, float radius, int waves, float amplitude,
                                                  CGSize gridSize, double duration) {
    return actionWithDuration(duration, gridSize, position, radius, waves, amplitude);
}

bool CCRipple3D::initWithPosition(CGPoint position, float radius, int waves, float amplitude, CGSize gridSize,
                                  double duration) {
    return initWithDuration(duration, gridSize, position, radius, waves, amplitude);
}

RefPtr<CCAction> CCRipple3D::copy() const {
    return actionWithDuration(duration(), gridSize(), position_, radius_, static_cast<int>(waves_),
                              amplitude_);
}

void CCRipple3D::update(double t) {
    const double phase = wavePhase(t, waves_);
    forEachVertex(gridSize(), [&](int i, int j) {
        const CGPoint at = ccp(i, j);
        ccVertex3F v = originalVertex(at);
        const double r = length(position_.x - v.x, position_.y - v.y);
        // Unlike the lens, the centre vertex is included here, because no division by r takes
        // place.
        if (r < radius_) {
            const double inside = radius_ - r;
            const double q = inside / radius_;
            // The offset inside·0.1 makes the rings travel outwards, and the factor q² fades them
            // out towards the edge: with radius 100 and r = 50 the amplitude is scaled by 0.25.
            v.z += static_cast<float>(sinOf(phase + inside * 0.1f) * amplitude_ * amplitudeRate_ * q * q);
        }
        setVertex(at, v);
    });
}

// ---- CCShaky3D ----------------------------------------------------------------------

RefPtr<CCShaky3D> CCShaky3D::actionWithDuration(double duration, CGSize gridSize, int range, bool shakeZ) {
    auto action = makeRef<CCShaky3D>();
    if (!action->initWithDuration(duration, gridSize, range, shakeZ)) return nullptr;
    return action;
}

bool CCShaky3D::initWithDuration(double duration, CGSize gridSize, int range, bool shakeZ) {
    if (!CCGridAction::initWithDuration(duration, gridSize)) return false;
    randrange_ = range;
    shakeZ_ = shakeZ;
    return true;
}

RefPtr<CCShaky3D> CCShaky3D::actionWithRange(int range, bool shakeZ, CGSize gridSize, double duration) {
    return actionWithDuration(duration, gridSize, range, shakeZ);
}

bool CCShaky3D::initWithRange(int range, bool shakeZ, CGSize gridSize, double duration) {
    return initWithDuration(duration, gridSize, range, shakeZ);
}

RefPtr<CCAction> CCShaky3D::copy() const {
    return actionWithDuration(duration(), gridSize(), randrange_, shakeZ_);
}

// t is not used: every update draws fresh offsets around the original vertices, so the shaking
// never drifts away from the node's shape.
void CCShaky3D::update(double /*t*/) {
    if (!mesh()) return;
    forEachVertex(gridSize(), [&](int i, int j) {
        const CGPoint at = ccp(i, j);
        ccVertex3F v = originalVertex(at);
        // Each coordinate gets its own draw from randomOffset for this range.
        v.x += randomOffset(randrange_);
        v.y += randomOffset(randrange_);
        if (shakeZ_) v.z += randomOffset(randrange_);
        setVertex(at, v);
    });
}

// ---- CCLiquid -----------------------------------------------------------------------

RefPtr<CCLiquid> CCLiquid::actionWithDuration(double duration, CGSize gridSize, unsigned long waves,
                                              float amplitude) {
    auto action = makeRef<CCLiquid>();
    if (!action->initWithDuration(duration, gridSize, waves, amplitude)) return nullptr;
    return action;
}

bool CCLiquid::initWithDuration(double duration, CGSize gridSize, unsigned long waves, float amplitude) {
    if (!CCGridAction::initWithDuration(duration, gridSize)) return false;
    waves_ = waves;
    amplitude_ = amplitude;
    amplitudeRate_ = 1;
    return true;
}

RefPtr<CCLiquid> CCLiquid::actionWithWaves(int waves, float amplitude, CGSize gridSize, double duration) {
    return actionWithDuration(duration, gridSize, static_cast<unsigned long>(waves), amplitude);
}

bool CCLiquid::initWithWaves(int waves, float amplitude, CGSize gridSize, double duration) {
    return initWithDuration(duration, gridSize, static_cast<unsigned long>(waves), amplitude);
}

RefPtr<CCAction> CCLiquid::copy() const {
    return actionWithDuration(duration(), gridSize(), waves_, amplitude_);
}

void CCLiquid::update(double t) {
    const double phase = wavePhase(t, waves_);
    const auto w = static_cast<int>(gridSize().width), h = static_cast<int>(gridSize().height);
    // Only the interior vertices are written, so the grid's outline is never moved by this effect.
    // A 15 × 10 grid has 14 × 9 = 126 interior vertices.
    for (int i = 1; i < w; ++i) {
        for (int j = 1; j < h; ++j) {
            const CGPoint at = ccp(i, j);
            ccVertex3F v = originalVertex(at);
            const float a = amplitude_ * amplitudeRate_;
            const float x = v.x, y = v.y;
            // Each axis is moved by a sine of its own coordinate.
            v.x = x + sinOf(phase + static_cast<double>(x * kWaveScale)) * a;
            v.y = y + sinOf(phase + static_cast<double>(y * kWaveScale)) * a;
            setVertex(at, v);
        }
    }
}

// ---- CCWaves ------------------------------------------------------------------------

RefPtr<CCWaves> CCWaves::actionWithDuration(double duration, CGSize gridSize, unsigned long waves,
                                            float amplitude, bool horizontal, bool vertical) {
    auto action = makeRef<CCWaves>();
    if (!action->initWithDuration(duration, gridSize, waves, amplitude, horizontal, vertical)) return nullptr;
    return action;
}

bool CCWaves::initWithDuration(double duration, CGSize gridSize, unsigned long waves, float amplitude,
                               bool horizontal, bool vertical) {
    if (!CCGridAction::initWithDuration(duration, gridSize)) return false;
    waves_ = waves;
    amplitude_ = amplitude;
    amplitudeRate_ = 1;
    horizontal_ = horizontal;
    vertical_ = vertical;
    return true;
}

RefPtr<CCWaves> CCWaves::actionWithWaves(int waves, float amplitude, bool horizontal, bool vertical,
                                         CGSize gridSize, double duration) {
    return actionWithDuration(duration, gridSize, static_cast<unsigned long>(waves), amplitude, horizontal,
                              vertical);
}

bool CCWaves::initWithWaves(int waves, float amplitude, bool horizontal, bool vertical, CGSize gridSize,
                            double duration) {
    return initWithDuration(duration, gridSize, static_cast<unsigned long>(waves), amplitude, horizontal,
                            vertical);
}

RefPtr<CCAction> CCWaves::copy() const {
    return actionWithDuration(duration(), gridSize(), waves_, amplitude_, horizontal_, vertical_);
}

void CCWaves::update(double t) {
    const double phase = wavePhase(t, waves_);
    forEachVertex(gridSize(), [&](int i, int j) {
        const CGPoint at = ccp(i, j);
        ccVertex3F v = originalVertex(at);
        const float a = amplitude_ * amplitudeRate_;
        // vertical_ moves x by a sine of y, and horizontal_ moves y by a sine of x; either flag
        // can be on without the other.
        if (vertical_) v.x += sinOf(phase + static_cast<double>(v.y * kWaveScale)) * a;
        if (horizontal_) v.y += sinOf(phase + static_cast<double>(v.x * kWaveScale)) * a;
        setVertex(at, v);
    });
}

// ---- CCTwirl ------------------------------------------------------------------------

RefPtr<CCTwirl> CCTwirl::actionWithDuration(double duration, CGSize gridSize, CGPoint position,
                                            unsigned long twirls, float amplitude) {
    auto action = makeRef<CCTwirl>();
    if (!action->initWithDuration(duration, gridSize, position, twirls, amplitude)) return nullptr;
    return action;
}

bool CCTwirl::initWithDuration(double duration, CGSize gridSize, CGPoint position, unsigned long twirls,
                               float amplitude) {
    if (!CCGridAction::initWithDuration(duration, gridSize)) return false;
    position_ = position;
    twirls_ = twirls;
    amplitude_ = amplitude;
    amplitudeRate_ = 1;
    return true;
}

RefPtr<CCTwirl> CCTwirl::actionWithPosition(CGPoint position, int twirls, float amplitude, CGSize gridSize,
                                            double duration) {
    return actionWithDuration(duration, gridSize, position, static_cast<unsigned long>(twirls), amplitude);
}

bool CCTwirl::initWithPosition(CGPoint position, int twirls, float amplitude, CGSize gridSize,
                               double duration) {
    return initWithDuration(duration, gridSize, position, static_cast<unsigned long>(twirls), amplitude);
}

RefPtr<CCAction> CCTwirl::copy() const {
    return actionWithDuration(duration(), gridSize(), position_, twirls_, amplitude_);
}

void CCTwirl::update(double t) {
    const CGPoint c = position_;
    // The half-sizes are in grid cells, so the swirl's strength depends on a vertex's index
    // distance from the grid's centre, not on its distance in points.
    const double halfW = gridSize().width / 2, halfH = gridSize().height / 2;
    // cos(π/2 + x) = −sin(x): the swirl starts at 0 and swings back and forth `twirls` times over
    // the action.
    const float turn = cosOf(kPi / 2 + t * kPi * static_cast<double>(twirls_) * 2);
    forEachVertex(gridSize(), [&](int i, int j) {
        const CGPoint at = ccp(i, j);
        ccVertex3F v = originalVertex(at);
        const double r = length(i - halfW, j - halfH);
        // The angle grows with distance from the grid centre. On a 15 × 10 grid the corner (0, 0)
        // is 9.01 cells out, giving 0.901 radians when amplitude, rate and turn are all 1.
        const auto a = static_cast<float>(r * turn * 0.1f * amplitude_ * amplitudeRate_);
        const float sa = std::sin(a), ca = std::cos(a);
        const double dx = v.x - c.x, dy = v.y - c.y;
        // Rotates each vertex's offset from position_ by −a, so the vertices turn about position_
        // and not about the grid centre.
        v.x = static_cast<float>(c.x + dx * ca + dy * sa);
        v.y = static_cast<float>(c.y - dx * sa + dy * ca);
        setVertex(at, v);
    });
}

// ---- CCPageTurn3D -------------------------------------------------------------------

RefPtr<CCPageTurn3D> CCPageTurn3D::actionWithDuration(double duration, CGSize gridSize) {
    return makeInit<CCPageTurn3D>(
        static_cast<bool (CCGridAction::*)(double, CGSize)>(&CCGridAction::initWithDuration), duration,
        gridSize);
}

void CCPageTurn3D::update(double t) {
    constexpr float kHalfPi = 1.5707964f;
    const float time = static_cast<float>(t);
    // The cone's apex stays at y = −100 until t = 0.25 and then drops: at t = 1 it is at −100 −
    // 500·0.75² = −381.25.
    const float tt = std::max(time - 0.25f, 0.0f);
    const float ay = -100 - 500 * tt * tt;
    // The cone's angle closes from π/2 at t = 0, through π/4 at t = 0.25, to 0 at t = 1.
    const float theta = kHalfPi - kHalfPi * std::sqrt(time);
    const float sinTheta = std::sin(theta), cosTheta = std::cos(theta);
    forEachVertex(gridSize(), [&](int i, int j) {
        const CGPoint at = ccp(i, j);
        ccVertex3F p = originalVertex(at);
        // R is the vertex's distance from the apex (0, ay), and r is the radius of the circle it
        // follows on the cone.
        const float R = std::sqrt(p.x * p.x + (p.y - ay) * (p.y - ay));
        const float r = R * sinTheta;
        if (sinTheta <= 0) {
            // At the end of the turn the cone closes and β would be 0/0: the
            // limit is every point folded onto the axis, flat on the page.
            p.x = 0;
            p.y = R + ay;
            p.z = 0;
        } else {
            // β is the angle the point turns through around the cone's axis; a narrower cone
            // (smaller sin θ) makes it larger.
            const float beta = std::asin(p.x / R) / sinTheta;
            const float cosBeta = std::cos(beta);
            // Past π the point has wrapped around the cone: pulled onto the axis.
            p.x = beta <= kPi ? r * std::sin(beta) : 0;
            p.y = R + ay - r * (1 - cosBeta) * sinTheta;
            p.z = r * (1 - cosBeta) * cosTheta / 7;
        }
        // Every vertex gets a depth of at least 0.5, including the flat points at the end of the
        // turn.
        if (p.z < 0.5f) p.z = 0.5f;
        setVertex(at, p);
    });
}
