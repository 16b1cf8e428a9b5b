// The generated resource folder: it holds exactly the catalogue, every file
// loads through the readers the game uses (images, sprite sheets through the
// sprite-frame cache and the file lookup, particle descriptions with their
// embedded images, sounds), and a second run writes the same bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "engine/core/CCFileUtils.h"
#include "engine/effects/ParticleDescription.h"
#include "engine/nodes/CCSpriteFrameCache.h"
#include "platform/core/Resources.h"
#include "platform/image/Image.h"
#include "platform/plist/PropertyList.h"
#include "sound/CDOpenALSupport.h"
#include "tools/star_art/Catalog.h"
#include "tools/star_art/Generator.h"
#include "tools/star_art/Particles.h"
#include "tools/star_art/Pieces.h"
#include "tools/star_art/Scenes.h"

namespace {

namespace fs = std::filesystem;
using art::FileKind;

fs::path makeTempFolder(const char* tag) {
    std::string pattern = (fs::temp_directory_path() / (std::string("star-art-") + tag + "-XXXXXX")).string();
    return mkdtemp(pattern.data());
}

std::vector<char> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class GeneratedFolder : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new fs::path(makeTempFolder("a"));
        std::string error;
        generated_ = art::generateResources(*folder_, &error);
        error_ = new std::string(error);
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(*folder_, ec);
        delete folder_;
        delete error_;
    }
    void SetUp() override { ASSERT_TRUE(generated_) << *error_; }

    static const fs::path& folder() { return *folder_; }
    static std::vector<art::CatalogEntry> entriesOf(FileKind kind) {
        std::vector<art::CatalogEntry> out;
        for (const art::CatalogEntry& e : art::catalog())
            if (e.kind == kind) out.push_back(e);
        return out;
    }
    static platform::Image image(const std::string& name) {
        std::string error;
        std::optional<platform::Image> decoded =
            platform::decodeImageFile((folder() / name).string(), &error);
        EXPECT_TRUE(decoded) << name << ": " << error;
        return decoded.value_or(platform::Image{});
    }

private:
    static inline fs::path* folder_ = nullptr;
    static inline std::string* error_ = nullptr;
    static inline bool generated_ = false;
};

// The names the game's screens, views and sound switch ask for, as they ask.
TEST_F(GeneratedFolder, HoldsEveryNamedFileAndNothingElse) {
    std::set<std::string> expected, named;
    for (const art::CatalogEntry& e : art::catalog()) {
        expected.insert(e.name);
        if (e.named) named.insert(e.name);
    }
    std::set<std::string> present;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder()))
        present.insert(entry.path().filename().string());
    EXPECT_EQ(present, expected);

    // The screens' own names: a few of each family, spelled as the screens
    // spell them, must be among the named files.
    for (const char* name :
         {"background.jpg", "backgroundc-iPad.jpg", "back2-hd.jpg", "title-1.png", "board0-hd.png",
          "blackColor-iPad.png", "facebook.png", "Privacy.png", "ChineseCheckerBoard.jpg", "element.plist",
          "element-iPad.plist", "selectedEffect-iPad.plist", "removeEffect2.plist", "touch.wav", "move.wav",
          "removeFly.mp3"})
        EXPECT_TRUE(named.contains(name)) << name;
}

TEST_F(GeneratedFolder, EveryImageDecodesAndRetinaVariantsAreTwiceTheSize) {
    for (const art::CatalogEntry& e : entriesOf(FileKind::Image)) {
        SCOPED_TRACE(e.name);
        const platform::Image decoded = image(e.name);
        EXPECT_GT(decoded.width, 0u);
        EXPECT_GT(decoded.height, 0u);
        if (e.name.ends_with(".jpg")) {
            EXPECT_FALSE(decoded.hasAlpha);
        }
    }
    // A retina phone asks for the plain name and the file lookup finds the
    // "-hd" file, drawn at two pixels per point: the same picture, twice the size.
    for (const char* base : {"background", "backgroundb", "backgroundc", "blackColor", "facebook", "Privacy",
                             "title-0", "title-1", "title-2", "board0", "board1", "board2"}) {
        SCOPED_TRACE(base);
        const std::string ext = std::string(base).starts_with("background") ? ".jpg" : ".png";
        const platform::Image plain = image(base + ext), hd = image(std::string(base) + "-hd" + ext);
        EXPECT_EQ(hd.width, 2 * plain.width);
        EXPECT_EQ(hd.height, 2 * plain.height);
    }
    // Playing backgrounds cover the tallest phone window and the long tablet's.
    EXPECT_GE(image("background-hd.jpg").height, 2u * 693);
    EXPECT_GE(image("background-iPad.jpg").height, 1100u);
    EXPECT_GE(image("blackColor-iPad.png").width, 768u);
}

class SheetsThroughTheFrameCache : public GeneratedFolder {
protected:
    void SetUp() override {
        GeneratedFolder::SetUp();
        CCFileUtils::sharedFileUtils()->setBundle(platform::ResourceBundle(folder()));
        CCFileUtils::sharedFileUtils()->purgeCachedEntries();
        cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    }
    void TearDown() override {
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        CCFileUtils::sharedFileUtils()->purgeCachedEntries();
    }
    CCSpriteFrameCache* cache = nullptr;
};

TEST_F(SheetsThroughTheFrameCache, EverySheetListsEveryFrameInsideItsTexture) {
    std::map<std::string, std::map<std::string, CGRect>> rects;
    for (const art::SheetSpec& spec : art::sheetSpecs()) {
        SCOPED_TRACE(spec.plist);
        std::string error;
        const std::optional<platform::plist::Dictionary> sheet =
            platform::plist::readDictionaryFile((folder() / spec.plist).string(), &error);
        ASSERT_TRUE(sheet) << error;
        cache->removeSpriteFrames();
        ASSERT_TRUE(cache->addSpriteFramesWithDictionary(*sheet, spec.texture));
        EXPECT_EQ(sheet->dictionary("frames")->size(), art::sheetFrameNames().size());
        const platform::Image texture = image(spec.texture);
        double framesArea = 0, bottom = 0;
        for (const std::string& name : art::sheetFrameNames()) {
            SCOPED_TRACE(name);
            CCSpriteFrame* frame = cache->spriteFrameByName(name);
            ASSERT_NE(frame, nullptr);
            const CGRect r = frame->rectInPixels();
            EXPECT_FALSE(frame->rotated());
            EXPECT_EQ(frame->textureFilename(), spec.texture);
            EXPECT_GE(r.origin.x, 0);
            EXPECT_GE(r.origin.y, 0);
            EXPECT_GT(r.size.width, 0);
            EXPECT_LE(r.origin.x + r.size.width, texture.width);
            EXPECT_LE(r.origin.y + r.size.height, texture.height);
            EXPECT_EQ(frame->originalSizeInPixels().width, r.size.width);
            rects[spec.plist][name] = r;
            framesArea += r.size.width * r.size.height;
            bottom = std::max(bottom, r.origin.y + r.size.height);
        }
        // The texture stays resident whole: no side padded out with empty
        // rows or columns (a power-of-two side left up to half of it empty).
        EXPECT_LE(double(texture.width) * texture.height, 1.5 * framesArea);
        EXPECT_LE(texture.height, bottom + 2);
    }
    // Retina frames are the phone frames at twice the pixels (within the
    // rounding of each frame's side).
    for (const std::string& name : art::sheetFrameNames()) {
        const CGRect phone = rects["element.plist"][name], hd = rects["element-hd.plist"][name];
        EXPECT_NEAR(hd.size.width, 2 * phone.size.width, 3) << name;
        EXPECT_NEAR(hd.size.height, 2 * phone.size.height, 3) << name;
    }
    // The tablet parks the next-player button at x 860 of its 768-point
    // screen; half its image must stay past the edge.
    for (const char* name : {"nextPlayer.png", "nextPlayer-c.png"})
        EXPECT_LE(rects["element-iPad.plist"][name].size.width, 2 * (860 - 768)) << name;
}

TEST_F(SheetsThroughTheFrameCache, TheGameLoadsTheSharedSheetByItsNameThroughTheFileLookup) {
    // As the start-up does: by the bare name; the lookup picks the device's
    // variant, and the sheet's texture is named beside it.
    for (const char* name : {"element.plist", "element-iPad.plist"}) {
        SCOPED_TRACE(name);
        cache->removeSpriteFrames();
        ASSERT_TRUE(cache->addSpriteFramesWithFile(name));
        CCSpriteFrame* ball = cache->spriteFrameByName("ball-1.png");
        ASSERT_NE(ball, nullptr);
        const std::optional<std::string> texture =
            CCFileUtils::sharedFileUtils()->fullPathForFilename(ball->textureFilename());
        ASSERT_TRUE(texture) << ball->textureFilename();
        EXPECT_TRUE(platform::decodeImageFile(*texture));
    }
}

TEST_F(GeneratedFolder, EveryParticleDescriptionReadsWithItsEmbeddedImage) {
    std::map<std::string, effects::ParticleDescription> read;
    for (const art::CatalogEntry& e : entriesOf(FileKind::Particle)) {
        SCOPED_TRACE(e.name);
        std::string error;
        const std::optional<platform::plist::Dictionary> dict =
            platform::plist::readDictionaryFile((folder() / e.name).string(), &error);
        ASSERT_TRUE(dict) << error;
        const std::optional<effects::ParticleDescription> d = effects::readParticleDescription(*dict, &error);
        ASSERT_TRUE(d) << error;
        EXPECT_GT(d->maxParticles, 0u);
        EXPECT_GT(d->life, 0);
        EXPECT_GT(d->startSize, 0);
        EXPECT_FALSE(d->textureFileName.empty());
        // The named image is a file beside the description, which the loader
        // reads first; the embedded copy is the reserve and decodes as well.
        const std::optional<platform::Image> named =
            platform::decodeImageFile((folder() / d->textureFileName).string());
        ASSERT_TRUE(named) << d->textureFileName;
        EXPECT_TRUE(named->hasAlpha);
        const std::optional<platform::Image> embedded =
            effects::decodeEmbeddedImage(d->textureImageData, &error);
        ASSERT_TRUE(embedded) << error;
        EXPECT_TRUE(embedded->hasAlpha);
        read[e.name] = *d;
    }
    // The glow lasts while the ball is selected; the removal effects end.
    EXPECT_LT(read["selectedEffect.plist"].duration, 0);
    EXPECT_GT(read["removeEffect.plist"].duration, 0);
    EXPECT_GT(read["removeEffect2.plist"].duration, 0);
    // Tablets space holes 56 points apart, phones 24: the effects grow with them.
    for (const char* base : {"selectedEffect", "removeEffect", "removeEffect2"})
        EXPECT_GT(read[std::string(base) + "-iPad.plist"].startSize,
                  2 * read[std::string(base) + ".plist"].startSize);
}

TEST_F(GeneratedFolder, EverySoundReadsAsShortMono16BitPCM) {
    for (const art::CatalogEntry& e : entriesOf(FileKind::Sound)) {
        SCOPED_TRACE(e.name);
        const std::optional<CDAudioFileData> data = readAudioFileData((folder() / e.name).string());
        ASSERT_TRUE(data);
        EXPECT_EQ(data->format, AL_FORMAT_MONO16);
        EXPECT_EQ(data->frequency, 44100);
        const double seconds = static_cast<double>(data->data.size()) / 2.0 / 44100;
        EXPECT_GT(seconds, 0.05);
        EXPECT_LT(seconds, 1.5);
    }
    // The ".wav" files are read as stored: no converting reader stands behind them.
    EXPECT_TRUE(readPCMWaveFile((folder() / "touch.wav").string()));
    EXPECT_TRUE(readPCMWaveFile((folder() / "move.wav").string()));
}

TEST_F(GeneratedFolder, ASecondRunWritesTheSameBytes) {
    const fs::path second = makeTempFolder("b");
    std::string error;
    ASSERT_TRUE(art::generateResources(second, &error)) << error;
    for (const art::CatalogEntry& e : art::catalog())
        EXPECT_TRUE(readBytes(folder() / e.name) == readBytes(second / e.name)) << e.name;
    std::error_code ec;
    fs::remove_all(second, ec);
}

// The playing backgrounds are the screen's width, so a plate reaching their
// sides would be cut by the screen's edges: with and without the plate, the
// outermost columns are the same table, while the holes of the side points
// (48 points from the edges on the tablet, 16 on phones) stand on the plate.
TEST_F(GeneratedFolder, ThePlateOfEveryPlayingBackgroundStaysInsideTheScreen) {
    struct Layout {
        const char* file; // what the generator writes for it
        double scale, dx, dy, boardDrop;
    };
    const Layout layouts[] = {{"background.jpg", 1, 12, 20.78, 3.76},
                              {"background-hd.jpg", 2, 12, 20.78, 3.76},
                              {"background-iPad.jpg", 1, 28, 48.5, -13}};
    for (const Layout& l : layouts)
        for (int theme = 0; theme < 3; ++theme) {
            SCOPED_TRACE(std::string(l.file) + ", theme " + std::to_string(theme));
            const platform::Image file = image(l.file);
            const int w = static_cast<int>(file.width), h = static_cast<int>(file.height);
            const platform::Image plate =
                art::drawPlayingBackground(theme, w, h, l.scale, l.dx, l.dy, l.boardDrop).toImage();
            const platform::Image table =
                art::drawPlayingBackground(theme, w, h, l.scale, l.dx, l.dy, l.boardDrop, false).toImage();
            auto at = [w](const platform::Image& i, int x, int y) {
                return &i.pixels[(static_cast<std::size_t>(y) * w + x) * 4];
            };
            int cut = 0;
            for (int y = 0; y < h; ++y)
                for (int x : {0, w - 1})
                    if (!std::equal(at(plate, x, y), at(plate, x, y) + 3, at(table, x, y))) ++cut;
            EXPECT_EQ(cut, 0) << "pixels of the plate on the picture's sides";
            // The outer rim of the right-hand side points' outermost holes.
            const double pitch = 2 * l.dx * l.scale;
            const int x = static_cast<int>(w / 2.0 + 12 * l.dx * l.scale + 0.3 * pitch);
            const double cy = h / 2.0 + l.boardDrop * l.scale;
            for (const int y :
                 {static_cast<int>(cy - 4 * l.dy * l.scale), static_cast<int>(cy + 4 * l.dy * l.scale)})
                EXPECT_FALSE(std::equal(at(plate, x, y), at(plate, x, y) + 3, at(table, x, y)))
                    << "no plate under the hole at " << x << ", " << y;
        }
}

// Contrast ratio of two straight colours (0..1), by relative luminance.
double luminance(double r, double g, double b) {
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}
double contrast(const art::Rgb& a, const art::Rgb& b) {
    const double la = luminance(a.r, a.g, a.b), lb = luminance(b.r, b.g, b.b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The share of a picture's pixels, composed over `under` with a colour
// multiplier, that stand out from `under` by at least 3 : 1 (what a
// graphical mark needs to be seen), among the pixels `counts` picks.
template <class Counts>
double standingOut(const platform::Image& picture, art::Rgb under, ccColor4F tint, bool additive,
                   Counts counts) {
    int counted = 0, standing = 0;
    for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = &picture.pixels[(std::size_t{y} * picture.width + x) * 4];
            const double alpha = p[3] / 255.0 * tint.a;
            if (!counts(x, y, alpha)) continue;
            ++counted;
            auto over = [&](double colour, double multiplier, double base) {
                const double source = colour / 255.0 * multiplier * alpha;
                return std::min(1.0, additive ? source + base : source + base * (1 - alpha));
            };
            const art::Rgb shown{over(p[0], tint.r, under.r), over(p[1], tint.g, under.g),
                                 over(p[2], tint.b, under.b)};
            if (contrast(shown, under) >= 3) ++standing;
        }
    return counted ? static_cast<double>(standing) / counted : 0;
}

// The flash of a touched hole shows as a ring round the ball, on the plate;
// the glow of a selected ball circles its edge, over the plate and the
// balls. Each must stand out on every theme's plate (its light and dark
// grain) and, for the glow, on every ball.
TEST_F(GeneratedFolder, TheSelectionGlowAndTheHoleFlashStandOutOnEveryTheme) {
    std::vector<std::pair<std::string, art::Rgb>> plates, underGlow;
    for (int t = 0; t < 3; ++t) {
        plates.emplace_back("theme " + std::to_string(t) + " light", art::theme(t).plateLight);
        plates.emplace_back("theme " + std::to_string(t) + " dark", art::theme(t).plateDark);
    }
    underGlow = plates;
    for (int c = 1; c <= 6; ++c)
        underGlow.emplace_back("ball " + std::to_string(c), art::ballColour(c));

    for (const double pitch : {24.0, 56.0}) {
        const platform::Image flash = art::drawLight(pitch).toImage();
        const double cx = flash.width / 2.0, cy = flash.height / 2.0;
        // Outside a ball (0.45 of the pitch) and inside the picture.
        auto ring = [&](std::uint32_t x, std::uint32_t y, double) {
            const double r = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            return r >= 0.45 * pitch && r <= 0.68 * pitch;
        };
        for (const auto& [name, colour] : plates)
            EXPECT_GE(standingOut(flash, colour, {1, 1, 1, 1}, false, ring), 0.3)
                << "the flash at pitch " << pitch << " on " << name;
    }

    for (const char* file : {"selectedEffect.plist", "selectedEffect-iPad.plist"}) {
        std::string error;
        const std::optional<platform::plist::Dictionary> dict =
            platform::plist::readDictionaryFile((folder() / file).string(), &error);
        ASSERT_TRUE(dict) << error;
        const std::optional<effects::ParticleDescription> glow =
            effects::readParticleDescription(*dict, &error);
        ASSERT_TRUE(glow) << error;
        const platform::Image dot = image(glow->textureFileName);
        const bool additive = glow->blendFunc.dst == 1;
        auto drawn = [](std::uint32_t, std::uint32_t, double alpha) { return alpha >= 0.05; };
        for (const auto& [name, colour] : underGlow)
            EXPECT_GE(standingOut(dot, colour, glow->startColor, additive, drawn), 0.3)
                << "the glow of " << file << " on " << name;
    }
}

TEST(Generator, ReportsAFolderItCannotMake) {
    std::string error;
    EXPECT_FALSE(art::generateResources("/proc/star-art-cannot-be-here", &error));
    EXPECT_NE(error.find("/proc/star-art-cannot-be-here"), std::string::npos);
}

} // namespace
