#pragma once
// What the Capture Mode and Free Mode playing scenes share: the scene that
// holds a layer, the pause panel's words, and the board of hole views with
// its two lookups (by key, and nearest to a point).

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCScene.h"
#include "game/model/CellTable.h"
#include "game/screens/BoardViews.h"

namespace screens {

// A new scene holding a new `Layer` (an empty scene when it cannot be made).
template <class Layer> RefPtr<CCScene> sceneHolding() {
    auto scene = CCScene::node();
    if (auto layer = Layer::node()) scene->addChild(layer.get());
    return scene;
}

// The pause panel's four buttons (with both sound labels) in a language.
struct PanelWords {
    const char* mainMenu;
    const char* restart;
    const char* soundOn;
    const char* soundOff;
    const char* back;
};
PanelWords panelWordsFor(int language);

// Distance in single precision, as the layouts were measured.
float distanceBetween(CGPoint a, CGPoint b);

// The hole views of a scene: in the model's cell order, and by key.
struct HoleBoard {
    std::vector<RefPtr<Element>> holes;
    std::unordered_map<CellKey, Element*> byKey;

    // Makes the hole of `cell` at `at`, shows it on `parent` and files it.
    Element* add(CCLayer* parent, const model::Cube& cell, CGPoint at);
    Element* holeForKey(const CellKey& key) const;
    // The nearest hole to `point` (the first of equally near ones), with its
    // distance; nullptr on an empty board.
    Element* nearestHole(CGPoint point, float* distance) const;
};

} // namespace screens
