/*
 * Moves, hides, shrinks or lifts whole tiles of a tiled grid: shaking, shattering, shuffling, the
 * fades, turning tiles off, waves, jumps, and splitting rows or columns apart. Nearly every update
 * copies a tile from originalTile, changes the copy and writes it back with setTile, so a frame
 * depends only on t, or on fresh rand() draws for the shakes, and never on the frame before; the
 * shattered tiles are the exception and change only once. Shuffle and turn-off build a shuffled
 * list of tile numbers in startWithTarget, and their updates do nothing until it exists. Tile
 * numbers run column by column: number = i * rows + j.
 */
#include "engine/effects/CCActionTiledGrid.h"

#include <cmath>
#include <cstdlib>
#include <numeric>
#include <utility>

#include "engine/core/ccEngineContext.h"

#include "engine/effects/ccGridEffectMath.h"

namespace {

using grideffects::kPi;
using grideffects::randomOffset;

// Calls f(i, j) for every tile, column by column, row by row within a column.
template <class F> void forEachTile(CGSize gridSize, F&& f) {
    // Both sizes are truncated, so a 2.7 × 3 grid visits 2 × 3 tiles; a width or height below 1
    // visits none.
    const auto w = static_cast<int>(gridSize.width), h = static_cast<int>(gridSize.height);
    for (int i = 0; i < w; ++i)
        for (int j = 0; j < h; ++j)
            f(i, j);
}

// The shaky offsets of one tile: x of its four corners, then y, then z.
void shake(ccQuad3& q, int range, bool onZ) {
    // The order of the draws is fixed (every x, then every y, then every z), so the same rand()
    // state always gives the same offsets; with onZ false, z draws nothing and the sequence is
    // shorter.
    for (float* x : {&q.bl.x, &q.br.x, &q.tl.x, &q.tr.x})
        *x += randomOffset(range);
    for (float* y : {&q.bl.y, &q.br.y, &q.tl.y, &q.tr.y})
        *y += randomOffset(range);
    if (!onZ) return;
    for (float* z : {&q.bl.z, &q.br.z, &q.tl.z, &q.tr.z})
        *z += randomOffset(range);
}

// The tile numbers 0...n-1, shuffled after reseeding rand() with `seed`
// (unless it asks to continue the current sequence).
std::vector<std::uint64_t> shuffledOrder(std::uint64_t n, std::uint32_t seed) {
    // srand reseeds the one global rand() sequence, so it also changes what the shaky effects draw
    // afterwards.
    if (seed != kCCTileSeedContinue) std::srand(seed);
    // n of 0 gives an empty list, and shuffle then runs no steps.
    std::vector<std::uint64_t> order(n);
    std::iota(order.begin(), order.end(), std::uint64_t{0});
    CCShuffleTiles::shuffle(order.data(), n);
    return order;
}

// Each side is truncated before multiplying, so a 3.5 × 2 grid counts 6 tiles, matching what
// forEachTile visits.
std::uint64_t tileTotal(CGSize gridSize) {
    return static_cast<std::uint64_t>(gridSize.width) * static_cast<std::uint64_t>(gridSize.height);
}

// Only x and y change; z keeps whatever the tile already had.
void moveAll(ccQuad3& q, float dx, float dy) {
    for (ccVertex3F* v : {&q.bl, &q.br, &q.tl, &q.tr}) {
        v->x += dx;
        v->y += dy;
    }
}

} // namespace

// ---- CCShakyTiles3D -----------------------------------------------------------------

RefPtr<CCShakyTiles3D> CCShakyTiles3D::actionWithDuration(double duration, CGSize gridSize, int range,
                                                          bool shakeZ) {
    // initWithDuration can fail in the base class, so this factory returns null and callers must
    // check it.
    auto action = makeRef<CCShakyTiles3D>();
    if (!action->initWithDuration(duration, gridSize, range, shakeZ)) return nullptr;
    return action;
}

bool CCShakyTiles3D::initWithDuration(double duration, CGSize gridSize, int range, bool shakeZ) {
    // The fields are set only once the base class has accepted the duration and grid size.
    if (!CCGridAction::initWithDuration(duration, gridSize)) return false;
    randrange_ = range;
    shakeZ_ = shakeZ;
    return true;
}

RefPtr<CCShakyTiles3D> CCShakyTiles3D::actionWithRange(int range, bool shakeZ, CGSize gridSize,
                                                       double duration) {
    return actionWithDuration(duration, gridSize, range, shakeZ);
}

bool CCShakyTiles3D::initWithRange(int range, bool shakeZ, CGSize gridSize, double duration) {
    return initWithDuration(duration, gridSize, range, shakeZ);
}

RefPtr<CCAction> CCShakyTiles3D::copy() const {
    // The copy gets only the settings; the random offsets are drawn afresh each frame anyway.
    return actionWithDuration(duration(), gridSize(), randrange_, shakeZ_);
}

// t is not used: each frame starts from the original tiles and adds new offsets, so tiles jitter
// around their places instead of drifting away.
void CCShakyTiles3D::update(double /*t*/) {
    if (!tiles()) return;
    forEachTile(gridSize(), [&](int i, int j) {
        ccQuad3 q = originalTile(ccp(i, j));
        shake(q, randrange_, shakeZ_);
        setTile(ccp(i, j), q);
    });
}

// ---- CCShatteredTiles3D -------------------------------------------------------------

RefPtr<CCShatteredTiles3D> CCShatteredTiles3D::actionWithDuration(double duration, CGSize gridSize, int range,
                                                                  bool shatterZ) {
    auto action = makeRef<CCShatteredTiles3D>();
    if (!action->initWithDuration(duration, gridSize, range, shatterZ)) return nullptr;
    return action;
}

bool CCShatteredTiles3D::initWithDuration(double duration, CGSize gridSize, int range, bool shatterZ) {
    if (!CCGridAction::initWithDuration(duration, gridSize)) return false;
    // Clearing the flag lets an action that is initialised again shatter again.
    once_ = false;
    randrange_ = range;
    shatterZ_ = shatterZ;
    return true;
}

RefPtr<CCShatteredTiles3D> CCShatteredTiles3D::actionWithRange(int range, bool shatterZ, CGSize gridSize,
                                                               double duration) {
    return actionWithDuration(duration, gridSize, range, shatterZ);
}

bool CCShatteredTiles3D::initWithRange(int range, bool shatterZ, CGSize gridSize, double duration) {
    return initWithDuration(duration, gridSize, range, shatterZ);
}

RefPtr<CCAction> CCShatteredTiles3D::copy() const {
    return actionWithDuration(duration(), gridSize(), randrange_, shatterZ_);
}

void CCShatteredTiles3D::update(double /*t*/) {
    // Once shattered, later frames leave the offsets in place for the rest of the action.
    if (once_ || !tiles()) return;
    forEachTile(gridSize(), [&](int i, int j) {
        ccQuad3 q = originalTile(ccp(i, j));
        shake(q, randrange_, shatterZ_);
        setTile(ccp(i, j), q);
    });
    // Set only after the loop ran, so a frame without tiles still leaves the shatter to a later
    // frame.
    once_ = true;
}

// ---- CCShuffleTiles -----------------------------------------------------------------

RefPtr<CCShuffleTiles> CCShuffleTiles::actionWithDuration(double duration, CGSize gridSize,
                                                          std::uint32_t seed) {
    auto action = makeRef<CCShuffleTiles>();
    if (!action->initWithDuration(duration, gridSize, seed)) return nullptr;
    return action;
}

bool CCShuffleTiles::initWithDuration(double duration, CGSize gridSize, std::uint32_t seed) {
    if (!CCGridAction::initWithDuration(duration, gridSize)) return false;
    seed_ = seed;
    // Both lists are emptied so that startWithTarget rebuilds them; update compares tiles_'s size
    // with the tile count and skips until then.
    tilesOrder_.clear();
    tiles_.clear();
    return true;
}

RefPtr<CCShuffleTiles> CCShuffleTiles::actionWithSeed(int seed, CGSize gridSize, double duration) {
    // A negative int wraps modulo 2^32 when cast to the unsigned seed.
    return actionWithDuration(duration, gridSize, static_cast<std::uint32_t>(seed));
}

bool CCShuffleTiles::initWithSeed(int seed, CGSize gridSize, double duration) {
    return initWithDuration(duration, gridSize, static_cast<std::uint32_t>(seed));
}

RefPtr<CCAction> CCShuffleTiles::copy() const {
    return actionWithDuration(duration(), gridSize(), seed_);
}

// Walks k from count down to 1, swapping slot k-1 with a slot chosen by rand() in [0, k); for
// count 3 it swaps a[2] with a[rand() % 3], then a[1] with a[rand() % 2], then a[0] with itself.
// The unsigned loop stops when k reaches 0, and count 0 runs no steps.
void CCShuffleTiles::shuffle(std::uint64_t* array, std::uint64_t count) {
    for (std::uint64_t k = count; k >= 1; --k) {
        const auto other = static_cast<std::uint64_t>(std::rand()) % k;
        std::swap(array[k - 1], array[other]);
    }
}

// The cell's column-major number indexes the shuffled list, and the number found there is turned
// back into a column and row. With 4 rows, cell (1, 2) has index 6; if tilesOrder_[6] is 9 the
// target is cell (2, 1) and the delta is (1, -1), in cells, not points.
CGPoint CCShuffleTiles::getDelta(CGPoint position) const {
    const auto rows = static_cast<std::uint64_t>(gridSize().height);
    const auto index = static_cast<std::uint64_t>(position.x) * rows + static_cast<std::uint64_t>(position.y);
    const std::uint64_t target = tilesOrder_[index];
    return ccp(static_cast<double>(target / rows) - position.x,
               static_cast<double>(target % rows) - position.y);
}

void CCShuffleTiles::placeTile(CGPoint position, const ShuffleTileMove& move) {
    ccQuad3 q = originalTile(position);
    // step() gives the size of one cell in points, turning the move's cell offset into points;
    // without a grid the tile stays where it is.
    const CGPoint cell = tiles() ? tiles()->step() : CGPointZero;
    // Whole points, truncated towards zero, so tiles land exactly on their cells.
    moveAll(q, static_cast<float>(std::trunc(move.position.x * cell.x)),
            static_cast<float>(std::trunc(move.position.y * cell.y)));
    setTile(position, q);
}

// The order matters: the shuffled list must exist before getDelta reads it, and tiles_ is filled
// in forEachTile order, which update relies on when it walks tiles_ with a running index.
void CCShuffleTiles::startWithTarget(CCObject* target) {
    CCTiledGrid3DAction::startWithTarget(target);
    tilesCount_ = tileTotal(gridSize());
    tilesOrder_ = shuffledOrder(tilesCount_, seed_);
    tiles_.clear();
    tiles_.reserve(tilesCount_);
    forEachTile(gridSize(), [&](int i, int j) {
        const CGPoint cell = ccp(i, j);
        tiles_.push_back({cell, cell, getDelta(cell)});
    });
}

void CCShuffleTiles::update(double t) {
    // The moves are made at start; before it there is nothing to place.
    if (!tiles() || tiles_.size() != tileTotal(gridSize())) return;
    // k follows the same column-major order in which startWithTarget pushed the moves, so each
    // move stays with its own cell.
    std::size_t k = 0;
    forEachTile(gridSize(), [&](int i, int j) {
        ShuffleTileMove& move = tiles_[k++];
        // The offset grows linearly: at t = 0 each tile is home, at t = 1 it sits a whole delta
        // away, on its target cell.
        move.position = ccp(move.delta.x * t, move.delta.y * t);
        placeTile(ccp(i, j), move);
    });
}

// ---- fades --------------------------------------------------------------------------

RefPtr<CCFadeOutTRTiles> CCFadeOutTRTiles::actionWithDuration(double duration, CGSize gridSize) {
    return makeInit<CCFadeOutTRTiles>(
        static_cast<bool (CCGridAction::*)(double, CGSize)>(&CCGridAction::initWithDuration), duration,
        gridSize);
}

float CCFadeOutTRTiles::testFunc(CGPoint position, double t) const {
    const auto time = static_cast<float>(t);
    const float s =
        static_cast<float>(gridSize().width) * time + static_cast<float>(gridSize().height) * time;
    if (s == 0) return 1;
    return std::pow(static_cast<float>(position.x + position.y) / s, 6.0f);
}

void CCFadeOutTRTiles::turnOnTile(CGPoint position) {
    setTile(position, originalTile(position));
}

void CCFadeOutTRTiles::turnOffTile(CGPoint position) {
    // A zero-initialised quad puts all four corners at the origin, so the tile has no area.
    setTile(position, ccQuad3{});
}

// Every corner moves towards the tile's centre by half a cell times (1 - distance). With a 20 × 20
// step and distance 0.25, dx = dy = 7.5, so the tile shrinks to 5 × 5 about the same centre.
void CCFadeOutTRTiles::transformTile(CGPoint position, float distance) {
    ccQuad3 q = originalTile(position);
    const CGPoint cell = tiles() ? tiles()->step() : CGPointZero;
    const auto dx = static_cast<float>(cell.x / 2 * (1 - distance));
    const auto dy = static_cast<float>(cell.y / 2 * (1 - distance));
    q.bl.x += dx;
    q.bl.y += dy;
    q.br.x -= dx;
    q.br.y += dy;
    q.tl.x += dx;
    q.tl.y -= dy;
    q.tr.x -= dx;
    q.tr.y -= dy;
    setTile(position, q);
}

// Each frame sorts every tile again, so a tile whose value rises back to 1 or more is restored
// from its original corners.
void CCFadeOutTRTiles::update(double t) {
    if (!tiles()) return;
    forEachTile(gridSize(), [&](int i, int j) {
        const CGPoint at = ccp(i, j);
        const float distance = testFunc(at, t);
        if (distance == 0) {
            turnOffTile(at);
        } else if (distance < 1) {
            transformTile(at, distance);
        } else {
            turnOnTile(at);
        }
    });
}

RefPtr<CCFadeOutBLTiles> CCFadeOutBLTiles::actionWithDuration(double duration, CGSize gridSize) {
    return makeInit<CCFadeOutBLTiles>(
        static_cast<bool (CCGridAction::*)(double, CGSize)>(&CCGridAction::initWithDuration), duration,
        gridSize);
}

// Returns (((width + height) * (1 - t)) / (x + y))^6, so tiles far from (0, 0) shrink first. On a
// 10 × 10 grid at t = 0.5 tile (6, 6) gets (10/12)^6 ≈ 0.335, while tile (2, 3) gets above 1 and
// stays whole. At t = 1 the numerator is 0 and every tile but (0, 0) is hidden; (0, 0) returns 1
// before dividing by zero.
float CCFadeOutBLTiles::testFunc(CGPoint position, double t) const {
    const float rest = 1.0f - static_cast<float>(t);
    const float sum = static_cast<float>(position.x + position.y);
    if (sum == 0) return 1;
    const float n =
        static_cast<float>(gridSize().width) * rest + static_cast<float>(gridSize().height) * rest;
    return std::pow(n / sum, 6.0f);
}

RefPtr<CCFadeOutUpTiles> CCFadeOutUpTiles::actionWithDuration(double duration, CGSize gridSize) {
    return makeInit<CCFadeOutUpTiles>(
        static_cast<bool (CCGridAction::*)(double, CGSize)>(&CCGridAction::initWithDuration), duration,
        gridSize);
}

// Returns (y / (height * t))^6, working by rows only: row 0 gets 0 and is hidden once t > 0,
// higher rows follow as t grows, and t = 0 returns 1 for every tile.
float CCFadeOutUpTiles::testFunc(CGPoint position, double t) const {
    const float s = static_cast<float>(gridSize().height) * static_cast<float>(t);
    if (s == 0) return 1;
    return std::pow(static_cast<float>(position.y) / s, 6.0f);
}

// Shrinks vertically only: bottom corners move up and top corners down by half a cell height times
// (1 - distance), while x stays put.
void CCFadeOutUpTiles::transformTile(CGPoint position, float distance) {
    ccQuad3 q = originalTile(position);
    const CGPoint cell = tiles() ? tiles()->step() : CGPointZero;
    const auto dy = static_cast<float>(cell.y / 2 * (1 - distance));
    q.bl.y += dy;
    q.br.y += dy;
    q.tl.y -= dy;
    q.tr.y -= dy;
    setTile(position, q);
}

RefPtr<CCFadeOutDownTiles> CCFadeOutDownTiles::actionWithDuration(double duration, CGSize gridSize) {
    return makeInit<CCFadeOutDownTiles>(
        static_cast<bool (CCGridAction::*)(double, CGSize)>(&CCGridAction::initWithDuration), duration,
        gridSize);
}

// Returns ((height * (1 - t)) / y)^6, so the highest rows shrink first; row 0 returns 1 before
// dividing by zero.
float CCFadeOutDownTiles::testFunc(CGPoint position, double t) const {
    if (position.y == 0) return 1;
    const float n = static_cast<float>(gridSize().height) * (1.0f - static_cast<float>(t));
    return std::pow(n / static_cast<float>(position.y), 6.0f);
}

// ---- CCTurnOffTiles -----------------------------------------------------------------

RefPtr<CCTurnOffTiles> CCTurnOffTiles::actionWithDuration(double duration, CGSize gridSize,
                                                          std::uint32_t seed) {
    auto action = makeRef<CCTurnOffTiles>();
    if (!action->initWithDuration(duration, gridSize, seed)) return nullptr;
    return action;
}

bool CCTurnOffTiles::initWithDuration(double duration, CGSize gridSize, std::uint32_t seed) {
    if (!CCGridAction::initWithDuration(duration, gridSize)) return false;
    seed_ = seed;
    // The order is built in startWithTarget; until then update sees a size that does not match the
    // count and skips.
    tilesOrder_.clear();
    return true;
}

RefPtr<CCTurnOffTiles> CCTurnOffTiles::actionWithSeed(int seed, CGSize gridSize, double duration) {
    return actionWithDuration(duration, gridSize, static_cast<std::uint32_t>(seed));
}

bool CCTurnOffTiles::initWithSeed(int seed, CGSize gridSize, double duration) {
    return initWithDuration(duration, gridSize, static_cast<std::uint32_t>(seed));
}

RefPtr<CCAction> CCTurnOffTiles::copy() const {
    return actionWithDuration(duration(), gridSize(), seed_);
}

void CCTurnOffTiles::startWithTarget(CCObject* target) {
    CCTiledGrid3DAction::startWithTarget(target);
    tilesCount_ = tileTotal(gridSize());
    // Reseeds rand() unless the seed asks to continue, so the same seed hides tiles in the same
    // order.
    tilesOrder_ = shuffledOrder(tilesCount_, seed_);
}

void CCTurnOffTiles::turnOnTile(CGPoint position) {
    setTile(position, originalTile(position));
}

void CCTurnOffTiles::turnOffTile(CGPoint position) {
    setTile(position, ccQuad3{});
}

void CCTurnOffTiles::update(double t) {
    if (!tiles() || tilesOrder_.size() != tilesCount_) return;
    // The first floor(count * t) entries of the shuffled list are hidden: with 12 tiles at t =
    // 0.5, six are off and the other six shown; at t = 1 all are off.
    const auto off = static_cast<std::uint64_t>(static_cast<float>(tilesCount_) * static_cast<float>(t));
    const auto rows = static_cast<std::uint64_t>(gridSize().height);
    for (std::uint64_t k = 0; k < tilesCount_; ++k) {
        const std::uint64_t number = tilesOrder_[k];
        // Turns the tile number back into its column and row with the same column-major rule used
        // to build it.
        const CGPoint at = ccp(static_cast<double>(number / rows), static_cast<double>(number % rows));
        if (k < off) {
            turnOffTile(at);
        } else {
            turnOnTile(at);
        }
    }
}

// ---- CCWavesTiles3D -----------------------------------------------------------------

RefPtr<CCWavesTiles3D> CCWavesTiles3D::actionWithDuration(double duration, CGSize gridSize,
                                                          unsigned long waves, float amplitude) {
    auto action = makeRef<CCWavesTiles3D>();
    if (!action->initWithDuration(duration, gridSize, waves, amplitude)) return nullptr;
    return action;
}

bool CCWavesTiles3D::initWithDuration(double duration, CGSize gridSize, unsigned long waves,
                                      float amplitude) {
    if (!CCGridAction::initWithDuration(duration, gridSize)) return false;
    waves_ = waves;
    amplitude_ = amplitude;
    amplitudeRate_ = 1;
    return true;
}

RefPtr<CCWavesTiles3D> CCWavesTiles3D::actionWithWaves(int waves, float amplitude, CGSize gridSize,
                                                       double duration) {
    return actionWithDuration(duration, gridSize, static_cast<unsigned long>(waves), amplitude);
}

bool CCWavesTiles3D::initWithWaves(int waves, float amplitude, CGSize gridSize, double duration) {
    return initWithDuration(duration, gridSize, static_cast<unsigned long>(waves), amplitude);
}

RefPtr<CCAction> CCWavesTiles3D::copy() const {
    return actionWithDuration(duration(), gridSize(), waves_, amplitude_);
}

void CCWavesTiles3D::update(double t) {
    if (!tiles()) return;
    // The phase 2π · t · waves is shared; each tile adds a term from its bottom-left corner's
    // position, so neighbouring tiles sit at different heights.
    const double phase = kPi * t * static_cast<double>(waves_) * 2;
    forEachTile(gridSize(), [&](int i, int j) {
        ccQuad3 q = originalTile(ccp(i, j));
        const double wave = phase + static_cast<double>((q.bl.y + q.bl.x) * 0.01f);
        const float z = std::sin(static_cast<float>(wave)) * amplitude_ * amplitudeRate_;
        // All four corners get the same z, so tiles stay flat and only rise or sink; z is set, not
        // added, replacing whatever the original tile had.
        q.bl.z = q.br.z = q.tl.z = q.tr.z = z;
        setTile(ccp(i, j), q);
    });
}

// ---- CCJumpTiles3D ------------------------------------------------------------------

RefPtr<CCJumpTiles3D> CCJumpTiles3D::actionWithDuration(double duration, CGSize gridSize, unsigned long jumps,
                                                        float amplitude) {
    auto action = makeRef<CCJumpTiles3D>();
    if (!action->initWithDuration(duration, gridSize, jumps, amplitude)) return nullptr;
    return action;
}

bool CCJumpTiles3D::initWithDuration(double duration, CGSize gridSize, unsigned long jumps, float amplitude) {
    if (!CCGridAction::initWithDuration(duration, gridSize)) return false;
    jumps_ = jumps;
    amplitude_ = amplitude;
    amplitudeRate_ = 1;
    return true;
}

RefPtr<CCJumpTiles3D> CCJumpTiles3D::actionWithJumps(int jumps, float amplitude, CGSize gridSize,
                                                     double duration) {
    return actionWithDuration(duration, gridSize, static_cast<unsigned long>(jumps), amplitude);
}

bool CCJumpTiles3D::initWithJumps(int jumps, float amplitude, CGSize gridSize, double duration) {
    return initWithDuration(duration, gridSize, static_cast<unsigned long>(jumps), amplitude);
}

RefPtr<CCAction> CCJumpTiles3D::copy() const {
    return actionWithDuration(duration(), gridSize(), jumps_, amplitude_);
}

void CCJumpTiles3D::update(double t) {
    if (!tiles()) return;
    const auto jumps = static_cast<double>(jumps_);
    // sin(π(1 + 2·jumps·t)) equals −sin(2π·jumps·t), so tiles whose column plus row is odd move
    // opposite to the others. With jumps 1 at t = 0.25, even tiles are at +amplitude and odd tiles
    // at −amplitude.
    const float even = std::sin(static_cast<float>(kPi * t * jumps * 2)) * amplitude_ * amplitudeRate_;
    const float odd = std::sin(static_cast<float>(kPi * (1 + 2 * jumps * t))) * amplitude_ * amplitudeRate_;
    forEachTile(gridSize(), [&](int i, int j) {
        ccQuad3 q = originalTile(ccp(i, j));
        const float s = (i + j) % 2 == 0 ? even : odd;
        // Unlike the waves above, the offset is added to the original z.
        for (float* z : {&q.bl.z, &q.br.z, &q.tl.z, &q.tr.z})
            *z += s;
        setTile(ccp(i, j), q);
    });
}

// ---- splits -------------------------------------------------------------------------

RefPtr<CCSplitRows> CCSplitRows::actionWithDuration(double duration, unsigned long rows) {
    auto action = makeRef<CCSplitRows>();
    if (!action->initWithDuration(duration, rows)) return nullptr;
    return action;
}

bool CCSplitRows::initWithDuration(double duration, unsigned long rows) {
    // rows_ is stored before the base class checks its arguments, so it keeps the value even when
    // the call fails; the grid is one column of rows cells.
    rows_ = rows;
    return CCGridAction::initWithDuration(duration, CGSizeMake(1, static_cast<double>(rows)));
}

RefPtr<CCSplitRows> CCSplitRows::actionWithRows(int rows, double duration) {
    return actionWithDuration(duration, static_cast<unsigned long>(rows));
}

bool CCSplitRows::initWithRows(int rows, double duration) {
    return initWithDuration(duration, static_cast<unsigned long>(rows));
}

RefPtr<CCAction> CCSplitRows::copy() const {
    return actionWithDuration(duration(), rows_);
}

void CCSplitRows::startWithTarget(CCObject* target) {
    CCTiledGrid3DAction::startWithTarget(target);
    // The window size is read once at start, so a later change of window size does not alter a
    // running split.
    winSize_ = engine::winSizeInPixels();
}

void CCSplitRows::update(double t) {
    if (!tiles()) return;
    forEachTile(gridSize(), [&](int i, int j) {
        ccQuad3 q = originalTile(ccp(i, j));
        // Even rows slide left and odd rows right, each by t times the window width in pixels, so
        // at t = 1 every row has moved by a whole width.
        const float direction = j % 2 == 0 ? -1.0f : 1.0f;
        moveAll(q, static_cast<float>(direction * winSize_.width * t), 0);
        setTile(ccp(i, j), q);
    });
}

RefPtr<CCSplitCols> CCSplitCols::actionWithDuration(double duration, unsigned long cols) {
    auto action = makeRef<CCSplitCols>();
    if (!action->initWithDuration(duration, cols)) return nullptr;
    return action;
}

bool CCSplitCols::initWithDuration(double duration, unsigned long cols) {
    // cols_ is stored before the base class checks its arguments; the grid is cols columns of one
    // cell.
    cols_ = cols;
    return CCGridAction::initWithDuration(duration, CGSizeMake(static_cast<double>(cols), 1));
}

RefPtr<CCSplitCols> CCSplitCols::actionWithCols(int cols, double duration) {
    return actionWithDuration(duration, static_cast<unsigned long>(cols));
}

bool CCSplitCols::initWithCols(int cols, double duration) {
    return initWithDuration(duration, static_cast<unsigned long>(cols));
}

RefPtr<CCAction> CCSplitCols::copy() const {
    return actionWithDuration(duration(), cols_);
}

void CCSplitCols::startWithTarget(CCObject* target) {
    CCTiledGrid3DAction::startWithTarget(target);
    winSize_ = engine::winSizeInPixels();
}

void CCSplitCols::update(double t) {
    if (!tiles()) return;
    forEachTile(gridSize(), [&](int i, int j) {
        ccQuad3 q = originalTile(ccp(i, j));
        // Even columns slide down and odd columns up, each by t times the window height in pixels.
        const float direction = i % 2 == 0 ? -1.0f : 1.0f;
        moveAll(q, 0, static_cast<float>(direction * winSize_.height * t));
        setTile(ccp(i, j), q);
    });
}
