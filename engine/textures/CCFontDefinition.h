#pragma once
// Text layout values shared by text textures and labels, and the font
// definition: a plain value bundling every setting a text texture is drawn
// with, so that labels can hand their settings to the texture code in one
// piece or copy them from one label to another.

#include <string>
#include <string_view>

#include "engine/core/CCObject.h"
#include "engine/core/ccTypes.h"

// Alignment of each line inside the box.
enum CCTextHAlignment : int {
    kCCTextAlignmentLeft = 0,
    kCCTextAlignmentCenter = 1,
    kCCTextAlignmentRight = 2,
};

// Placement of the text block inside the box.
enum CCTextVAlignment : int {
    kCCVerticalTextAlignmentTop = 0,
    kCCVerticalTextAlignmentCenter = 1,
    kCCVerticalTextAlignmentBottom = 2,
};

// How lines are broken or cut when the text does not fit the box.
enum CCTextLineBreak : int {
    kCCLineBreakModeWordWrap = 0,
    kCCLineBreakModeCharacterWrap = 1,
    kCCLineBreakModeClip = 2,
    kCCLineBreakModeHeadTruncation = 3,
    kCCLineBreakModeTailTruncation = 4,
    kCCLineBreakModeMiddleTruncation = 5,
};

struct _ccFontShadow {
    bool m_shadowEnabled = false;
    CGSize m_shadowOffset;
    float m_shadowBlur = 0;
    // Carried along but read by nothing.
    float m_shadowOpacity = 0;
};
using ccFontShadow = _ccFontShadow;

struct _ccFontStroke {
    bool m_strokeEnabled = false;
    ccColor3B m_strokeColor;
    float m_strokeSize = 0;
};
using ccFontStroke = _ccFontStroke;

class CCFontDefinition : public CCObject {
public:
    CCFontDefinition() = default;

    // No font name; everything else zero.
    virtual bool init() { return true; }
    virtual bool initWithFontName(std::string_view fontName, int fontSize) {
        fontName_ = fontName;
        fontSize_ = fontSize;
        return true;
    }

    const std::string& fontName() const noexcept { return fontName_; }
    void setFontName(std::string_view fontName) { fontName_ = fontName; }
    // Pixels or points, as whoever fills the definition decides.
    int fontSize() const noexcept { return fontSize_; }
    void setFontSize(int fontSize) noexcept { fontSize_ = fontSize; }
    CCTextHAlignment alignment() const noexcept { return alignment_; }
    void setAlignment(CCTextHAlignment alignment) noexcept { alignment_ = alignment; }
    CCTextVAlignment vertAlignment() const noexcept { return vertAlignment_; }
    void setVertAlignment(CCTextVAlignment alignment) noexcept { vertAlignment_ = alignment; }
    CCTextLineBreak lineBreakMode() const noexcept { return lineBreakMode_; }
    void setLineBreakMode(CCTextLineBreak mode) noexcept { lineBreakMode_ = mode; }
    CGSize dimensions() const noexcept { return dimensions_; }
    void setDimensions(CGSize dimensions) noexcept { dimensions_ = dimensions; }
    ccColor3B fontFillColor() const noexcept { return fontFillColor_; }
    void setFontFillColor(ccColor3B color) noexcept { fontFillColor_ = color; }

    bool shadowEnabled() const noexcept { return shadow_.m_shadowEnabled; }
    void enableShadow(bool enable) noexcept { shadow_.m_shadowEnabled = enable; }
    CGSize shadowOffset() const noexcept { return shadow_.m_shadowOffset; }
    void setShadowOffset(CGSize offset) noexcept { shadow_.m_shadowOffset = offset; }
    float shadowBlur() const noexcept { return shadow_.m_shadowBlur; }
    void setShadowBlur(double blur) noexcept { shadow_.m_shadowBlur = static_cast<float>(blur); }

    bool strokeEnabled() const noexcept { return stroke_.m_strokeEnabled; }
    void enableStroke(bool enable) noexcept { stroke_.m_strokeEnabled = enable; }
    ccColor3B strokeColor() const noexcept { return stroke_.m_strokeColor; }
    void setStrokeColor(ccColor3B color) noexcept { stroke_.m_strokeColor = color; }
    float strokeSize() const noexcept { return stroke_.m_strokeSize; }
    void setStrokeSize(double size) noexcept { stroke_.m_strokeSize = static_cast<float>(size); }

private:
    std::string fontName_;
    int fontSize_ = 0;
    CCTextHAlignment alignment_ = kCCTextAlignmentLeft;
    CCTextVAlignment vertAlignment_ = kCCVerticalTextAlignmentTop;
    CCTextLineBreak lineBreakMode_ = kCCLineBreakModeWordWrap;
    CGSize dimensions_;
    ccColor3B fontFillColor_;
    ccFontShadow shadow_;
    ccFontStroke stroke_;
};
