#pragma once
// Text from a bitmap font: a description file (".fnt", one line per glyph,
// kerning pair and global value) and one image holding every glyph. The label
// is a sprite batch node with one sprite per placed character (tag and z =
// the character's index), so the whole text draws in one call and each
// character can be moved, tinted or animated like any sprite.
//
//     auto score = CCLabelBMFont::labelWithString("120", "fonts/score.fnt");
//     score->setWidth(200);                       // wraps at blanks
//     score->setAlignment(kCCTextAlignmentCenter);
//
// Parsed descriptions are shared through a cache keyed by the name as
// requested (`purgeCachedData` empties it). A description that cannot be
// read or is malformed gives no configuration and no label, with one line on
// stderr ("tavrine: Error parsing FNTfile name: reason").
//
// Texts are handled as UTF-16 code units, as glyph codes are 16-bit; indices
// and tags count those units.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <GLES2/gl2.h>

#include "engine/labels/BMFontData.h"
#include "engine/labels/CCLabelProtocol.h"
#include "engine/nodes/CCNodeRGBA.h"
#include "engine/nodes/CCSpriteBatchNode.h"
#include "engine/textures/CCFontDefinition.h"

// A width that never wraps.
inline constexpr float CCLabelBMFontAutomaticWidth = -1;

class CCBMFontConfiguration : public CCObject {
public:
    static RefPtr<CCBMFontConfiguration> configurationWithFNTFile(std::string_view fntFile);

    CCBMFontConfiguration() = default;
    // Refused (with the message on stderr) when the file cannot be read or
    // parsed.
    virtual bool initWithFNTfile(std::string_view fntFile);

    std::string description() const override;

    const labels::BMFontData& data() const noexcept { return data_; }
    const std::bitset<65536>& characterSet() const noexcept { return data_.characterSet(); }
    const std::string& atlasName() const noexcept { return data_.atlasName(); }
    void setAtlasName(std::string_view name) { data_.setAtlasName(std::string(name)); }
    long long commonHeight() const noexcept { return data_.commonHeight(); }
    const ccBMFontPadding& padding() const noexcept { return data_.padding(); }

protected:
    ~CCBMFontConfiguration() override = default;
    // The file through the file lookup; false when it cannot be read or parsed.
    bool parseConfigFile(std::string_view fntFile);

private:
    labels::BMFontData data_;
};

// The cached configuration for the name, made on first request; nullptr
// (not cached, so tried again next time) when it cannot be made.
CCBMFontConfiguration* FNTConfigLoadFile(std::string_view fntFile);
void FNTConfigRemoveCache();

class CCLabelBMFont : public CCSpriteBatchNode, public CCLabelProtocol, public CCRGBAProtocol {
public:
    CC_CONSTRUCTOR(CCLabelBMFont, node)
    static RefPtr<CCLabelBMFont> labelWithString(std::string_view string, std::string_view fntFile);
    static RefPtr<CCLabelBMFont> labelWithString(std::string_view string, std::string_view fntFile,
                                                 float width, CCTextHAlignment alignment);
    static RefPtr<CCLabelBMFont> labelWithString(std::string_view string, std::string_view fntFile,
                                                 float width, CCTextHAlignment alignment,
                                                 CGPoint imageOffset);
    // Empties the shared configuration cache.
    static void purgeCachedData();

    CCLabelBMFont() = default;
    // No text and no font.
    bool init() override;
    bool initWithString(std::string_view string, std::string_view fntFile);
    bool initWithString(std::string_view string, std::string_view fntFile, float width,
                        CCTextHAlignment alignment);
    virtual bool initWithString(std::string_view string, std::string_view fntFile, float width,
                                CCTextHAlignment alignment, CGPoint imageOffset);

    // ---- text ----
    // The text as laid out (with the line breaks wrapping put in); nothing
    // while it is empty.
    std::optional<std::string> string() const override;
    // Always lays the text out again.
    void setString(std::string_view string) override;
    void setCString(const char* string) { setString(string ? std::string_view(string) : std::string_view()); }
    // With `updateLabel` the text as set, wrapped and aligned; without, the
    // text placed as it stands.
    void setString(std::string_view string, bool updateLabel);
    void createFontChars();
    void updateLabel();
    int kerningAmountForFirst(std::uint16_t first, std::uint16_t second) const;

    // ---- layout settings ----
    float width() const noexcept { return width_; }
    void setWidth(float width);
    CCTextHAlignment alignment() const noexcept { return alignment_; }
    void setAlignment(CCTextHAlignment alignment);
    const std::string& fntFile() const noexcept { return fntFile_; }
    // A font that cannot be loaded leaves the label as it is.
    void setFntFile(std::string_view fntFile);
    CGPoint imageOffset() const noexcept { return imageOffset_; }
    CCBMFontConfiguration* configuration() const noexcept { return configuration_.get(); }
    void setAnchorPoint(CGPoint anchorPoint) override;

    // ---- colour ----
    ccColor3B color() const override { return realColor_; }
    ccColor3B displayedColor() const override { return displayedColor_; }
    void setColor(const ccColor3B& color) override;
    void updateDisplayedColor(const ccColor3B& parentColor) override;
    GLubyte opacity() const override { return realOpacity_; }
    GLubyte displayedOpacity() const override { return displayedOpacity_; }
    void setOpacity(GLubyte opacity) override;
    void updateDisplayedOpacity(GLubyte parentOpacity) override;
    bool isCascadeColorEnabled() const override { return cascadeColorEnabled_; }
    void setCascadeColorEnabled(bool enabled) override { cascadeColorEnabled_ = enabled; }
    bool isCascadeOpacityEnabled() const override { return cascadeOpacityEnabled_; }
    void setCascadeOpacityEnabled(bool enabled) override { cascadeOpacityEnabled_ = enabled; }
    void setOpacityModifyRGB(bool modify) override;
    bool doesOpacityModifyRGB() const override { return opacityModifyRGB_; }

protected:
    ~CCLabelBMFont() override = default;

private:
    CCSprite* glyphSprite(long tag) const;

    std::u16string string_;
    std::string fntFile_;
    std::u16string initialString_;
    float width_ = CCLabelBMFontAutomaticWidth;
    CCTextHAlignment alignment_ = kCCTextAlignmentLeft;
    RefPtr<CCBMFontConfiguration> configuration_;
    GLubyte displayedOpacity_ = 255;
    GLubyte realOpacity_ = 255;
    ccColor3B displayedColor_ = ccWHITE;
    ccColor3B realColor_ = ccWHITE;
    bool cascadeOpacityEnabled_ = true;
    bool cascadeColorEnabled_ = true;
    bool opacityModifyRGB_ = false;
    CGPoint imageOffset_;
};
