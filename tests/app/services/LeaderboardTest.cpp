// Leaderboard reports after whole one-player Capture Mode games: the total
// board gets the running sum of the player's scores and the highest board
// the best of them, also after a damaged store and after a failed load;
// sign-in and the leaderboard screen.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "app/services/ServiceBridge.h"
#include "app/services/ServiceScreens.h"
#include "platform/core/Clock.h"
#include "platform/core/SettingsFile.h"
#include "platform/text/Text.h"
#include "tests/app/services/ServiceFixture.h"
#include "tests/game/screens/CaptureDriver.h"

namespace {

using platform::LeaderboardService;
using startest::CaptureDriver;
using startest::CaptureGame;

constexpr const char* kTotal = "com.stonebrake.checkers.totalscore";
constexpr const char* kHighest = "com.stonebrake.checkers.highestscore";

// One player against the computer on a phone, with the services bridged
// in; returns the player's score.
int playOnePlayerGame(unsigned seed) {
    ServiceBridge bridge;
    ScreenServices::setShared(&bridge);
    CaptureGame game({.device = "phone", .seats = {1, 2}, .level = 0, .seed = seed});
    GameCenterHelper::sharedGameCenterHelper()->authenticateLocalPlayer();
    CaptureDriver driver(game);
    driver.playToTheEnd();
    game.runFor(0.2); // the service's answers
    const int score = game.layer()->playerScore(0);
    ScreenServices::setShared(nullptr);
    return score;
}

std::int64_t stored(const std::filesystem::path& file, const char* board) {
    platform::ScoreStore store(file);
    if (store.load()) return -1;
    return store.score(board, "local").value_or(0);
}

struct LeaderboardGames : ::testing::Test {
    void SetUp() override {
        startest::resetServices();
        platform::ServiceConfig::setSharedPath(STAR_SERVICES_CONF);
        LeaderboardService::resetShared(dir.path / "leaderboards");
    }
    void TearDown() override {
        startest::resetServices();
        platform::ServiceConfig::setSharedPath({});
    }
    startest::TempFolder dir;
};

TEST_F(LeaderboardGames, TheTotalKeepsTheRunningSumAndTheHighestTheBestAcrossGamesAndADamagedStore) {
    const int first = playOnePlayerGame(5);
    ASSERT_GT(first, 0);
    EXPECT_EQ(stored(dir.path / "leaderboards", kTotal), first);
    EXPECT_EQ(stored(dir.path / "leaderboards", kHighest), first);

    // A line of the store is damaged between runs: the readable scores stay.
    { std::ofstream(dir.path / "leaderboards", std::ios::app) << "garbage line\n"; }
    LeaderboardService::resetShared(dir.path / "leaderboards");
    GameCenterHelper::purgeSharedGameCenterHelper();
    platform::ScopedServiceLogCapture log;
    const int second = playOnePlayerGame(6);
    ASSERT_GT(second, 0);
    EXPECT_TRUE(log.contains(platform::ServiceLogItem::SCORES_DAMAGED));
    EXPECT_EQ(stored(dir.path / "leaderboards", kTotal), first + second);
    EXPECT_EQ(stored(dir.path / "leaderboards", kHighest), std::max(first, second));
    EXPECT_TRUE(std::filesystem::exists(dir.path / "leaderboards.damaged"));
    EXPECT_FALSE(GameCenterHelper::sharedGameCenterHelper()->lastError());
}

TEST_F(LeaderboardGames, AFailedLoadHoldsTheScoreUntilTheNextSignIn) {
    LeaderboardService::shared().script().failLoads = 2; // both boards of the first game
    const int first = playOnePlayerGame(7);
    ASSERT_GT(first, 0);
    GameCenterHelper* helper = GameCenterHelper::sharedGameCenterHelper();
    EXPECT_TRUE(helper->lastError());
    EXPECT_EQ(stored(dir.path / "leaderboards", kTotal), 0);
    EXPECT_EQ(helper->heldScore(kTotal), first);
    EXPECT_EQ(helper->heldScore(kHighest), first);

    // The main menu's next sign-in request sends what was held.
    startest::MainLoop main;
    helper->authenticateLocalPlayer();
    main.drain();
    EXPECT_EQ(stored(dir.path / "leaderboards", kTotal), first);
    EXPECT_EQ(stored(dir.path / "leaderboards", kHighest), first);
    EXPECT_EQ(helper->heldScore(kTotal), 0);
    EXPECT_FALSE(helper->lastError());

    // Two reports close together both count: the second waits for the first.
    helper->completedGame(3);
    helper->completedGame(4);
    main.drain();
    EXPECT_EQ(stored(dir.path / "leaderboards", kTotal), first + 7);
}

TEST_F(LeaderboardGames, TheHighestBoardKeepsTheBestGameHeldOrSentAndALargerOldSum) {
    startest::MainLoop main;
    GameCenterHelper* helper = GameCenterHelper::sharedGameCenterHelper();
    helper->authenticateLocalPlayer();
    main.drain();
    // Games of 13 and 11 while the scores cannot be loaded: what is held
    // for the highest board is the better game, for the total both.
    LeaderboardService::shared().script().failLoads = 2;
    for (const int game : {13, 11}) {
        helper->completedGame(game);
        helper->updateHighest(game);
    }
    main.drain();
    EXPECT_EQ(helper->heldScore(kHighest), 13);
    EXPECT_EQ(helper->heldScore(kTotal), 24);
    helper->authenticateLocalPlayer(); // the menu's next sign-in request
    main.drain();
    EXPECT_EQ(stored(dir.path / "leaderboards", kHighest), 13);
    EXPECT_EQ(stored(dir.path / "leaderboards", kTotal), 24);

    // Sent as they end: a lower game lowers nothing, a better one counts.
    for (const int game : {10, 12, 15}) {
        helper->updateHighest(game);
        main.drain();
    }
    EXPECT_EQ(stored(dir.path / "leaderboards", kHighest), 15);

    // A larger value the old running sums left there stays.
    {
        platform::ScoreStore other(dir.path / "leaderboards");
        ASSERT_FALSE(other.load());
        ASSERT_FALSE(other.setScore(kHighest, "local", 40));
    }
    helper->updateHighest(14);
    main.drain();
    EXPECT_EQ(stored(dir.path / "leaderboards", kHighest), 40);
    EXPECT_FALSE(helper->lastError());
}

TEST(Leaderboards, SignedOutReportsAndScreensDoNothing) {
    startest::ServiceWorld world;
    LeaderboardService::shared().script().signIn = LeaderboardService::SignIn::Nothing;
    GameCenterHelper* helper = GameCenterHelper::sharedGameCenterHelper();
    helper->setLastError(platform::ServiceError{"earlier", 1, "kept"});
    helper->completedGame(5);
    helper->showLeaderBoard();
    world.settle();
    EXPECT_EQ(world.modal(), nullptr);
    EXPECT_EQ(helper->lastError()->domain, "earlier");
    EXPECT_EQ(helper->heldScore(kTotal), 0);
}

TEST(Leaderboards, SignInScreenAndErrorsAsTheServiceAnswers) {
    startest::ServiceWorld world;
    GameCenterHelper* helper = GameCenterHelper::sharedGameCenterHelper();
    LeaderboardService::shared().script().signIn = LeaderboardService::SignIn::ScreenAndError;
    helper->authenticateLocalPlayer();
    world.settle();
    EXPECT_EQ(world.modal(), nullptr);
    EXPECT_TRUE(helper->lastError());

    LeaderboardService::shared().script().signIn = LeaderboardService::SignIn::ShowScreen;
    helper->authenticateLocalPlayer();
    world.settle();
    ASSERT_NE(world.modal(), nullptr);
    world.tap(world.button("Sign In"));
    world.settle();
    EXPECT_TRUE(helper->isLocalplayerAvailable());

    // The first report of a player with no score is the game's score itself.
    helper->completedGame(9);
    world.settle();
    EXPECT_EQ(LeaderboardService::shared().store().score(kTotal, "local"), 9);
    helper->showLeaderBoard();
    ASSERT_NE(world.modal(), nullptr);
    bool shown = false;
    CCArray* children = world.modal()->children();
    for (unsigned long i = 0; children && i < children->count(); ++i)
        if (auto* label = dynamic_cast<CCLabelTTF*>(children->objectAtIndex(i)))
            shown = shown || label->string() == "9";
    EXPECT_TRUE(shown);
    world.tap(world.button("Done"));
    EXPECT_EQ(world.modal(), nullptr);
}

// The leaderboard screen over a store that this run has not read yet, as
// after a restart: the service and the helper are new, the player signed in.
struct LeaderboardScreen : ::testing::Test {
    void restart(platform::AccountLookup account = [] { return platform::DesktopAccount{"", "ada"}; }) {
        GameCenterHelper::purgeSharedGameCenterHelper();
        LeaderboardService::resetShared(file, std::move(account));
        GameCenterHelper::sharedGameCenterHelper()->authenticateLocalPlayer();
        world.settle();
        ASSERT_TRUE(GameCenterHelper::sharedGameCenterHelper()->isLocalplayerAvailable());
    }
    // Opens the screen, reads its texts top to bottom, and closes it.
    std::vector<std::string> open() {
        GameCenterHelper::sharedGameCenterHelper()->showLeaderBoard();
        std::vector<std::string> texts;
        CCNode* screen = world.modal();
        EXPECT_NE(screen, nullptr);
        if (!screen) return texts;
        CCArray* children = screen->children();
        for (unsigned long i = 0; children && i < children->count(); ++i)
            if (auto* label = dynamic_cast<CCLabelTTF*>(children->objectAtIndex(i)))
                texts.push_back(label->string().value_or("(none)"));
        // "Done" in whichever language the screen is in, as Escape presses it.
        EXPECT_TRUE(servicescreens::pressCancelButton(screen));
        world.runFor(1.0 / 30);
        EXPECT_EQ(world.modal(), nullptr);
        return texts;
    }
    startest::ServiceWorld world;
    std::filesystem::path file = world.settings.dir.path / "leaderboards";
};

TEST_F(LeaderboardScreen, ShowsWhatIsStoredWheneverItOpens) {
    startest::writeText(file, std::string("StarLeaderboards 1\n") + kTotal + "\tlocal\t40\n" + kTotal +
                                  "\trival\t12\n" + kHighest + "\tlocal\t25\n");
    restart();
    const std::vector<std::string> both = {"Leaderboards", "Total Score",   "1.  ada", "40", "2.  rival",
                                           "12",           "Highest Score", "1.  ada", "25"};
    EXPECT_EQ(open(), both);

    // Another running copy reports games after this one has read the store.
    platform::ScoreStore other(file);
    ASSERT_FALSE(other.load());
    ASSERT_FALSE(other.setScore(kTotal, "local", 47));
    ASSERT_FALSE(other.setScore(kHighest, "local", 32));
    const std::vector<std::string> later = {"Leaderboards", "Total Score",   "1.  ada", "47", "2.  rival",
                                            "12",           "Highest Score", "1.  ada", "32"};
    EXPECT_EQ(open(), later);
}

TEST_F(LeaderboardScreen, AnotherCopysLockNeverStopsTheScreenAndIsSaidOnce) {
    startest::writeText(file, std::string("StarLeaderboards 1\n") + kTotal + "\tlocal\t40\n");
    restart();
    // Another running copy holds the store's lock and never lets it go; a
    // wait for it would show on the lock's virtual clock.
    platform::VirtualClock lockClock;
    platform::settings_file::StoreLock::setClock(&lockClock);
    struct Restore {
        ~Restore() { platform::settings_file::StoreLock::setClock(nullptr); }
    } restore;
    const int held = ::open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    platform::ScopedServiceLogCapture log;
    const std::vector<std::string> rows = {"Leaderboards", "Total Score",   "1.  ada",
                                           "40",           "Highest Score", "No scores yet"};
    EXPECT_EQ(open(), rows);
    EXPECT_EQ(open(), rows);
    EXPECT_EQ(lockClock.now(), 0) << "the screen waited for another copy's lock";
    EXPECT_EQ(log.entries().size(), 1u) << log.allText();
    EXPECT_TRUE(log.contains(platform::ServiceLogItem::SCORES_LOCK_BUSY));
    ::close(held);
}

TEST_F(LeaderboardScreen, AStoreThatCannotBeReadIsSaidOnceAndShowsEmptyBoards) {
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        platform::ServiceLogItem item;
    } cases[] = {
        {"damaged beyond reading", [](const auto& f) { startest::writeText(f, "garbage\n"); },
         platform::ServiceLogItem::SCORES_DAMAGED},
        {"a folder in its place", [](const auto& f) { std::filesystem::create_directories(f); },
         platform::ServiceLogItem::SCORES_UNREADABLE},
    };
    const std::vector<std::string> empty = {"Leaderboards", "Total Score", "No scores yet", "Highest Score",
                                            "No scores yet"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(file);
        std::filesystem::remove_all(file.string() + ".damaged");
        c.make(file);
        restart();
        platform::ScopedServiceLogCapture log;
        EXPECT_EQ(open(), empty);
        // Met again at the next opening, with no sound read between (the
        // repair of a damaged file is damaged anew): not said again.
        c.make(file);
        EXPECT_EQ(open(), empty);
        ASSERT_EQ(log.entries().size(), 1u) << log.allText();
        EXPECT_EQ(log.entries()[0].item, c.item);
    }
}

TEST_F(LeaderboardScreen, ALongNameStopsShortOfItsScore) {
    startest::writeText(file, std::string("StarLeaderboards 1\n") + kTotal + "\tlocal\t123456\n");
    restart([] {
        return platform::DesktopAccount{"Augusta Ada King Countess of Lovelace and Baroness Wentworth",
                                        "ada"};
    });
    GameCenterHelper::sharedGameCenterHelper()->showLeaderBoard();
    CCNode* screen = world.modal();
    ASSERT_NE(screen, nullptr);
    CCLabelTTF* name = nullptr;
    CCLabelTTF* score = nullptr;
    CCArray* children = screen->children();
    for (unsigned long i = 0; children && i < children->count(); ++i)
        if (auto* label = dynamic_cast<CCLabelTTF*>(children->objectAtIndex(i))) {
            if (label->string().value_or("").starts_with("1.  Augusta")) name = label;
            if (label->string() == "123456") score = label;
        }
    ASSERT_NE(name, nullptr);
    ASSERT_NE(score, nullptr);
    EXPECT_LT(CGRectGetMaxX(name->boundingBox()), CGRectGetMinX(score->boundingBox()));
    // A box of fixed size says nothing of what is drawn in it: drawn as the
    // label draws it, the name keeps to one line and ends in an ellipsis, so
    // the last inked columns hold only the dots about the baseline (a name
    // cut off would end in a letter, a wrapped one take a second line).
    const double size = name->fontSize();
    const auto font = platform::text::findFont(name->fontName(), size);
    ASSERT_TRUE(font);
    const auto drawn = platform::text::renderText(
        name->string().value_or(""), *font, name->dimensions().width, name->dimensions().height,
        static_cast<platform::text::HAlign>(name->horizontalAlignment()),
        static_cast<platform::text::VAlign>(name->verticalAlignment()),
        static_cast<platform::text::LineBreak>(name->lineBreakMode()), platform::text::BitmapFormat::A8);
    ASSERT_TRUE(drawn);
    const auto inked = [&](std::uint32_t x, std::uint32_t y) {
        return drawn->pixels[y * drawn->width + x] > 96;
    };
    struct Rows {
        std::uint32_t top, bottom;
    };
    const auto rowsInked = [&](std::uint32_t fromX, std::uint32_t toX) {
        Rows rows{drawn->height, 0};
        for (std::uint32_t y = 0; y < drawn->height; ++y)
            for (std::uint32_t x = fromX; x < toX; ++x)
                if (inked(x, y)) rows.top = std::min(rows.top, y), rows.bottom = std::max(rows.bottom, y + 1);
        return rows;
    };
    std::uint32_t lastColumn = 0;
    for (std::uint32_t x = 0; x < drawn->width; ++x)
        for (std::uint32_t y = 0; y < drawn->height; ++y)
            if (inked(x, y)) lastColumn = x + 1;
    const auto tail = static_cast<std::uint32_t>(size * 0.25);
    ASSERT_GT(lastColumn, tail);
    const Rows line = rowsInked(0, drawn->width);
    EXPECT_TRUE(line.top > 0 && line.bottom < drawn->height && line.bottom - line.top <= size * 1.5)
        << "not one whole line";
    const Rows end = rowsInked(lastColumn - tail, lastColumn);
    EXPECT_LE(end.bottom - end.top, size * 0.3) << "no ellipsis at the end";
    EXPECT_TRUE(servicescreens::pressCancelButton(screen));
    world.runFor(1.0 / 30);
}

TEST_F(LeaderboardScreen, NamesTheLocalPlayerAfterTheDesktopAccount) {
    startest::writeText(file, std::string("StarLeaderboards 1\n") + kTotal + "\tlocal\t5\n");
    const struct {
        const char* gecos;
        const char* login;
        int language;
        const char* shown;
    } cases[] = {
        {"Ada Lovelace,Room 12,,", "ada", 2, "1.  Ada Lovelace"}, // the full name, in any language
        {",,,", "ada", 1, "1.  ada"},                             // no full name: the login name
        {"", "", 0, "1.  Player"},                                // neither: the game's word
        {"", "", 1, "1.  玩家"},
        {"", "", 2, "1.  玩家"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        GameControl::sharedGameControl()->setLanguage(c.language);
        restart([&c] { return platform::DesktopAccount{c.gecos, c.login}; });
        const std::vector<std::string> texts = open();
        ASSERT_GE(texts.size(), 3u);
        EXPECT_EQ(texts[2], c.shown);
    }
}

} // namespace
