/*
 * Deals the Capture Mode opening: a pool of sixty balls, ten of each colour 1 to 6, is drawn from
 * at random, one ball for each hole of region 7 in enumeration order.
 */
#include "game/model/Deal.h"

#include "platform/core/Random.h"

std::vector<DealtBall> dealCaptureModeBalls() {
    std::vector<int> pool;
    for (int color = 1; color <= 6; ++color)
        pool.insert(pool.end(), 10, color);
    std::vector<DealtBall> dealt;
    dealt.reserve(pool.size());
    for (int cell = 0; cell < model::kCellCount && !pool.empty(); ++cell) {
        const model::Cube& c = model::cellAt(cell);
        if (HoleRegion(c.x, c.y, c.z) != 7) continue;
        // With r = 2^30 and 60 balls left this takes index 30; pool[i] is read before the erase
        // shifts the later balls down.
        const int i = dealPoolIndex(platform::random(), static_cast<int>(pool.size()));
        dealt.push_back(DealtBall{model::cellKey(cell), i, pool[static_cast<size_t>(i)]});
        pool.erase(pool.begin() + i);
    }
    return dealt;
}
