#include "game/model/CheckerPlayerType.h"

#include "platform/core/UserDefaults.h"

namespace {
constexpr const char* kCurrentBoard = "CurrentBoard";
}

CheckerPlayerType* CheckerPlayerType::sharedCheckerPlayeType() {
    static CheckerPlayerType shared;
    return &shared;
}

void CheckerPlayerType::setPlayer(int seat, int type) {
    if (seat >= 0 && seat < static_cast<int>(playerType_.size()))
        playerType_[static_cast<size_t>(seat)] = type;
}

int CheckerPlayerType::typeOfPlayer(int seat) const {
    if (seat < 0 || seat >= static_cast<int>(playerType_.size())) return 0;
    return playerType_[static_cast<size_t>(seat)];
}

void CheckerPlayerType::setBoardType(int theme) {
    platform::UserDefaults::standardUserDefaults().setInteger(theme, kCurrentBoard);
}

int CheckerPlayerType::boardType() const {
    return static_cast<int>(platform::UserDefaults::standardUserDefaults().integerForKey(kCurrentBoard));
}
