/*
 * Draws a tile grid stored as a TGA image, one tile per pixel, where the pixel's first byte is the
 * tile number in the tile image and 0 means empty. initWithTileFile reads the image, throwing when
 * it cannot, and counts the non-empty pixels to size the atlas. It then writes one quad per
 * non-empty pixel and records each pixel's quad in posToAtlasIndex_. tileAt and setTile read and
 * edit pixels, and setTile also rewrites that tile's quad.
 */
#include "engine/nodes/CCTileMapAtlas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/CCFileUtils.h"
#include "engine/nodes/ccContentScale.h"
#include "engine/textures/CCTexture2D.h"
#include "platform/core/ccLog.h"

RefPtr<CCTileMapAtlas> CCTileMapAtlas::tileMapAtlasWithTileFile(std::string_view tile,
                                                                std::string_view mapFile,
                                                                unsigned long tileWidth,
                                                                unsigned long tileHeight) {
    using Init = bool (CCTileMapAtlas::*)(std::string_view, std::string_view, unsigned long, unsigned long);
    // The cast selects the four-argument initWithTileFile among its overloads by signature.
    return makeInit<CCTileMapAtlas>(static_cast<Init>(&CCTileMapAtlas::initWithTileFile), tile, mapFile,
                                    tileWidth, tileHeight);
}

bool CCTileMapAtlas::initWithTileFile(std::string_view tile, std::string_view mapFile,
                                      unsigned long tileWidth, unsigned long tileHeight) {
    // loadTGAfile throws on failure, so a bad map ends construction by exception rather than by a
    // false return; calculateItemsToRender relies on tgaInfo_ being set.
    loadTGAfile(mapFile);
    calculateItemsToRender();
    if (!CCAtlasNode::initWithTileFile(tile, tileWidth, tileHeight,
                                       static_cast<unsigned long>(itemsToRender_)))
        return false;
    posToAtlasIndex_.clear();
    posToAtlasIndex_.reserve(static_cast<std::size_t>(itemsToRender_));
    updateAtlasValues();
    // Content size is the grid in points: a 10×8 map of 16×16 tiles gives 160×128.
    setContentSize(CGSizeMake(double(tgaInfo_->width) * double(itemWidth_),
                              double(tgaInfo_->height) * double(itemHeight_)));
    return true;
}

void CCTileMapAtlas::loadTGAfile(std::string_view file) {
    const std::optional<std::string> path = CCFileUtils::sharedFileUtils()->fullPathForFilename(file);
    tgaInfo_ = path ? tgaReadFile(*path) : nullptr;
    if (!tgaInfo_ || tgaInfo_->status != TGA_OK) {
        // The exception's reason is fixed; the log says what is wrong.
        const std::string name(file);
        ccLog(CCLogLevel::Error, CCLogItem::TILE_MAP_FAILED, "CCTileMapAtlas: cannot read \"%s\": %s",
              path ? path->c_str() : name.c_str(),
              !path      ? "not found"
              : tgaInfo_ ? tgaStatusText(tgaInfo_->status)
                         : "no memory");
        throw CCException("TileMapAtlasLoadTGA", "TileMapAtas cannot load TGA file");
    }
}

const std::uint8_t* CCTileMapAtlas::pixelAt(long x, long y) const {
    if (!tgaInfo_ || x < 0 || y < 0 || x >= tgaInfo_->width || y >= tgaInfo_->height) return nullptr;
    // The step is the map's own pixel size, whatever its depth.
    const std::size_t bpp = std::size_t(tgaInfo_->bytesPerPixel());
    // Row-major offset: in a 10-pixel-wide map at 3 bytes per pixel, (2, 1) starts at (2 + 10) × 3
    // = 36. A buffer too short for the whole pixel gives nullptr.
    const std::size_t at = (std::size_t(x) + std::size_t(y) * std::size_t(tgaInfo_->width)) * bpp;
    return at + bpp <= tgaInfo_->imageData.size() ? &tgaInfo_->imageData[at] : nullptr;
}

void CCTileMapAtlas::calculateItemsToRender() {
    itemsToRender_ = 0;
    for (long y = 0; y < tgaInfo_->height; ++y)
        for (long x = 0; x < tgaInfo_->width; ++x)
            if (const std::uint8_t* p = pixelAt(x, y); p && p[0] != 0) ++itemsToRender_;
}

ccColor3B CCTileMapAtlas::tileAt(CGPoint pos) const {
    // NaN reads as empty. Clamping before the cast keeps huge values from overflowing long, and -1
    // falls outside the map; fractions truncate toward zero, so -0.5 reads column 0.
    const std::uint8_t* p = std::isnan(pos.x) || std::isnan(pos.y)
                                ? nullptr
                                : pixelAt(static_cast<long>(std::clamp(pos.x, -1.0, 65536.0)),
                                          static_cast<long>(std::clamp(pos.y, -1.0, 65536.0)));
    if (!p) return ccColor3B{0, 0, 0};
    const int bpp = tgaInfo_->bytesPerPixel();
    return ccColor3B{p[0], bpp >= 2 ? p[1] : std::uint8_t(0), bpp >= 3 ? p[2] : std::uint8_t(0)};
}

void CCTileMapAtlas::updateAtlasValues() {
    if (!tgaInfo_) return;
    std::uint64_t index = 0;
    // Quads are numbered column by column: in a full 2×2 map, (0,0), (0,1), (1,0) and (1,1) get 0
    // to 3. The index never exceeds the count the atlas was sized for.
    for (long x = 0; x < tgaInfo_->width; ++x)
        for (long y = 0; y < tgaInfo_->height && index < std::uint64_t(itemsToRender_); ++y) {
            const ccColor3B value = tileAt(CGPointMake(double(x), double(y)));
            if (value.r == 0) continue;
            updateAtlasValueAt(CGPointMake(double(x), double(y)), value, index);
            posToAtlasIndex_[key(x, y)] = index;
            ++index;
        }
}

void CCTileMapAtlas::updateAtlasValueAt(CGPoint pos, ccColor3B value, std::uint64_t index) {
    if (!textureAtlas_ || index >= textureAtlas_->capacity()) return;
    const std::uint64_t n = value.r;
    // Tile numbers run across rows of the tile image: with 8 per row, n = 10 is column 2, row 1.
    // With itemsPerRow_ at 0, every tile sits on row 0.
    const std::uint64_t column = itemsPerRow_ ? n % itemsPerRow_ : n;
    const std::uint64_t row = itemsPerRow_ ? n / itemsPerRow_ : 0;
    const auto s = static_cast<float>(ccContentScaleFactor());
    const CCTexture2D* tex = texture();
    const float pw = tex ? static_cast<float>(tex->pixelsWide()) : 0.0f;
    const float ph = tex ? static_cast<float>(tex->pixelsHigh()) : 0.0f;
    const auto iw = static_cast<float>(itemWidth_);
    const auto ih = static_cast<float>(itemHeight_);
    float left = 0, right = 0, top = 0, bottom = 0;
    if (pw > 0 && ph > 0) {
        // With s = 1, 16-point tiles and a 128-pixel-wide image, column 2 gives left 0.25 and
        // right 0.375. Without a sized texture, all coordinates stay 0.
        left = s * iw * static_cast<float>(column) / pw;
        right = left + s * iw / pw;
        top = s * ih * static_cast<float>(row) / ph;
        bottom = top + s * ih / ph;
    }
    const long x = static_cast<long>(pos.x), y = static_cast<long>(pos.y);
    const auto x0 = static_cast<float>(x * long(itemWidth_)), y0 = static_cast<float>(y * long(itemHeight_));
    const auto x1 = static_cast<float>(x * long(itemWidth_) + long(itemWidth_));
    const auto y1 = static_cast<float>(y * long(itemHeight_) + long(itemHeight_));
    // Each quad takes the node's displayed colour and opacity as they are when it is written.
    const ccColor3B c = displayedColor();
    const ccColor4B colour{c.r, c.g, c.b, displayedOpacity()};
    ccV3F_C4B_T2F_Quad quad{};
    quad.bl = {{x0, y0, 0}, colour, {left, bottom}};
    quad.br = {{x1, y0, 0}, colour, {right, bottom}};
    quad.tl = {{x0, y1, 0}, colour, {left, top}};
    quad.tr = {{x1, y1, 0}, colour, {right, top}};
    textureAtlas_->updateQuad(quad, static_cast<unsigned long>(index));
}

long CCTileMapAtlas::atlasIndexAt(int x, int y) const {
    const auto it = posToAtlasIndex_.find(key(x, y));
    return it == posToAtlasIndex_.end() ? -1 : static_cast<long>(it->second);
}

void CCTileMapAtlas::setTile(ccColor3B tile, CGPoint pos) {
    if (std::isnan(pos.x) || std::isnan(pos.y)) return;
    const long x = static_cast<long>(std::clamp(pos.x, -1.0, 65536.0));
    const long y = static_cast<long>(std::clamp(pos.y, -1.0, 65536.0));
    auto* p = const_cast<std::uint8_t*>(pixelAt(x, y));
    // Only non-empty pixels are edited, since only they have a quad.
    if (!p || p[0] == 0) return;
    const int bpp = tgaInfo_->bytesPerPixel();
    p[0] = tile.r;
    if (bpp >= 2) p[1] = tile.g;
    if (bpp >= 3) p[2] = tile.b;
    const long index = atlasIndexAt(static_cast<int>(x), static_cast<int>(y));
    if (index >= 0)
        updateAtlasValueAt(CGPointMake(double(x), double(y)), tile, static_cast<std::uint64_t>(index));
}

void CCTileMapAtlas::releaseMap() {
    // The atlas is left as is, so quads already written remain. Afterwards tileAt answers black,
    // setTile does nothing and atlasIndexAt answers -1.
    tgaInfo_.reset();
    posToAtlasIndex_.clear();
}
