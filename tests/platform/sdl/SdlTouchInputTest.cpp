/*
 * Builds SDL mouse and finger events by hand and feeds them one at a time to
 * SdlTouchInput::handle, with a window size, a view size and a rising timestamp. The touches it
 * reports go into a list that the tests then inspect. The tests check the conversion from window
 * units to view points, the phase of each touch, touch ids, the dropping of SDL's mirrored events,
 * cancelAll, and the letterbox placement of the view in a window of another shape.
 */
#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_touch.h>

#include <vector>

#include <gtest/gtest.h>

#include "platform/sdl/SdlTouchInput.h"

using platform::Point;
using platform::SdlTouchInput;
using platform::Touch;
using platform::TouchPhase;

namespace {

// The defaults make a single left click of an ordinary mouse; a `which` of SDL_TOUCH_MOUSEID marks
// a click that SDL mirrored from a finger.
SDL_Event mouseButton(Uint32 type, int x, int y, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT,
                      Uint8 clicks = 1) {
    SDL_Event e{};
    e.type = type;
    e.button.which = which;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    e.button.clicks = clicks;
    return e;
}

SDL_Event mouseMotion(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// x and y are fractions of the window, as SDL's finger events give them.
SDL_Event finger(Uint32 type, SDL_TouchID device, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = device;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// A 160 × 284 window showing a 320 × 568 point view: window units are half
// points.
struct SdlTouchInputTest : ::testing::Test {
    SdlTouchInput input;
    std::vector<Touch> seen;
    // Each feed adds 0.01, so the nth event fed carries timestamp n × 0.01.
    double time = 0;

    void feed(const SDL_Event& e) {
        time += 0.01;
        // A 160 × 284 window over a 320 × 568 view: every window unit becomes 2 points.
        input.handle(e, {160, 284}, {320, 568}, time, [this](const Touch& t) { seen.push_back(t); });
    }
};

TEST_F(SdlTouchInputTest, AMousePressIsOneTouchFromPressToRelease) {
    feed(mouseMotion(10, 10)); // hovering is no touch
    // Two clicks become tapCount 2; (40, 50) doubled is (80, 100).
    feed(mouseButton(SDL_MOUSEBUTTONDOWN, 40, 50, 0, SDL_BUTTON_LEFT, 2));
    feed(mouseMotion(41, 52));
    feed(mouseButton(SDL_MOUSEBUTTONDOWN, 41, 52, 0, SDL_BUTTON_RIGHT)); // other buttons: nothing
    feed(mouseButton(SDL_MOUSEBUTTONUP, 42, 53));
    feed(mouseMotion(60, 60));

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].phase, TouchPhase::Began);
    EXPECT_EQ(seen[0].location, (Point{80, 100}));
    EXPECT_EQ(seen[0].previousLocation, (Point{80, 100}));
    EXPECT_EQ(seen[0].tapCount, 2);
    EXPECT_EQ(seen[1].phase, TouchPhase::Moved);
    EXPECT_EQ(seen[1].location, (Point{82, 104}));
    EXPECT_EQ(seen[1].previousLocation, (Point{80, 100}));
    EXPECT_EQ(seen[2].phase, TouchPhase::Ended);
    EXPECT_EQ(seen[2].location, (Point{84, 106}));
    // The release was the fifth event fed, so 5 × 0.01.
    EXPECT_DOUBLE_EQ(seen[2].timestamp, 0.05);
    for (const Touch& t : seen)
        EXPECT_EQ(t.id, seen[0].id);
    EXPECT_EQ(input.activeCount(), 0u);

    // A press after the release starts a fresh touch, which gets a new id.
    feed(mouseButton(SDL_MOUSEBUTTONDOWN, 1, 1));
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_NE(seen[3].id, seen[0].id) << "ids are never reused";
}

TEST_F(SdlTouchInputTest, EachTapArrivesOnceWhenSdlMirrorsMiceAndFingers) {
    // A click mirrored as a finger of the mouse's touch device, and a finger
    // mirrored as a click of the touch mouse id: the mirrors are dropped.
    feed(mouseButton(SDL_MOUSEBUTTONDOWN, 10, 20));
    // The click's mirror: the same spot as fractions of the 160 × 284 window, on SDL's mouse touch
    // device.
    feed(finger(SDL_FINGERDOWN, SDL_MOUSE_TOUCHID, 0, 10 / 160.f, 20 / 284.f));
    feed(finger(SDL_FINGERUP, SDL_MOUSE_TOUCHID, 0, 10 / 160.f, 20 / 284.f));
    feed(mouseButton(SDL_MOUSEBUTTONUP, 10, 20));

    // A real finger on device 7: 0.5 × 320 = 160 and 0.25 × 568 = 142 points.
    feed(finger(SDL_FINGERDOWN, 7, 1, 0.5f, 0.25f));
    // The finger's mirror, as a click of the touch mouse id; it must not start a second touch.
    feed(mouseButton(SDL_MOUSEBUTTONDOWN, 80, 71, SDL_TOUCH_MOUSEID));
    feed(mouseMotion(81, 71, SDL_TOUCH_MOUSEID));
    feed(finger(SDL_FINGERMOTION, 7, 1, 0.5f, 0.5f));
    feed(mouseButton(SDL_MOUSEBUTTONUP, 81, 71, SDL_TOUCH_MOUSEID));
    feed(finger(SDL_FINGERUP, 7, 1, 0.5f, 0.5f));

    std::vector<TouchPhase> phases;
    for (const Touch& t : seen)
        phases.push_back(t.phase);
    EXPECT_EQ(phases, (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Ended, TouchPhase::Began,
                                               TouchPhase::Moved, TouchPhase::Ended}));
    EXPECT_EQ(seen[2].location, (Point{160, 142}));
    // 0.5 × 568 = 284.
    EXPECT_EQ(seen[3].location, (Point{160, 284}));
    EXPECT_NE(seen[0].id, seen[2].id);
    EXPECT_EQ(seen[2].id, seen[4].id);
}

TEST_F(SdlTouchInputTest, FingersKeepTheirOwnIdentityAndFocusLossCancelsAllInProgress) {
    feed(finger(SDL_FINGERDOWN, 1, 10, 0.1f, 0.1f));
    feed(finger(SDL_FINGERDOWN, 1, 11, 0.9f, 0.9f));
    feed(finger(SDL_FINGERDOWN, 1, 10, 0.2f, 0.2f)); // repeated down: nothing new
    feed(finger(SDL_FINGERUP, 1, 12, 0.5f, 0.5f));   // unknown finger: nothing
    feed(mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10));
    ASSERT_EQ(seen.size(), 3u);
    // Two fingers and the mouse press, each one its own touch.
    EXPECT_EQ(input.activeCount(), 3u);

    input.cancelAll(1.0, [this](const Touch& t) { seen.push_back(t); });
    ASSERT_EQ(seen.size(), 6u);
    for (int i = 3; i < 6; ++i)
        EXPECT_EQ(seen[i].phase, TouchPhase::Cancelled);
    std::vector<std::uint64_t> began{seen[0].id, seen[1].id, seen[2].id},
        cancelled{seen[3].id, seen[4].id, seen[5].id};
    // Sorted, because the test does not fix the order in which cancelAll reports touches.
    std::sort(began.begin(), began.end());
    std::sort(cancelled.begin(), cancelled.end());
    EXPECT_EQ(began, cancelled);
    EXPECT_EQ(input.activeCount(), 0u);

    feed(finger(SDL_FINGERUP, 1, 10, 0.1f, 0.1f)); // its touch is gone
    EXPECT_EQ(seen.size(), 6u);
}

TEST(SdlLetterbox, AResizedWindowKeepsTheViewsShapeAndTouchesFollowTheBox) {
    // A 400 × 284 window showing a 320 × 568 view: a 160 × 284 box (half
    // points), centred with bars left and right.
    const platform::Letterbox box = platform::letterbox({400, 284}, {320, 568});
    EXPECT_DOUBLE_EQ(box.width, 160);
    EXPECT_DOUBLE_EQ(box.height, 284);
    EXPECT_DOUBLE_EQ(box.x, 120);
    EXPECT_DOUBLE_EQ(box.y, 0);
    // Too narrow for the view: a width of 160 fixes the height at 160 × 568 / 320 = 284, centred
    // with 58 above and below.
    const platform::Letterbox tall = platform::letterbox({160, 400}, {320, 568});
    EXPECT_DOUBLE_EQ(tall.y, (400 - 284) / 2.0);

    SdlTouchInput input;
    std::vector<Touch> seen;
    const auto emit = [&](const Touch& t) { seen.push_back(t); };
    // (160, 50) minus the box's x of 120 is (40, 50), which doubles to (80, 100) points.
    input.handle(mouseButton(SDL_MOUSEBUTTONDOWN, 160, 50), {400, 284}, {320, 568}, 0.1, emit);
    // The fractions are of the whole window, giving (200, 142); minus 120 that is (80, 142), which
    // doubles to (160, 284).
    input.handle(finger(SDL_FINGERDOWN, 1, 7, 0.5f, 0.5f), {400, 284}, {320, 568}, 0.2, emit);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].location, (Point{80, 100}));
    EXPECT_EQ(seen[1].location, (Point{160, 284}));
}

} // namespace
