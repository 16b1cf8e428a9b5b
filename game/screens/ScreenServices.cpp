/*
 * Keeps the installed services in a plain pointer and falls back to a built-in default instance;
 * the default main menu is a new, empty scene.
 */
#include "game/screens/ScreenServices.h"

#include "engine/nodes/CCScene.h"

namespace {
ScreenServices gDefaultScreenServices;
ScreenServices* gInstalledScreenServices = nullptr;
} // namespace

ScreenServices& ScreenServices::shared() {
    return gInstalledScreenServices ? *gInstalledScreenServices : gDefaultScreenServices;
}

void ScreenServices::setShared(ScreenServices* services) {
    gInstalledScreenServices = services;
}

RefPtr<CCScene> ScreenServices::mainMenuScene() {
    return CCScene::node();
}
