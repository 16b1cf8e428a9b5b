#pragma once
// The pieces the services draw their screens with (the platform's screens on
// a phone: sign-in, leaderboard, share sheets, consent form, alerts and ad
// placeholders): window-sized panels, labels and boxed text buttons. Sizes
// are in points and double on tablets.

#include <string_view>

#include "engine/core/ccTypes.h"
#include "engine/labels/CCLabelTTF.h"
#include "engine/menus/CCMenu.h"
#include "engine/menus/CCMenuItem.h"
#include "engine/nodes/CCLayer.h"

namespace servicescreens {

inline constexpr const char* kFont = "Helvetica";

// 2 on tablets (a window side of 768 points or more), else 1.
float scale();

// A text in the game's three languages: English, traditional Chinese,
// simplified Chinese (GameControl's language 0, 1 and 2).
using LanguageTexts = const char* const[3];
// The one for the game's language now; English for any other language.
// Screens pick their texts as they are made, so a screen made after the
// player changed the language speaks the new one.
const char* inGameLanguage(const LanguageTexts& texts);
CGSize windowSize();

// A layer of `size` filled with `color`, origin at its bottom left.
RefPtr<CCLayerColor> panel(ccColor4B color, CGSize size);
RefPtr<CCLabelTTF> label(std::string_view text, float fontSize, ccColor3B color = {255, 255, 255});
// A label wrapped inside `box`, centred.
RefPtr<CCLabelTTF> paragraph(std::string_view text, float fontSize, CGSize box,
                             ccColor3B color = {255, 255, 255});
// A one-item menu at (0, 0): a box of `size` in `face` with `text` centred on
// it; `block` runs on a tap. The menu's position is the box's centre.
RefPtr<CCMenu> textButton(std::string_view text, float fontSize, CGSize size, ccColor4B face,
                          CCMenuItemBlock block);

// The button that closes `screen` without a choice (Cancel, Done, Close, the
// ad's X, an alert's only button): the keyboard's back key presses it, so the
// service hears the same answer as from a tap. Every service screen marks one.
void markCancelButton(CCMenu* button);
// Presses the marked button of `screen` (searched through its children);
// false when it has none or it is disabled.
bool pressCancelButton(CCNode* screen);

} // namespace servicescreens
