// Screenshots of the drawn ad placeholders on the headless engine: the banner
// at the bottom of the playing screen and the full-screen ad with its close
// button. Checked by regions of colour and edges, and by the same frame
// coming out byte for byte twice; their words in each of the game's
// languages. The frames are also written as PNG files beside the test for
// people to look at.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/services/AdPlaceholders.h"
#include "platform/core/Random.h"
#include "platform/image/Image.h"
#include "tests/app/services/ServiceFixture.h"

namespace {

constexpr ccColor4B kBackdrop{30, 120, 60, 255};

struct Shot {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    // RGBA at (x, y) with y from the bottom, as GL counts.
    std::array<int, 4> at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(height - 1 - y) * width + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }
    std::uint64_t hash() const {
        std::uint64_t h = 1469598103934665603ull;
        for (std::uint8_t b : pixels)
            h = (h ^ b) * 1099511628211ull;
        return h;
    }
};

// Within the drawable's 16-bit colour.
::testing::AssertionResult near(std::array<int, 4> got, ccColor4B want) {
    const int w[3] = {want.r, want.g, want.b};
    for (int c = 0; c < 3; ++c)
        if (std::abs(got[c] - w[c]) > 8)
            return ::testing::AssertionFailure()
                   << "(" << got[0] << ", " << got[1] << ", " << got[2] << ") is not (" << w[0] << ", "
                   << w[1] << ", " << w[2] << ")";
    return ::testing::AssertionSuccess();
}

struct ScreenshotWorld : startest::ServiceWorld {
    explicit ScreenshotWorld(const char* device) : ServiceWorld(device, kBackdrop) {
        AdManager::sharedAdManager();
        settle();
    }
    Shot frame() {
        runFor(1.0 / 30);
        const platform::PixelSize size = engine.backend->drawableSize();
        return {engine.backend->readPixels(), static_cast<int>(size.width), static_cast<int>(size.height)};
    }
    void save(const Shot& shot, const std::string& name) {
        std::filesystem::create_directories(STAR_SCREENSHOT_DIR);
        const auto png = platform::encodePNG({shot.pixels.data(), static_cast<std::uint32_t>(shot.width),
                                              static_cast<std::uint32_t>(shot.height),
                                              static_cast<std::size_t>(shot.width) * 4, false});
        ASSERT_TRUE(png);
        std::ofstream(std::filesystem::path(STAR_SCREENSHOT_DIR) / (name + ".png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    }
};

class Placeholders : public ::testing::TestWithParam<const char*> {};

TEST_P(Placeholders, BannerSitsOnTheBottomEdgeAcrossTheWholeWidth) {
    ScreenshotWorld world(GetParam());
    world.engine.director->setDisplayStats(false);
    AdManager::sharedAdManager()->showBannerAd();
    const Shot shot = world.frame();
    world.save(shot, std::string("banner-") + GetParam());
    const int bannerH =
        static_cast<int>(AdManager::sharedAdManager()->admob()->banner()->contentSize().height);
    ASSERT_EQ(bannerH, std::string(GetParam()) == "tablet" ? 90 : 50);
    // Edges: the last banner row and the first backdrop row, at both sides.
    for (int x : {0, 2, shot.width - 1}) {
        EXPECT_TRUE(near(shot.at(x, 0), adplaceholders::kBannerColor)) << x;
        EXPECT_TRUE(near(shot.at(x, bannerH - 1), adplaceholders::kBannerColor)) << x;
        EXPECT_TRUE(near(shot.at(x, bannerH), kBackdrop)) << x;
    }
    // Its label is drawn on it, centred: dark pixels in the middle third only.
    int dark = 0, darkOutside = 0;
    for (int y = 0; y < bannerH; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const auto p = shot.at(x, y);
            if (p[0] + p[1] + p[2] < 300) {
                ++dark;
                if (x < shot.width / 6 || x > shot.width * 5 / 6) ++darkOutside;
            }
        }
    EXPECT_GT(dark, bannerH * 4);
    EXPECT_EQ(darkOutside, 0);
    EXPECT_EQ(world.frame().hash(), shot.hash());
}

TEST_P(Placeholders, FullScreenAdCoversTheGameAndHasItsCloseButtonTopRight) {
    ScreenshotWorld world(GetParam());
    world.engine.director->setDisplayStats(false);
    AdManager* ads = AdManager::sharedAdManager();
    ads->showBannerAd();
    ads->loadFullScreenAd();
    world.settle();
    {
        platform::ScopedArc4RandomSource network([] { return 0u; });
        ads->showFullScreenAd();
    }
    ASSERT_NE(world.modal(), nullptr);
    const Shot shot = world.frame();
    world.save(shot, std::string("fullscreen-") + GetParam());
    const int side = static_cast<int>(adplaceholders::closeButtonSide());
    const int margin = std::string(GetParam()) == "tablet" ? 16 : 8;
    // Nothing of the game or the banner shows through.
    int uncovered = 0;
    for (int y = 0; y < shot.height; y += 3)
        for (int x = 0; x < shot.width; x += 3)
            if (near(shot.at(x, y), kBackdrop) || near(shot.at(x, y), adplaceholders::kBannerColor))
                ++uncovered;
    EXPECT_EQ(uncovered, 0);
    EXPECT_TRUE(near(shot.at(3, 3), adplaceholders::kFullScreenColor));
    // The close button: its corners inside, the margin around it outside.
    const int right = shot.width - margin, top = shot.height - margin;
    EXPECT_TRUE(near(shot.at(right - 2, top - 2), adplaceholders::kCloseColor));
    EXPECT_TRUE(near(shot.at(right - side + 2, top - side + 2), adplaceholders::kCloseColor));
    EXPECT_TRUE(near(shot.at(right + 1, top - side / 2), adplaceholders::kFullScreenColor));
    EXPECT_TRUE(near(shot.at(right - side / 2, top - side - 1), adplaceholders::kFullScreenColor));
    EXPECT_EQ(world.frame().hash(), shot.hash());

    // Closed: the game and its banner again.
    world.tap(world.button("X"));
    const Shot after = world.frame();
    EXPECT_TRUE(near(after.at(3, shot.height / 2), kBackdrop));
    EXPECT_TRUE(near(after.at(3, 3), adplaceholders::kBannerColor));
}

INSTANTIATE_TEST_SUITE_P(Devices, Placeholders, ::testing::Values("phone", "tablet"));

// The texts of every label under `node`.
void collectTexts(CCNode* node, std::vector<std::string>* out) {
    if (auto* label = dynamic_cast<CCLabelTTF*>(node)) out->push_back(label->string().value_or(""));
    for (unsigned long i = 0; node->children() && i < node->children()->count(); ++i)
        collectTexts(static_cast<CCNode*>(node->children()->objectAtIndex(i)), out);
}
std::vector<std::string> textsOf(CCNode* node) {
    std::vector<std::string> out;
    if (node) collectTexts(node, &out);
    return out;
}

// The banner and both providers' full-screen ads speak the language the game
// speaks when they are made (saved for people to look at).
TEST(PlaceholderWords, FollowTheGamesLanguage) {
    struct Case {
        int language;
        const char* advertisement;
        const char* network;
        const char* mediation;
    };
    using Texts = std::vector<std::string>;
    for (const Case& c :
         {Case{0, "Advertisement", "Ad network", "Mediation network"},
          Case{1, "廣告", "廣告網路", "廣告中介網路"}, Case{2, "广告", "广告网络", "广告中介网络"},
          Case{7, "Advertisement", "Ad network", "Mediation network"}}) {
        SCOPED_TRACE(c.language);
        ScreenshotWorld world("phone");
        world.engine.director->setDisplayStats(false);
        GameControl::sharedGameControl()->setLanguage(c.language);
        AdManager* ads = AdManager::sharedAdManager();
        ads->showBannerAd();
        EXPECT_EQ(textsOf(ads->admob()->banner()), Texts{c.advertisement});
        world.save(world.frame(), "banner-phone-language-" + std::to_string(c.language));
        ads->loadFullScreenAd();
        world.settle();
        const std::pair<const char*, std::function<void()>> shows[] = {
            {c.network, [ads] { ads->admob()->showFullScreenAd(); }},
            {c.mediation, [ads] { ads->ironSource()->showFullScreenAd(); }}};
        for (const auto& [provider, show] : shows) {
            show();
            ASSERT_NE(world.modal(), nullptr) << provider;
            EXPECT_EQ(textsOf(world.modal()), (Texts{c.advertisement, provider, "X"}));
            world.save(world.frame(), "fullscreen-phone-language-" + std::to_string(c.language) + "-" +
                                          (provider == c.network ? "network" : "mediation"));
            world.tap(world.button("X"));
        }
    }
}

// The services' other drawn screens come up whole over the game (saved for
// people to look at): the backdrop shows nowhere under the full-window ones.
TEST(ServiceScreens, DrawnScreensCoverTheGame) {
    ScreenshotWorld world("phone");
    world.engine.director->setDisplayStats(false);
    platform::LeaderboardService::shared().store().setScore("com.stonebrake.checkers.totalscore", "local",
                                                            42);
    GameCenterHelper::sharedGameCenterHelper()->authenticateLocalPlayer();
    world.settle();
    auto covered = [&](const Shot& shot) {
        int uncovered = 0;
        for (int y = 0; y < shot.height; y += 4)
            for (int x = 0; x < shot.width; x += 4)
                uncovered += near(shot.at(x, y), kBackdrop) ? 1 : 0;
        return uncovered == 0;
    };
    GameCenterHelper::sharedGameCenterHelper()->showLeaderBoard();
    Shot shot = world.frame();
    world.save(shot, "leaderboard-phone");
    EXPECT_TRUE(covered(shot));
    world.tap(world.button("Done"));

    SocialShare::shared()->sendMessageUsing(0);
    world.save(world.frame(), "compose-phone");
    world.tap(world.button("Cancel"));
    auto share = SocialButton::node();
    world.scene->addChild(share.get());
    share->showSendMessageWindow();
    world.save(world.frame(), "share-list-phone");
    world.tap(world.button("No, Thanks"));

    platform::ConsentService::shared().script().formStatus = platform::kFormAvailable;
    platform::ConsentService::shared().script().consentStatus = platform::kConsentRequired;
    ConsentManager::sharedManager()->changePrivacy();
    world.settle();
    shot = world.frame();
    world.save(shot, "consent-phone");
    EXPECT_TRUE(covered(shot));
    world.tap(world.button("Close"));
}

} // namespace
