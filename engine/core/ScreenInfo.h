#pragma once
// The screen facts the game's layouts read beyond the window size: whether
// the screen is a tall one (more than twice as long as wide, or a long
// tablet), and four edge shifts in points that the layouts move their edges
// by on such screens. The director sets the tall flag for tall phones, the
// settings set it for long tablets; once set it stays set.
//
// Class-level state, main thread only.

#include <cstdint>

class ScreenInfo {
public:
    ScreenInfo() = delete;

    static void configScreenAsPhoneX() noexcept;
    static void configTopShift(float shift) noexcept;
    static void configBottomShift(float shift) noexcept;
    static void configLeftShift(float shift) noexcept;
    static void configRightShift(float shift) noexcept;

    static std::uint8_t isPhoneX() noexcept;
    // The stored shift on a tall screen, 0 otherwise.
    static float topShift() noexcept;
    static float bottomShift() noexcept;
    static float leftShift() noexcept;
    static float rightShift() noexcept;

    // Back to the state at launch (no flag, no shifts). The program never
    // clears the flag; tests that switch devices do.
    static void reset() noexcept;
};
