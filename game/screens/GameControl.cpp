/*
 * Keeps one GameControl per run in a function-local unique_ptr. purgeSharedGameControl drops it,
 * and the next sharedGameControl call builds a fresh one. The constructor sorts the device by its
 * interface idiom and the director's window size, then reads the language, clamped to 0..2.
 * setLanguage stores the language and the startup flag together, so isFirstStart answers false
 * from then on. The model identifier comes from uname.
 */
#include "game/screens/GameControl.h"

#include <sys/utsname.h>

#include <memory>

#include "engine/core/ScreenInfo.h"
#include "engine/director/CCDirector.h"
#include "platform/core/DeviceProfile.h"
#include "platform/core/UserDefaults.h"

namespace {

std::unique_ptr<GameControl>& sharedControl() {
    static std::unique_ptr<GameControl> instance;
    return instance;
}

constexpr const char* kLangKey = "Lang";
constexpr const char* kStartupKey = "Startup";

int validLanguage(long value) {
    // For example, 5 and −1 both become 0, while 2 stays 2.
    return value < 0 || value > 2 ? 0 : static_cast<int>(value);
}

} // namespace

GameControl* GameControl::sharedGameControl() {
    auto& instance = sharedControl();
    if (!instance) instance = std::make_unique<GameControl>();
    return instance.get();
}

void GameControl::purgeSharedGameControl() {
    sharedControl().reset();
}

GameControl::GameControl() {
    const CGSize win = CCDirector::sharedDirector()->winSize();
    if (platform::currentDevice().idiom != platform::UserInterfaceIdiom::Phone) {
        device_ = Device::Tablet;
        // Strict: a window side of exactly 1024 points is an ordinary tablet.
        isLongScreen_ = win.height > 1024 || win.width > 1024;
        if (isLongScreen_) ScreenInfo::configScreenAsPhoneX();
    } else {
        device_ = Device::Phone;
        // For example, a 480×320 window is Small and 568×320 is Other.
        phonetype_ = (win.height == 480 || win.width == 480) ? PhoneType::Small : PhoneType::Other;
    }
    language_ = validLanguage(loadNumber(kLangKey));
}

void GameControl::setLanguage(int language) {
    language_ = validLanguage(language);
    saveNumber(kLangKey, language_);
    saveNumber(kStartupKey, 1);
}

bool GameControl::isFirstStart() const {
    // Stays zero until setLanguage stores 1.
    return loadNumber(kStartupKey) == 0;
}

void GameControl::saveNumber(const std::string& key, int value) {
    platform::UserDefaults::standardUserDefaults().setInteger(value, key);
}

int GameControl::loadNumber(const std::string& key) const {
    return static_cast<int>(platform::UserDefaults::standardUserDefaults().integerForKey(key));
}

std::string GameControl::getSysInfoByName(const char* name) {
    // A null name or any other name answers an empty string, as does a failed uname.
    if (!name || std::string_view(name) != "hw.machine") return {};
    utsname info{};
    if (uname(&info) != 0) return {};
    return info.machine;
}

std::string GameControl::modelIdentifier() {
    return getSysInfoByName("hw.machine");
}

bool GameControl::iPhone6Check(const std::string& model) {
    return model.size() >= 6 && model.compare(0, 6, "iPhone") == 0 && model > "iPhone6,999";
}
