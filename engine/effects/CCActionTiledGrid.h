#pragma once
// Effects on the independent tiles of a CCTiledGrid3D: shaking, shattering,
// shuffling, fading out towards a corner or an edge, turning off at random,
// waves, jumps and splitting rows or columns apart. Tiles are visited column
// by column, row by row within a column, and each is rebuilt from its
// undistorted corners, so an effect's shape depends on its progress alone.
//
// The random effects draw from the C library's rand(); the shuffle and
// turn-off effects reseed it with their seed at start (unless the seed is
// kCCTileSeedContinue), so a fixed seed gives the same order on every run.

#include <cstdint>
#include <vector>

#include "engine/effects/CCActionGrid.h"

// A seed that keeps the current rand() sequence instead of reseeding it.
inline constexpr std::uint32_t kCCTileSeedContinue = 4294967295u;

class CCShakyTiles3D : public CCTiledGrid3DAction {
public:
    using CCGridAction::initWithDuration;
    static RefPtr<CCShakyTiles3D> actionWithDuration(double duration, CGSize gridSize, int range,
                                                     bool shakeZ);
    virtual bool initWithDuration(double duration, CGSize gridSize, int range, bool shakeZ);
    static RefPtr<CCShakyTiles3D> actionWithRange(int range, bool shakeZ, CGSize gridSize, double duration);
    bool initWithRange(int range, bool shakeZ, CGSize gridSize, double duration);

    RefPtr<CCAction> copy() const override;
    void update(double t) override;

private:
    int randrange_ = 0;
    bool shakeZ_ = false;
};

// The shaky offsets, drawn once on the first update and kept.
class CCShatteredTiles3D : public CCTiledGrid3DAction {
public:
    using CCGridAction::initWithDuration;
    static RefPtr<CCShatteredTiles3D> actionWithDuration(double duration, CGSize gridSize, int range,
                                                         bool shatterZ);
    virtual bool initWithDuration(double duration, CGSize gridSize, int range, bool shatterZ);
    static RefPtr<CCShatteredTiles3D> actionWithRange(int range, bool shatterZ, CGSize gridSize,
                                                      double duration);
    bool initWithRange(int range, bool shatterZ, CGSize gridSize, double duration);

    RefPtr<CCAction> copy() const override;
    void update(double t) override;

private:
    int randrange_ = 0;
    bool once_ = false;
    bool shatterZ_ = false;
};

// Where one tile of a shuffle is: its own cell, its offset to its target
// cell and its current offset, all in cells.
struct ShuffleTileMove {
    CGPoint position;
    CGPoint startPosition;
    CGPoint delta;
};

// Every tile slides to the cell of another, in an order the seed decides.
class CCShuffleTiles : public CCTiledGrid3DAction {
public:
    using CCGridAction::initWithDuration;
    static RefPtr<CCShuffleTiles> actionWithDuration(double duration, CGSize gridSize, std::uint32_t seed);
    virtual bool initWithDuration(double duration, CGSize gridSize, std::uint32_t seed);
    static RefPtr<CCShuffleTiles> actionWithSeed(int seed, CGSize gridSize, double duration);
    bool initWithSeed(int seed, CGSize gridSize, double duration);

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    void update(double t) override;

    // Fisher–Yates over rand(): for k from count down to 1, element k-1
    // trades places with element rand() mod k.
    static void shuffle(std::uint64_t* array, std::uint64_t count);
    // The offset, in cells, from the tile at `position` to its target cell.
    CGPoint getDelta(CGPoint position) const;
    void placeTile(CGPoint position, const ShuffleTileMove& move);

    std::uint32_t seed() const noexcept { return seed_; }
    const std::vector<std::uint64_t>& tilesOrder() const noexcept { return tilesOrder_; }

private:
    std::uint32_t seed_ = 0;
    std::uint64_t tilesCount_ = 0;
    std::vector<std::uint64_t> tilesOrder_;
    std::vector<ShuffleTileMove> tiles_;
};

// Tiles shrink away towards the top right corner: those nearest the bottom
// left go first.
class CCFadeOutTRTiles : public CCTiledGrid3DAction {
public:
    static RefPtr<CCFadeOutTRTiles> actionWithDuration(double duration, CGSize gridSize);
    RefPtr<CCAction> copy() const override { return copyAs<CCFadeOutTRTiles>(); }
    void update(double t) override;

    // How much of the tile at `position` is left at progress t: 0 gone, 1
    // whole (and anything above 1 whole too).
    virtual float testFunc(CGPoint position, double t) const;
    void turnOnTile(CGPoint position);
    void turnOffTile(CGPoint position);
    virtual void transformTile(CGPoint position, float distance);
};

// Towards the bottom left.
class CCFadeOutBLTiles : public CCFadeOutTRTiles {
public:
    static RefPtr<CCFadeOutBLTiles> actionWithDuration(double duration, CGSize gridSize);
    RefPtr<CCAction> copy() const override { return copyAs<CCFadeOutBLTiles>(); }
    float testFunc(CGPoint position, double t) const override;
};

// Upwards, row by row; tiles shrink in height only.
class CCFadeOutUpTiles : public CCFadeOutTRTiles {
public:
    static RefPtr<CCFadeOutUpTiles> actionWithDuration(double duration, CGSize gridSize);
    RefPtr<CCAction> copy() const override { return copyAs<CCFadeOutUpTiles>(); }
    float testFunc(CGPoint position, double t) const override;
    void transformTile(CGPoint position, float distance) override;
};

// Downwards.
class CCFadeOutDownTiles : public CCFadeOutUpTiles {
public:
    static RefPtr<CCFadeOutDownTiles> actionWithDuration(double duration, CGSize gridSize);
    RefPtr<CCAction> copy() const override { return copyAs<CCFadeOutDownTiles>(); }
    float testFunc(CGPoint position, double t) const override;
};

// Tiles vanish one by one in an order the seed decides.
class CCTurnOffTiles : public CCTiledGrid3DAction {
public:
    using CCGridAction::initWithDuration;
    static RefPtr<CCTurnOffTiles> actionWithDuration(double duration, CGSize gridSize, std::uint32_t seed);
    virtual bool initWithDuration(double duration, CGSize gridSize, std::uint32_t seed);
    static RefPtr<CCTurnOffTiles> actionWithSeed(int seed, CGSize gridSize, double duration);
    bool initWithSeed(int seed, CGSize gridSize, double duration);

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    void update(double t) override;

    static void shuffle(std::uint64_t* array, std::uint64_t count) { CCShuffleTiles::shuffle(array, count); }
    void turnOnTile(CGPoint position);
    void turnOffTile(CGPoint position);

    const std::vector<std::uint64_t>& tilesOrder() const noexcept { return tilesOrder_; }

private:
    std::uint32_t seed_ = 0;
    std::uint64_t tilesCount_ = 0;
    std::vector<std::uint64_t> tilesOrder_;
};

// Tiles rise and fall on z in waves across the grid, each tile flat.
class CCWavesTiles3D : public CCAmplitudeEffect<CCTiledGrid3DAction> {
public:
    using CCGridAction::initWithDuration;
    static RefPtr<CCWavesTiles3D> actionWithDuration(double duration, CGSize gridSize, unsigned long waves,
                                                     float amplitude);
    virtual bool initWithDuration(double duration, CGSize gridSize, unsigned long waves, float amplitude);
    static RefPtr<CCWavesTiles3D> actionWithWaves(int waves, float amplitude, CGSize gridSize,
                                                  double duration);
    bool initWithWaves(int waves, float amplitude, CGSize gridSize, double duration);

    RefPtr<CCAction> copy() const override;
    void update(double t) override;

private:
    std::uint64_t waves_ = 0;
};

// Tiles jump on z, neighbours out of step.
class CCJumpTiles3D : public CCAmplitudeEffect<CCTiledGrid3DAction> {
public:
    using CCGridAction::initWithDuration;
    static RefPtr<CCJumpTiles3D> actionWithDuration(double duration, CGSize gridSize, unsigned long jumps,
                                                    float amplitude);
    virtual bool initWithDuration(double duration, CGSize gridSize, unsigned long jumps, float amplitude);
    static RefPtr<CCJumpTiles3D> actionWithJumps(int jumps, float amplitude, CGSize gridSize,
                                                 double duration);
    bool initWithJumps(int jumps, float amplitude, CGSize gridSize, double duration);

    RefPtr<CCAction> copy() const override;
    void update(double t) override;

private:
    std::uint64_t jumps_ = 0;
};

// Rows slide out of the window, even rows to the left and odd ones to the right.
class CCSplitRows : public CCTiledGrid3DAction {
public:
    using CCGridAction::initWithDuration;
    static RefPtr<CCSplitRows> actionWithDuration(double duration, unsigned long rows);
    virtual bool initWithDuration(double duration, unsigned long rows);
    static RefPtr<CCSplitRows> actionWithRows(int rows, double duration);
    bool initWithRows(int rows, double duration);

    RefPtr<CCAction> copy() const override;
    // Takes the window's size in pixels.
    void startWithTarget(CCObject* target) override;
    void update(double t) override;

private:
    std::uint64_t rows_ = 0;
    CGSize winSize_;
};

// Columns slide out, even columns down and odd ones up.
class CCSplitCols : public CCTiledGrid3DAction {
public:
    using CCGridAction::initWithDuration;
    static RefPtr<CCSplitCols> actionWithDuration(double duration, unsigned long cols);
    virtual bool initWithDuration(double duration, unsigned long cols);
    static RefPtr<CCSplitCols> actionWithCols(int cols, double duration);
    bool initWithCols(int cols, double duration);

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    void update(double t) override;

private:
    std::uint64_t cols_ = 0;
    CGSize winSize_;
};
