/*
 * Keeps the tall-screen flag and the four edge shifts in one function-local static. The config
 * calls only store values, and the getters gate every shift on the flag.
 */
#include "engine/core/ScreenInfo.h"

namespace {

struct State {
    bool phoneX = false;
    float top = 0, bottom = 0, left = 0, right = 0;
};

State& state() noexcept {
    static State shared;
    return shared;
}

float shifted(float value) noexcept {
    // A shift is stored whether or not the flag is set. For example, a top shift of 44 reads as 0
    // until configScreenAsPhoneX runs, and as 44 afterwards.
    return state().phoneX ? value : 0.0f;
}

} // namespace

void ScreenInfo::configScreenAsPhoneX() noexcept {
    state().phoneX = true;
}
void ScreenInfo::configTopShift(float shift) noexcept {
    state().top = shift;
}
void ScreenInfo::configBottomShift(float shift) noexcept {
    state().bottom = shift;
}
void ScreenInfo::configLeftShift(float shift) noexcept {
    state().left = shift;
}
void ScreenInfo::configRightShift(float shift) noexcept {
    state().right = shift;
}

std::uint8_t ScreenInfo::isPhoneX() noexcept {
    return state().phoneX ? 1 : 0;
}
float ScreenInfo::topShift() noexcept {
    return shifted(state().top);
}
float ScreenInfo::bottomShift() noexcept {
    return shifted(state().bottom);
}
float ScreenInfo::leftShift() noexcept {
    return shifted(state().left);
}
float ScreenInfo::rightShift() noexcept {
    return shifted(state().right);
}

void ScreenInfo::reset() noexcept {
    // Value-initialising the state clears the flag and all four shifts.
    state() = {};
}
