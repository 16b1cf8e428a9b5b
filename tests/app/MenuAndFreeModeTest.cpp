// The main menu's screens and choices, and Free Mode, as the application
// runs them.
#include <algorithm>

#include "app/services/AlertView.h"
#include "app/services/ModalPresenter.h"
#include "game/model/CheckerPlayerType.h"
#include "game/screens/Button.h"
#include "game/screens/CaptureScene.h"
#include "game/screens/FreeScene.h"
#include "game/screens/GameControl.h"
#include "game/screens/MainMenu.h"
#include "game/screens/SoundEffect.h"
#include "tests/app/AppFixture.h"

namespace startest {
namespace {

// Casts the running scene's first child to T; a missing scene, a missing or empty child list, or a
// first child of another type all give nullptr, so callers check the result before using it.
template <class T> T* layerOf(AppController& app) {
    CCScene* scene = app.director()->runningScene();
    return scene && scene->children() && scene->children()->count()
               ? dynamic_cast<T*>(scene->children()->objectAtIndex(0))
               : nullptr;
}

// The buttons of a layer: (label, offset from the centre's y), top first.
std::vector<std::pair<std::string, double>> buttonsOf(CCLayer* layer, double centreY) {
    // Only direct children that are Buttons count, in the layer's child order, and a label with no
    // text gives an empty string; a null layer gives an empty list. For example, a Start button
    // standing 50 points above centreY comes out as ("Start", 50).
    std::vector<std::pair<std::string, double>> out;
    for (std::size_t i = 0; layer && i < layer->children()->count(); ++i)
        if (auto* b = dynamic_cast<Button*>(layer->children()->objectAtIndex(i)))
            out.emplace_back(b->label()->string().value_or(""), b->position().y - centreY);
    return out;
}

// Taps the language-th choice at 50 - 50 * language from the centre, doubled on a tablet: language
// 0 taps +50, language 1 taps 0, and language 2 on a tablet taps -100.
void pastLanguage(AppRun& run, int language = 0) {
    ASSERT_TRUE(run.waitForState("menu:language"));
    run.tapCentre((50 - 50 * language) *
                  (GameControl::sharedGameControl()->device() == GameControl::Device::Tablet ? 2 : 1));
    ASSERT_TRUE(run.waitForState("menu:main"));
}

// Opens Free Mode for `players` from the main screen (tablet offsets).
FreeScene* openFreeMode(AppRun& run, int players) {
    // The phone offsets below are doubled on a tablet; the -20 in the player-count tap is not
    // scaled.
    const double s = GameControl::sharedGameControl()->device() == GameControl::Device::Tablet ? 2 : 1;
    run.tapCentre(50 * s); // Start
    run.tapCentre(0);      // Free Mode
    // For 3 players this taps -20 + 45 = 25 on a phone and -20 + 2 * 45 = 70 on a tablet; each
    // extra player moves the tap 45 * s lower.
    run.tapCentre(-20 + s * (90 - 45 * (players - 2)));
    // EXPECT rather than ASSERT, so a menu that never reaches free:ready still returns layerOf's
    // result, which may be null; every caller asserts on it.
    EXPECT_TRUE(run.waitForState("free:ready"));
    return layerOf<FreeScene>(run.app);
}

using Buttons = std::vector<std::pair<std::string, double>>;

// A node's own picture (its content box) in window points.
CGRect windowBox(CCNode* node) {
    // The content box starts at the node's own origin and goes through nodeToWorldTransform, so
    // scale and position are included; the result is the bounding box of the transformed
    // rectangle.
    const CGSize size = node->contentSize();
    return CGRectApplyAffineTransform(CGRectMake(0, 0, size.width, size.height),
                                      node->nodeToWorldTransform());
}

// The texts and button images of the sub-screen that shows.
std::vector<std::pair<std::string, CGRect>> screenBoxes(MainMenu* menu) {
    // A null screen layer gives an empty list; children that are neither Buttons nor CCLabelTTFs
    // are skipped.
    std::vector<std::pair<std::string, CGRect>> out;
    CCLayer* layer = menu->screenLayer();
    for (std::size_t i = 0; layer && i < layer->children()->count(); ++i) {
        auto* child = layer->children()->objectAtIndex(i);
        if (auto* button = dynamic_cast<Button*>(child)) {
            const std::string text = button->label()->string().value_or("");
            // Each button gives two boxes, its image item and its label, so a label that reaches
            // past its image is checked as well.
            out.emplace_back("button " + text, windowBox(button->item()));
            out.emplace_back("label " + text, windowBox(button->label()));
        } else if (auto* label = dynamic_cast<CCLabelTTF*>(child)) {
            out.emplace_back("heading " + label->string().value_or(""), windowBox(label));
        }
    }
    return out;
}

// Presses the index-th button of the sub-screen that shows, as a tap would.
void press(MainMenu* menu, std::size_t index) {
    // A fatal assertion or FAIL here ends only this helper, not the calling test, which goes on
    // running.
    CCLayer* layer = menu->screenLayer();
    ASSERT_NE(layer, nullptr);
    // `seen` counts Buttons only, so `index` is the button's rank on the screen, not its child
    // index; the post-increment compares before counting, so index 0 is the first Button.
    std::size_t seen = 0;
    for (std::size_t i = 0; i < layer->children()->count(); ++i)
        if (auto* button = dynamic_cast<Button*>(layer->children()->objectAtIndex(i));
            button && seen++ == index) {
            // Activating the item runs its action directly, without going through the touch path.
            button->item()->activate();
            return;
        }
    // Reached when the screen has `index` or fewer buttons.
    FAIL() << "no button " << index;
}

} // namespace

// With links that cannot open, each of the three links must raise an alert in the language chosen
// by pastLanguage(run, 1); Back must dismiss it and leave the main screen showing.
TEST(Menu, ALinkTheDesktopCannotOpenIsToldInTheCurrentLanguage) {
    AppSettings settings;
    settings.linksOpen = false;
    AppRun run(settings, {.device = "phone"});
    pastLanguage(run, 1);
    MyNavigationController* nav = run.app.navController();
    const struct {
        const char* button;
        CGPoint at; // GL points
    } links[] = {{"More Games", CGPointMake(160, 284 - 100)},
                 {"Review", CGPointMake(160, 284 - 150)},
                 {"the social page", CGPointMake(30, 30)}};
    for (const auto& link : links) {
        SCOPED_TRACE(link.button);
        run.tapGL(link.at);
        auto* alert = dynamic_cast<AlertView*>(ModalPresenter::shared().presentedModal());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->message(), "無法開啟網頁。");
        EXPECT_EQ(alert->actionTitle(), "確定");
        run.key(platform::Key::Back);
        EXPECT_EQ(nav->visibleModalScreen(), nullptr);
        EXPECT_EQ(run.state(), "menu:main");
    }
    // All three attempts are recorded even though none opened.
    EXPECT_EQ(settings.openedURLs.size(), 3u);
}

TEST(Menu, TheMainScreenHasFiveButtonsOrSixWithAdvertising) {
    AppSettings settings;
    {
        // The first run lives in its own block, so it is gone before the second run starts on the
        // same settings.
        AppRun run(settings, {.device = "phone"});
        pastLanguage(run);
        MainMenu* menu = layerOf<MainMenu>(run.app);
        EXPECT_EQ(
            buttonsOf(menu->screenLayer(), menu->centerPoint().y),
            (Buttons{
                {"Start", 50}, {"Option", 0}, {"LeaderBoard", -50}, {"More Games", -100}, {"Review", -150}}));
        // The links go to the link opener (recorded here, not opened).
        run.tapCentre(-100);
        // Review sits at -150, the lowest of the five buttons listed above.
        run.tapCentre(-150);
        EXPECT_EQ(settings.openedURLs,
                  (std::vector<std::string>{menulinks::kMoreGames, menulinks::kWriteReview}));
        EXPECT_EQ(run.app.navController()->visibleModalScreen(), nullptr) << "an opened link tells nothing";
    }
    // Advertising is set 0.75 s after a menu opens: the next menu has the video.
    AppRun run(settings, {.device = "phone", .advertising = true});
    ASSERT_TRUE(run.waitForState("menu:main"));
    // One second is more than the 0.75 s after which advertising is set, so the banner flag is on
    // before the menu is rebuilt.
    run.runFor(1.0);
    EXPECT_TRUE(GameControl::sharedGameControl()->isAdBannerOn());
    // Only a newly built menu reads the flag, so a fresh MainMenu scene replaces the running one.
    run.app.director()->replaceScene(MainMenu::scene().get());
    run.runFor(0.1);
    MainMenu* menu = layerOf<MainMenu>(run.app);
    // The sixth button pushes Start up to +100, and every button keeps a 50-point step.
    EXPECT_EQ(buttonsOf(menu->screenLayer(), menu->centerPoint().y), (Buttons{{"Start", 100},
                                                                              {"Option", 50},
                                                                              {"LeaderBoard", 0},
                                                                              {"Video Trailer", -50},
                                                                              {"More Games", -100},
                                                                              {"Review", -150}}));
}

TEST(Menu, ThemeAndLanguageChoicesSurviveARestart) {
    AppSettings settings;
    {
        // The theme and language choices below are stored through `settings`, which the second run
        // reads back.
        AppRun run(settings);
        pastLanguage(run);
        run.tapCentre(0); // Option
        ASSERT_EQ(run.state(), "menu:options");
        run.tapCentre(100); // Theme Setting
        ASSERT_EQ(run.state(), "menu:theme");
        run.runFor(0.5);
        run.expectGrid("theme-screen");
        MainMenu* menu = layerOf<MainMenu>(run.app);
        // The third theme choice stands 250 to the right of and 30 above the menu's centre;
        // choosing it returns straight to the main screen.
        run.tapGL(CGPointMake(menu->centerPoint().x + 250, menu->centerPoint().y + 30)); // theme 2
        ASSERT_EQ(run.state(), "menu:main");
        EXPECT_EQ(CheckerPlayerType::sharedCheckerPlayeType()->boardType(), 2);
        EXPECT_EQ(menu->backgroundLayer()->children()->count(), 4u); // image, title, thumbnail, main screen

        run.tapCentre(0); // Option
        run.tapCentre(0); // Language: the whole background goes
        ASSERT_EQ(run.state(), "menu:language");
        EXPECT_EQ(menu->backgroundLayer(), nullptr);
        run.tapCentre(-100); // 简体中文
        ASSERT_EQ(run.state(), "menu:main");
        // The labels come out in the newly chosen language; language 2 is read back as 2 after the
        // restart.
        EXPECT_EQ(buttonsOf(menu->screenLayer(), menu->centerPoint().y).front().first, "开始");
        run.runFor(0.5);
        run.expectGrid("main-menu-theme2-chinese");
    }
    AppRun again(settings);
    ASSERT_TRUE(again.waitForState("menu:main"));
    EXPECT_EQ(GameControl::sharedGameControl()->language(), 2);
    EXPECT_EQ(CheckerPlayerType::sharedCheckerPlayeType()->boardType(), 2);
}

// The title and the theme thumbnail stand where the layouts put them; their
// pictures must leave every heading, button and label of every sub-screen
// below them clear, on each device and in each language (the long tablet's
// player-count heading comes close under the title, the phones' lowest
// buttons reach toward the thumbnail in the corner).
TEST(Menu, TheTitleAndTheThumbnailCoverNoTextOrButtonOnAnyLayoutInAnyLanguage) {
    // Six devices times three languages gives 18 separate runs, each starting from fresh settings.
    for (const char* device : {"tablet", "tablet-1x", "long-tablet", "small-phone", "phone", "tall-phone"})
        for (std::size_t language = 0; language < 3; ++language) {
            SCOPED_TRACE(std::string(device) + ", language " + std::to_string(language));
            AppSettings settings;
            AppRun run(settings, {.device = device});
            ASSERT_TRUE(run.waitForState("menu:language"));
            MainMenu* menu = layerOf<MainMenu>(run.app);
            // Pressing the language-th button avoids each device's own tap offsets.
            press(menu, language);
            ASSERT_EQ(run.state(), "menu:main");
            // The background's image, title, thumbnail, then the sub-screen.
            CCArray* background = menu->backgroundLayer()->children();
            // The title and thumbnail are found by their child positions 1 and 2, so this count is
            // asserted before they are read.
            ASSERT_EQ(background->count(), 4u);
            const CGRect title = windowBox(dynamic_cast<CCSprite*>(background->objectAtIndex(1)));
            const CGRect thumbnail = windowBox(dynamic_cast<CCSprite*>(background->objectAtIndex(2)));
            // From the main screen: Start, Capture Mode, Return, Free Mode.
            const std::size_t presses[] = {0, 0, 6, 1};
            // The boxes are checked before each press and once more after the last one: five
            // screens for four presses, ending on the free-count screen.
            for (std::size_t step = 0;; ++step) {
                for (const auto& [what, box] : screenBoxes(menu)) {
                    EXPECT_FALSE(CGRectIntersectsRect(title, box))
                        << run.state() << ": " << what << " under the title";
                    EXPECT_FALSE(CGRectIntersectsRect(thumbnail, box))
                        << run.state() << ": " << what << " under the thumbnail";
                }
                // The loop breaks once step equals the number of presses, so presses[step] is
                // never read past its end.
                if (step == std::size(presses)) break;
                press(menu, presses[step]);
            }
            EXPECT_EQ(run.state(), "menu:free-count");
        }
}

TEST(Menu, TheCountsSetTheSeatsAndTheDeviceChoosesTheScene) {
    // Only the tablet and small-phone flags are kept; the plain phone is the case where both are
    // false.
    struct Case {
        const char* device;
        bool small, tablet;
    };
    for (const Case& c :
         {Case{"tablet", false, true}, Case{"small-phone", true, false}, Case{"phone", false, false}}) {
        SCOPED_TRACE(c.device);
        AppSettings settings;
        AppRun run(settings, {.device = c.device});
        pastLanguage(run);
        const double s = c.tablet ? 2 : 1;
        run.tapCentre(50 * s);       // Start
        run.tapCentre(50 * s);       // Capture Mode
        // The first count lies at -20 + 90 * s: 70 on a phone and 160 on a tablet.
        run.tapCentre(-20 + s * 90); // 1
        run.runFor(0.1);
        auto* seats = CheckerPlayerType::sharedCheckerPlayeType();
        EXPECT_EQ(seats->numberOfPlayer(), 2);
        EXPECT_EQ(seats->typeOfPlayer(1), 2);
        EXPECT_EQ(seats->AILevel(), 3);
        CaptureScene* capture = layerOf<CaptureScene>(run.app);
        ASSERT_NE(capture, nullptr);
        // Tablet takes precedence, then small; a phone that is neither gets PhoneBig.
        EXPECT_EQ(capture->layout().kind, c.tablet  ? CaptureLayoutKind::Tablet
                                          : c.small ? CaptureLayoutKind::PhoneSmall
                                                    : CaptureLayoutKind::PhoneBig);

        // Back in the menu, three human players: the computer's seat is human again.
        run.app.director()->replaceScene(MainMenu::scene().get());
        run.runFor(0.1);
        run.tapCentre(50 * s);
        run.tapCentre(50 * s);
        // 90 - 45 * 2 is 0, so the three-player choice lies at -20 on every device.
        run.tapCentre(-20 + s * (90 - 45 * 2)); // 3
        run.runFor(0.1);
        EXPECT_EQ(seats->numberOfPlayer(), 3);
        EXPECT_EQ(seats->typeOfPlayer(1), 1);

        run.app.director()->replaceScene(MainMenu::scene().get());
        run.runFor(0.1);
        FreeScene* free = openFreeMode(run, 2);
        ASSERT_NE(free, nullptr);
        // A small phone gives the iPhone scene and a tablet the other one; a plain phone gives
        // neither of the two.
        EXPECT_EQ(dynamic_cast<CheckersFreeSceneiPhone*>(free) != nullptr, c.small);
        EXPECT_EQ(dynamic_cast<CheckersFreeScene*>(free) != nullptr, c.tablet);
    }
}

TEST(FreeMode, EachPlayerGetsAStarPoint) {
    const std::vector<std::vector<int>> expected = {
        {1, 2}, {1, 4, 5}, {1, 2, 3, 4}, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6}};
    for (int players = 2; players <= 6; ++players)
        EXPECT_EQ(FreeScene::regionsForPlayers(players), expected[static_cast<std::size_t>(players - 2)]);

    AppSettings settings;
    AppRun run(settings);
    pastLanguage(run);
    FreeScene* free = openFreeMode(run, 3);
    ASSERT_NE(free, nullptr);
    EXPECT_EQ(free->balls().size(), 30u);
    for (const auto& [key, ball] : free->balls()) {
        // Each ball's colour must match both the hole its key names and the board state at that
        // key.
        EXPECT_EQ(ball->color(), free->holeForKey(key)->color()) << key;
        EXPECT_EQ(free->currentState().getBoardState(key), ball->color()) << key;
    }
}

TEST(FreeMode, TouchesSelectMoveAndReselectWithTheSelectSoundOnly) {
    AppSettings settings;
    AppRun run(settings);
    pastLanguage(run);
    std::vector<std::string> sounds;
    // Effects go to this recorder instead of playing, and the recorder is cleared again at the end
    // of the test.
    SoundEffect::setEffectPlayer([&](const std::string& file) { sounds.push_back(file); });
    FreeScene* free = openFreeMode(run, 2);
    ASSERT_NE(free, nullptr);
    const auto at = [&](const char* key) { return free->holeForKey(key)->position(); };

    // Far from every hole: nothing, not even the flash.
    run.tapGL(CGPointMake(20, 1000));
    // A tap far from every hole leaves nothing selected.
    EXPECT_EQ(free->currentSelectedElement(), nullptr);
    // An empty hole with nothing selected: nothing.
    run.tapGL(at("9-9-9"));
    EXPECT_EQ(free->currentSelectedBall(), nullptr);
    EXPECT_TRUE(sounds.empty());
    // Select, select the same again (sound again), move (no sound).
    run.tapGL(at("1-5-13"));
    // Tapping the selected ball a second time keeps touch stage 1 and plays the select sound
    // again.
    run.tapGL(at("1-5-13"));
    EXPECT_EQ(free->currentTouchStage(), 1);
    EXPECT_EQ(sounds, (std::vector<std::string>{"touch.wav", "touch.wav"}));
    // Moving to an empty hole ends the selection (stage 0), plays no sound and files the ball
    // under its new key.
    run.tapGL(at("9-9-9"));
    EXPECT_EQ(free->currentTouchStage(), 0);
    EXPECT_EQ(sounds.size(), 2u);
    EXPECT_EQ(free->balls().count("9-9-9"), 1u);
    EXPECT_EQ(free->balls().count("1-5-13"), 0u);
    EXPECT_EQ(free->balls().at("9-9-9")->index(), "9-9-9");
    // A ball, then an occupied hole: that ball is selected instead.
    run.tapGL(at("9-9-9"));
    // With a ball selected, tapping another occupied hole moves nothing: that hole's ball becomes
    // the selection and the first is deselected.
    run.tapGL(at("2-6-13"));
    EXPECT_EQ(free->currentSelectedBall(), free->balls().at("2-6-13").get());
    EXPECT_FALSE(free->balls().at("9-9-9")->isSelected());
    SoundEffect::setEffectPlayer({});
}

TEST(FreeMode, ThePausePanelFlipsTheSoundAndRestartsTheSameGame) {
    AppSettings settings;
    AppRun run(settings);
    pastLanguage(run);
    // The board is set before the scene opens, so the restart below can be checked to keep board
    // 1.
    CheckerPlayerType::sharedCheckerPlayeType()->setBoardType(1);
    FreeScene* free = openFreeMode(run, 4);
    ASSERT_NE(free, nullptr);
    run.tapGL(free->optionIconPosition());
    ASSERT_EQ(run.state(), "free:pause");
    EXPECT_FALSE(free->isTouchEnabled());
    // The panel's button offsets are measured from y 512, which is also the centre given to
    // buttonsOf for the panel.
    const double cy = free->layout().pauseButtonsY[2] + 512;
    Buttons labels = buttonsOf(free->panel(), 512);
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(labels[2].first, "Sound On");
    run.tapGL(CGPointMake(384, cy));
    // With effects turned off, the stored "SoundEffect" default reads true, as both assertions
    // require.
    EXPECT_TRUE(SoundEffect::sharedSoundEffect()->isSoundEffectOff());
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults().boolForKey("SoundEffect"));
    EXPECT_EQ(buttonsOf(free->panel(), 512)[2].first, "Sound Off");
    run.tapGL(CGPointMake(384, 512 + free->layout().pauseButtonsY[3])); // Return
    EXPECT_EQ(run.state(), "free:ready");
    EXPECT_TRUE(free->isTouchEnabled());

    // Back opens the pause panel again, where the Restart tap below lands.
    run.key(platform::Key::Back);
    run.tapGL(CGPointMake(384, 512 + free->layout().pauseButtonsY[1])); // Restart
    run.runFor(0.5);
    FreeScene* again = layerOf<FreeScene>(run.app);
    ASSERT_NE(again, nullptr);
    // Restart builds a new scene object but keeps 4 players and board 1.
    EXPECT_NE(again, free);
    EXPECT_EQ(again->totalNumberofPlayer(), 4);
    EXPECT_EQ(CheckerPlayerType::sharedCheckerPlayeType()->board(), 1);
}

TEST(FreeMode, TheSmallPhoneMovesByCursorAndNothingMovesUnderThePanel) {
    AppSettings settings;
    AppRun run(settings, {.device = "small-phone"});
    pastLanguage(run);
    auto* free = dynamic_cast<CheckersFreeSceneiPhone*>(openFreeMode(run, 2));
    ASSERT_NE(free, nullptr);
    ASSERT_TRUE(run.waitForState("free:ready"));
    // The cursor onto the bottom tip; the arrow pointing off the board lights
    // up but leaves the cursor where it is.
    run.tapGL(free->holeForKey("1-5-13")->position());
    EXPECT_EQ(free->currentRing().index(), "1-5-13");
    // Button 2 points at 120 degrees; from the bottom tip that direction leads off the board.
    ArrowButton* down = free->buttons()[2].get(); // 120 degrees: down and to the left
    run.backend->scriptTouch(run.now() + 0.01, platform::TouchPhase::Began, 1,
                             {down->button()->position().x, 480 - down->button()->position().y});
    run.runFor(0.05);
    EXPECT_TRUE(down->pressed());
    EXPECT_EQ(free->currentRing().index(), "1-5-13");
    run.backend->scriptTouch(run.now() + 0.01, platform::TouchPhase::Ended, 1,
                             {down->button()->position().x, 480 - down->button()->position().y});
    run.runFor(0.05);
    EXPECT_FALSE(down->pressed());

    run.tapGL(CheckersFreeSceneiPhone::kSelectPosition);
    EXPECT_EQ(run.state(), "free:selected");
    run.key(platform::Key::Back);
    ASSERT_EQ(run.state(), "free:pause");
    // While the pause panel shows, taps on the board are ignored, and even a direct selectPressed
    // leaves the ball on 1-5-13.
    run.tapGL(free->holeForKey("9-5-5")->position()); // under the panel: the scene takes no touch
    free->selectPressed();
    EXPECT_EQ(free->currentState().getBoardState("1-5-13"), 1);
    // Closing the panel brings touches back, so the cursor can move and the select button moves
    // the ball to 9-5-5.
    run.key(platform::Key::Back);
    run.tapGL(free->holeForKey("9-5-5")->position());
    EXPECT_EQ(free->currentRing().index(), "9-5-5") << run.state();
    run.tapGL(CheckersFreeSceneiPhone::kSelectPosition);
    EXPECT_EQ(free->currentState().getBoardState("9-5-5"), 1) << run.state();
    EXPECT_EQ(free->currentState().getBoardState("1-5-13"), 0);
}

} // namespace startest
