/*
 * Tests the seat setup and the board cursor. CheckerPlayerType's shared instance reads zero
 * everywhere before a game, its setters ignore seats outside 0..5, and its board theme is kept in
 * the user defaults under "CurrentBoard", so it survives a restart of the store, while stored
 * values outside the themes read as theme 0. Ring moves one hex step for each direction of 0, 60,
 * ..., 300, ignores other values, never checks the board, and testMoveDirection reports the step
 * without taking it.
 */
#include "game/model/CheckerPlayerType.h"
#include "game/model/Ring.h"

#include "platform/core/UserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

TEST(CheckerPlayerTypeTest, EverythingIsZeroBeforeTheFirstGame) {
    // Two calls give the same pointer, so every caller sees one shared setup.
    const CheckerPlayerType* shared = CheckerPlayerType::sharedCheckerPlayeType();
    EXPECT_EQ(shared, CheckerPlayerType::sharedCheckerPlayeType());
    EXPECT_EQ(shared->numberOfPlayer(), 0);
    EXPECT_EQ(shared->AILevel(), 0);
    EXPECT_EQ(shared->board(), 0);
    for (int seat = 0; seat < 6; ++seat)
        EXPECT_EQ(shared->typeOfPlayer(seat), 0);
}

TEST(CheckerPlayerTypeTest, OnePlayerSetUpIsHumanThenComputer) {
    CheckerPlayerType setUp;
    setUp.setAILevel(3);
    setUp.setNumberOfPlayer(2);
    setUp.setPlayer(0, 1);
    setUp.setPlayer(1, 2);
    setUp.setPlayer(6, 2);  // no such seat: ignored
    setUp.setPlayer(-1, 2); // likewise
    EXPECT_EQ(setUp.numberOfPlayer(), 2);
    EXPECT_EQ(setUp.typeOfPlayer(0), 1);
    EXPECT_EQ(setUp.typeOfPlayer(1), 2);
    EXPECT_EQ(setUp.typeOfPlayer(2), 0);
    EXPECT_EQ(setUp.typeOfPlayer(6), 0);
    EXPECT_EQ(setUp.AILevel(), 3);
}

TEST(CheckerPlayerTypeTest, ThemeSurvivesARestartOfTheStore) {
    // mkdtemp rewrites the XXXXXX in place, so dir must be a writable buffer; a fresh directory
    // keeps stored values from earlier runs out of the test.
    std::string dir = (fs::temp_directory_path() / "theme-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    platform::UserDefaults::setStandardUserDefaultsPath(fs::path(dir) / "user-defaults");

    CheckerPlayerType setUp;
    EXPECT_EQ(setUp.boardType(), 0);
    setUp.setBoardType(2);
    EXPECT_EQ(setUp.boardType(), 2);
    platform::UserDefaults::resetStandardUserDefaults(); // a new run
    EXPECT_EQ(CheckerPlayerType().boardType(), 2);
    // The theme is written straight through as an integer under that key.
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults().integerForKey("CurrentBoard"), 2);
    // A stored value no theme has reads as the first theme.
    for (const long stored : {3L, -1L, 2147483648L, -2147483648L}) {
        // 3 is past the last theme, and the other values lie outside or at the ends of the 32-bit
        // range, so each must still read back as 0.
        platform::UserDefaults::standardUserDefaults().setInteger(stored, "CurrentBoard");
        EXPECT_EQ(CheckerPlayerType().boardType(), 0) << stored;
    }

    // The store goes back to its default path before the directory is deleted.
    platform::UserDefaults::setStandardUserDefaultsPath({});
    fs::remove_all(dir);
}

TEST(RingTest, CursorMovesByDirectionAndIgnoresOtherValues) {
    Ring ring;
    // A new cursor sits at the centre.
    EXPECT_EQ(ring.index(), "9-9-9");
    EXPECT_EQ(ring.testMoveDirection(60), "8-9-10");
    EXPECT_EQ(ring.index(), "9-9-9");
    EXPECT_EQ(ring.moveDirection(300), "10-10-9");
    EXPECT_EQ(ring.index(), "10-10-9");
    // 45 and -60 are not among the six directions, so the cursor stays and its key is returned.
    EXPECT_EQ(ring.moveDirection(45), "10-10-9");
    EXPECT_EQ(ring.testMoveDirection(-60), "10-10-9");
    const int degrees[] = {0, 60, 120, 180, 240, 300};
    const char* fromCentre[] = {"9-10-10", "8-9-10", "8-8-9", "9-8-8", "10-9-8", "10-10-9"};
    for (int i = 0; i < 6; ++i) {
        ring.movetoX(9, 9, 9);
        EXPECT_EQ(ring.moveDirection(degrees[i]), fromCentre[i]);
    }
    // The cursor does not know the board: it goes wherever it is told.
    ring.movetoX(17, 13, 5);
    // From 17-13-5, direction 0 adds (0, +1, +1) and gives 17-14-6, which is not a hole of the
    // star.
    EXPECT_EQ(ring.moveDirection(0), "17-14-6");
    EXPECT_EQ(ring.x(), 17);
    EXPECT_EQ(ring.y(), 14);
    EXPECT_EQ(ring.z(), 6);
}

} // namespace
