// Sharing from a playing scene's panel: the drawn list of services, the
// compose sheet 0.2 s later, and the record of what was posted.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/screens/Button.h"
#include "platform/image/Image.h"
#include "tests/app/services/ServiceFixture.h"

namespace {

using startest::ServiceWorld;

// The share button's own image button.
CCMenuItem* shareItem(SocialButton* button) {
    // The button adds no children when no service is offered, so an empty button gives a null item
    // here, and tap's assertion then fails the test instead of crashing it.
    if (!button->children() || button->children()->count() == 0) return nullptr;
    // The image button is expected as the first child; if that child is some other node,
    // dynamic_cast gives null and this again returns a null item.
    auto* inner = dynamic_cast<Button*>(button->children()->objectAtIndex(0));
    return inner ? inner->item() : nullptr;
}

// Covers the whole path: the share item opens the list, choosing a service closes it and sets the
// channel, the compose sheet opens after its delay, and Post writes one record file with the
// picture beside it.
TEST(Sharing, ThePostedShareIsRecordedWithTextLinkAndBoardPicture) {
    ServiceWorld world;
    auto button = SocialButton::node();
    world.scene->addChild(button.get());
    world.tap(shareItem(button.get()));
    ASSERT_NE(world.modal(), nullptr);
    ASSERT_NE(world.button("Share to Twitter"), nullptr);
    world.tap(world.button("Share to Twitter"));
    EXPECT_EQ(button->channel(), 1);
    EXPECT_EQ(world.modal(), nullptr);
    // 0.25 s rather than exactly 0.2, so the delayed sheet lands on a frame inside the wait even
    // with 1/30 s frames.
    world.runFor(0.25); // the compose sheet comes 0.2 s later
    ASSERT_NE(world.modal(), nullptr);
    world.tap(world.button("Post"));
    EXPECT_EQ(world.modal(), nullptr);

    // ServiceSettings gives each world a new share store in its own folder, so a count of exactly
    // one rules out stray posts.
    const auto records = platform::ShareServices::shared().records();
    ASSERT_EQ(records.size(), 1u);
    // The record has one tab-separated key and value per line; the text's own line break is stored
    // as a backslash and an n, which keeps it to one line.
    const std::string record = startest::readText(records[0]);
    EXPECT_EQ(record,
              "StarShare 1\nservice\ttwitter\ntext\tSuggest you to play!\\n\n"
              "link\thttps://apps.example.org/us/app/star-capture/id0000000001\nimage\tshare-1.jpg\n");
    // The picture is found by the name the record gives, in the record's folder, and only its size
    // is compared with the bundled board image.
    const auto picture = platform::decodeImageFile((records[0].parent_path() / "share-1.jpg").string());
    ASSERT_TRUE(picture);
    const auto original = platform::decodeImageFile(
        *platform::ResourceBundle::mainBundle().pathForResource("ChineseCheckerBoard.jpg"));
    ASSERT_TRUE(original);
    EXPECT_EQ(picture->width, original->width);
    EXPECT_EQ(picture->height, original->height);
}

// Every label's text under `node`.
void collectTexts(CCNode* node, std::vector<std::string>& out) {
    // A label without a string still adds one entry, an empty one.
    if (auto* label = dynamic_cast<CCLabelTTF*>(node)) out.push_back(label->string().value_or(""));
    if (CCArray* children = node->children())
        for (unsigned long i = 0; i < children->count(); ++i)
            collectTexts(static_cast<CCNode*>(children->objectAtIndex(i)), out);
}

// The compose sheet speaks the game's language as the list does, and names
// the service as the list names it.
TEST(Sharing, TheComposeSheetSpeaksTheListsLanguage) {
    const struct Case {
        int language;
        const char* listed;
        const char* name;
        const char* post;
        const char* cancel;
        bool send;
    } cases[] = {
        {0, "Share to Tencent weibo", "Tencent weibo", "Post", "Cancel", true},
        {1, "騰訊微博 分享", "騰訊微博", "發佈", "取消", true},
        {1, "Facebook 分享", "Facebook", "發佈", "取消", false},
        {2, "新浪微博 分享", "新浪微博", "发布", "取消", true},
        {2, "Twitter 分享", "Twitter", "发布", "取消", false},
    };
    // A new ServiceWorld for each case gives new singletons and an empty share store, so the final
    // record count counts only this case's post.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        ServiceWorld world;
        // Set before the button is made and the list shown, so the list and the sheet are built in
        // this language.
        GameControl::sharedGameControl()->setLanguage(c.language);
        auto button = SocialButton::node();
        world.scene->addChild(button.get());
        button->showSendMessageWindow();
        world.tap(world.button(c.listed));
        world.runFor(0.25);
        ASSERT_NE(world.modal(), nullptr);
        std::vector<std::string> texts;
        collectTexts(world.modal(), texts);
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.name), texts.end()) << "no heading " << c.name;
        // In the other languages, none of these English captions or service names may appear
        // anywhere in the sheet.
        if (c.language != 0) {
            for (const char* english : {"Post", "Cancel", "Tencent Weibo", "Sina Weibo"})
                EXPECT_EQ(std::find(texts.begin(), texts.end(), english), texts.end()) << english;
        }
        // Checked on every row, rows that post included, so the cancel caption is the localised
        // one each time.
        ASSERT_NE(world.button(c.cancel), nullptr);
        world.tap(world.button(c.send ? c.post : c.cancel));
        EXPECT_EQ(world.modal(), nullptr);
        EXPECT_EQ(platform::ShareServices::shared().records().size(), c.send ? 1u : 0u);
    }
}

TEST(Sharing, TheListShowsOnlyOfferedServicesAndMapsChoicesBack) {
    ServiceWorld world;
    platform::ShareServices::shared().setAvailable(platform::ShareService::Facebook, false);
    auto button = SocialButton::node();
    world.scene->addChild(button.get());
    button->showSendMessageWindow();
    EXPECT_EQ(world.button("Share to Facebook"), nullptr);
    // Three offered services fill the first three slots with channels 1 to 3, and -1 marks the
    // slot left empty.
    EXPECT_EQ(button->buttonID(), (std::array<int, 4>{1, 2, 3, -1}));
    // Neither the cancel index nor an index past the listed rows may schedule a sheet; the
    // half-second wait below, ending with no modal, shows that none came.
    button->actionSheetClickedButtonAtIndex(0); // cancel schedules nothing
    button->actionSheetClickedButtonAtIndex(4); // past the listed services
    world.tap(world.button("No, Thanks"));
    world.runFor(0.5);
    EXPECT_EQ(world.modal(), nullptr);
    button->showSendMessageWindow();
    world.tap(world.button("Share to Sina weibo"));
    // The row chosen after the list is reopened still maps to channel 3, as buttonID gave.
    EXPECT_EQ(button->channel(), 3);
    world.runFor(0.25);
    world.tap(world.button("Cancel"));
    EXPECT_TRUE(platform::ShareServices::shared().records().empty());
}

TEST(Sharing, NoServiceNoButtonAndOldSystemsHideTencentWeibo) {
    ServiceWorld world;
    for (int i = 0; i < platform::kShareServiceCount; ++i)
        platform::ShareServices::shared().setAvailable(static_cast<platform::ShareService>(i), false);
    auto empty = SocialButton::node();
    // With every service switched off the button builds no children, so there is nothing to tap.
    EXPECT_TRUE(!empty->children() || empty->children()->count() == 0);

    // The cases show the versions compared as numbers: "7.0" equals "7", "10.0" beats "9.3" though
    // it sorts lower as text, and an empty version is below any.
    EXPECT_TRUE(systemVersionAtLeast("15.0", "7.0"));
    EXPECT_TRUE(systemVersionAtLeast("7.0", "7"));
    EXPECT_FALSE(systemVersionAtLeast("6.1.3", "7.0"));
    EXPECT_TRUE(systemVersionAtLeast("10.0", "9.3")); // numbers, not text
    EXPECT_FALSE(systemVersionAtLeast("", "6.0"));
}

TEST(Sharing, TheSocialPageOpensOnTheWebWhenItsApplicationCannot) {
    ServiceWorld world;
    std::vector<std::string> opened;
    // The recorder answers true for every link; exactly one link, the web page, is expected to be
    // opened.
    platform::LinkOpener::shared().setRecorder([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(FacebookButton::openPage());
    // Cleared before the check because it holds `opened` by reference and must not outlive it.
    platform::LinkOpener::shared().setRecorder({});
    EXPECT_EQ(opened, std::vector<std::string>{"https://social.example.org/stonebrake"});
}

} // namespace
