// The leaderboard store and service: scores survive damaged and unreadable
// files, answers come on the main loop, sign-in follows the script.
#include <gtest/gtest.h>

#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/core/NotificationCenter.h"
#include "platform/services/Leaderboards.h"
#include "tests/platform/services/ServiceTestSupport.h"
#include "tests/support/RunningCopies.h"

namespace {

using platform::LeaderboardService;
using platform::ScoreStore;
using platform::ServiceLogItem;

TEST(ScoreStore, SavesAndReadsBackEveryScore) {
    startest::TempFolder dir;
    ScoreStore store(dir.path / "scores");
    ASSERT_FALSE(store.load());
    EXPECT_FALSE(store.score("b", "p"));
    ASSERT_FALSE(store.setScore("board\tone", "local", 12));
    ASSERT_FALSE(store.setScore("board\tone", "other", 40));
    ASSERT_FALSE(store.setScore("two", "local", -3));
    ScoreStore again(dir.path / "scores");
    ASSERT_FALSE(again.load());
    EXPECT_EQ(again.score("board\tone", "local"), 12);
    EXPECT_EQ(again.score("two", "local"), -3);
    const auto board = again.scores("board\tone");
    ASSERT_EQ(board.size(), 2u);
    EXPECT_EQ(board[0].first, "other");
}

struct DamageCase {
    const char* name;
    const char* text;
    std::int64_t expectedLocal; // -1: none
};

class DamagedStore : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedStore, KeepsTheReadableScoresAndSetsTheFileAside) {
    startest::TempFolder dir;
    const auto file = dir.path / "scores";
    startest::writeText(file, GetParam().text);
    platform::ScopedServiceLogCapture log;
    ScoreStore store(file);
    EXPECT_FALSE(store.load());
    EXPECT_TRUE(log.contains(ServiceLogItem::SCORES_DAMAGED));
    EXPECT_EQ(startest::readText(dir.path / "scores.damaged"), GetParam().text);
    EXPECT_EQ(store.score("total", "local").value_or(-1), GetParam().expectedLocal);
    EXPECT_EQ(store.score("high", "local").value_or(-1), 9);
    // The file in place is sound again: a new reader finds the same scores
    // without complaint.
    platform::ScopedServiceLogCapture quiet;
    ScoreStore reread(file);
    EXPECT_FALSE(reread.load());
    EXPECT_TRUE(quiet.entries().empty());
    EXPECT_EQ(reread.score("high", "local"), 9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedStore,
    ::testing::Values(
        DamageCase{"bad_header", "Scores 0\ntotal\tlocal\t5\nhigh\tlocal\t9\n", 5},
        DamageCase{"bad_line", "StarLeaderboards 1\nhigh\tlocal\t9\ntotal\tlocal\tfive\n", -1},
        DamageCase{"bad_escape", "StarLeaderboards 1\ntotal\\q\tlocal\t5\nhigh\tlocal\t9\n", -1},
        DamageCase{"overflow", "StarLeaderboards 1\nhigh\tlocal\t9\ntotal\tlocal\t99999999999999999999\n",
                   -1},
        DamageCase{"cut_short", "StarLeaderboards 1\nhigh\tlocal\t9\ntotal\tlocal\t7", -1}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST(ScoreStore, AnUnreadableStoreIsNeverWrittenOver) {
    startest::TempFolder dir;
    const auto file = dir.path / "scores";
    std::filesystem::create_directories(file); // not a regular file
    platform::ScopedServiceLogCapture log;
    ScoreStore store(file);
    EXPECT_TRUE(store.load());
    EXPECT_TRUE(store.setScore("total", "local", 5));
    EXPECT_TRUE(std::filesystem::is_directory(file));
    EXPECT_TRUE(log.contains(ServiceLogItem::SCORES_UNREADABLE));
}

TEST(ScoreStore, FollowsTheSettingsStoresFilePolicies) {
    startest::TempFolder dir;
    namespace fs = std::filesystem;
    // The store lives elsewhere through a link: it stays a link.
    const auto real = dir.path / "elsewhere" / "scores";
    fs::create_directories(real.parent_path());
    startest::writeText(real, "StarLeaderboards 1\r\nhigh\tlocal\t9\r\n"); // CR LF lines read too
    const auto file = dir.path / "scores";
    fs::create_symlink(real, file);
    // A save killed mid-write left its temporary; one under way holds it locked.
    startest::writeText(dir.path / "elsewhere" / "scores.tmp-Ab12Cd", "StarLeaderboards 1\n");
    platform::ScopedServiceLogCapture log;
    ScoreStore store(file);
    ASSERT_FALSE(store.load());
    EXPECT_TRUE(log.entries().empty()) << log.allText();
    EXPECT_EQ(store.score("high", "local"), 9);
    EXPECT_FALSE(fs::exists(dir.path / "elsewhere" / "scores.tmp-Ab12Cd"));
    ASSERT_FALSE(store.setScore("total", "local", 5));
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(startest::readText(real), "StarLeaderboards 1\nhigh\tlocal\t9\ntotal\tlocal\t5\n");

    // The first damaged file is the one kept.
    startest::writeText(real, "first damage\n");
    ASSERT_FALSE(ScoreStore(file).load());
    startest::writeText(real, "second damage\n");
    ASSERT_FALSE(ScoreStore(file).load());
    EXPECT_EQ(startest::readText(dir.path / "elsewhere" / "scores.damaged"), "first damage\n");
    EXPECT_TRUE(fs::is_symlink(file));
}

using startest::inChildProcess;

TEST(ScoreStore, TwoRunningCopiesKeepEachOthersScores) {
    startest::TempFolder dir;
    const auto file = dir.path / "scores";
    ScoreStore first(file);
    ASSERT_FALSE(first.load());
    ASSERT_FALSE(first.setScore("high", "local", 3));
    // A second copy reports a game of 10 and ends.
    ASSERT_TRUE(inChildProcess([&] {
        ScoreStore second(file);
        if (second.load() ||
            second.setScore("total", "local", second.score("total", "local").value_or(0) + 10))
            ::_exit(1);
    }));
    // The first copy, which never saw it, reports a game of 5.
    ASSERT_FALSE(first.setScore("total", "local", first.score("total", "local").value_or(0) + 5));
    EXPECT_EQ(first.score("total", "local"), 15);
    ScoreStore reread(file);
    ASSERT_FALSE(reread.load());
    EXPECT_EQ(reread.score("total", "local"), 15);
    EXPECT_EQ(reread.score("high", "local"), 3);

    // Two copies reporting at the same moment, each reading the board before
    // its report as the game does: every game counts.
    constexpr int kGames = 20;
    EXPECT_TRUE(startest::inCopiesAtOnce(2, [&file](int) {
        ScoreStore store(file);
        for (int i = 0; i < kGames; ++i) {
            if (store.load() ||
                store.setScore("total", "local", store.score("total", "local").value_or(0) + 1))
                ::_exit(1);
        }
    }));
    ASSERT_FALSE(reread.load());
    EXPECT_EQ(reread.score("total", "local"), 15 + 2 * kGames);
}

TEST(LeaderboardService, AnswersOnTheMainLoopAndFollowsTheScript) {
    startest::TempFolder dir;
    startest::MainLoop main;
    LeaderboardService service(dir.path / "scores");
    int changes = 0;
    int token = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        &token, platform::kLocalPlayerAuthenticationDidChange, nullptr, [&](const auto&) { ++changes; });

    // Signed out: loads fail.
    std::optional<platform::OptionalError> answer;
    service.loadLocalPlayerScore("total", [&](auto, const platform::OptionalError& e) { answer = e; });
    EXPECT_FALSE(answer) << "answered inside the call";
    main.drain();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(*answer);

    // The sign-in screen, then the player signs in.
    service.script().signIn = LeaderboardService::SignIn::ShowScreen;
    bool screen = false;
    service.setAuthenticateHandler([&](bool s, const platform::OptionalError& e) { screen = s && !e; });
    main.drain();
    EXPECT_TRUE(screen);
    EXPECT_FALSE(service.localPlayer().isAuthenticated);
    service.finishSignIn(true);
    EXPECT_TRUE(service.localPlayer().isAuthenticated);
    EXPECT_EQ(changes, 1);

    // A scripted failure, then the score arrives.
    service.script().failReports = 1;
    platform::OptionalError reported;
    service.reportScore("total", 7, [&](const platform::OptionalError& e) { reported = e; });
    main.drain();
    EXPECT_TRUE(reported);
    service.reportScore("total", 7, [&](const platform::OptionalError& e) { reported = e; });
    main.drain();
    EXPECT_FALSE(reported);
    std::optional<std::int64_t> value;
    service.loadLocalPlayerScore("total", [&](std::optional<std::int64_t> v, auto&) { value = v; });
    main.drain();
    EXPECT_EQ(value, 7);
    platform::NotificationCenter::defaultCenter().removeObserver(&token);
}

} // namespace
