#include "game/screens/ScreenServices.h"

#include "engine/nodes/CCScene.h"

namespace {
ScreenServices gDefaults;
ScreenServices* gInstalled = nullptr;
} // namespace

ScreenServices& ScreenServices::shared() {
    return gInstalled ? *gInstalled : gDefaults;
}

void ScreenServices::setShared(ScreenServices* services) {
    gInstalled = services;
}

RefPtr<CCScene> ScreenServices::mainMenuScene() {
    return CCScene::node();
}
