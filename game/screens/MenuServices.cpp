#include "game/screens/MenuServices.h"

namespace {
MenuServices gDefaults;
MenuServices* gInstalled = nullptr;
} // namespace

MenuServices& MenuServices::shared() {
    return gInstalled ? *gInstalled : gDefaults;
}

void MenuServices::setShared(MenuServices* services) {
    gInstalled = services;
}
