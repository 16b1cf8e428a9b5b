// Share records with their pictures, which links may be opened, and the
// desktop's handler that opens them while the game goes on.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/core/UserFolders.h"
#include "platform/services/Sharing.h"
#include "tests/platform/services/ServiceTestSupport.h"
#include "tests/support/FakeLinkHandler.h"
#include "tests/support/RunningCopies.h"
#include "tests/support/ScopedEnv.h"

namespace {

using platform::ShareServices;

// Builds an opaque RGBA picture whose red byte is four times the column and green four times the
// row, each wrapping in eight bits, with blue fixed at 128; pixel (20, 10), for example, has red
// 80 and green 40.
platform::Image gradient(std::uint32_t w, std::uint32_t h) {
    platform::Image image{w, h, false, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &image.pixels[(std::size_t{y} * w + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 4);
            p[1] = static_cast<std::uint8_t>(y * 4);
            p[2] = 128;
            p[3] = 255;
        }
    return image;
}

TEST(ShareRecords, RecordTextLinkAndPictureAndCountOn) {
    startest::TempFolder dir;
    ShareServices shares(dir.path / "shares");
    platform::SharePost post{platform::ShareService::TencentWeibo, "建議你下載來玩\n", "https://a.example/x",
                             gradient(64, 48)};
    const auto first = shares.record(post);
    ASSERT_TRUE(first);
    // The record is a header line followed by one tab-separated field per line; the newline in the
    // post text is written as a backslash and an n, so the text stays on one line, and the
    // picture's name carries the record's number.
    EXPECT_EQ(startest::readText(*first), "StarShare 1\nservice\ttencent-weibo\ntext\t建議你下載來玩\\n\n"
                                          "link\thttps://a.example/x\nimage\tshare-1.jpg\n");
    const auto picture = platform::decodeImageFile((dir.path / "shares" / "share-1.jpg").string());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 64u);
    EXPECT_EQ(picture->height, 48u);
    // The source red byte at column 20, row 10 is 20 * 4 = 80; the tolerance of 6 allows for the
    // lossy JPEG encoding.
    EXPECT_NEAR(picture->pixels[(10 * 64 + 20) * 4], 80, 6);

    // Without a picture, the next record still takes the next number and keeps an empty image
    // field.
    post.image.reset();
    const auto second = shares.record(post);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->filename(), "share-2.txt");
    EXPECT_NE(startest::readText(*second).find("image\t\n"), std::string::npos);
    EXPECT_EQ(shares.records().size(), 2u);
}

TEST(ShareRecords, TwoRunningCopiesSharingAtOnceKeepEveryRecord) {
    startest::TempFolder dir;
    constexpr int kPosts = 15;
    // Two copies record fifteen posts each into the same folder at once, each post's text being
    // its copy's index; a failed record ends that copy immediately with status 1.
    EXPECT_TRUE(startest::inCopiesAtOnce(2, [&dir](int copy) {
        ShareServices shares(dir.path / "shares");
        for (int i = 0; i < kPosts; ++i) {
            const platform::SharePost post{platform::ShareService::Twitter, std::to_string(copy), "", {}};
            if (!shares.record(post)) ::_exit(1);
        }
    }));
    const auto records = ShareServices(dir.path / "shares").records();
    ASSERT_EQ(records.size(), 2u * kPosts);
    int byCopy[2] = {0, 0};
    for (const auto& record : records) {
        const std::string text = startest::readText(record);
        // The comparison yields 1 for copy 1's records and 0 for copy 0's, so each slot counts one
        // copy; fifteen in each slot and thirty in all mean no record was overwritten or lost.
        ++byCopy[text.find("text\t1\n") != std::string::npos];
    }
    EXPECT_EQ(byCopy[0], kPosts);
    EXPECT_EQ(byCopy[1], kPosts);
}

// The shares folder is the one the start judged, and naming it makes
// nothing: the first record makes its folder.
TEST(ShareRecords, TheDefaultFolderIsTheSharesFolderAndAskingMakesNothing) {
    startest::TempFolder dir;
    // The data folder points at a path that does not exist yet, so any folder that defaultFolder
    // created would show up as that path existing.
    const ScopedEnv data("XDG_DATA_HOME", (dir.path / "data").c_str());
    EXPECT_EQ(ShareServices::defaultFolder(), platform::userFolders().shares);
    EXPECT_FALSE(std::filesystem::exists(dir.path / "data"));
}

TEST(ShareRecords, AFolderThatCannotBeWrittenIsReported) {
    startest::TempFolder dir;
    startest::writeText(dir.path / "file", "x");
    // The shares folder lies under a regular file, so making it fails with ENOTDIR, and that
    // system message must reach the log.
    ShareServices shares(dir.path / "file" / "shares");
    platform::ScopedServiceLogCapture log;
    EXPECT_FALSE(shares.record({platform::ShareService::Facebook, "t", "l", gradient(4, 4)}));
    EXPECT_TRUE(log.contains(platform::ServiceLogItem::SHARE_SAVE_FAILED));
    EXPECT_NE(log.allText().find(std::strerror(ENOTDIR)), std::string::npos) << log.allText();

    // A folder that cannot be made is the error said, not the missing folder
    // the record then meets (read-only for an ordinary user; sysfs refuses
    // even root a new entry).
    std::filesystem::path parent = dir.path / "locked";
    // A parent that refuses a new entry is needed. An ordinary user gets one by dropping write
    // permission, which TempFolder's destructor restores before removal; root ignores permissions,
    // so for root /sys is probed instead.
    if (::geteuid() != 0) {
        std::filesystem::create_directories(parent);
        std::filesystem::permissions(parent,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    } else if (::mkdir("/sys/star-capture-probe", 0700) != 0 && errno != ENOENT) {
        // Any probe failure other than ENOENT shows that /sys refuses root a new entry.
        parent = "/sys";
    } else {
        ::rmdir("/sys/star-capture-probe");
        GTEST_SKIP() << "no folder here refuses root a new entry";
    }
    platform::ScopedServiceLogCapture refused;
    EXPECT_FALSE(ShareServices(parent / "star-capture" / "shares")
                     .record({platform::ShareService::Facebook, "t", "l", {}}));
    EXPECT_TRUE(refused.contains(platform::ServiceLogItem::SHARE_SAVE_FAILED));
    // Two folder levels are missing under the refusing parent, and the log must carry the error
    // from making them, not the ENOENT that the record's write would meet afterwards.
    EXPECT_EQ(refused.allText().find(std::strerror(ENOENT)), std::string::npos) << refused.allText();
}

TEST(LinkOpener, OpensOnlyWebAddressesAndNeverLogsThem) {
    // Only the two web addresses pass; the refused ones cover another scheme, a file link, a
    // space, a newline, the empty string, a leading dash and a script link.
    for (const char* good : {"https://a.example/x?y=1", "http://a.example"})
        EXPECT_TRUE(platform::LinkOpener::canOpenURL(good)) << good;
    for (const char* bad : {"social-app://page/1", "file:///etc/passwd", "https://a b", "https://a\n-x", "",
                            "--help", "javascript:alert(1)"})
        EXPECT_FALSE(platform::LinkOpener::canOpenURL(bad)) << bad;
    std::vector<std::string> opened;
    platform::LinkOpener opener;
    // The recorder takes the place of starting a handler: it receives each link that openURL lets
    // through, and its true result counts as opened.
    opener.setRecorder([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    platform::ScopedServiceLogCapture log;
    EXPECT_TRUE(opener.openURL("https://a.example/secret-page"));
    // The refused link never reaches the recorder, and neither link, accepted or refused, appears
    // in the log.
    EXPECT_FALSE(opener.openURL("social-app://secret-page"));
    EXPECT_EQ(opened, std::vector<std::string>{"https://a.example/secret-page"});
    EXPECT_EQ(log.allText().find("secret"), std::string::npos);
}

TEST(LinkOpener, TheGameGoesOnWhileTheHandlerRunsAndHearsOfItsFailureOnTheMainLoop) {
    struct Case {
        const char* name;
        const char* answer; // nullptr: no handler on the PATH
        bool failed;
    };
    // Each case is one way the handler ends: exit status 0, status 1, killed by a signal, or no
    // handler to start at all.
    const Case cases[] = {
        {"exit 0", "0", false},
        {"exit 1", "1", true},
        {"killed", "kill", true},
        {"none on the PATH", nullptr, true},
    };
    const std::string url = "https://a.example/secret-page?x=1&y=two";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh main loop on a virtual clock, so runFor advances only virtual
        // time and callbacks from one case cannot reach the next.
        startest::MainLoop main;
        platform::ScopedServiceLogCapture log;
        startest::FakeLinkHandler handler(c.answer != nullptr);
        platform::LinkOpener opener;
        int failures = 0;
        const bool started = opener.openURL(url, [&] { ++failures; });
        if (!c.answer) {
            // Nothing to start: said at once, and the caller tells the player.
            EXPECT_FALSE(started);
            EXPECT_EQ(opener.runningCount(), 0u);
            EXPECT_TRUE(log.contains(platform::ServiceLogItem::LINK_OPEN_FAILED));
            // Running the loop afterwards shows that the failure callback is not also called, so a
            // missing handler is reported once, through the return value.
            main.loop.runFor(5);
            EXPECT_EQ(failures, 0);
            continue;
        }
        ASSERT_TRUE(started);
        // The call came back while the handler still waits for its answer.
        EXPECT_EQ(opener.runningCount(), 1u);
        // While the handler still waits, ten units of virtual time change neither the running
        // count nor the failure count.
        main.loop.runFor(10);
        EXPECT_EQ(opener.runningCount(), 1u);
        EXPECT_EQ(failures, 0);

        ASSERT_TRUE(handler.answerFromTest(c.answer)) << "the opener waited for its handler";
        // The handler ends in its own time; the main loop's looks find it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        // The handler exits in real time while the opener checks on the virtual clock, so each
        // pass advances the loop by the longest poll interval and sleeps 2 ms of real time, for up
        // to one real minute.
        while (opener.runningCount() > 0 && std::chrono::steady_clock::now() < deadline) {
            main.loop.runFor(platform::LinkOpener::kLongestPoll);
            if (opener.runningCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(opener.runningCount(), 0u);
        // Status 0 gives no callback; status 1 and the kill each give exactly one callback and one
        // log item.
        EXPECT_EQ(failures, c.failed ? 1 : 0);
        EXPECT_EQ(log.contains(platform::ServiceLogItem::LINK_OPEN_FAILED), c.failed);
        EXPECT_EQ(log.allText().find("secret"), std::string::npos);
        // The link as one argument of its own, and none of the test's descriptors.
        EXPECT_EQ(handler.argument(), url + "|1");
        EXPECT_FALSE(handler.leaked());
        // Nothing more comes.
        main.loop.runFor(10);
        EXPECT_EQ(failures, c.failed ? 1 : 0);
    }
}

} // namespace
