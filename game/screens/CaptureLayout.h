#pragma once
// The constants of the three Capture Mode layouts: tablet, other phones and
// the small phone (a window side of exactly 480 points, with cursor input).
// Positions are in points; H is the window height, C its centre, and the top
// and bottom shifts are those of ScreenInfo on tall screens.

#include <array>
#include <string>

#include "engine/core/ccTypes.h"
#include "game/screens/GameControl.h"

enum class CaptureLayoutKind { Tablet, PhoneBig, PhoneSmall };

struct CaptureLayout {
    CaptureLayoutKind kind = CaptureLayoutKind::Tablet;
    float offsetX = 0;       // between neighbouring columns
    float offsetY = 0;       // between rows
    int base = 0;            // screen y of row 1
    std::string imageSuffix; // "-iPad" on tablets: backgrounds and dimmer

    double labelFontSize = 20; // score and turn labels
    std::array<float, 2> scoreX{};
    float scoreTop = 0;     // y of the first row of scores below H
    float scoreRowStep = 0; // between rows of scores (two seats a row)
    CGPoint turnLabel;

    CGPoint nextPlayerMenu;    // inside the sliding layer, off screen
    float nextPlayerSlide = 0; // how far the layer slides in (x); back by the opposite
    CGPoint pauseButton;
    bool cursorInput = false;

    int panelFontSize = 18;
    std::array<float, 4> pauseButtonsY{}; // main menu, restart, sound, return (from C.y)
    float pauseShareY = 0;
    float endMainMenuY = 0;
    float endShareY = 0;
    double drawSize = 50, headingSize = 30, headingOffset = 60, nameSize = 50;
    float okOffset = 120;

    // The layout of `kind` for a window; `longTablet` and `phonetype` come
    // from the settings. The other-phones layout sets its screen shifts
    // first, so build it before reading ScreenInfo anywhere else.
    static CaptureLayout make(CaptureLayoutKind kind, CGSize window, bool longTablet,
                              GameControl::PhoneType phonetype);
};
