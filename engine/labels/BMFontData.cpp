/*
 * Parses the text of a BMFont description into a BMFontData that holds glyph definitions keyed by
 * character id and kerning amounts keyed by character pair, each in a uthash table owned by
 * BMFontData::Tables. parseBMFont refuses oversized or non-UTF-8 text, then walks it line by line,
 * handing each line to a member parser chosen by its leading words. Those parsers split the line
 * at its "=" signs with valuePieces and read each piece's leading integer, saturating and clamping
 * numbers rather than failing on them. A font whose page lines name no image is refused.
 */
#include "engine/labels/BMFontData.h"

#include "engine/labels/UTF8.h"
#include "engine/support/ResourceName.h"

#include <cstdlib>
#include <limits>
#include <vector>

#include <uthash.h>

namespace labels {
// The hash records live in a named namespace: BMFontData::Tables, which has
// external linkage, holds them.
namespace bmfont_tables {

// Keyed by charID widened to unsigned long; uthash compares raw key bytes, so glyph and addGlyph
// must build the key with this same type and size.
struct FontDefHashElement {
    unsigned long key;
    ccBMFontDef fontDef;
    UT_hash_handle hh;
};

// For example, first 65 and second 86 pack to 65 × 65536 + 86 = 4259926.
struct KerningHashElement {
    std::int32_t key; // first × 65536 + second
    std::int32_t amount;
    UT_hash_handle hh;
};

} // namespace bmfont_tables

namespace {

using bmfont_tables::FontDefHashElement;
using bmfont_tables::KerningHashElement;

// Shifting in unsigned avoids signed overflow, and the packing is one-to-one over all pairs of
// 16-bit codes.
std::int32_t kerningKey(std::uint16_t first, std::uint16_t second) noexcept {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(first) << 16) | second);
}

// The leading integer of `piece` (optional sign, then digits), saturated;
// 0 when there is none.
long long leadingInteger(std::string_view piece) noexcept {
    std::size_t i = 0;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '-' || piece[i] == '+')) negative = piece[i++] == '-';
    long long value = 0;
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) {
        const int digit = piece[i] - '0';
        // value × 10 + digit would pass the maximum exactly when value > (max − digit) / 10, so
        // the test runs before the multiply; a negative overflow therefore yields −max, not the
        // minimum. "-12x" gives −12, "abc" gives 0.
        if (value > (std::numeric_limits<long long>::max() - digit) / 10) {
            value = std::numeric_limits<long long>::max();
            break;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// The pieces after each "=" of a line: piece k (from 1) starts right after
// the k-th "=" and ends before the next one.
std::vector<std::string_view> valuePieces(std::string_view line) {
    std::vector<std::string_view> pieces;
    // "kerning first=32 second=65 amount=-2" gives the pieces "32 second", "65 amount" and "-2",
    // whose leading integers are 32, 65 and −2.
    std::size_t at = line.find('=');
    while (at != std::string_view::npos) {
        const std::size_t next = line.find('=', at + 1);
        pieces.push_back(
            line.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1));
        at = next;
    }
    return pieces;
}

// Saturates rather than wraps: clampTo<std::int16_t>(40000) gives 32767.
template <class T> T clampTo(long long v) noexcept {
    if (v < std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
    if (v > std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

bool isUTF8(std::string_view text) noexcept {
    // decodeUTF8 advances i past each sequence it accepts; the text is refused at the first one it
    // rejects.
    for (std::size_t i = 0; i < text.size();)
        if (!labels::decodeUTF8(text, i)) return false;
    return true;
}

bool startsWith(std::string_view s, std::string_view prefix) noexcept {
    return s.substr(0, prefix.size()) == prefix;
}

} // namespace

// Owns every record that addGlyph and addKerning allocate with new; HASH_ITER's spare pointer lets
// the destructor unlink and delete each record while iterating.
struct BMFontData::Tables {
    FontDefHashElement* fontDefs = nullptr;
    KerningHashElement* kernings = nullptr;

    ~Tables() {
        FontDefHashElement *f, *ftmp;
        HASH_ITER(hh, fontDefs, f, ftmp) {
            HASH_DEL(fontDefs, f);
            delete f;
        }
        KerningHashElement *k, *ktmp;
        HASH_ITER(hh, kernings, k, ktmp) {
            HASH_DEL(kernings, k);
            delete k;
        }
    }
};

// Every constructed object has tables; the defaulted moves leave the source's tables_ null, which
// is why the lookups check it.
BMFontData::BMFontData() : tables_(std::make_unique<Tables>()) {}
BMFontData::~BMFontData() = default;
BMFontData::BMFontData(BMFontData&& other) noexcept = default;
BMFontData& BMFontData::operator=(BMFontData&& other) noexcept = default;

const ccBMFontDef* BMFontData::glyph(std::uint16_t code) const {
    if (!tables_) return nullptr;
    const unsigned long key = code;
    FontDefHashElement* element = nullptr;
    HASH_FIND(hh, tables_->fontDefs, &key, sizeof(key), element);
    return element ? &element->fontDef : nullptr;
}

int BMFontData::kerningAmount(std::uint16_t first, std::uint16_t second) const {
    // A font with no kerning lines has no kerning table at all, so every pair answers 0 without a
    // lookup.
    if (!tables_ || !tables_->kernings) return 0;
    const std::int32_t key = kerningKey(first, second);
    KerningHashElement* element = nullptr;
    HASH_FIND_INT(tables_->kernings, &key, element);
    return element ? element->amount : 0;
}

bool BMFontData::hasKerning() const noexcept {
    return tables_ && tables_->kernings;
}
std::size_t BMFontData::glyphCount() const noexcept {
    return tables_ ? HASH_COUNT(tables_->fontDefs) : 0;
}
std::size_t BMFontData::kerningCount() const noexcept {
    return tables_ ? HASH_COUNT(tables_->kernings) : 0;
}

// A repeated charID overwrites the earlier definition in place, so the last "char" line for a code
// wins.
void BMFontData::addGlyph(const ccBMFontDef& def) {
    const unsigned long key = def.charID;
    FontDefHashElement* element = nullptr;
    HASH_FIND(hh, tables_->fontDefs, &key, sizeof(key), element);
    if (!element) {
        element = new FontDefHashElement{};
        element->key = key;
        HASH_ADD(hh, tables_->fontDefs, key, sizeof(element->key), element);
    }
    element->fontDef = def;
    characterSet_.set(def.charID);
}

// As with glyphs, a repeated pair keeps the last amount.
void BMFontData::addKerning(std::uint16_t first, std::uint16_t second, int amount) {
    const std::int32_t key = kerningKey(first, second);
    KerningHashElement* element = nullptr;
    HASH_FIND_INT(tables_->kernings, &key, element);
    if (!element) {
        element = new KerningHashElement{};
        element->key = key;
        HASH_ADD_INT(tables_->kernings, key, element);
    }
    element->amount = amount;
}

void BMFontData::parseCommonArguments(std::string_view line) {
    const std::vector<std::string_view> pieces = valuePieces(line);
    // "common lineHeight=32 base=26" gives the first piece "32 base", so the height is 32.
    if (!pieces.empty()) commonHeight_ = leadingInteger(pieces[0]);
}

bool BMFontData::parseImageFileName(std::string_view line, std::string_view fntFile, std::string* error) {
    const std::vector<std::string_view> pieces = valuePieces(line);
    // A malformed page line is skipped, not an error: only a refused resource name fails. For page
    // id=0 file="font.png", piece 1 is "\"font.png\"" and the name is font.png.
    if (pieces.size() < 2) return true;
    const std::string_view piece = pieces[1];
    const std::size_t open = piece.find('"');
    if (open == std::string_view::npos) return true;
    const std::size_t close = piece.find('"', open + 1);
    if (close == std::string_view::npos) return true;
    const std::string_view name = piece.substr(open + 1, close - open - 1);
    // An empty name names no image; the font is then refused for lacking one.
    if (name.empty()) return true;
    // The name is resolved beside the .fnt file; a refusal returns false, and parseBMFont fails
    // the whole font with the error text.
    std::optional<std::string> path = support::resourceNameBeside(fntFile, name, error);
    if (!path) return false;
    atlasName_ = std::move(*path);
    return true;
}

bool BMFontData::parseCharacterDefinition(std::string_view line, ccBMFontDef* charDef) const {
    const std::vector<std::string_view> pieces = valuePieces(line);
    // Eight pieces are needed: the id, the four rect numbers, the two offsets and the advance. The
    // id piece must continue past a blank ("65 x"), so a line ending at the id is rejected.
    if (pieces.size() < 8) return false;
    std::string_view id = pieces[0];
    const std::size_t blank = id.find(' ');
    if (blank == std::string_view::npos) return false;
    id = id.substr(0, blank);
    // Casting through unsigned wraps the id modulo 65536: 65537 becomes 1 and −1 becomes 65535.
    charDef->charID = static_cast<std::uint16_t>(static_cast<unsigned long long>(leadingInteger(id)));
    charDef->rect = CGRectMake(static_cast<double>(clampTo<std::int32_t>(leadingInteger(pieces[1]))),
                               static_cast<double>(clampTo<std::int32_t>(leadingInteger(pieces[2]))),
                               static_cast<double>(clampTo<std::int32_t>(leadingInteger(pieces[3]))),
                               static_cast<double>(clampTo<std::int32_t>(leadingInteger(pieces[4]))));
    charDef->xOffset = clampTo<std::int16_t>(leadingInteger(pieces[5]));
    charDef->yOffset = clampTo<std::int16_t>(leadingInteger(pieces[6]));
    charDef->xAdvance = clampTo<std::int16_t>(leadingInteger(pieces[7]));
    return true;
}

void BMFontData::parseKerningEntry(std::string_view line) {
    const std::vector<std::string_view> pieces = valuePieces(line);
    if (pieces.size() < 3) return;
    addKerning(static_cast<std::uint16_t>(static_cast<unsigned long long>(leadingInteger(pieces[0]))),
               static_cast<std::uint16_t>(static_cast<unsigned long long>(leadingInteger(pieces[1]))),
               clampTo<std::int32_t>(leadingInteger(pieces[2])));
}

// The eleventh piece is read as up to four comma-separated numbers, top, right, bottom, left;
// "1,2,3,4" sets all four, and any missing trailing value stays 0.
void BMFontData::parseInfoArguments(std::string_view line) {
    const std::vector<std::string_view> pieces = valuePieces(line);
    if (pieces.size() < 11) return;
    std::string_view rest = pieces[10];
    std::int32_t values[4] = {};
    for (std::int32_t& value : values) {
        value = clampTo<std::int32_t>(leadingInteger(rest));
        const std::size_t comma = rest.find(',');
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    padding_.top = values[0];
    padding_.right = values[1];
    padding_.bottom = values[2];
    padding_.left = values[3];
}

std::optional<BMFontData> parseBMFont(std::string_view text, std::string_view fntFile, std::string* error) {
    auto fail = [&](const char* reason) -> std::optional<BMFontData> {
        if (error) *error = reason;
        return std::nullopt;
    };
    // The size limit is checked first, so an oversized text is never scanned.
    if (text.size() > kBMFontMaxFileSize) return fail("file too large");
    if (!isUTF8(text)) return fail("not UTF-8 text");

    BMFontData data;
    bool hasImage = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is still read, and a CRLF line loses its '\r' before
        // matching.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        // Order matters: "chars c" is tested before "char", whose prefix would otherwise catch the
        // count line too.
        if (startsWith(line, "info face")) {
            // The padding it carries is not used.
        } else if (startsWith(line, "common lineHeight")) {
            data.parseCommonArguments(line);
        } else if (startsWith(line, "page id")) {
            std::string refused;
            if (!data.parseImageFileName(line, fntFile, &refused)) return fail(refused.c_str());
            // Once any page names an image the font has one; atlasName_ holds the last page's
            // name.
            hasImage = hasImage || !data.atlasName().empty();
        } else if (startsWith(line, "chars c")) {
            // The glyph count: the table grows as it needs.
        } else if (startsWith(line, "char")) {
            ccBMFontDef def;
            // A malformed char line is skipped silently, adding no glyph.
            if (data.parseCharacterDefinition(line, &def)) data.addGlyph(def);
        } else if (startsWith(line, "kerning first")) {
            data.parseKerningEntry(line);
        }
    }
    // A font whose text has no page line naming an image is refused, whatever glyphs it defined.
    if (!hasImage) return fail("no glyph image (\"page\" line)");
    return data;
}

} // namespace labels
