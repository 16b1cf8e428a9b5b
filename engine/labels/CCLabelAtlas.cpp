/*
 * Makes labels drawn from a character map, one quad per byte of the text. The three initWithString
 * overloads chain: a property-list description yields a texture file and cell sizes, the file
 * yields a texture, and the texture variant sets up the atlas node with room for as many quads as
 * the text has bytes and then sets the text. setString grows the atlas when needed, keeps the
 * text, rewrites the quads through updateAtlasValues and sets the content size and the number of
 * quads to draw. updateAtlasValues maps each byte, less the start character, to a cell counted row
 * by row across the texture.
 */
#include "engine/labels/CCLabelAtlas.h"

#include <cstdio>

#include "engine/core/CCFileUtils.h"
#include "engine/nodes/ccContentScale.h"
#include "engine/support/ResourceName.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"
#include "platform/core/ccLog.h"
#include "platform/plist/PropertyList.h"

RefPtr<CCLabelAtlas> CCLabelAtlas::labelWithString(std::string_view string, std::string_view charMapFile,
                                                   unsigned long itemWidth, unsigned long itemHeight,
                                                   unsigned long startCharMap) {
    auto label = makeRef<CCLabelAtlas>();
    if (!label->initWithString(string, charMapFile, itemWidth, itemHeight, startCharMap)) return nullptr;
    return label;
}

RefPtr<CCLabelAtlas> CCLabelAtlas::labelWithString(std::string_view string, std::string_view fntFile) {
    auto label = makeRef<CCLabelAtlas>();
    if (!label->initWithString(string, fntFile)) return nullptr;
    return label;
}

// `error` starts as a generic reason and each failing step below replaces it with its own, so the
// log line names the first step that failed.
bool CCLabelAtlas::initWithString(std::string_view string, std::string_view fntFile) {
    const std::optional<std::string> path = CCFileUtils::sharedFileUtils()->fullPathForFilename(fntFile);
    std::string error = "file not found";
    std::optional<platform::plist::Dictionary> dict;
    if (path)
        dict = platform::plist::readDictionaryFile(*path, &error);
    else
        error = CCFileUtils::sharedFileUtils()->whyNotFound(fntFile);
    const std::string* textureName = dict ? dict->string("textureFilename") : nullptr;
    if (dict && !textureName) error = "no \"textureFilename\"";
    // The image lies beside the map, wherever the map's own name points.
    std::optional<std::string> texturePath;
    // texturePath stays empty when the image name cannot be placed beside the map; the reason is
    // then in `error`.
    if (textureName) texturePath = support::resourceNameBeside(fntFile, *textureName, &error);
    if (!texturePath) {
        // Every label made with the map reads it again: said once per reason.
        if (ccLogFirstTime(CCLogItem::LABEL_ATLAS_FAILED, fntFile, error))
            ccLog(CCLogLevel::Error, CCLogItem::LABEL_ATLAS_FAILED, "CCLabelAtlas: cannot read \"%.*s\": %s",
                  static_cast<int>(fntFile.size()), fntFile.data(), error.c_str());
        return false;
    }
    // Cleared on success so that a later failure of the same map is logged again.
    ccLogForget(CCLogItem::LABEL_ATLAS_FAILED, fntFile);
    // A missing, zero or negative value becomes 0; dict is set here, since texturePath is only
    // filled when the dictionary gave a texture name.
    auto number = [&](const char* key) {
        const platform::plist::Value* v = dict->find(key);
        const long long n = v ? v->integerValue() : 0;
        return n > 0 ? static_cast<unsigned long>(n) : 0UL;
    };
    const auto scale = static_cast<float>(ccContentScaleFactor());
    // Pixel sizes become points and are truncated: itemWidth 24 at scale 2 gives 12.
    const auto width = static_cast<unsigned long>(static_cast<float>(number("itemWidth")) / scale);
    const auto height = static_cast<unsigned long>(static_cast<float>(number("itemHeight")) / scale);
    return initWithString(string, *texturePath, width, height, number("firstChar"));
}

bool CCLabelAtlas::initWithString(std::string_view string, std::string_view charMapFile,
                                  unsigned long itemWidth, unsigned long itemHeight,
                                  unsigned long startCharMap) {
    RefPtr<CCTexture2D> texture = CCTextureCache::sharedTextureCache()->addImage(charMapFile);
    return initWithString(string, texture.get(), itemWidth, itemHeight, startCharMap);
}

bool CCLabelAtlas::initWithString(std::string_view string, CCTexture2D* texture, unsigned long itemWidth,
                                  unsigned long itemHeight, unsigned long startCharMap) {
    // The atlas is sized to the byte count; an empty text gives capacity 0, and setString grows it
    // later.
    if (!CCAtlasNode::initWithTexture(texture, itemWidth, itemHeight, string.size())) return false;
    // Set before setString, because updateAtlasValues reads it while writing the quads.
    mapStartChar_ = startCharMap;
    setString(string);
    return true;
}

void CCLabelAtlas::updateAtlasValues() {
    // With no text or no atlas the quads are left as they are.
    if (!string_ || string_->empty() || !textureAtlas_) return;
    const CCTexture2D* tex = textureAtlas_->texture();
    // Without a texture the quads keep their positions and sample nothing.
    const float texWide = tex ? static_cast<float>(tex->pixelsWide()) : 1.0f;
    const float texHigh = tex ? static_cast<float>(tex->pixelsHigh()) : 1.0f;
    const auto scale = static_cast<float>(ccContentScaleFactor());
    const auto w = static_cast<float>(itemWidth_);
    const auto h = static_cast<float>(itemHeight_);
    // One cell in texture coordinates: 12-point cells at scale 2 on a 256-pixel-wide texture give
    // 24 / 256.
    const float cellWide = scale * w / texWide;
    const float cellHigh = scale * h / texHigh;
    // A texture narrower than one cell still has a first column.
    const std::uint64_t perRow = itemsPerRow_ ? itemsPerRow_ : 1;
    // Only the low byte of the start character takes part.
    const auto start = static_cast<unsigned char>(mapStartChar_);
    const ccColor4B colour{displayedColor().r, displayedColor().g, displayedColor().b, displayedOpacity()};

    const std::string& text = *string_;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The subtraction wraps in unsigned char: with start '.' (46), '7' (55) gives 9, which
        // with 16 cells per row is column 9 of row 0; a byte below the start, such as a space
        // (32), wraps to 242.
        const auto c = static_cast<unsigned char>(static_cast<unsigned char>(text[i]) - start);
        const auto column = static_cast<float>(c % perRow);
        const auto row = static_cast<float>(c / perRow);
        const float left = scale * w * column / texWide;
        const float top = scale * h * row / texHigh;
        const float right = left + cellWide;
        const float bottom = top + cellHigh;
        // Quad i spans x from i * w to (i + 1) * w in points, with height h.
        const auto x0 = static_cast<float>(i) * w;
        const float x1 = static_cast<float>(i + 1) * w;

        ccV3F_C4B_T2F_Quad quad{};
        quad.tl = {{x0, h, 0}, colour, {left, top}};
        quad.bl = {{x0, 0, 0}, colour, {left, bottom}};
        quad.tr = {{x1, h, 0}, colour, {right, top}};
        quad.br = {{x1, 0, 0}, colour, {right, bottom}};
        textureAtlas_->updateQuad(quad, i);
    }
}

void CCLabelAtlas::setString(std::string_view string) {
    // An equal text or a node without an atlas leaves everything unchanged.
    if (labels::isSameText(string_, string) || !textureAtlas_) return;
    const unsigned long n = string.size();
    // The atlas only grows; when growing fails the old text and quads remain.
    if (textureAtlas_->capacity() < n && !textureAtlas_->resizeCapacity(n)) return;
    string_ = std::string(string);
    updateAtlasValues();
    setContentSize(CGSizeMake(static_cast<double>(n * itemWidth_), static_cast<double>(itemHeight_)));
    // Quads past the new length remain in the atlas but are not drawn.
    setQuadsToDraw(n);
}
