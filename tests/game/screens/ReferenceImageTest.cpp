// What the player sees: each layout at the start, mid-game with a selected
// ball, and at the winner panel, every theme and language at least once. The
// art is generated and the software renderer deterministic, so each frame is
// compared with a stored signature, the mean colour of every 8-pixel block as
// text, within one step per channel. Blocks that small catch a sprite, label
// or panel moved by a pixel or two (a shift inside a large block keeps its
// mean), and the tolerance only forgives the rounding of a mean.
//
//   STAR_UPDATE_REFERENCES=1   rewrites the signatures in the source tree
//   STAR_SCREENSHOT_DIR=<dir>  also writes each frame there as a PNG
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/image/Image.h"
#include "tests/game/screens/BoardMoments.h"

namespace {

using startest::CaptureGame;
using startest::Moment;
using startest::Shot;

constexpr int kBlock = 8;
constexpr int kTolerance = 1; // per channel of a block's mean

struct Signature {
    int width = 0, height = 0;
    std::vector<int> means; // r, g, b per block, rows from the top
};

Signature signatureOf(const std::vector<std::uint8_t>& rgba, int width, int height) {
    Signature s{width, height, {}};
    for (int by = 0; by < height; by += kBlock)
        for (int bx = 0; bx < width; bx += kBlock) {
            long sum[3] = {0, 0, 0};
            long n = 0;
            for (int y = by; y < std::min(by + kBlock, height); ++y)
                for (int x = bx; x < std::min(bx + kBlock, width); ++x, ++n)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += rgba[(static_cast<std::size_t>(y) * width + x) * 4 + c];
            for (long v : sum)
                s.means.push_back(static_cast<int>(v / n));
        }
    return s;
}

std::string referencePath(const char* name) {
    // Appended piece by piece: gcc 12 sees a false overflow in the chained
    // operator+ on a long literal.
    std::string path = STAR_REFERENCE_DIR;
    path.append("/").append(name).append(".txt");
    return path;
}

void write(const Signature& s, const std::string& path) {
    std::ofstream out(path);
    out << s.width << " " << s.height << " " << kBlock << "\n";
    const int perRow = (s.width + kBlock - 1) / kBlock;
    for (std::size_t i = 0; i < s.means.size(); i += 3) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02x%02x%02x", s.means[i], s.means[i + 1], s.means[i + 2]);
        out << hex << (((i / 3) + 1) % perRow == 0 ? "\n" : " ");
    }
}

std::optional<Signature> read(const std::string& path) {
    std::ifstream in(path);
    Signature s;
    int block = 0;
    if (!(in >> s.width >> s.height >> block) || block != kBlock) return std::nullopt;
    std::string hex;
    while (in >> hex) {
        const unsigned long v = std::stoul(hex, nullptr, 16);
        s.means.insert(s.means.end(), {static_cast<int>(v >> 16), static_cast<int>((v >> 8) & 255),
                                       static_cast<int>(v & 255)});
    }
    return s;
}

class ReferenceImages : public ::testing::TestWithParam<Shot> {};

TEST_P(ReferenceImages, MatchTheStoredSignature) {
    const Shot& shot = GetParam();
    CaptureGame game(startest::optionsFor(shot));
    bringTo(game, shot.moment, 2); // the last removal effects faded
    ASSERT_FALSE(::testing::Test::HasFailure());
    const std::vector<std::uint8_t> pixels = game.engine.backend->readPixels();
    const auto size = game.engine.backend->drawableSize();
    const int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(width) * height * 4);

    if (const char* dir = std::getenv("STAR_SCREENSHOT_DIR")) {
        const platform::ImageView view{pixels.data(), static_cast<std::uint32_t>(width),
                                       static_cast<std::uint32_t>(height),
                                       static_cast<std::size_t>(width) * 4, true};
        if (auto png = platform::encodePNG(view)) {
            std::ofstream out(std::string(dir) + "/" + shot.name + ".png", std::ios::binary);
            out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
        }
    }
    const Signature actual = signatureOf(pixels, width, height);
    if (std::getenv("STAR_UPDATE_REFERENCES")) {
        write(actual, referencePath(shot.name));
        return;
    }
    const std::optional<Signature> expected = read(referencePath(shot.name));
    ASSERT_TRUE(expected) << "no reference " << referencePath(shot.name)
                          << " (STAR_UPDATE_REFERENCES=1 writes it)";
    ASSERT_EQ(expected->width, width);
    ASSERT_EQ(expected->height, height);
    ASSERT_EQ(expected->means.size(), actual.means.size());
    int worst = 0;
    std::size_t at = 0;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < actual.means.size(); i += 3) {
        int d = 0;
        for (std::size_t c = i; c < i + 3; ++c)
            d = std::max(d, std::abs(actual.means[c] - expected->means[c]));
        if (d > kTolerance) ++differing;
        if (d > worst) worst = d, at = i / 3;
    }
    const int perRow = (width + kBlock - 1) / kBlock;
    EXPECT_LE(worst, kTolerance) << differing << " blocks differ; the worst, at (" << (at % perRow) * kBlock
                                 << ", " << (at / perRow) * kBlock << ") from the top left, by " << worst
                                 << " (STAR_SCREENSHOT_DIR=<dir> writes the frame)";
}

INSTANTIATE_TEST_SUITE_P(Layouts, ReferenceImages,
                         ::testing::Values(Shot{"tablet_start", "tablet", Moment::Start, 0, 0},
                                           Shot{"tablet_selection", "tablet", Moment::Selection, 1, 1},
                                           Shot{"tablet_winner", "tablet", Moment::Winner, 2, 2},
                                           Shot{"phone_start", "phone", Moment::Start, 1, 2},
                                           Shot{"phone_selection", "phone", Moment::Selection, 2, 0},
                                           Shot{"phone_winner", "phone", Moment::Winner, 0, 1},
                                           Shot{"small_phone_start", "small-phone", Moment::Start, 2, 1},
                                           Shot{"small_phone_selection", "small-phone", Moment::Selection, 0,
                                                2},
                                           Shot{"small_phone_winner", "small-phone", Moment::Winner, 1, 0}),
                         [](const auto& instance) { return std::string(instance.param.name); });

} // namespace
