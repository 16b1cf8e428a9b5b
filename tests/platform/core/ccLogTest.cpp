/*
 * Checks the engine's logging. Each log item maps to a name and to a default message text.
 * ccSetLogSink swaps the global sink and returns the previous one. CCLogCapture takes over the
 * sink for its lifetime and puts the previous sink back when it goes out of scope. A null format
 * makes ccLog use the item's own text, and a null sink selects the default writer, which emits one
 * prefixed line per record on stderr.
 */
#include "platform/core/ccLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Log, ItemsHaveNamesAndTheirOwnText) {
    EXPECT_STREQ(ccLogItemName(CCLogItem::GL_ERROR), "GL_ERROR");
    EXPECT_STREQ(ccLogItemName(CCLogItem::TEXTURE_LOAD_FAILED), "TEXTURE_LOAD_FAILED");
    EXPECT_STREQ(ccLogItemMessage(CCLogItem::DIRECTOR_NO_RUN_LOOP),
                 "CCDirector: no main run loop to run the display link on");
    // An item value outside the known range maps to "?" rather than failing.
    EXPECT_STREQ(ccLogItemName(static_cast<CCLogItem>(100000)), "?");
    EXPECT_STREQ(ccLogLevelName(CCLogLevel::Warning), "warning");
}

TEST(Log, ACaptureCollectsLinesAndPutsThePreviousSinkBack) {
    std::vector<CCLogRecord> outer;
    // The outer sink goes in first so the test can see that the capture hides it and later
    // restores it. before is reinstalled at the end so later tests see the original sink.
    const CCLogSink before = ccSetLogSink([&outer](const CCLogRecord& r) { outer.push_back(r); });
    {
        CCLogCapture log;
        ccLog(CCLogLevel::Error, CCLogItem::GL_ERROR, "OpenGL error 0x%04X in %s %d", 0x0500, "draw", 12);
        ccLog(CCLogLevel::Warning, CCLogItem::DIRECTOR_STATS_IMAGE_FAILED, nullptr); // the item's own text
        const std::vector<CCLogRecord> records = log.records();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].level, CCLogLevel::Error);
        EXPECT_EQ(records[0].item, CCLogItem::GL_ERROR);
        EXPECT_EQ(records[0].message, "OpenGL error 0x0500 in draw 12");
        EXPECT_EQ(log.messages(CCLogItem::DIRECTOR_STATS_IMAGE_FAILED),
                  std::vector<std::string>{"CCDirector: the statistics image cannot be decoded"});
        EXPECT_EQ(log.count(CCLogItem::TEXTURE_LOAD_FAILED), 0u);
        log.clear();
        EXPECT_TRUE(log.records().empty());
    }
    EXPECT_TRUE(outer.empty()) << "the capture took every line";
    ccLog(CCLogLevel::Info, CCLogItem::NONE, "%s", "after");
    ASSERT_EQ(outer.size(), 1u);
    EXPECT_EQ(outer[0].message, "after");
    ccSetLogSink(before);
}

TEST(Log, TheDefaultSinkWritesOneLineOnStderr) {
    // Passing nullptr selects the default sink; the sink it replaces is kept and restored below.
    const CCLogSink before = ccSetLogSink(nullptr);
    ::testing::internal::CaptureStderr();
    ccLog(CCLogLevel::Error, CCLogItem::TEXTURE_LOAD_FAILED, "CCTextureCache: cannot load \"%s\": %s",
          "a.png", "file not found");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "tavrine: CCTextureCache: cannot load \"a.png\": file not found\n");
    ccSetLogSink(before);
}

} // namespace
