/*
 * Loads bitmap-font descriptions into configurations shared through a cache keyed by name, and
 * lays out labels as one sprite per character under a sprite batch node. Text is held as UTF-16:
 * initialString_ is the text as set and string_ the text actually laid out, which may carry
 * inserted line breaks. updateLabel lays out initialString_ through setString(..., false) and
 * createFontChars, then, with a positive width, measures the sprites to build a wrapped text and
 * lays that out, then shifts each line for the alignment. Sprites are tagged with their
 * character's index in string_ and reused between layouts. Colour and opacity set on the label
 * pass down to every sprite child.
 */
#include "engine/labels/CCLabelBMFont.h"

#include "engine/labels/UTF8.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>

#include "engine/core/CCFileUtils.h"
#include "engine/core/ccFormat.h"
#include "engine/nodes/CCSprite.h"
#include "engine/nodes/ccContentScale.h"
#include "engine/support/FileData.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"
#include "platform/core/ccLog.h"

namespace {

// ---- UTF-8 and UTF-16 (invalid input becomes U+FFFD) ----

std::u16string toUTF16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto decoded = labels::decodeUTF8(text, i);
        // The loop has no increment of its own: i moves on only inside decodeUTF8, and a failed
        // decode adds one U+FFFD.
        if (!decoded) {
            out.push_back(u'\uFFFD');
            continue;
        }
        std::uint32_t cp = *decoded;
        // Above the 16-bit range a surrogate pair is written: U+1F600 less 0x10000 is 0xF600,
        // giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string toUTF8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t cp = text[i];
        // A high surrogate followed by a low one is joined (0xD83D, 0xDE00 gives 0x1F600); a
        // surrogate left alone becomes U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFD;
        // One to four bytes by range: below 0x80, 0x800, 0x10000, and above.
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

bool isBlank(char16_t c) noexcept {
    return c == u' ' || c == u'\t';
}
// Besides LF and CR, NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR also end a line.
bool isLineBreak(char16_t c) noexcept {
    return c == u'\n' || c == u'\r' || c == u'\u0085' || c == u'\u2028' || c == u'\u2029';
}
std::u16string trimBlanks(std::u16string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return std::u16string(s.substr(b, e - b));
}

std::unordered_map<std::string, RefPtr<CCBMFontConfiguration>>& configurationCache() {
    // Allocated once and never deleted, so the map stays usable for calls made while the program
    // exits; 3 is only the initial bucket count.
    static auto* cache = new std::unordered_map<std::string, RefPtr<CCBMFontConfiguration>>(3);
    return *cache;
}

} // namespace

// ---- configuration -------------------------------------------------------------

RefPtr<CCBMFontConfiguration> CCBMFontConfiguration::configurationWithFNTFile(std::string_view fntFile) {
    auto configuration = makeRef<CCBMFontConfiguration>();
    if (!configuration->initWithFNTfile(fntFile)) return nullptr;
    return configuration;
}

bool CCBMFontConfiguration::initWithFNTfile(std::string_view fntFile) {
    return parseConfigFile(fntFile);
}

bool CCBMFontConfiguration::parseConfigFile(std::string_view fntFile) {
    std::string error = "file not found";
    std::optional<labels::BMFontData> parsed;
    const std::optional<std::string> path = CCFileUtils::sharedFileUtils()->fullPathForFilename(fntFile);
    if (!path) error = CCFileUtils::sharedFileUtils()->whyNotFound(fntFile);
    if (path) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(*path, ec);
        // When the size cannot be read, ec is set and the file is read anyway.
        if (!ec && size > labels::kBMFontMaxFileSize) {
            error = "file too large";
        } else if (const std::optional<support::Bytes> bytes = readFileToBuffer(*path, &error)) {
            parsed = labels::parseBMFont(
                std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), fntFile,
                &error);
        }
    }
    if (!parsed) {
        // A failed font is not cached: every label naming it reads it again.
        if (ccLogFirstTime(CCLogItem::BMFONT_FAILED, fntFile, error))
            ccLog(CCLogLevel::Error, CCLogItem::BMFONT_FAILED, "Error parsing FNTfile %.*s: %s",
                  static_cast<int>(fntFile.size()), fntFile.data(), error.c_str());
        return false;
    }
    // data_ is replaced only when the whole description parsed.
    data_ = std::move(*parsed);
    ccLogForget(CCLogItem::BMFONT_FAILED, fntFile);
    return true;
}

std::string CCBMFontConfiguration::description() const {
    return ccFormat("<CCBMFontConfiguration = %p | Glphys:%d Kernings:%d | Image = %s>",
                    static_cast<const void*>(this), static_cast<int>(data_.glyphCount()),
                    static_cast<int>(data_.kerningCount()), data_.atlasName().c_str());
}

// Keyed by the name exactly as given, so two spellings of one file make two entries. The returned
// pointer is owned by the cache; callers that keep it retain their own reference.
CCBMFontConfiguration* FNTConfigLoadFile(std::string_view fntFile) {
    auto& cache = configurationCache();
    const std::string key(fntFile);
    if (auto found = cache.find(key); found != cache.end()) return found->second.get();
    RefPtr<CCBMFontConfiguration> configuration = CCBMFontConfiguration::configurationWithFNTFile(fntFile);
    if (!configuration) return nullptr;
    CCBMFontConfiguration* raw = configuration.get();
    cache.emplace(key, std::move(configuration));
    return raw;
}

void FNTConfigRemoveCache() {
    // Drops only the cache's references; labels that retained a configuration keep using it.
    configurationCache().clear();
}

// ---- construction ----------------------------------------------------------------

RefPtr<CCLabelBMFont> CCLabelBMFont::labelWithString(std::string_view string, std::string_view fntFile) {
    return labelWithString(string, fntFile, CCLabelBMFontAutomaticWidth, kCCTextAlignmentLeft, CGPointZero);
}
RefPtr<CCLabelBMFont> CCLabelBMFont::labelWithString(std::string_view string, std::string_view fntFile,
                                                     float width, CCTextHAlignment alignment) {
    return labelWithString(string, fntFile, width, alignment, CGPointZero);
}
RefPtr<CCLabelBMFont> CCLabelBMFont::labelWithString(std::string_view string, std::string_view fntFile,
                                                     float width, CCTextHAlignment alignment,
                                                     CGPoint imageOffset) {
    auto label = makeRef<CCLabelBMFont>();
    if (!label->initWithString(string, fntFile, width, alignment, imageOffset)) return nullptr;
    return label;
}

void CCLabelBMFont::purgeCachedData() {
    FNTConfigRemoveCache();
}

bool CCLabelBMFont::init() {
    // No font name: no configuration is loaded and the label gets a blank texture, so it shows
    // nothing.
    return initWithString("", "", CCLabelBMFontAutomaticWidth, kCCTextAlignmentLeft, CGPointZero);
}
bool CCLabelBMFont::initWithString(std::string_view string, std::string_view fntFile) {
    return initWithString(string, fntFile, CCLabelBMFontAutomaticWidth, kCCTextAlignmentLeft, CGPointZero);
}
bool CCLabelBMFont::initWithString(std::string_view string, std::string_view fntFile, float width,
                                   CCTextHAlignment alignment) {
    return initWithString(string, fntFile, width, alignment, CGPointZero);
}

bool CCLabelBMFont::initWithString(std::string_view string, std::string_view fntFile, float width,
                                   CCTextHAlignment alignment, CGPoint imageOffset) {
    RefPtr<CCTexture2D> texture;
    if (!fntFile.empty()) {
        CCBMFontConfiguration* configuration = FNTConfigLoadFile(fntFile);
        if (!configuration) return false;
        configuration_ = retainRef(configuration);
        fntFile_ = fntFile;
        // The cache may give no texture for the image name; the blank texture below stands in
        // then.
        texture = CCTextureCache::sharedTextureCache()->addImage(configuration->atlasName());
    }
    if (!texture) texture = makeRef<CCTexture2D>();

    const std::u16string text = toUTF16(string);
    // Batch capacity is the number of UTF-16 units, one per possible sprite.
    if (!CCSpriteBatchNode::initWithTexture(texture.get(), text.size())) return false;
    width_ = width;
    alignment_ = alignment;
    displayedOpacity_ = realOpacity_ = 255;
    displayedColor_ = realColor_ = ccWHITE;
    cascadeOpacityEnabled_ = cascadeColorEnabled_ = true;
    setContentSize(CGSizeZero);
    opacityModifyRGB_ = texture->hasPremultipliedAlpha();
    // The base setter is called directly, because this class's own setAnchorPoint would lay out
    // glyphs before the text is stored.
    CCNode::setAnchorPoint(ccp(0.5, 0.5));
    imageOffset_ = imageOffset;
    initialString_ = text;
    updateLabel();
    return true;
}

// ---- text ----------------------------------------------------------------------

std::optional<std::string> CCLabelBMFont::string() const {
    // An empty text reads as no text.
    if (string_.empty()) return std::nullopt;
    return toUTF8(string_);
}

void CCLabelBMFont::setString(std::string_view string) {
    setString(string, true);
}

void CCLabelBMFont::setString(std::string_view string, bool update) {
    // With update, the text becomes initialString_ and is wrapped and aligned; without, only this
    // text is laid out and initialString_ keeps its value.
    if (update) {
        initialString_ = toUTF16(string);
        updateLabel();
        return;
    }
    string_ = toUTF16(string);
    // Every sprite is hidden first; createFontChars shows those it reuses, so sprites for indices
    // past the new text stay hidden.
    if (CCArray* kids = children())
        for (std::uint64_t i = 0; i < kids->count(); ++i)
            static_cast<CCNode*>(kids->objectAtIndex(i))->setVisible(false);
    createFontChars();
}

CCSprite* CCLabelBMFont::glyphSprite(long tag) const {
    return dynamic_cast<CCSprite*>(getChildByTag(tag));
}

int CCLabelBMFont::kerningAmountForFirst(std::uint16_t first, std::uint16_t second) const {
    return configuration_ ? configuration_->data().kerningAmount(first, second) : 0;
}

void CCLabelBMFont::createFontChars() {
    if (string_.empty() || !configuration_) return;
    const labels::BMFontData& font = configuration_->data();
    const double scale = ccContentScaleFactor();
    const double lineHeight = static_cast<double>(font.commonHeight());

    // A line break in the last position adds no line: "ab\n" counts 1 line.
    std::size_t lines = 1;
    for (std::size_t i = 0; i + 1 < string_.size(); ++i)
        if (string_[i] == u'\n') ++lines;
    const double totalHeight = lineHeight * static_cast<double>(lines);
    // Layout starts on the top line: with lineHeight 32 and 3 lines, totalHeight is 96 and the
    // first line's nextY is 64.
    double nextX = 0, nextY = totalHeight - lineHeight, longest = 0;
    // 0xFFFF stands as the first code of the kerning pair for the first glyph.
    std::uint16_t previous = 0xFFFF;
    const ccBMFontDef* last = nullptr;

    for (std::size_t i = 0; i < string_.size(); ++i) {
        const char16_t c = string_[i];
        if (c == u'\n') {
            nextX = 0;
            nextY -= lineHeight;
            continue;
        }
        // A character without a glyph gets no sprite and does not move the pen, but it still uses
        // up its index.
        const ccBMFontDef* def = font.characterSet().test(c) ? font.glyph(c) : nullptr;
        if (!def) continue;

        const int kerning = kerningAmountForFirst(previous, c);
        CGRect rect = def->rect;
        // Glyph rectangles are in pixels; they become points and move by imageOffset_ within the
        // image.
        rect = CGRectMake(rect.origin.x / scale + imageOffset_.x, rect.origin.y / scale + imageOffset_.y,
                          rect.size.width / scale, rect.size.height / scale);
        // The tag is the index in string_, counting line breaks and glyphless characters;
        // updateLabel finds sprites by these indices.
        const long tag = static_cast<long>(i);
        CCSprite* sprite = glyphSprite(tag);
        if (sprite) {
            sprite->setVisible(true);
        } else {
            auto made = makeRef<CCSprite>();
            made->initWithTexture(texture(), rect);
            addChild(made.get(), tag, tag);
            made->setOpacityModifyRGB(opacityModifyRGB_);
            made->updateDisplayedColor(displayedColor_);
            made->updateDisplayedOpacity(displayedOpacity_);
            sprite = made.get();
        }
        sprite->setTextureRect(rect, false, rect.size);
        // Sprites are placed by their centre. Example at scale 2: nextX 20, xOffset 1, kerning -2,
        // width 10 gives 24 pixels, so x is 12 points; yOffset is measured down from the line's
        // top.
        sprite->setPosition(ccp((nextX + def->xOffset + kerning + def->rect.size.width / 2) / scale,
                                (nextY + lineHeight - def->yOffset - def->rect.size.height / 2) / scale));
        nextX += kerning + def->xAdvance;
        longest = std::max(longest, nextX);
        previous = c;
        last = def;
    }

    double width = longest;
    // A last glyph wider than its advance widens the label: longest 100, last width 14, advance 10
    // gives 104.
    if (last && last->rect.size.width > last->xAdvance) width += last->rect.size.width - last->xAdvance;
    // Without any glyph the width is 0, while the height still covers every line.
    setContentSize(CGSizeMake(last ? width / scale : 0, totalHeight / scale));
}

void CCLabelBMFont::updateLabel() {
    constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();
    // The unwrapped text is laid out first, so the sprite positions below can be measured.
    setString(toUTF8(initialString_), false);

    if (width_ > 0) {
        const std::u16string& text = string_;
        std::u16string result, word;
        // Left edges of the line and of the word; NaN while unset.
        double lineStart = kUnset, wordStart = kUnset;
        std::size_t pendingBreaks = 0;
        char16_t pendingBreak = u'\n';
        std::size_t lineBegin = 0; // where the current line starts in `result`

        for (std::size_t j = 0; j < text.size(); ++j) {
            const char16_t c = text[j];
            if (isLineBreak(c)) {
                // Taken only when text follows: a final line break adds no line.
                if (pendingBreaks++ == 0) pendingBreak = c;
                continue;
            }
            CCSprite* sprite = glyphSprite(static_cast<long>(j));
            // A hidden sprite belongs to an earlier text and is treated as absent.
            if (sprite && !sprite->visible()) sprite = nullptr;
            if (pendingBreaks) {
                result += trimBlanks(word);
                result.append(pendingBreaks, pendingBreak);
                pendingBreaks = 0;
                word.clear();
                lineStart = kUnset;
                wordStart = kUnset;
                lineBegin = result.size();
            }
            const double left = sprite ? sprite->position().x - sprite->contentSize().width / 2 : 0;
            if (sprite && std::isnan(wordStart)) wordStart = left;
            // The line is measured from the start of its first word that has a glyph.
            if (sprite && std::isnan(lineStart)) lineStart = wordStart;

            // A blank ends the word: word and blank move to the result, and the next word starts
            // its own measure.
            if (isBlank(c)) {
                result += word;
                result += c;
                word.clear();
                wordStart = kUnset;
                continue;
            }
            word += c;
            // Characters without a glyph join the word but never cause a break.
            if (!sprite || std::isnan(lineStart)) continue;
            const double right = sprite->position().x + sprite->contentSize().width / 2;
            // A word wider than the whole line stays on its own line rather
            // than pushing empty lines before it.
            const bool lineHasText = !trimBlanks(std::u16string_view(result).substr(lineBegin)).empty();
            // Example: width_ 100, lineStart 0 and a glyph whose right edge is at 108 put a break
            // before the current word. The word stays open and its wordStart then becomes the new
            // line's start, so the moved word is measured from its own left edge. trimBlanks here
            // trims the whole result, not only the current line.
            if (right - lineStart > width_ && lineHasText) {
                result = trimBlanks(result);
                result += u'\n';
                lineBegin = result.size();
                lineStart = kUnset;
            }
        }
        // The wrapped text is laid out again; initialString_ keeps the unwrapped text, so each
        // updateLabel wraps from scratch.
        setString(toUTF8(result + word), false);
    }

    if (alignment_ != kCCTextAlignmentLeft) {
        const double contentWidth = contentSize().width;
        std::size_t lineIndex = 0, charsBefore = 0, begin = 0;
        // k equal to the size closes the last line as if a break stood there.
        for (std::size_t k = 0; k <= string_.size(); ++k) {
            if (k < string_.size() && !isLineBreak(string_[k])) continue;
            const std::size_t length = k - begin;
            // The line's first index in string_, counting one index for each earlier break: in
            // "ab\ncd" the second line starts at 1 + 2 = 3.
            const std::size_t first = lineIndex + charsBefore;
            // The line's last glyph is its last visible sprite: characters
            // without a glyph and hidden sprites of earlier texts do not count.
            CCSprite* lastGlyph = nullptr;
            for (std::size_t t = first + length; t > first && !lastGlyph; --t) {
                CCSprite* s = glyphSprite(static_cast<long>(t - 1));
                if (s && s->visible()) lastGlyph = s;
            }
            if (lastGlyph) {
                // The right edge of the line's last visible glyph, truncated to a whole number.
                const auto edge =
                    static_cast<long>(lastGlyph->position().x + lastGlyph->contentSize().width / 2);
                float shift = 0;
                if (alignment_ == kCCTextAlignmentRight)
                    shift = static_cast<float>(contentWidth - static_cast<double>(edge));
                else if (alignment_ == kCCTextAlignmentCenter)
                    shift = static_cast<float>(contentWidth * 0.5 - static_cast<double>(edge / 2));
                // Every sprite of the line moves by the same amount; contentWidth comes from the
                // last layout and so spans the widest line.
                if (shift != 0)
                    for (std::size_t t = first; t < first + length; ++t)
                        if (CCSprite* s = glyphSprite(static_cast<long>(t)))
                            s->setPosition(ccp(s->position().x + shift, s->position().y));
            }
            ++lineIndex;
            charsBefore += length;
            begin = k + 1;
        }
    }
}

// ---- settings ------------------------------------------------------------------------

void CCLabelBMFont::setWidth(float width) {
    // Each setting runs the whole layout again with the text as set.
    width_ = width;
    updateLabel();
}

void CCLabelBMFont::setAlignment(CCTextHAlignment alignment) {
    alignment_ = alignment;
    updateLabel();
}

void CCLabelBMFont::setFntFile(std::string_view fntFile) {
    // The same name changes nothing, and a font that fails to load leaves the current one in
    // place.
    if (fntFile == fntFile_) return;
    CCBMFontConfiguration* configuration = FNTConfigLoadFile(fntFile);
    if (!configuration) return;
    fntFile_ = fntFile;
    configuration_ = retainRef(configuration);
    RefPtr<CCTexture2D> texture = CCTextureCache::sharedTextureCache()->addImage(configuration->atlasName());
    if (texture) setTexture(texture.get());
    // The current string_ is laid out with the new glyphs; wrapping and alignment are not run
    // here.
    createFontChars();
}

void CCLabelBMFont::setAnchorPoint(CGPoint anchorPoint) {
    // An equal anchor skips the layout.
    if (CGPointEqualToPoint(anchorPoint, this->anchorPoint())) return;
    CCNode::setAnchorPoint(anchorPoint);
    createFontChars();
}

// ---- colour ------------------------------------------------------------------------------

void CCLabelBMFont::setColor(const ccColor3B& color) {
    displayedColor_ = realColor_ = color;
    engine::markNeedsRedraw();
    // Without cascading the label keeps the colour as set and the sprites are not told here.
    if (!cascadeColorEnabled_) return;
    ccColor3B parentColor = ccWHITE;
    if (auto* parentRGBA = dynamic_cast<CCRGBAProtocol*>(parent());
        parentRGBA && parentRGBA->isCascadeColorEnabled())
        parentColor = parentRGBA->displayedColor();
    // Combines this colour with the parent's when the parent cascades, otherwise with white, and
    // passes the result to every sprite.
    updateDisplayedColor(parentColor);
}

void CCLabelBMFont::updateDisplayedColor(const ccColor3B& parentColor) {
    displayedColor_ = {ccCascadeChannel(realColor_.r, parentColor.r),
                       ccCascadeChannel(realColor_.g, parentColor.g),
                       ccCascadeChannel(realColor_.b, parentColor.b)};
    if (CCArray* kids = children())
        for (std::uint64_t i = 0; i < kids->count(); ++i)
            if (auto* sprite = dynamic_cast<CCSprite*>(kids->objectAtIndex(i)))
                sprite->updateDisplayedColor(displayedColor_);
}

void CCLabelBMFont::setOpacity(GLubyte opacity) {
    displayedOpacity_ = realOpacity_ = opacity;
    engine::markNeedsRedraw();
    // Without cascading the label keeps the opacity as set and the sprites are not told here.
    if (!cascadeOpacityEnabled_) return;
    GLubyte parentOpacity = 255;
    if (auto* parentRGBA = dynamic_cast<CCRGBAProtocol*>(parent());
        parentRGBA && parentRGBA->isCascadeOpacityEnabled())
        parentOpacity = parentRGBA->displayedOpacity();
    // Combines this opacity with the parent's when the parent cascades, otherwise with 255, and
    // passes the result to every sprite.
    updateDisplayedOpacity(parentOpacity);
}

void CCLabelBMFont::updateDisplayedOpacity(GLubyte parentOpacity) {
    displayedOpacity_ = ccCascadeChannel(realOpacity_, parentOpacity);
    if (CCArray* kids = children())
        for (std::uint64_t i = 0; i < kids->count(); ++i)
            if (auto* sprite = dynamic_cast<CCSprite*>(kids->objectAtIndex(i)))
                sprite->updateDisplayedOpacity(displayedOpacity_);
}

void CCLabelBMFont::setOpacityModifyRGB(bool modify) {
    // Kept for sprites made later, which take this value when they are created in createFontChars.
    opacityModifyRGB_ = modify;
    if (CCArray* kids = children())
        for (std::uint64_t i = 0; i < kids->count(); ++i)
            if (auto* sprite = dynamic_cast<CCSprite*>(kids->objectAtIndex(i)))
                sprite->setOpacityModifyRGB(modify);
}
