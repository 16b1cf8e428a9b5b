#pragma once
// What the screens need to know about the device and the player's settings:
// the layout class of the device (tablet, small phone, other phone, long
// tablet), the interface language with its first-start flag in the
// user-defaults store, and the advertising setting of the run.
//
// Created during start-up after the director's projection is set, because
// it classifies the device by the director's window size; the class never
// changes during a run. Main thread only.

#include <string>

class GameControl {
public:
    // The device's class, as the settings store it.
    enum class Device : int { Phone = 0, Tablet = 1 };
    // The phone layouts: the small phone has a window side of exactly 480
    // points; tablets have none.
    enum class PhoneType : int { None = 0, Small = 1, Other = 3 };

    // The shared instance, created on first use.
    static GameControl* sharedGameControl();
    // Drops the shared instance (end of the run; tests that switch devices).
    static void purgeSharedGameControl();

    GameControl();

    // A value outside 0 to 2 becomes 0; saved under "Lang", then "Startup"
    // becomes 1 for good.
    void setLanguage(int language);
    bool isFirstStart() const;

    int language() const noexcept { return language_; }
    Device device() const noexcept { return device_; }
    PhoneType phonetype() const noexcept { return phonetype_; }
    bool isLongScreen() const noexcept { return isLongScreen_; }

    bool isAdBannerOn() const noexcept { return isAdBannerOn_; }
    void setIsAdBannerOn(bool on) noexcept { isAdBannerOn_ = on; }
    int numberOfPlayer() const noexcept { return numberOfPlayer_; }
    void setNumberOfPlayer(int n) noexcept { numberOfPlayer_ = n; }

    void saveNumber(const std::string& key, int value);
    int loadNumber(const std::string& key) const;

    // A system value by name; only "hw.machine" (the hardware model) is
    // known here, anything else answers an empty text.
    static std::string getSysInfoByName(const char* name);
    static std::string modelIdentifier();
    // Whether `model` names a handset above the 6 series. The comparison is
    // plain text order, not numeric: "iPhone10,3" sorts below "iPhone6,999"
    // and so answers false. Nothing in the game asks it.
    static bool iPhone6Check(const std::string& model);
    // The same for this machine's model identifier.
    static bool iPhone6Check() { return iPhone6Check(modelIdentifier()); }

private:
    PhoneType phonetype_ = PhoneType::None;
    Device device_ = Device::Phone;
    int numberOfPlayer_ = 0;
    bool isAdBannerOn_ = false;
    int language_ = 0;
    bool isLongScreen_ = false;
};
