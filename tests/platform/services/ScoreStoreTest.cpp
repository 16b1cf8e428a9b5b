// The leaderboard store and service: scores survive damaged and unreadable
// files, answers come on the main loop, sign-in follows the script.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/SettingsFile.h"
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
        DamageCase{"cut_short", "StarLeaderboards 1\nhigh\tlocal\t9\ntotal\tloc", -1},
        DamageCase{"last_line_without_its_end_unreadable",
                   "StarLeaderboards 1\nhigh\tlocal\t9\ntotal\tlocal\t7x", -1}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST(ScoreStore, ALastLineThatReadsWholeNeedsNoLineEnd) {
    // Written by hand or by another tool: the store's own saves are whole
    // files renamed into place, so a last line without its end was not cut
    // off by a crash.
    const struct {
        const char* name;
        const char* text;
        std::int64_t high; // -1: none
    } cases[] = {
        {"a score", "StarLeaderboards 1\ntotal\tlocal\t5\nhigh\tlocal\t9", 9},
        {"CR LF lines", "StarLeaderboards 1\r\nhigh\tlocal\t-9", -9},
        {"the header alone", "StarLeaderboards 1", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startest::TempFolder dir;
        const auto file = dir.path / "scores";
        startest::writeText(file, c.text);
        platform::ScopedServiceLogCapture log;
        ScoreStore store(file);
        EXPECT_FALSE(store.load());
        EXPECT_EQ(store.score("high", "local").value_or(-1), c.high);
        EXPECT_TRUE(log.entries().empty()) << log.allText();
        EXPECT_EQ(startest::readText(file), c.text) << "rewritten as damaged";
        EXPECT_FALSE(std::filesystem::exists(dir.path / "scores.damaged"));
    }
}

TEST(ScoreStore, AnUnreadableStoreIsNeverWrittenOver) {
    namespace fs = std::filesystem;
    startest::TempFolder dir;
    const auto file = dir.path / "scores";
    const auto fifo = dir.path / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"a folder", [&] { fs::create_directories(file); }},
        {"a FIFO", [&] { ::mkfifo(file.c_str(), 0600); }},
        {"a link to a FIFO", [&] { fs::create_symlink(fifo, file); }},
        {"a loop of links", [&] { fs::create_symlink("scores", file); }},
    };
    // What is at the path, link and end of link.
    const auto kinds = [&file] {
        std::error_code ec;
        return std::pair(fs::symlink_status(file).type(), fs::status(file, ec).type());
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file);
        c.make();
        const auto before = kinds();
        platform::ScopedServiceLogCapture log;
        ScoreStore store(file);
        EXPECT_TRUE(store.load());
        EXPECT_TRUE(store.setScore("total", "local", 5));
        EXPECT_EQ(kinds(), before);
        EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
        EXPECT_TRUE(log.contains(ServiceLogItem::SCORES_UNREADABLE));
    }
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
    // A save killed mid-write left its temporary; a file of the user's that
    // only looks like one stays.
    startest::writeText(dir.path / "elsewhere" / ".scores.star-capture-save-Ab12Cd", "StarLeaderboards 1\n");
    startest::writeText(dir.path / "elsewhere" / "scores.tmp-Ab12Cd", "the user's\n");
    platform::ScopedServiceLogCapture log;
    ScoreStore store(file);
    ASSERT_FALSE(store.load());
    EXPECT_TRUE(log.entries().empty()) << log.allText();
    EXPECT_EQ(store.score("high", "local"), 9);
    EXPECT_FALSE(fs::exists(dir.path / "elsewhere" / ".scores.star-capture-save-Ab12Cd"));
    EXPECT_EQ(startest::readText(dir.path / "elsewhere" / "scores.tmp-Ab12Cd"), "the user's\n");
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

TEST(ScoreStore, SaysWhatIsWrongWithItsFileOncePerReason) {
    namespace fs = std::filesystem;
    startest::TempFolder dir;
    const auto file = dir.path / "scores";
    ScoreStore store(file);
    platform::ScopedServiceLogCapture log;
    const auto said = [&log] { return log.entries().size(); };
    fs::create_directories(file);
    EXPECT_TRUE(store.load());
    EXPECT_TRUE(store.load());
    EXPECT_TRUE(store.setScore("total", "local", 5));
    EXPECT_EQ(said(), 1u) << log.allText();
    // Another reason is said in its turn.
    fs::remove(file);
    fs::create_symlink("scores", file);
    EXPECT_TRUE(store.load());
    EXPECT_TRUE(store.load());
    EXPECT_EQ(said(), 2u) << log.allText();
    // Sound again, then unreadable again: said anew.
    fs::remove(file);
    startest::writeText(file, "StarLeaderboards 1\n");
    EXPECT_FALSE(store.load());
    fs::remove(file);
    fs::create_directories(file);
    EXPECT_TRUE(store.load());
    ASSERT_EQ(said(), 3u) << log.allText();
    for (const auto& entry : log.entries())
        EXPECT_EQ(entry.item, ServiceLogItem::SCORES_UNREADABLE);

    // A damaged file whose repair cannot be written is met at every read:
    // the damage and the failed repair are said once each.
    fs::remove_all(file);
    startest::writeText(file, "StarLeaderboards 1\nhigh\tlocal\t9\nbroken\n");
    EXPECT_TRUE(startest::inChildProcess([&file] {
        const rlimit small{4, 4}; // no save fits: the repair fails
        ::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(2);
        platform::ScopedServiceLogCapture child;
        ScoreStore damaged(file);
        if (!damaged.load() || !damaged.load()) ::_exit(3);
        if (child.entries().size() != 2 || child.entries()[0].item != ServiceLogItem::SCORES_DAMAGED ||
            child.entries()[1].item != ServiceLogItem::SCORES_SAVE_FAILED)
            ::_exit(4);
    }));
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

TEST(ScoreStore, ALockFileThatCannotBeUsedGivesWayToTheFolderAndNoScoreIsLost) {
    startest::TempFolder dir;
    const auto file = dir.path / "scores";
    std::filesystem::create_directories(dir.path / "scores.lock"); // a folder in its place
    {
        platform::ScopedServiceLogCapture log;
        ScoreStore store(file);
        ASSERT_FALSE(store.load());
        ASSERT_FALSE(store.setScore("high", "local", 3));
        ASSERT_FALSE(store.setScore("high", "local", 4));
        ASSERT_EQ(log.entries().size(), 1u) << log.allText();
        EXPECT_EQ(log.entries()[0].item, ServiceLogItem::SCORES_LOCK_FALLBACK);
    }
    // Two copies reporting at the same moment, both on the folder's lock.
    constexpr int kGames = 20;
    EXPECT_TRUE(startest::inCopiesAtOnce(2, [&file](int) {
        platform::ScopedServiceLogCapture quiet;
        ScoreStore store(file);
        for (int i = 0; i < kGames; ++i) {
            if (store.load() ||
                store.setScore("total", "local", store.score("total", "local").value_or(0) + 1))
                ::_exit(1);
        }
    }));
    platform::ScopedServiceLogCapture log;
    ScoreStore reread(file);
    ASSERT_FALSE(reread.load());
    EXPECT_EQ(reread.score("total", "local"), 2 * kGames);
    EXPECT_EQ(reread.score("high", "local"), 4);
}

// Another copy holding the store's lock, on virtual clocks: a wait for the
// lock shows as time gone by on the lock's clock.
class HeldScoreStore : public ::testing::Test {
protected:
    HeldScoreStore() { platform::settings_file::StoreLock::setClock(&lockClock); }
    ~HeldScoreStore() override {
        letGo();
        platform::settings_file::StoreLock::setClock(nullptr);
    }
    void hold() {
        held_ = ::open((dir.path / "scores.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(held_, 0);
        ASSERT_EQ(::flock(held_, LOCK_EX), 0);
    }
    void letGo() {
        if (held_ >= 0) ::close(held_);
        held_ = -1;
    }
    std::vector<std::string> busySaid(const platform::ScopedServiceLogCapture& log) const {
        std::vector<std::string> said;
        for (const auto& entry : log.entries())
            if (entry.item == ServiceLogItem::SCORES_LOCK_BUSY) said.push_back(entry.detail);
        return said;
    }

    platform::VirtualClock lockClock;
    startest::MainLoop main;
    startest::TempFolder dir;
    std::filesystem::path file = dir.path / "scores";
    int held_ = -1;
};

TEST_F(HeldScoreStore, ReadsAndReportsNeverWaitAndTheReportsArriveOnceTheLockIsFree) {
    constexpr double kEvery = ScoreStore::kRetryInterval;
    ScoreStore store(file);
    ASSERT_FALSE(store.load());
    ASSERT_FALSE(store.setScore("total", "local", 5));
    hold();
    platform::ScopedServiceLogCapture log;
    // A report is kept; the screen's reads show the file as another copy
    // saves it, with this copy's games on top.
    EXPECT_FALSE(store.setScore("total", "local", 9));
    EXPECT_FALSE(store.load());
    EXPECT_EQ(store.score("total", "local"), 9);
    startest::writeText(file,
                        "StarLeaderboards 1\ntotal\tlocal\t8\nhigh\tlocal\t3\n"); // another copy's game of 3
    EXPECT_FALSE(store.load());
    EXPECT_FALSE(store.load());
    EXPECT_EQ(store.score("total", "local"), 12);
    EXPECT_EQ(store.score("high", "local"), 3);
    EXPECT_FALSE(store.setScore("total", "local", 16));
    EXPECT_EQ(lockClock.now(), 0) << "waited for another copy's lock";
    EXPECT_TRUE(store.hasUnsavedScores());
    // The busy lock is said once for each thing it put off, as what
    // happened: nothing is damaged.
    ASSERT_EQ(busySaid(log).size(), 2u) << log.allText();
    for (const std::string& said : busySaid(log)) {
        EXPECT_NE(said.find("written once the lock is free"), std::string::npos) << said;
        EXPECT_EQ(said.find("damaged"), std::string::npos) << said;
    }
    EXPECT_NE(busySaid(log)[1].find("read without its lock"), std::string::npos) << busySaid(log)[1];
    // The main loop tries again without waiting, and writes once it is free.
    main.loop.runFor(3.5 * kEvery);
    EXPECT_EQ(lockClock.now(), 0) << "a try waited for another copy's lock";
    EXPECT_EQ(startest::readText(file), "StarLeaderboards 1\ntotal\tlocal\t8\nhigh\tlocal\t3\n");
    letGo();
    main.loop.runFor(kEvery);
    EXPECT_FALSE(store.hasUnsavedScores());
    EXPECT_EQ(startest::readText(file), "StarLeaderboards 1\nhigh\tlocal\t3\ntotal\tlocal\t16\n");
    EXPECT_EQ(main.loop.nextFireTime(), platform::kNever) << "still trying";
    EXPECT_EQ(busySaid(log).size(), 2u) << log.allText();
}

TEST_F(HeldScoreStore, TheEndWaitsForTheLockOnceAndSaysALossOnce) {
    constexpr double kLimit = platform::settings_file::StoreLock::kWaitLimit;
    platform::ScopedServiceLogCapture log;
    {
        ScoreStore store(file);
        ASSERT_FALSE(store.load());
        hold();
        ASSERT_FALSE(store.setScore("total", "local", 7));
        main.loop.runFor((ScoreStore::kRetryLimit + 5) * ScoreStore::kRetryInterval);
        EXPECT_EQ(main.loop.nextFireTime(), platform::kNever) << "still trying";
        EXPECT_FALSE(store.flush());
        EXPECT_EQ(lockClock.now(), kLimit);
        EXPECT_FALSE(store.flush());
        EXPECT_EQ(lockClock.now(), kLimit) << "the end waited twice";
        EXPECT_EQ(busySaid(log).size(), 2u) << log.allText(); // put off; not saved
        // Let go before the last end: the store's going away writes it.
        letGo();
    }
    EXPECT_EQ(startest::readText(file), "StarLeaderboards 1\ntotal\tlocal\t7\n");
}

TEST_F(HeldScoreStore, ADamagedFileIsReadAndRepairedOnceTheLockIsFree) {
    const std::string damaged = "StarLeaderboards 1\nhigh\tlocal\t9\nbroken\n";
    startest::writeText(file, damaged);
    hold();
    platform::ScopedServiceLogCapture log;
    ScoreStore store(file);
    EXPECT_FALSE(store.load());
    EXPECT_FALSE(store.load());
    EXPECT_EQ(store.score("high", "local"), 9);
    EXPECT_EQ(startest::readText(file), damaged) << "repaired under another copy's lock";
    // Met at both reads: the damage and the busy lock are said once each.
    ASSERT_EQ(log.entries().size(), 2u) << log.allText();
    EXPECT_TRUE(log.contains(ServiceLogItem::SCORES_DAMAGED));
    EXPECT_TRUE(log.contains(ServiceLogItem::SCORES_LOCK_BUSY));
    letGo();
    EXPECT_FALSE(store.load());
    EXPECT_EQ(startest::readText(file), "StarLeaderboards 1\nhigh\tlocal\t9\n");
    EXPECT_EQ(startest::readText(dir.path / "scores.damaged"), damaged);
}

// This copy knew both boards at 10 (a game of 10); another copy, a game of
// 12 later, saved high 12 and total 22; this copy's game of 11 reports its
// best, 11, and the total it shows plus 11. However the report reaches the
// file, the total holds all three games and the highest board the best.
TEST_F(HeldScoreStore, TheHighestBoardKeepsTheLargerScoreWhicheverWayTheReportIsSaved) {
    using platform::ScoreRule;
    struct Case {
        const char* name;
        bool held;                              // another copy holds the lock at the report
        std::function<void(ScoreStore&)> after; // with the lock let go
    };
    const Case cases[] = {
        {"at once", false, [](ScoreStore&) {}},
        {"by the main loop's try", true,
         [this](ScoreStore&) { main.loop.runFor(ScoreStore::kRetryInterval); }},
        {"by the next read", true, [](ScoreStore& store) { EXPECT_FALSE(store.load()); }},
        {"by the end", true, [](ScoreStore& store) { EXPECT_TRUE(store.flush()); }},
    };
    const std::string other = "StarLeaderboards 1\nhigh\tlocal\t12\ntotal\tlocal\t22\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        platform::ScopedServiceLogCapture quiet;
        ScoreStore store(file);
        ASSERT_FALSE(store.load());
        ASSERT_FALSE(store.setScore("high", "local", 10, ScoreRule::Highest));
        ASSERT_FALSE(store.setScore("total", "local", 10));
        if (c.held) hold();
        startest::writeText(file, other);
        EXPECT_FALSE(store.setScore("high", "local", 11, ScoreRule::Highest));
        // As the game reports a total: what this copy shows plus the game.
        EXPECT_FALSE(store.setScore("total", "local", store.score("total", "local").value_or(0) + 11));
        letGo();
        c.after(store);
        EXPECT_FALSE(store.hasUnsavedScores());
        EXPECT_EQ(startest::readText(file), "StarLeaderboards 1\nhigh\tlocal\t12\ntotal\tlocal\t33\n");
        EXPECT_EQ(store.score("high", "local"), 12);
        // A lower report, or one below an old running sum, lowers nothing.
        EXPECT_FALSE(store.setScore("high", "local", 5, ScoreRule::Highest));
        EXPECT_EQ(store.score("high", "local"), 12);
        main.loop.runFor(2 * ScoreStore::kRetryInterval);
    }
    ScoreStore reread(file);
    ASSERT_FALSE(reread.load());
    EXPECT_EQ(reread.score("high", "local"), 12);
}

TEST(LeaderboardService, NamesTheLocalPlayerAfterTheDesktopAccount) {
    startest::TempFolder dir;
    const struct {
        const char* gecos;
        const char* login;
        const char* alias;
    } cases[] = {
        {"Ada Lovelace,Room 12,555-0100,,", "ada", "Ada Lovelace"},
        {"  Grace Hopper ", "grace", "Grace Hopper"},
        {"", "ada", "ada"},
        {",,,", "ada", "ada"}, // what account tools leave when no name is given
        {" ,Room 12", " ", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gecos);
        int asked = 0;
        LeaderboardService service(dir.path / "scores", [&] {
            ++asked;
            return platform::DesktopAccount{c.gecos, c.login};
        });
        EXPECT_EQ(service.localPlayer().alias, c.alias);
        EXPECT_EQ(service.localPlayer().aliasOr("玩家"), *c.alias ? c.alias : "玩家");
        EXPECT_EQ(asked, 1);
    }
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
