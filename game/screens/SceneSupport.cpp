/*
 * Supports both playing scenes: it picks the pause panel's labels by language number, measures
 * distances in single precision, and builds the hole board, which owns each hole view in its
 * vector and files a plain pointer to it by key.
 */
#include "game/screens/SceneSupport.h"

#include <cmath>

namespace screens {

// Languages 1 and 2 get their own labels; every other number, negatives included, falls back to
// English.
PanelWords panelWordsFor(int language) {
    switch (language) {
    case 1:
        return {"返回主頁", "重新開始", "音效打開", "音效關閉", "返回遊戲"};
    case 2:
        return {"返回主页", "重新开始", "音效打开", "音效关闭", "返回游戏"};
    default:
        return {"Main Menu", "Restart", "Sound On", "Sound Off", "Return"};
    }
}

float distanceBetween(CGPoint a, CGPoint b) {
    const float dx = static_cast<float>(a.x - b.x);
    const float dy = static_cast<float>(a.y - b.y);
    return std::sqrt(dx * dx + dy * dy);
}

Element* HoleBoard::add(CCLayer* parent, const model::Cube& cell, CGPoint at) {
    auto hole = Element::elementAt(at);
    hole->setX(cell.x);
    hole->setY(cell.y);
    hole->setZ(cell.z);
    hole->displayHoleOn(parent);
    Element* added = hole.get();
    byKey[added->index()] = added;
    holes.push_back(std::move(hole));
    return added;
}

Element* HoleBoard::holeForKey(const CellKey& key) const {
    const auto found = byKey.find(key);
    return found == byKey.end() ? nullptr : found->second;
}

Element* HoleBoard::nearestHole(CGPoint point, float* distance) const {
    Element* best = nullptr;
    float bestDistance = 0;
    for (const auto& hole : holes) {
        const float d = distanceBetween(hole->position(), point);
        // The strict < keeps the first of equally near holes, and the first hole is taken whatever
        // its distance.
        if (!best || d < bestDistance) {
            best = hole.get();
            bestDistance = d;
        }
    }
    if (distance) *distance = bestDistance;
    return best;
}

} // namespace screens
