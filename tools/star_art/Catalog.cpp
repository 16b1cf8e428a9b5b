/*
 * Builds the resource table and the sheet frame list once each, on first call, in function-local
 * statics, so every caller shares one read-only copy. makeCatalog groups the files as
 * Generator.cpp writes them: backgrounds and icons, shared sheets, particle descriptions with
 * their images, then sounds. makeFrameNames spells out the frames that each shared sheet holds.
 * The text lookups fall back to English instead of failing on a bad index.
 */
#include "tools/star_art/Catalog.h"

#include <array>

namespace art {
namespace {

std::vector<CatalogEntry> makeCatalog() {
    std::vector<CatalogEntry> out;
    // `named` defaults to true; the entries that pass false are "-hd" device variants and the
    // sheet and particle textures.
    auto add = [&](std::string name, FileKind kind, bool named = true) {
        out.push_back({std::move(name), kind, named});
    };
    // The empty letter is theme 0, so its files carry no suffix: "background.jpg", then
    // "backgroundb.jpg" and "backgroundc.jpg".
    const std::array<std::string, 3> themeLetters = {"", "b", "c"};
    for (const std::string& t : themeLetters) {
        add("background" + t + ".jpg", FileKind::Image);
        add("background" + t + "-iPad.jpg", FileKind::Image);
        add("background" + t + "-hd.jpg", FileKind::Image, false);
    }
    // Six files per theme index, so 18 in all, numbered 0 to 2 rather than lettered.
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        add("back" + n + ".jpg", FileKind::Image);
        add("back" + n + "-hd.jpg", FileKind::Image);
        add("title-" + n + ".png", FileKind::Image);
        add("title-" + n + "-hd.png", FileKind::Image);
        add("board" + n + ".png", FileKind::Image);
        add("board" + n + "-hd.png", FileKind::Image);
    }
    add("blackColor.png", FileKind::Image);
    add("blackColor-hd.png", FileKind::Image, false);
    add("blackColor-iPad.png", FileKind::Image);
    add("facebook.png", FileKind::Image);
    add("facebook-hd.png", FileKind::Image, false);
    add("Privacy.png", FileKind::Image);
    add("Privacy-hd.png", FileKind::Image, false);
    add("ChineseCheckerBoard.jpg", FileKind::Image);

    add("element.plist", FileKind::Sheet);
    add("element-iPad.plist", FileKind::Sheet);
    add("element-hd.plist", FileKind::Sheet, false);
    add("element.png", FileKind::Image, false);
    add("element-iPad.png", FileKind::Image, false);
    add("element-hd.png", FileKind::Image, false);

    // Each effect has a phone description and a tablet one; the images they name are listed just
    // after as plain images.
    for (const char* effect : {"selectedEffect", "removeEffect", "removeEffect2"}) {
        add(std::string(effect) + ".plist", FileKind::Particle);
        add(std::string(effect) + "-iPad.plist", FileKind::Particle);
    }
    add("particle-glow.png", FileKind::Image, false);
    add("particle-halo.png", FileKind::Image, false);
    add("particle-spark.png", FileKind::Image, false);

    add("touch.wav", FileKind::Sound);
    add("move.wav", FileKind::Sound);
    add("removeFly.mp3", FileKind::Sound);
    return out;
}

std::vector<std::string> makeFrameNames() {
    std::vector<std::string> out;
    for (int c = 1; c <= 6; ++c) {
        out.push_back("ball-" + std::to_string(c) + ".png");
        out.push_back("ball-" + std::to_string(c) + "a.png");
    }
    // Region number first, then the theme letter: region 3 of theme 1 is "hole-3b.png"; 3 themes
    // by 8 regions give 24 names.
    for (const char* t : {"", "b", "c"})
        for (int region = 1; region <= 8; ++region)
            out.push_back("hole-" + std::to_string(region) + t + ".png");
    for (const char* name :
         {"shadow.png", "light.png", "ring.png", "nextPlayer.png", "nextPlayer-c.png", "option-icon.png",
          "select-0.png", "select-1.png", "select-2.png", "button.png", "arrow.png", "arrowS.png",
          "arrowb.png", "arrowSb.png", "arrowc.png", "arrowSc.png"})
        out.emplace_back(name);
    return out;
}

} // namespace

// Built on the first call only; the returned reference stays valid for the rest of the program.
const std::vector<CatalogEntry>& catalog() {
    static const std::vector<CatalogEntry> entries = makeCatalog();
    return entries;
}

const std::vector<std::string>& sheetFrameNames() {
    static const std::vector<std::string> names = makeFrameNames();
    return names;
}

// Fields in SheetSpec order: plist, texture, pitch, ui, nextPlayerPt.
const std::vector<SheetSpec>& sheetSpecs() {
    // Phones space holes 24 points apart, tablets 56; retina phones draw two
    // pixels per point, tablets one.
    static const std::vector<SheetSpec> specs = {
        {"element.plist", "element.png", 24, 1, 68},
        {"element-hd.plist", "element-hd.png", 48, 2, 68},
        {"element-iPad.plist", "element-iPad.png", 56, 2, 84},
    };
    return specs;
}

// `chinese` is true for either Chinese language, so both share one image.
const std::string& nextPlayerText(bool chinese) {
    // One image serves both Chinese languages: the words are the same in both.
    static const std::string english = "Next", both = "下一位";
    return chinese ? both : english;
}

const std::string& selectText(int language) {
    static const std::array<std::string, 3> texts = {"Select", "選擇", "选择"};
    // Any index outside 0 to 2 falls back to English: both selectText(-1) and selectText(3) give
    // "Select".
    return texts[static_cast<std::size_t>(language < 0 || language > 2 ? 0 : language)];
}

} // namespace art
