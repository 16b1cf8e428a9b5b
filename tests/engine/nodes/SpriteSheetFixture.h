#pragma once
// A sprite sheet made in code: one 64 × 64 RGBA image holding a plain frame,
// a frame stored turned by 90 degrees, a trimmed frame and a white one, and
// its property list in each frame format (0 to 3). Every frame shows the same
// picture, so tests can tell on screen how it was placed: red in the top-left
// quarter, green top-right, blue bottom-left and yellow bottom-right.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/image/Image.h"
#include "tests/engine/textures/TextureTestSupport.h"

namespace spritetest {

using texturetest::Rgba;

// Rectangles in texture pixels, rows from the top; `w` × `h` is the size as
// shown (a rotated frame is stored `h` wide and `w` high); the offset is the
// visible centre minus the untrimmed centre, y up.
struct FrameSpec {
    const char* name;
    int x, y, w, h;
    bool rotated;
    int offsetX, offsetY;
    int sourceW, sourceH;
    bool white;
};

inline constexpr int kSheetSide = 64;

inline const FrameSpec kFrames[] = {
    {"plain.png", 0, 0, 16, 16, false, 0, 0, 16, 16, false},
    {"rotated.png", 16, 0, 16, 8, true, 0, 0, 16, 8, false},
    {"trimmed.png", 32, 0, 8, 8, false, 2, -2, 16, 16, false},
    {"white.png", 48, 0, 8, 8, false, 0, 0, 8, 8, true},
};

inline constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kYellow{255, 255, 0, 255}, kWhite{255, 255, 255, 255}, kClear{0, 0, 0, 0};

// The picture as shown, pixel (u, v) of a w × h frame, v from the top.
inline Rgba shownColour(const FrameSpec& f, int u, int v) {
    if (f.white) return kWhite;
    const bool left = u < f.w / 2, top = v < f.h / 2;
    return top ? (left ? kRed : kGreen) : (left ? kBlue : kYellow);
}

// The sheet's pixels: a rotated frame's shown pixel (u, v) is stored at
// (x + h − 1 − v, y + u), turned clockwise as sheet tools store them.
inline platform::Image sheetImage() {
    std::vector<Rgba> pixels(kSheetSide * kSheetSide, kClear);
    for (const FrameSpec& f : kFrames)
        for (int v = 0; v < f.h; ++v)
            for (int u = 0; u < f.w; ++u) {
                const int tx = f.rotated ? f.x + f.h - 1 - v : f.x + u;
                const int ty = f.rotated ? f.y + u : f.y + v;
                pixels[ty * kSheetSide + tx] = shownColour(f, u, v);
            }
    return texturetest::makeImage(kSheetSide, kSheetSide, true, [&](std::uint32_t x, std::uint32_t y) {
        return pixels[y * kSheetSide + x];
    });
}

inline std::string braced(int a, int b) {
    return "{" + std::to_string(a) + "," + std::to_string(b) + "}";
}
inline std::string key(const std::string& k, const std::string& value, const char* type = "string") {
    return "<key>" + k + "</key><" + type + ">" + value + "</" + type + ">";
}
inline std::string boolean(const std::string& k, bool value) {
    return "<key>" + k + "</key>" + (value ? "<true/>" : "<false/>");
}

// The frame dictionary in one format. Formats 0 and 1 cannot say "rotated".
inline std::string frameEntry(const FrameSpec& f, int format) {
    const std::string rect = "{" + braced(f.x, f.y) + "," + braced(f.w, f.h) + "}";
    std::string body;
    switch (format) {
    case 0:
        body = key("x", std::to_string(f.x), "real") + key("y", std::to_string(f.y), "real") +
               key("width", std::to_string(f.w), "real") + key("height", std::to_string(f.h), "real") +
               key("offsetX", std::to_string(f.offsetX), "real") +
               key("offsetY", std::to_string(f.offsetY), "real") +
               key("originalWidth", std::to_string(f.sourceW), "integer") +
               key("originalHeight", std::to_string(-f.sourceH), "integer"); // sign ignored
        break;
    case 1:
    case 2:
        body = key("frame", rect) + key("offset", braced(f.offsetX, f.offsetY)) +
               key("sourceSize", braced(f.sourceW, f.sourceH));
        if (format == 2) body += boolean("rotated", f.rotated);
        break;
    default:
        // The rectangle's size is not read: a wrong one must not matter.
        body = key("textureRect", "{" + braced(f.x, f.y) + ",{1,1}}") + key("spriteSize", braced(f.w, f.h)) +
               key("spriteOffset", braced(f.offsetX, f.offsetY)) +
               key("spriteSourceSize", braced(f.sourceW, f.sourceH)) + boolean("textureRotated", f.rotated) +
               "<key>aliases</key><array><string>" + std::string(f.name) + "-alias</string></array>";
        break;
    }
    return "<key>" + std::string(f.name) + "</key><dict>" + body + "</dict>";
}

inline bool formatCanRotate(int format) {
    return format >= 2;
}

// The property list of the sheet in a format; rotated frames only where the
// format has them. `metadata` is false for a format-0 sheet without one.
inline std::string sheetPlist(int format, const std::string& textureFileName = "", bool metadata = true) {
    std::string frames;
    for (const FrameSpec& f : kFrames)
        if (!f.rotated || formatCanRotate(format)) frames += frameEntry(f, format);
    std::string meta;
    if (metadata) {
        meta = "<key>metadata</key><dict>" + key("format", std::to_string(format), "integer");
        if (!textureFileName.empty()) meta += key("textureFileName", textureFileName);
        meta += "</dict>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
           "version=\"1.0\"><dict><key>frames</key><dict>" +
           frames + "</dict>" + meta + "</dict></plist>\n";
}

inline std::vector<std::uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

} // namespace spritetest
