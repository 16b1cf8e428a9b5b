/*
 * Builds and draws a node whose quads are cells of equal size cut from one texture atlas. Creation
 * runs atlasWithTileFile, then initWithTileFile, which loads the texture through the shared cache,
 * then initWithTexture, which records the cell size, makes the atlas, fits blending and opacity
 * handling to the texture, counts the cells and picks the program that takes the colour as a
 * uniform. draw uploads the displayed colour and opacity as one vec4 and draws quadsToDraw_ quads
 * from index 0. The colour setters keep the colour as set in colorUnmodified_ and store a copy
 * premultiplied by the opacity in the base node while opacityModifyRGB_ holds.
 */
#include "engine/labels/CCAtlasNode.h"

#include <cstddef>

#include "engine/gl/CCGLProgram.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"

RefPtr<CCAtlasNode> CCAtlasNode::atlasWithTileFile(std::string_view tile, unsigned long tileWidth,
                                                   unsigned long tileHeight, unsigned long itemsToRender) {
    return makeInit<CCAtlasNode>(
        static_cast<bool (CCAtlasNode::*)(std::string_view, unsigned long, unsigned long, unsigned long)>(
            &CCAtlasNode::initWithTileFile),
        tile, tileWidth, tileHeight, itemsToRender);
}

bool CCAtlasNode::initWithTileFile(std::string_view tile, unsigned long tileWidth, unsigned long tileHeight,
                                   unsigned long itemsToRender) {
    // A texture the cache cannot load arrives here as null and still goes on to initWithTexture,
    // so the node is made without a texture.
    RefPtr<CCTexture2D> texture = CCTextureCache::sharedTextureCache()->addImage(tile);
    return initWithTexture(texture.get(), tileWidth, tileHeight, itemsToRender);
}

bool CCAtlasNode::initWithTexture(CCTexture2D* texture, unsigned long tileWidth, unsigned long tileHeight,
                                  unsigned long itemsToRender) {
    if (!CCNodeRGBA::init()) return false;
    itemWidth_ = tileWidth;
    itemHeight_ = tileHeight;
    colorUnmodified_ = ccWHITE;
    opacityModifyRGB_ = true;
    // These defaults suit premultiplied alpha; updateBlendFunc below changes the blend to source
    // alpha when the texture is not premultiplied or is missing.
    blendFunc_ = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};

    auto atlas = makeRef<CCTextureAtlas>();
    // textureAtlas_ is assigned only after the atlas initialises, so a failed init leaves the
    // node's atlas as it was.
    if (!atlas->initWithTexture(texture, itemsToRender)) return false;
    textureAtlas_ = atlas;

    // These three calls read the texture through textureAtlas_, so they must run after it is
    // assigned.
    updateBlendFunc();
    updateOpacityModifyRGB();
    calculateMaxItems();
    quadsToDraw_ = itemsToRender;

    CCGLProgram* program =
        CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTexture_uColor);
    setShaderProgram(program);
    // -1 stands for no location when the shader cache has no such program; draw returns early in
    // that case anyway.
    uniformColor_ = program ? program->uniformLocationForName("u_color") : -1;
    return true;
}

// Whole cells only, truncated: a 256 by 100 texture with 16 by 32 cells gives 16 per row and 3 per
// column.
void CCAtlasNode::calculateMaxItems() {
    const CCTexture2D* tex = texture();
    const CGSize size = tex ? tex->contentSize() : CGSizeZero;
    // A zero cell size would divide by zero: no whole cell fits then.
    itemsPerColumn_ =
        itemHeight_ ? static_cast<std::uint64_t>(size.height / static_cast<double>(itemHeight_)) : 0;
    itemsPerRow_ = itemWidth_ ? static_cast<std::uint64_t>(size.width / static_cast<double>(itemWidth_)) : 0;
}

void CCAtlasNode::updateAtlasValues() {
    throw CCException("CCAtlasNode:Abstract", "updateAtlasValue not overriden");
}

void CCAtlasNode::draw() {
    CCGLProgram* program = shaderProgram();
    if (!program || !textureAtlas_) return;
    glCacheNoOp(static_cast<std::uint32_t>(glServerState()));
    program->use();
    program->setUniformsForBuiltins();
    glCacheBlendFunc(blendFunc_.src, blendFunc_.dst);

    const ccColor3B c = displayedColor();
    // Channels scaled to 0..1; with a premultiplied texture the stored colour already carries the
    // opacity, set through setColor.
    const GLfloat colors[4] = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, displayedOpacity() / 255.0f};
    program->setUniformLocationWith4fv(uniformColor_, colors, 1);

    textureAtlas_->drawNumberOfQuads(quadsToDraw_, 0);
}

ccColor3B CCAtlasNode::color() const {
    // While premultiplying, the base node holds the scaled colour, so the colour as set is
    // answered from colorUnmodified_.
    return opacityModifyRGB_ ? colorUnmodified_ : CCNodeRGBA::color();
}

void CCAtlasNode::setColor(const ccColor3B& color) {
    colorUnmodified_ = color;
    ccColor3B stored = color;
    if (opacityModifyRGB_) {
        const unsigned opacity = displayedOpacity();
        // Example: red 200 at opacity 128 is stored as 200 * 128 / 255 = 100.
        stored.r = static_cast<GLubyte>(stored.r * opacity / 255);
        stored.g = static_cast<GLubyte>(stored.g * opacity / 255);
        stored.b = static_cast<GLubyte>(stored.b * opacity / 255);
    }
    CCNodeRGBA::setColor(stored);
}

void CCAtlasNode::setOpacity(GLubyte opacity) {
    CCNodeRGBA::setOpacity(opacity);
    // The stored colour follows the new opacity.
    if (opacityModifyRGB_) setColor(colorUnmodified_);
}

void CCAtlasNode::setOpacityModifyRGB(bool modify) {
    // The colour is read before the flag changes, so the colour as set is recovered and stored
    // again under the new mode.
    const ccColor3B oldColor = color();
    opacityModifyRGB_ = modify;
    setColor(oldColor);
}

void CCAtlasNode::updateOpacityModifyRGB() {
    const CCTexture2D* tex = texture();
    opacityModifyRGB_ = tex && tex->hasPremultipliedAlpha();
}

void CCAtlasNode::updateBlendFunc() {
    const CCTexture2D* tex = texture();
    // A premultiplied texture leaves blendFunc_ as it is, including one given to setBlendFunc.
    if (!tex || !tex->hasPremultipliedAlpha()) blendFunc_ = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
}

CCTexture2D* CCAtlasNode::texture() const {
    return textureAtlas_ ? textureAtlas_->texture() : nullptr;
}

void CCAtlasNode::setTexture(CCTexture2D* texture) {
    // Without an atlas the texture is not kept anywhere.
    if (!textureAtlas_) return;
    textureAtlas_->setTexture(texture);
    updateBlendFunc();
    updateOpacityModifyRGB();
}
