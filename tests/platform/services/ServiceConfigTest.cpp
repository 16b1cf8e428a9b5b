// The service configuration: what a line may hold, what a bad line costs, and
// that no configured value ever reaches the log.
#include <gtest/gtest.h>

#include "platform/core/SettingsFile.h"
#include "platform/services/ServiceConfig.h"
#include "platform/services/ServiceSupport.h"
#include "tests/platform/services/ServiceTestSupport.h"

namespace {

using platform::ServiceConfig;
using platform::ServiceLogItem;

// Of the nine input lines, the comment, the blank line and the fifth, sixth and eighth lines yield
// no key, so four keys remain: appkey, totalscore, the empty reward and the store page. Spaces
// around key and value and the trailing carriage return are trimmed, and the store page keeps the
// '=' inside its value, so only the first '=' splits key from value.
TEST(ServiceConfig, ReadsKeysAndSkipsBadLinesNamingOnlyTheirNumber) {
    platform::ScopedServiceLogCapture log;
    const ServiceConfig config = ServiceConfig::parse("# comment\n"
                                                      "\n"
                                                      "  ads.mediation.appkey =  0a1b2c3d4  \r\n"
                                                      "leaderboard.totalscore=com.example.total\n"
                                                      "Bad.Key = secret-one\n"
                                                      "no equals sign secret-two\n"
                                                      "ads.network.reward =\n"
                                                      "ads.network.banner = tab\there\n"
                                                      "store.page.us = https://a.example/x=1",
                                                      "test.conf");
    EXPECT_EQ(config.value("ads.mediation.appkey"), "0a1b2c3d4");
    EXPECT_EQ(config.value("leaderboard.totalscore"), "com.example.total");
    EXPECT_EQ(config.value("store.page.us"), "https://a.example/x=1");
    EXPECT_TRUE(config.has("ads.network.reward"));
    EXPECT_EQ(config.value("ads.network.reward"), "");
    // A missing key is "missing", never a built-in identifier.
    EXPECT_EQ(config.value("ads.network.fullscreen"), "missing");
    // The banner line, whose value holds a raw tab, is one of the rejected lines and stores
    // nothing.
    EXPECT_FALSE(config.has("ads.network.banner"));
    EXPECT_EQ(config.size(), 4u);

    // Each rejected line costs one entry, and its detail is only the file name and the line's
    // number, counted from one.
    ASSERT_EQ(log.entries().size(), 3u);
    EXPECT_EQ(log.entries()[0].detail, "test.conf line 5");
    EXPECT_EQ(log.entries()[1].detail, "test.conf line 6");
    EXPECT_EQ(log.entries()[2].detail, "test.conf line 8");
    // The log is searched for pieces of both rejected and accepted values, so neither a bad line's
    // content nor a good key's value may be echoed.
    for (const char* secret : {"secret", "0a1b2c3d4", "tab", "com.example"})
        EXPECT_EQ(log.allText().find(secret), std::string::npos) << secret;
}

// Three failed loads (a folder, a missing file and a file of over 70 KiB) each add one log entry
// and yield an empty configuration.
TEST(ServiceConfig, UnreadableOrOversizedFilesReadAsEmpty) {
    startest::TempFolder dir;
    platform::ScopedServiceLogCapture log;
    EXPECT_EQ(ServiceConfig::load(dir.path).size(), 0u); // a folder
    EXPECT_EQ(ServiceConfig::load(dir.path / "absent").size(), 0u);
    startest::writeText(dir.path / "big.conf", "a = " + std::string(70 * 1024, 'x') + "\n");
    EXPECT_EQ(ServiceConfig::load(dir.path / "big.conf").size(), 0u);
    EXPECT_EQ(log.entries().size(), 3u);
    EXPECT_TRUE(log.contains(ServiceLogItem::CONFIG_UNREADABLE));

    startest::writeText(dir.path / "good.conf", "leaderboard.highestscore = com.example.high\n");
    // The shared path makes shared() read this file and puts it first in searchPaths; both are
    // cleared at the end so this process-wide state does not reach later tests.
    ServiceConfig::setSharedPath(dir.path / "good.conf");
    EXPECT_EQ(ServiceConfig::shared().value(platform::servicekeys::kHighestScoreBoard), "com.example.high");
    EXPECT_EQ(ServiceConfig::searchPaths().front(), dir.path / "good.conf");
    ServiceConfig::setSharedPath({});
    ServiceConfig::resetShared();
}

// Each sample, control bytes and multi-byte text included, must come back unchanged, and its
// escaped form must hold no tab, newline or carriage return.
TEST(ServiceFields, EscapingRoundTripsAndRejectsBrokenText) {
    for (const std::string& text : {std::string("plain"), std::string("tab\tnew\nline\\back\r"),
                                    std::string("\x01\x7f end"), std::string("中文")}) {
        const std::string escaped = platform::settings_file::escaped(text);
        EXPECT_EQ(escaped.find_first_of("\t\n\r"), std::string::npos);
        EXPECT_EQ(platform::settings_file::unescape(escaped), text);
    }
    // Unescaping refuses a lone trailing backslash, an unknown escape letter, a short or non-hex
    // \x sequence and a raw tab.
    for (const char* broken : {"\\", "\\q", "\\x4", "\\xZZ", "raw\ttab"})
        EXPECT_FALSE(platform::settings_file::unescape(broken)) << broken;
}

} // namespace
