#pragma once
// A node drawn as a run of quads cut from a texture of equal cells (a
// character map or a tile sheet), all from one texture atlas and in one
// draw call. The colour is not written into the quads: it reaches the GPU as
// one uniform, which the "ShaderPositionTexture_uColor" program multiplies
// into every texture sample. Subclasses write the quads (updateAtlasValues)
// and say how many to draw.
//
// With a premultiplied texture the colour is premultiplied by the opacity
// when it is set, so that the uniform matches the texture; `color()` still
// answers the colour as it was set.

#include <cstdint>
#include <string_view>

#include <GLES2/gl2.h>

#include "engine/core/ccTypes.h"
#include "engine/nodes/CCNodeRGBA.h"
#include "engine/nodes/CCProtocols.h"
#include "engine/textures/CCTextureAtlas.h"

class CCTexture2D;

class CCAtlasNode : public CCNodeRGBA, public CCTextureProtocol {
public:
    // A texture that cannot be loaded leaves the atlas without one (nothing
    // shows); nullptr only when the atlas cannot be made.
    static RefPtr<CCAtlasNode> atlasWithTileFile(std::string_view tile, unsigned long tileWidth,
                                                 unsigned long tileHeight, unsigned long itemsToRender);

    CCAtlasNode() = default;
    // Not a way to make an atlas node: no atlas, no cells.
    bool init() override { return true; }
    virtual bool initWithTileFile(std::string_view tile, unsigned long tileWidth, unsigned long tileHeight,
                                  unsigned long itemsToRender);
    virtual bool initWithTexture(CCTexture2D* texture, unsigned long tileWidth, unsigned long tileHeight,
                                 unsigned long itemsToRender);

    // Cells across and down the texture, from its size in points.
    void calculateMaxItems();
    // Writes the quads; the base class has none to write and throws
    // CCException("CCAtlasNode:Abstract", ...).
    virtual void updateAtlasValues();

    void draw() override;

    // ---- colour ----
    ccColor3B color() const override;
    void setColor(const ccColor3B& color) override;
    void setOpacity(GLubyte opacity) override;
    void setOpacityModifyRGB(bool modify) override;
    bool doesOpacityModifyRGB() const override { return opacityModifyRGB_; }

    // ---- texture and blending ----
    CCTexture2D* texture() const override;
    void setTexture(CCTexture2D* texture) override;
    ccBlendFunc blendFunc() const override { return blendFunc_; }
    void setBlendFunc(ccBlendFunc blendFunc) override {
        blendFunc_ = blendFunc;
        engine::markNeedsRedraw();
    }

    CCTextureAtlas* textureAtlas() const noexcept { return textureAtlas_.get(); }
    void setTextureAtlas(CCTextureAtlas* atlas) { textureAtlas_ = retainRef(atlas); }
    // Quads drawn from index 0; never above the atlas capacity.
    std::uint64_t quadsToDraw() const noexcept { return quadsToDraw_; }
    void setQuadsToDraw(std::uint64_t quads) noexcept { quadsToDraw_ = quads; }

    std::uint64_t itemsPerRow() const noexcept { return itemsPerRow_; }
    std::uint64_t itemsPerColumn() const noexcept { return itemsPerColumn_; }
    std::uint64_t itemWidth() const noexcept { return itemWidth_; }
    std::uint64_t itemHeight() const noexcept { return itemHeight_; }
    GLint uniformColor() const noexcept { return uniformColor_; }

protected:
    ~CCAtlasNode() override = default;

    void updateBlendFunc();
    void updateOpacityModifyRGB();

    RefPtr<CCTextureAtlas> textureAtlas_;
    std::uint64_t itemsPerRow_ = 0;
    std::uint64_t itemsPerColumn_ = 0;
    std::uint64_t itemWidth_ = 0;
    std::uint64_t itemHeight_ = 0;
    std::uint64_t quadsToDraw_ = 0;
    ccBlendFunc blendFunc_{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    ccColor3B colorUnmodified_ = ccWHITE;
    bool opacityModifyRGB_ = false;
    GLint uniformColor_ = -1;
};
