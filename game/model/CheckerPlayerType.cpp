#include "game/model/CheckerPlayerType.h"

#include "platform/core/UserDefaults.h"

namespace {
constexpr const char* kCurrentBoard = "CurrentBoard";
// The three board themes: dark wood, light and night sky.
constexpr long kThemeCount = 3;
} // namespace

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
    // A value no theme has (an edited or foreign settings file) would name
    // images that do not exist: it reads as the first theme.
    const long theme = platform::UserDefaults::standardUserDefaults().integerForKey(kCurrentBoard);
    return theme >= 0 && theme < kThemeCount ? static_cast<int>(theme) : 0;
}
