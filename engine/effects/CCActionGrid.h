#pragma once
// Grid actions: interval actions that distort their target node through a
// grid. On start they install a new grid on the node and switch it on, or
// take over the node's grid when a CCReuseGrid asked for that; on every
// update they rewrite the grid's vertices from its undistorted ones.
//
//     node->runAction(CCSequence::actions({
//         CCWaves3D::actionWithDuration(2, CGSizeMake(15, 10), 5, 40).get(),
//         CCReuseGrid::actionWithTimes(1).get(),            // keep the last shape...
//         CCLens3D::actionWithDuration(1, CGSizeMake(15, 10), centre, 120).get(),  // ...as the start
//         CCStopGrid::action().get()}).get());
//
// Also here: the amplitude modifiers, which drive an effect's amplitude rate
// over their own duration, and the two instant grid actions.

#include <cstdint>

#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/effects/CCGrid.h"

class CCGridAction : public CCActionInterval {
public:
    using CCActionInterval::initWithDuration;
    static RefPtr<CCGridAction> actionWithDuration(double duration, CGSize gridSize);
    virtual bool initWithDuration(double duration, CGSize gridSize);
    // Older argument order.
    static RefPtr<CCGridAction> actionWithSize(CGSize gridSize, double duration);
    bool initWithSize(CGSize gridSize, double duration) { return initWithDuration(duration, gridSize); }

    CGSize gridSize() const noexcept { return gridSize_; }
    void setGridSize(CGSize gridSize) noexcept { gridSize_ = gridSize; }

    // A new grid of the kind this action distorts; the base throws
    // CCException("GridBase", "Abstract class needs implementation").
    virtual RefPtr<CCGridBase> grid() const;
    // Throws CCException("GridBase", "Cannot reuse grid") when a reuse is
    // pending on a grid that is inactive, of another size or another kind.
    void startWithTarget(CCObject* target) override;
    // The action played backwards in time.
    RefPtr<CCFiniteTimeAction> reverse() const override;
    RefPtr<CCAction> copy() const override;

protected:
    // A new unstarted instance of the same class with this duration and size.
    template <class T> RefPtr<CCAction> copyAs() const {
        return makeInit<T>(
            static_cast<bool (CCGridAction::*)(double, CGSize)>(&CCGridAction::initWithDuration), duration(),
            gridSize_);
    }
    CCGridBase* targetGrid() const;

private:
    CGSize gridSize_;
};

// Effects on the continuous mesh.
class CCGrid3DAction : public CCGridAction {
public:
    static RefPtr<CCGrid3DAction> actionWithDuration(double duration, CGSize gridSize);
    RefPtr<CCGridBase> grid() const override;
    RefPtr<CCAction> copy() const override { return copyAs<CCGrid3DAction>(); }

    // The target's vertices (all zero without a grid). Positions must lie
    // within the grid.
    ccVertex3F vertex(CGPoint position) const;
    ccVertex3F originalVertex(CGPoint position) const;
    void setVertex(CGPoint position, ccVertex3F vertex);

protected:
    // The target's continuous mesh, or null.
    CCGrid3D* mesh() const;
};

// Effects on the independent tiles.
class CCTiledGrid3DAction : public CCGridAction {
public:
    static RefPtr<CCTiledGrid3DAction> actionWithDuration(double duration, CGSize gridSize);
    RefPtr<CCGridBase> grid() const override;
    RefPtr<CCAction> copy() const override { return copyAs<CCTiledGrid3DAction>(); }

    // The target's tiles (all zero without a grid). Positions must lie
    // within the grid.
    ccQuad3 tile(CGPoint position) const;
    ccQuad3 originalTile(CGPoint position) const;
    void setTile(CGPoint position, ccQuad3 coords);

protected:
    // The target's tiled mesh, or null.
    CCTiledGrid3D* tiles() const;
};

// The amplitude that the wave-like effects share, and its rate, which the
// amplitude modifiers drive (1 at creation).
template <class Base> class CCAmplitudeEffect : public Base {
public:
    float amplitude() const noexcept { return amplitude_; }
    void setAmplitude(float amplitude) noexcept { amplitude_ = amplitude; }
    float amplitudeRate() const noexcept { return amplitudeRate_; }
    void setAmplitudeRate(float rate) override { amplitudeRate_ = rate; }
    float getAmplitudeRate() const override { return amplitudeRate_; }

protected:
    float amplitude_ = 0;
    float amplitudeRate_ = 1;
};

// ---- amplitude modifiers ----------------------------------------------------------

// Runs another action (one with an amplitude rate) with the same progress,
// setting its amplitude rate from its own progress first.
class CCAmplitudeModifier : public CCActionInterval {
public:
    using CCActionInterval::initWithDuration;
    virtual bool initWithAction(CCActionInterval* action, double duration);

    float rate() const noexcept { return rate_; }
    void setRate(float rate) noexcept { rate_ = rate; }
    CCActionInterval* innerAction() const noexcept { return other_.get(); }

    void startWithTarget(CCObject* target) override;
    void update(double t) override;

protected:
    // The amplitude rate at progress t.
    virtual float rateAt(double t) const = 0;

private:
    float rate_ = 1;
    RefPtr<CCActionInterval> other_;
};

// The rate rises as t^rate.
class CCAccelAmplitude : public CCAmplitudeModifier {
public:
    static RefPtr<CCAccelAmplitude> actionWithAction(CCActionInterval* action, double duration);
    RefPtr<CCAction> copy() const override;
    RefPtr<CCFiniteTimeAction> reverse() const override;

protected:
    float rateAt(double t) const override;
};

// The rate falls as (1 - t)^rate.
class CCDeccelAmplitude : public CCAmplitudeModifier {
public:
    static RefPtr<CCDeccelAmplitude> actionWithAction(CCActionInterval* action, double duration);
    RefPtr<CCAction> copy() const override;
    RefPtr<CCFiniteTimeAction> reverse() const override;

protected:
    float rateAt(double t) const override;
};

// The rate rises to 1 at the middle and falls again.
class CCAccelDeccelAmplitude : public CCAmplitudeModifier {
public:
    static RefPtr<CCAccelDeccelAmplitude> actionWithAction(CCActionInterval* action, double duration);
    RefPtr<CCAction> copy() const override;
    RefPtr<CCFiniteTimeAction> reverse() const override;

protected:
    float rateAt(double t) const override;
};

// ---- instant grid actions ---------------------------------------------------------

// Switches the target's active grid off.
class CCStopGrid : public CCActionInstant {
public:
    CC_CONSTRUCTOR(CCStopGrid, action)
    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
};

// Lets the next `times` grid actions take over the target's active grid with
// its current shape as their start.
class CCReuseGrid : public CCActionInstant {
public:
    static RefPtr<CCReuseGrid> actionWithTimes(int times);
    virtual bool initWithTimes(int times);
    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;

    int times() const noexcept { return times_; }

private:
    int times_ = 0;
};
