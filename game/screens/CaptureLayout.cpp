/*
 * Builds the Capture Mode layout constants for each of three layout kinds. `tablet` fills its
 * fields alone. `phone` fills what both phone layouts share, and `make` adds the fields that
 * differ per phone kind. Any field none of them sets keeps its default in the struct; for example,
 * the tablet keeps `drawSize` 50 and `okOffset` 120. The big-phone branch configures the screen
 * shifts in ScreenInfo and then reads them back, so it changes shared state.
 */
#include "game/screens/CaptureLayout.h"

#include "engine/core/ScreenInfo.h"

namespace {

CaptureLayout tablet(CGSize win, bool longTablet) {
    CaptureLayout l;
    l.kind = CaptureLayoutKind::Tablet;
    l.offsetX = 28.0f;
    l.offsetY = 48.5f;
    // A long tablet raises row 1 by 38 points, from 137 to 175, and its next-player menu by the
    // same 38, from 130 to 168.
    l.base = longTablet ? 175 : 137;
    l.imageSuffix = "-iPad";
    l.labelFontSize = 20;
    l.scoreX = {110, 658};
    l.scoreTop = 20;
    l.scoreRowStep = 50;
    // The turn label is centred 25 points below the top; on a window 768 high it sits at y 743.
    l.turnLabel = CGPointMake(win.width * 0.5, win.height - 25);
    l.nextPlayerMenu = CGPointMake(860, longTablet ? 168 : 130);
    l.nextPlayerSlide = -250;
    l.pauseButton = CGPointMake(710, win.height - 194);
    l.panelFontSize = 36;
    l.pauseButtonsY = {150, 30, -90, -210};
    l.pauseShareY = -330;
    l.endMainMenuY = 30;
    l.endShareY = -90;
    return l;
}

// What both phone layouts share.
CaptureLayout phone(CGSize win, float topShift) {
    CaptureLayout l;
    l.offsetX = 12.0f;
    l.offsetY = 20.78f;
    l.labelFontSize = 15;
    l.scoreX = {50, 270};
    // `topShift` lowers the score rows, the turn label and the pause button by the same amount.
    l.scoreTop = 10 + topShift;
    l.scoreRowStep = 25;
    l.turnLabel = CGPointMake(win.width * 0.5, win.height - 30 - topShift);
    l.pauseButton = CGPointMake(290, win.height - 100 - topShift);
    l.panelFontSize = 18;
    l.drawSize = 30;
    l.headingSize = 20;
    l.headingOffset = 40;
    l.nameSize = 30;
    l.okOffset = 100;
    return l;
}

} // namespace

CaptureLayout CaptureLayout::make(CaptureLayoutKind kind, CGSize win, bool longTablet,
                                  GameControl::PhoneType phonetype) {
    switch (kind) {
    case CaptureLayoutKind::Tablet:
        return tablet(win, longTablet);
    case CaptureLayoutKind::PhoneBig: {
        // The shifts are configured before being read back, and `phone` takes what ScreenInfo then
        // reports, which need not be the 62.5 passed in.
        ScreenInfo::configTopShift(62.5f);
        ScreenInfo::configBottomShift(62.5f);
        const float bottom = ScreenInfo::bottomShift();
        CaptureLayout l = phone(win, ScreenInfo::topShift());
        l.kind = kind;
        // With a bottom shift of 62.5, row 1 is at 176.5, truncated to 176; the small phone type
        // always uses 70.
        l.base = phonetype == GameControl::PhoneType::Small ? 70 : static_cast<int>(bottom + 114.0f);
        l.nextPlayerMenu = CGPointMake(400, bottom + 80);
        l.nextPlayerSlide = -130;
        l.pauseButtonsY = {160, 100, 40, -20};
        l.pauseShareY = -80;
        l.endMainMenuY = 100;
        l.endShareY = 40;
        return l;
    }
    case CaptureLayoutKind::PhoneSmall: {
        CaptureLayout l = phone(win, 0);
        l.kind = kind;
        l.base = phonetype == GameControl::PhoneType::Small ? 70 : 114;
        // The menu starts off screen at x −80 and slides +120 to rest at 40. On big phones it goes
        // from 400 to 270, and on tablets from 860 to 610.
        l.nextPlayerMenu = CGPointMake(-80, 80);
        l.nextPlayerSlide = 120;
        l.cursorInput = true;
        l.pauseButtonsY = {100, 40, -20, -80};
        l.pauseShareY = -140;
        l.endMainMenuY = 40;
        l.endShareY = -20;
        return l;
    }
    }
    // This is reached only when `kind` is none of the three enumerators, for example a cast
    // integer.
    return tablet(win, longTablet);
}
