#pragma once
// Effects on the continuous mesh: waves, flips, lens, ripple, shake, liquid,
// twirl and page turn. Each update rebuilds the vertices it touches from the
// undistorted ones, so an effect's shape depends on its progress alone.
// Wave-like terms use single-precision sine and cosine on arguments formed in
// double precision, and the constant 0.01 in single precision.

#include <cstdint>

#include "engine/effects/CCActionGrid.h"

class CCWaves3D : public CCAmplitudeEffect<CCGrid3DAction> {
public:
    using CCGridAction::initWithDuration;
    static RefPtr<CCWaves3D> actionWithDuration(double duration, CGSize gridSize, unsigned long waves,
                                                float amplitude);
    virtual bool initWithDuration(double duration, CGSize gridSize, unsigned long waves, float amplitude);
    // Older argument order.
    static RefPtr<CCWaves3D> actionWithWaves(int waves, float amplitude, CGSize gridSize, double duration);
    bool initWithWaves(int waves, float amplitude, CGSize gridSize, double duration);

    RefPtr<CCAction> copy() const override;
    void update(double t) override;

    std::uint64_t waves() const noexcept { return waves_; }

private:
    std::uint64_t waves_ = 0;
};

// Turns the node about its vertical axis over the duration (a 1 × 1 grid).
class CCFlipX3D : public CCGrid3DAction {
public:
    using CCGridAction::initWithDuration;
    static RefPtr<CCFlipX3D> actionWithDuration(double duration);
    // A 1 × 1 grid.
    bool initWithDuration(double duration) override;
    // Throws CCException("FlipX3D", "Grid size must be (1,1)") for any other size.
    virtual bool initWithSize(CGSize gridSize, double duration);

    RefPtr<CCAction> copy() const override;
    void update(double t) override;
};

// The same about the horizontal axis.
class CCFlipY3D : public CCFlipX3D {
public:
    static RefPtr<CCFlipY3D> actionWithDuration(double duration);
    RefPtr<CCAction> copy() const override;
    void update(double t) override;
};

// A lens bulging the picture around a point; the shape is computed when the
// lens is first drawn and again only after it moves.
class CCLens3D : public CCGrid3DAction {
public:
    using CCGridAction::initWithDuration;
    static RefPtr<CCLens3D> actionWithDuration(double duration, CGSize gridSize, CGPoint position,
                                               float radius);
    virtual bool initWithDuration(double duration, CGSize gridSize, CGPoint position, float radius);
    static RefPtr<CCLens3D> actionWithPosition(CGPoint position, float radius, CGSize gridSize,
                                               double duration);
    bool initWithPosition(CGPoint position, float radius, CGSize gridSize, double duration);

    RefPtr<CCAction> copy() const override;
    void update(double t) override;

    CGPoint position() const noexcept { return position_; }
    // A different position makes the shape be computed again.
    void setPosition(CGPoint position);
    float radius() const noexcept { return radius_; }
    float lensEffect() const noexcept { return lensEffect_; }
    void setLensEffect(float effect) noexcept { lensEffect_ = effect; }
    bool dirty() const noexcept { return dirty_; }

private:
    CGPoint position_;
    float radius_ = 0;
    float lensEffect_ = 0.7f;
    bool dirty_ = true;
};

// Circular waves running out from a point, fading towards the radius.
class CCRipple3D : public CCAmplitudeEffect<CCGrid3DAction> {
public:
    using CCGridAction::initWithDuration;
    static RefPtr<CCRipple3D> actionWithDuration(double duration, CGSize gridSize, CGPoint position,
                                                 float radius, int waves, float amplitude);
    virtual bool initWithDuration(double duration, CGSize gridSize, CGPoint position, float radius, int waves,
                                  float amplitude);
    static RefPtr<CCRipple3D> actionWithPosition(CGPoint position, float radius, int waves, float amplitude,
                                                 CGSize gridSize, double duration);
    bool initWithPosition(CGPoint position, float radius, int waves, float amplitude, CGSize gridSize,
                          double duration);

    RefPtr<CCAction> copy() const override;
    void update(double t) override;

    CGPoint position() const noexcept { return position_; }
    void setPosition(CGPoint position) noexcept { position_ = position; }

private:
    CGPoint position_;
    float radius_ = 0;
    std::uint64_t waves_ = 0;
};

// Every vertex jumps by a random offset of at most `range` points each
// update, drawn from the C library's rand(). A range of 0 or less moves nothing.
class CCShaky3D : public CCGrid3DAction {
public:
    using CCGridAction::initWithDuration;
    static RefPtr<CCShaky3D> actionWithDuration(double duration, CGSize gridSize, int range, bool shakeZ);
    virtual bool initWithDuration(double duration, CGSize gridSize, int range, bool shakeZ);
    static RefPtr<CCShaky3D> actionWithRange(int range, bool shakeZ, CGSize gridSize, double duration);
    bool initWithRange(int range, bool shakeZ, CGSize gridSize, double duration);

    RefPtr<CCAction> copy() const override;
    void update(double t) override;

private:
    int randrange_ = 0;
    bool shakeZ_ = false;
};

// Waves inside the border; the border vertices stay where they are.
class CCLiquid : public CCAmplitudeEffect<CCGrid3DAction> {
public:
    using CCGridAction::initWithDuration;
    static RefPtr<CCLiquid> actionWithDuration(double duration, CGSize gridSize, unsigned long waves,
                                               float amplitude);
    virtual bool initWithDuration(double duration, CGSize gridSize, unsigned long waves, float amplitude);
    static RefPtr<CCLiquid> actionWithWaves(int waves, float amplitude, CGSize gridSize, double duration);
    bool initWithWaves(int waves, float amplitude, CGSize gridSize, double duration);

    RefPtr<CCAction> copy() const override;
    void update(double t) override;

private:
    std::uint64_t waves_ = 0;
};

// Waves across the picture: vertical ones move x, horizontal ones move y.
class CCWaves : public CCAmplitudeEffect<CCGrid3DAction> {
public:
    using CCGridAction::initWithDuration;
    static RefPtr<CCWaves> actionWithDuration(double duration, CGSize gridSize, unsigned long waves,
                                              float amplitude, bool horizontal, bool vertical);
    virtual bool initWithDuration(double duration, CGSize gridSize, unsigned long waves, float amplitude,
                                  bool horizontal, bool vertical);
    static RefPtr<CCWaves> actionWithWaves(int waves, float amplitude, bool horizontal, bool vertical,
                                           CGSize gridSize, double duration);
    bool initWithWaves(int waves, float amplitude, bool horizontal, bool vertical, CGSize gridSize,
                       double duration);

    RefPtr<CCAction> copy() const override;
    void update(double t) override;

private:
    std::uint64_t waves_ = 0;
    bool vertical_ = false;
    bool horizontal_ = false;
};

// Turns the picture about a point by an angle that grows with each vertex's
// distance, in grid cells, from the grid's centre.
class CCTwirl : public CCAmplitudeEffect<CCGrid3DAction> {
public:
    using CCGridAction::initWithDuration;
    static RefPtr<CCTwirl> actionWithDuration(double duration, CGSize gridSize, CGPoint position,
                                              unsigned long twirls, float amplitude);
    virtual bool initWithDuration(double duration, CGSize gridSize, CGPoint position, unsigned long twirls,
                                  float amplitude);
    static RefPtr<CCTwirl> actionWithPosition(CGPoint position, int twirls, float amplitude, CGSize gridSize,
                                              double duration);
    bool initWithPosition(CGPoint position, int twirls, float amplitude, CGSize gridSize, double duration);

    RefPtr<CCAction> copy() const override;
    void update(double t) override;

    CGPoint position() const noexcept { return position_; }
    void setPosition(CGPoint position) noexcept { position_ = position; }

private:
    CGPoint position_;
    std::uint64_t twirls_ = 0;
};

// A page curling up from the bottom right about a cone.
class CCPageTurn3D : public CCGrid3DAction {
public:
    static RefPtr<CCPageTurn3D> actionWithDuration(double duration, CGSize gridSize);
    RefPtr<CCAction> copy() const override { return copyAs<CCPageTurn3D>(); }
    void update(double t) override;
};
