/*
 * Renders the label's text into a texture and shows it as a sprite. Every factory and initializer
 * ends in the full `initWithString` (or the font-definition one), which stores the settings and
 * then calls `setString`. Each setter skips unchanged values and re-renders only once some text is
 * held. `updateTexture` picks one of three `CCTexture2D` text initializers, scales sizes by the
 * content scale factor, tags the texture with a resolution type for the device, and shows the
 * whole texture. Font names ending in ".ttf" are looked up as files, registered with the platform
 * text layer, and replaced by their file stem.
 */
#include "engine/labels/CCLabelTTF.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "engine/core/CCFileUtils.h"
#include "engine/core/ccFormat.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/nodes/ccContentScale.h"
#include "engine/textures/CCTexture2D.h"
#include "platform/core/DeviceProfile.h"
#include "platform/text/Text.h"

namespace {

// Compares the three channels one by one; the stroke and fill setters use it to skip re-rendering
// for an unchanged colour.
bool sameColor(ccColor3B a, ccColor3B b) noexcept {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// Forwards the arguments to the matching `initWithString` overload on a new label and returns
// nullptr when that refuses, so no factory hands out a label whose init failed.
template <class... A> RefPtr<CCLabelTTF> make(A&&... args) {
    auto label = makeRef<CCLabelTTF>();
    if (!label->initWithString(std::forward<A>(args)...)) return nullptr;
    return label;
}

} // namespace

// ---- construction ----------------------------------------------------------

RefPtr<CCLabelTTF> CCLabelTTF::labelWithString(std::string_view string, std::string_view fontName,
                                               double fontSize) {
    return make(string, fontName, fontSize);
}
RefPtr<CCLabelTTF> CCLabelTTF::labelWithString(std::string_view string, std::string_view fontName,
                                               double fontSize, CGSize dimensions,
                                               CCTextHAlignment hAlignment) {
    return make(string, fontName, fontSize, dimensions, hAlignment);
}
RefPtr<CCLabelTTF> CCLabelTTF::labelWithString(std::string_view string, std::string_view fontName,
                                               double fontSize, CGSize dimensions,
                                               CCTextHAlignment hAlignment, CCTextVAlignment vAlignment) {
    return make(string, fontName, fontSize, dimensions, hAlignment, vAlignment);
}
RefPtr<CCLabelTTF> CCLabelTTF::labelWithString(std::string_view string, std::string_view fontName,
                                               double fontSize, CGSize dimensions,
                                               CCTextHAlignment hAlignment, CCTextLineBreak lineBreakMode) {
    return make(string, fontName, fontSize, dimensions, hAlignment, lineBreakMode);
}
RefPtr<CCLabelTTF> CCLabelTTF::labelWithString(std::string_view string, std::string_view fontName,
                                               double fontSize, CGSize dimensions,
                                               CCTextHAlignment hAlignment, CCTextVAlignment vAlignment,
                                               CCTextLineBreak lineBreakMode) {
    return make(string, fontName, fontSize, dimensions, hAlignment, vAlignment, lineBreakMode);
}
RefPtr<CCLabelTTF> CCLabelTTF::labelWithString(std::string_view string, const CCFontDefinition* definition) {
    return make(string, definition);
}
// These overloads take the dimensions before the font name; they only reorder their arguments and
// pass them on to the font-first factories.
RefPtr<CCLabelTTF> CCLabelTTF::labelWithString(std::string_view string, CGSize dimensions,
                                               CCTextHAlignment hAlignment, std::string_view fontName,
                                               double fontSize) {
    return labelWithString(string, fontName, fontSize, dimensions, hAlignment);
}
RefPtr<CCLabelTTF> CCLabelTTF::labelWithString(std::string_view string, CGSize dimensions,
                                               CCTextHAlignment hAlignment, CCTextLineBreak lineBreakMode,
                                               std::string_view fontName, double fontSize) {
    return labelWithString(string, fontName, fontSize, dimensions, hAlignment, lineBreakMode);
}
RefPtr<CCLabelTTF> CCLabelTTF::labelWithString(std::string_view string, CGSize dimensions,
                                               CCTextHAlignment hAlignment, CCTextVAlignment vAlignment,
                                               std::string_view fontName, double fontSize) {
    return labelWithString(string, fontName, fontSize, dimensions, hAlignment, vAlignment);
}
RefPtr<CCLabelTTF> CCLabelTTF::labelWithString(std::string_view string, CGSize dimensions,
                                               CCTextHAlignment hAlignment, CCTextVAlignment vAlignment,
                                               CCTextLineBreak lineBreakMode, std::string_view fontName,
                                               double fontSize) {
    return labelWithString(string, fontName, fontSize, dimensions, hAlignment, vAlignment, lineBreakMode);
}

// With empty text `setString` leaves the text unset, so a default label holds no texture until it
// is given text.
bool CCLabelTTF::init() {
    return initWithString("", "Helvetica", 12);
}
// The shorter initializers fill in zero dimensions (no box), left and top alignment, and word
// wrap, then pass on to the full one.
bool CCLabelTTF::initWithString(std::string_view string, std::string_view fontName, double fontSize) {
    return initWithString(string, fontName, fontSize, CGSizeZero, kCCTextAlignmentLeft,
                          kCCVerticalTextAlignmentTop, kCCLineBreakModeWordWrap);
}
bool CCLabelTTF::initWithString(std::string_view string, std::string_view fontName, double fontSize,
                                CGSize dimensions, CCTextHAlignment hAlignment) {
    return initWithString(string, fontName, fontSize, dimensions, hAlignment, kCCVerticalTextAlignmentTop,
                          kCCLineBreakModeWordWrap);
}
bool CCLabelTTF::initWithString(std::string_view string, std::string_view fontName, double fontSize,
                                CGSize dimensions, CCTextHAlignment hAlignment, CCTextVAlignment vAlignment) {
    return initWithString(string, fontName, fontSize, dimensions, hAlignment, vAlignment,
                          kCCLineBreakModeWordWrap);
}
bool CCLabelTTF::initWithString(std::string_view string, std::string_view fontName, double fontSize,
                                CGSize dimensions, CCTextHAlignment hAlignment,
                                CCTextLineBreak lineBreakMode) {
    return initWithString(string, fontName, fontSize, dimensions, hAlignment, kCCVerticalTextAlignmentTop,
                          lineBreakMode);
}
bool CCLabelTTF::initWithString(std::string_view string, CGSize dimensions, CCTextHAlignment hAlignment,
                                std::string_view fontName, double fontSize) {
    return initWithString(string, fontName, fontSize, dimensions, hAlignment);
}
bool CCLabelTTF::initWithString(std::string_view string, CGSize dimensions, CCTextHAlignment hAlignment,
                                CCTextLineBreak lineBreakMode, std::string_view fontName, double fontSize) {
    return initWithString(string, fontName, fontSize, dimensions, hAlignment, lineBreakMode);
}

bool CCLabelTTF::initWithString(std::string_view string, std::string_view fontName, double fontSize,
                                CGSize dimensions, CCTextHAlignment hAlignment, CCTextVAlignment vAlignment,
                                CCTextLineBreak lineBreakMode) {
    // The sprite is set up first; if that fails, nothing here is touched.
    if (!CCSprite::init()) return false;
    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
    dimensions_ = dimensions;
    hAlignment_ = hAlignment;
    vAlignment_ = vAlignment;
    // The name goes through `getFontName`, so a ".ttf" path may register its file here and is
    // stored by stem: "fonts/Marker.ttf" becomes "Marker".
    fontName_ = getFontName(fontName);
    fontSize_ = fontSize;
    lineBreakMode_ = lineBreakMode;
    // Comes last because `setString` may call `updateTexture`, which reads every field set above.
    setString(string);
    return true;
}

bool CCLabelTTF::initWithString(std::string_view string, const CCFontDefinition* definition) {
    // A null definition is refused before the sprite is set up.
    if (!definition || !CCSprite::init()) return false;
    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
    // The effect setters run with updateImage false, so only `setString` renders here.
    takeFontDefinition(*definition);
    setString(string);
    return true;
}

std::string CCLabelTTF::description() const {
    return ccFormat("<CCLabelTTF = %p | FontSize = %.1f>", static_cast<const void*>(this), fontSize_);
}

// ---- settings ----------------------------------------------------------------

void CCLabelTTF::setString(std::string_view string) {
    // Returns early for the same text. An empty text on a label that holds none leaves `string_`
    // unset, while an empty text replacing "abc" is stored and rendered.
    if (labels::isSameText(string_, string)) return;
    string_ = std::string(string);
    updateTexture();
}

void CCLabelTTF::setFontName(std::string_view fontName) {
    std::string resolved = getFontName(fontName);
    // The resolved names are compared, so passing "Marker.ttf" when "Marker" is stored does
    // nothing once the file resolves to that stem.
    if (resolved == fontName_) return;
    fontName_ = std::move(resolved);
    // With no text yet, the new value is only stored and takes effect at the first `setString`.
    if (string_) updateTexture();
}

void CCLabelTTF::setFontSize(float fontSize) {
    // The float is widened to double before the comparison with the stored size.
    if (static_cast<double>(fontSize) == fontSize_) return;
    fontSize_ = fontSize;
    if (string_) updateTexture();
}

void CCLabelTTF::setDimensions(CGSize dimensions) {
    if (CGSizeEqualToSize(dimensions, dimensions_)) return;
    dimensions_ = dimensions;
    if (string_) updateTexture();
}

void CCLabelTTF::setHorizontalAlignment(CCTextHAlignment alignment) {
    if (alignment == hAlignment_) return;
    hAlignment_ = alignment;
    if (string_) updateTexture();
}

void CCLabelTTF::setVerticalAlignment(CCTextVAlignment alignment) {
    if (alignment == vAlignment_) return;
    vAlignment_ = alignment;
    if (string_) updateTexture();
}

// ---- effects -------------------------------------------------------------------

void CCLabelTTF::enableShadowWithOffset(CGSize shadowOffset, float shadowOpacity, float shadowBlur,
                                        bool updateImage) {
    // `changed` is worked out before the new values are stored. Enabling a shadow already on with
    // equal values does not re-render, and updateImage false only stores the values.
    const bool changed = !shadowEnabled_ || !CGSizeEqualToSize(shadowOffset_, shadowOffset) ||
                         shadowOpacity_ != shadowOpacity || shadowBlur_ != shadowBlur;
    shadowEnabled_ = true;
    shadowOffset_ = shadowOffset;
    shadowOpacity_ = shadowOpacity;
    shadowBlur_ = shadowBlur;
    if (changed && updateImage) updateTexture();
}

void CCLabelTTF::disableShadowAndUpdateImage(bool updateImage) {
    // Disabling an effect that is already off does nothing, even with updateImage true.
    if (!shadowEnabled_) return;
    shadowEnabled_ = false;
    if (updateImage) updateTexture();
}

void CCLabelTTF::enableStrokeWithColor(ccColor3B strokeColor, float strokeSize, bool updateImage) {
    const bool changed =
        !strokeEnabled_ || !sameColor(strokeColor_, strokeColor) || strokeSize_ != strokeSize;
    strokeEnabled_ = true;
    strokeColor_ = strokeColor;
    strokeSize_ = strokeSize;
    if (changed && updateImage) updateTexture();
}

void CCLabelTTF::disableStrokeAndUpdateImage(bool updateImage) {
    if (!strokeEnabled_) return;
    strokeEnabled_ = false;
    if (updateImage) updateTexture();
}

void CCLabelTTF::setFontFillColor(ccColor3B fillColor, bool updateImage) {
    // An equal colour returns before the updateImage check, so it never re-renders.
    if (sameColor(textFillColor_, fillColor)) return;
    textFillColor_ = fillColor;
    if (updateImage) updateTexture();
}

// ---- font definitions ------------------------------------------------------------

void CCLabelTTF::setFontDefinition(const CCFontDefinition* definition) {
    // A null definition is ignored. Otherwise the label always re-renders; `updateTexture` itself
    // gives up when there is no text.
    if (!definition) return;
    takeFontDefinition(*definition);
    updateTexture();
}

// Copies the definition's layout fields as given; unlike `initWithString`, the font name does not
// pass through `getFontName`.
void CCLabelTTF::takeFontDefinition(const CCFontDefinition& definition) {
    dimensions_ = definition.dimensions();
    hAlignment_ = definition.alignment();
    vAlignment_ = definition.vertAlignment();
    fontName_ = definition.fontName();
    fontSize_ = definition.fontSize();
    lineBreakMode_ = definition.lineBreakMode();
    // The shadow takes the definition's offset and blur, but its opacity is set to 0.5.
    if (definition.shadowEnabled())
        enableShadowWithOffset(definition.shadowOffset(), 0.5f, definition.shadowBlur(), false);
    else
        disableShadowAndUpdateImage(false);
    if (definition.strokeEnabled())
        enableStrokeWithColor(definition.strokeColor(), definition.strokeSize(), false);
    else
        disableStrokeAndUpdateImage(false);
    setFontFillColor(definition.fontFillColor(), false);
}

// With adjust, the font size, box, stroke size and shadow offset are multiplied by the content
// scale; the shadow blur is not. The font size is truncated to int: 12.3 at scale 2 gives 24.
RefPtr<CCFontDefinition> CCLabelTTF::prepareFontDefinitionAndAdjustForResolution(bool adjust) const {
    const double scale = adjust ? ccContentScaleFactor() : 1.0;
    auto definition = makeRef<CCFontDefinition>();
    definition->initWithFontName(fontName_, static_cast<int>(fontSize_ * scale));
    definition->setLineBreakMode(lineBreakMode_);
    definition->setAlignment(hAlignment_);
    definition->setVertAlignment(vAlignment_);
    definition->setDimensions(CGSizeMake(dimensions_.width * scale, dimensions_.height * scale));
    definition->setFontFillColor(textFillColor_);
    definition->enableStroke(strokeEnabled_);
    if (strokeEnabled_) {
        definition->setStrokeColor(strokeColor_);
        definition->setStrokeSize(strokeSize_ * scale);
    }
    definition->enableShadow(shadowEnabled_);
    if (shadowEnabled_) {
        definition->setShadowBlur(shadowBlur_);
        definition->setShadowOffset(CGSizeMake(shadowOffset_.width * scale, shadowOffset_.height * scale));
    }
    return definition;
}

// ---- the texture -------------------------------------------------------------------

std::string CCLabelTTF::getFontName(std::string_view fontName) {
    // The last four characters are compared case-insensitively, so "Arial.TTF" counts, and any
    // name shorter than four characters does not.
    auto endsWithTTF = [](std::string_view name) {
        if (name.size() < 4) return false;
        std::string tail(name.substr(name.size() - 4));
        std::transform(tail.begin(), tail.end(), tail.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return tail == ".ttf";
    };
    if (!endsWithTTF(fontName)) return std::string(fontName);

    // When the file is not found, the name's stem is used without registering anything:
    // "fonts/Marker.ttf" gives "Marker".
    const std::optional<std::string> path = CCFileUtils::sharedFileUtils()->fullPathForFilename(fontName);
    if (!path) {
        // Nothing to register: the name without its extension may still be a
        // font the platform knows.
        return std::filesystem::path(std::string(fontName)).stem().string();
    }
    // Registering the same file again fails harmlessly.
    platform::text::registerFontFile(*path);
    // The stem comes from the resolved path, so the stored name matches the registered file's
    // name.
    return std::filesystem::path(*path).stem().string();
}

bool CCLabelTTF::updateTexture() {
    // No text means nothing to draw; the current texture stays.
    if (!string_) return false;
    const double scale = ccContentScaleFactor();
    auto texture = makeRef<CCTexture2D>();
    bool made;
    // Stroke or shadow forces the definition path, with every size already scaled. Otherwise a
    // zero width or height means the texture is sized to fit the text, and a full box passes the
    // scaled box, alignment and line-break mode.
    if (shadowEnabled_ || strokeEnabled_) {
        const RefPtr<CCFontDefinition> definition = prepareFontDefinitionAndAdjustForResolution(true);
        made = texture->initWithString(*string_, definition.get());
    } else if (dimensions_.width == 0 || dimensions_.height == 0) {
        made = texture->initWithString(*string_, fontName_, fontSize_ * scale);
    } else {
        made = texture->initWithString(*string_, fontName_, fontSize_ * scale,
                                       CGSizeMake(dimensions_.width * scale, dimensions_.height * scale),
                                       hAlignment_, vAlignment_, lineBreakMode_);
    }
    // On failure the previous texture and rect stay in place.
    if (!made) return false;

    // Retina means a scale factor of exactly 2. A phone at scale 3 is tagged kCCResolutioniPhone,
    // and a tablet at scale 2 kCCResolutioniPadRetinaDisplay.
    const bool tablet = platform::currentDevice().idiom == platform::UserInterfaceIdiom::Pad;
    const bool retina = scale == 2;
    texture->setResolutionType(tablet ? (retina ? kCCResolutioniPadRetinaDisplay : kCCResolutioniPad)
                                      : (retina ? kCCResolutioniPhoneRetinaDisplay : kCCResolutioniPhone));
    setTexture(texture.get());
    // The rect starts at the origin and covers the texture's content size, so the sprite shows the
    // whole rendered text.
    CGRect rect = CGRectZero;
    rect.size = texture->contentSize();
    setTextureRect(rect);
    return true;
}
