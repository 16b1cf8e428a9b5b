#pragma once
// The bitmap-font description (".fnt", text form) as data: one glyph record
// per character code, kerning amounts per pair, the line height and the
// glyph image's name. Free of GL and of the engine, so that it compiles and
// is fuzzed alone.
//
// Values are taken by position, as the tools that write these files order
// them: each line is cut at every "=", and the k-th piece after the first
// starts with the k-th value. A line lacking the pieces it needs is ignored;
// nothing is ever read past a line.
//
//     std::string error;
//     auto font = labels::parseBMFont(text, "fonts/score.fnt", &error);
//     if (!font) log(error);
//     const ccBMFontDef* glyph = font->glyph(u'7');

#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/ccTypes.h"

// One glyph: its rectangle in pixels of the glyph image and its placement.
struct _BMFontDef {
    std::uint16_t charID = 0;
    CGRect rect;
    std::int16_t xOffset = 0;
    std::int16_t yOffset = 0;
    std::int16_t xAdvance = 0;
};
using ccBMFontDef = _BMFontDef;

struct _BMFontPadding {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};
using ccBMFontPadding = _BMFontPadding;

namespace labels {

// A description larger than this is refused before it is read.
inline constexpr std::size_t kBMFontMaxFileSize = std::size_t{16} << 20;

class BMFontData {
public:
    BMFontData();
    ~BMFontData();
    BMFontData(BMFontData&& other) noexcept;
    BMFontData& operator=(BMFontData&& other) noexcept;
    BMFontData(const BMFontData&) = delete;
    BMFontData& operator=(const BMFontData&) = delete;

    // nullptr when the font has no glyph for the code.
    const ccBMFontDef* glyph(std::uint16_t code) const;
    // 0 when the pair has no amount.
    int kerningAmount(std::uint16_t first, std::uint16_t second) const;
    bool hasKerning() const noexcept;
    std::size_t glyphCount() const noexcept;
    std::size_t kerningCount() const noexcept;

    // Every glyph code read.
    const std::bitset<65536>& characterSet() const noexcept { return characterSet_; }
    // The glyph image, relative like the description's name.
    const std::string& atlasName() const noexcept { return atlasName_; }
    void setAtlasName(std::string name) { atlasName_ = std::move(name); }
    long long commonHeight() const noexcept { return commonHeight_; }
    // Never read from files (the line carrying it is skipped).
    const ccBMFontPadding& padding() const noexcept { return padding_; }

    // One line of each kind (the line's text without its line break).
    void parseCommonArguments(std::string_view line);
    // The image named by a "page" line, beside the description. False, with
    // the reason in `error`, when the name would lead out of the
    // description's folder (absolute, "..", a link out); the name is then
    // not taken.
    bool parseImageFileName(std::string_view line, std::string_view fntFile, std::string* error = nullptr);
    // False when the line lacks a value.
    bool parseCharacterDefinition(std::string_view line, ccBMFontDef* charDef) const;
    void parseKerningEntry(std::string_view line);
    void parseInfoArguments(std::string_view line);

    // A later record for the same code or pair replaces the earlier one.
    void addGlyph(const ccBMFontDef& def);
    void addKerning(std::uint16_t first, std::uint16_t second, int amount);

private:
    struct Tables;
    std::unique_ptr<Tables> tables_;
    std::bitset<65536> characterSet_;
    std::string atlasName_;
    long long commonHeight_ = 0;
    ccBMFontPadding padding_;
};

// The description's text, read as lines; `fntFile` is the name the
// description was requested under (the image is found beside it). Refused,
// with a reason, when the text is not UTF-8, names no glyph image, or names
// one outside the description's folder.
std::optional<BMFontData> parseBMFont(std::string_view text, std::string_view fntFile,
                                      std::string* error = nullptr);

} // namespace labels
