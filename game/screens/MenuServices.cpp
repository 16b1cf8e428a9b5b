/*
 * Hands out the installed menu services, falling back to a static instance whose virtual defaults
 * do nothing.
 */
#include "game/screens/MenuServices.h"

namespace {
MenuServices gDefaultMenuServices;
MenuServices* gInstalledMenuServices = nullptr;
} // namespace

MenuServices& MenuServices::shared() {
    return gInstalledMenuServices ? *gInstalledMenuServices : gDefaultMenuServices;
}

void MenuServices::setShared(MenuServices* services) {
    gInstalledMenuServices = services;
}
