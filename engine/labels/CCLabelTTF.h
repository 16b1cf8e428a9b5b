#pragma once
// A sprite showing text drawn by the platform's text renderer, in a system
// font or a ".ttf" file shipped as a resource. The label keeps the text
// settings and makes a new texture whenever a setting that changes the
// picture changes; the sprite holds that texture.
//
//     auto score = CCLabelTTF::labelWithString("0", "Helvetica", 24);
//     score->setColor(ccc3(255, 200, 0));    // tints the white text
//     score->setString("12");                // a new texture
//
// Sizes are in points; textures are drawn in pixels (points × the content
// scale factor) and shown at their size in points. A font or text the
// platform cannot draw leaves the label with its previous texture.

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/ccTypes.h"
#include "engine/labels/CCLabelProtocol.h"
#include "engine/nodes/CCSprite.h"
#include "engine/textures/CCFontDefinition.h"

class CCLabelTTF : public CCSprite, public CCLabelProtocol {
public:
    CC_CONSTRUCTOR(CCLabelTTF, node)
    static RefPtr<CCLabelTTF> labelWithString(std::string_view string, std::string_view fontName,
                                              double fontSize);
    static RefPtr<CCLabelTTF> labelWithString(std::string_view string, std::string_view fontName,
                                              double fontSize, CGSize dimensions,
                                              CCTextHAlignment hAlignment);
    static RefPtr<CCLabelTTF> labelWithString(std::string_view string, std::string_view fontName,
                                              double fontSize, CGSize dimensions, CCTextHAlignment hAlignment,
                                              CCTextVAlignment vAlignment);
    static RefPtr<CCLabelTTF> labelWithString(std::string_view string, std::string_view fontName,
                                              double fontSize, CGSize dimensions, CCTextHAlignment hAlignment,
                                              CCTextLineBreak lineBreakMode);
    static RefPtr<CCLabelTTF> labelWithString(std::string_view string, std::string_view fontName,
                                              double fontSize, CGSize dimensions, CCTextHAlignment hAlignment,
                                              CCTextVAlignment vAlignment, CCTextLineBreak lineBreakMode);
    static RefPtr<CCLabelTTF> labelWithString(std::string_view string, const CCFontDefinition* definition);
    // Older argument orders.
    static RefPtr<CCLabelTTF> labelWithString(std::string_view string, CGSize dimensions,
                                              CCTextHAlignment hAlignment, std::string_view fontName,
                                              double fontSize);
    static RefPtr<CCLabelTTF> labelWithString(std::string_view string, CGSize dimensions,
                                              CCTextHAlignment hAlignment, CCTextLineBreak lineBreakMode,
                                              std::string_view fontName, double fontSize);
    static RefPtr<CCLabelTTF> labelWithString(std::string_view string, CGSize dimensions,
                                              CCTextHAlignment hAlignment, CCTextVAlignment vAlignment,
                                              std::string_view fontName, double fontSize);
    static RefPtr<CCLabelTTF> labelWithString(std::string_view string, CGSize dimensions,
                                              CCTextHAlignment hAlignment, CCTextVAlignment vAlignment,
                                              CCTextLineBreak lineBreakMode, std::string_view fontName,
                                              double fontSize);

    CCLabelTTF() = default;
    // The empty text (so no text) in "Helvetica" at 12 points.
    bool init() override;
    bool initWithString(std::string_view string, std::string_view fontName, double fontSize);
    bool initWithString(std::string_view string, std::string_view fontName, double fontSize,
                        CGSize dimensions, CCTextHAlignment hAlignment);
    bool initWithString(std::string_view string, std::string_view fontName, double fontSize,
                        CGSize dimensions, CCTextHAlignment hAlignment, CCTextVAlignment vAlignment);
    bool initWithString(std::string_view string, std::string_view fontName, double fontSize,
                        CGSize dimensions, CCTextHAlignment hAlignment, CCTextLineBreak lineBreakMode);
    // The designated initialiser. A zero width or height of the box makes the
    // texture as large as the text (and the alignments do nothing).
    virtual bool initWithString(std::string_view string, std::string_view fontName, double fontSize,
                                CGSize dimensions, CCTextHAlignment hAlignment, CCTextVAlignment vAlignment,
                                CCTextLineBreak lineBreakMode);
    virtual bool initWithString(std::string_view string, const CCFontDefinition* definition);
    // Older argument orders.
    bool initWithString(std::string_view string, CGSize dimensions, CCTextHAlignment hAlignment,
                        std::string_view fontName, double fontSize);
    bool initWithString(std::string_view string, CGSize dimensions, CCTextHAlignment hAlignment,
                        CCTextLineBreak lineBreakMode, std::string_view fontName, double fontSize);

    std::string description() const override;

    // ---- settings (each remakes the texture only on a real change, and only
    // when there is a text) ----
    std::optional<std::string> string() const override { return string_; }
    // A different text always remakes the texture; the same text never does.
    void setString(std::string_view string) override;
    const std::string& fontName() const noexcept { return fontName_; }
    // A name ending in ".ttf" (any case) is a font file: it is registered and
    // the label uses the file's base name.
    void setFontName(std::string_view fontName);
    float fontSize() const noexcept { return static_cast<float>(fontSize_); }
    void setFontSize(float fontSize);
    CGSize dimensions() const noexcept { return dimensions_; }
    void setDimensions(CGSize dimensions);
    CCTextHAlignment horizontalAlignment() const noexcept { return hAlignment_; }
    void setHorizontalAlignment(CCTextHAlignment alignment);
    CCTextVAlignment verticalAlignment() const noexcept { return vAlignment_; }
    CCTextLineBreak lineBreakMode() const noexcept { return lineBreakMode_; }
    void setVerticalAlignment(CCTextVAlignment alignment);

    // ---- effects: the texture is remade when `updateImage` and something changed ----
    void enableShadowWithOffset(CGSize shadowOffset, float shadowOpacity, float shadowBlur, bool updateImage);
    void disableShadowAndUpdateImage(bool updateImage);
    void enableStrokeWithColor(ccColor3B strokeColor, float strokeSize, bool updateImage);
    void disableStrokeAndUpdateImage(bool updateImage);
    // Used only when a shadow or a stroke is on; black until set.
    void setFontFillColor(ccColor3B fillColor, bool updateImage);

    // ---- font definitions ----
    RefPtr<CCFontDefinition> getFontDefinition() const {
        return prepareFontDefinitionAndAdjustForResolution(false);
    }
    // Copies the definition's settings and remakes the texture once.
    void setFontDefinition(const CCFontDefinition* definition);

protected:
    ~CCLabelTTF() override = default;

    // Whether a new texture was made.
    bool updateTexture();
    // The label's settings, in pixels when `adjustForResolution`.
    RefPtr<CCFontDefinition> prepareFontDefinitionAndAdjustForResolution(bool adjustForResolution) const;
    static std::string getFontName(std::string_view fontName);

private:
    // Everything but the text, without remaking the texture.
    void takeFontDefinition(const CCFontDefinition& definition);

    CGSize dimensions_;
    CCTextHAlignment hAlignment_ = kCCTextAlignmentLeft;
    CCTextVAlignment vAlignment_ = kCCVerticalTextAlignmentTop;
    std::string fontName_;
    double fontSize_ = 0;
    CCTextLineBreak lineBreakMode_ = kCCLineBreakModeWordWrap;
    std::optional<std::string> string_;
    bool shadowEnabled_ = false;
    float shadowOpacity_ = 0;
    float shadowBlur_ = 0;
    CGSize shadowOffset_;
    bool strokeEnabled_ = false;
    ccColor3B strokeColor_{0, 0, 0};
    float strokeSize_ = 0;
    ccColor3B textFillColor_{0, 0, 0};
};
