/*
 * Builds and draws the meshes that grid effects distort. A grabber renders a node into an
 * offscreen texture through its own framebuffer, and a grid then draws that texture onto a mesh of
 * cells. CCGridBase makes a window-sized texture, sets the cell step and has the subclass build
 * its vertices. beforeDraw switches to a pixel projection and sends drawing into the grabber's
 * framebuffer; afterDraw undoes both, applies the node's camera and calls blit. CCGrid3D shares
 * corners between neighbouring cells, while CCTiledGrid3D gives each cell four corners of its own
 * so tiles can part; both keep a copy of the undistorted vertices that reuse can replace.
 */
#include "engine/effects/CCGrid.h"

#include <cstring>
#include <vector>

#include "engine/core/ccEngineContext.h"
#include "engine/core/ccFormat.h"
#include "engine/core/ccRedraw.h"
#include "engine/gl/CCCamera.h"
#include "engine/gl/CCGLProgram.h"
#include "engine/gl/CCGLView.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/gl/MatrixMath.h"
#include "engine/gl/MatrixStack.h"
#include "engine/gl/ccDrawCallCount.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/gl/ccQuadBatch.h"
#include "engine/nodes/CCNode.h"
#include "engine/textures/CCTexture2D.h"

namespace {

// Indices are 16 bits wide: a mesh may not have more vertices than they reach.
constexpr double kMaxMeshVertices = 65536;

// Reapplies a projection through the context's setProjection hook, and does nothing when no hook
// is installed.
void restoreDirectorProjection(int projection) {
    if (const auto& set = engine::context().setProjection) set(projection);
}

// Reports 0 when the context has no projection getter.
int directorProjection() {
    const auto& get = engine::context().projection;
    return get ? get() : 0;
}

// Thrown by CCGridBase's blit, reuse and calculateVertexPoints, which only the subclasses
// implement.
[[noreturn]] void abstractCall() {
    throw CCException("GridBase", "Abstract class needs implementation");
}

} // namespace

// ---- CCGrabber ----------------------------------------------------------------------

CCGrabber::CCGrabber() = default;

// Creates the framebuffer that grab attaches the texture to and beforeRender draws into; the
// result is always true.
bool CCGrabber::init() {
    glGenFramebuffers(1, &FBO_);
    return true;
}

// A zero FBO_ means no framebuffer was generated, so there is nothing to delete.
CCGrabber::~CCGrabber() {
    if (FBO_) glDeleteFramebuffers(1, &FBO_);
}

// Flushes queued quads into the current target first, then attaches the texture (or name 0 when
// null) as colour attachment 0 and tests completeness. Can throw, so grid initialisation can fail
// by exception as well as by returning false.
void CCGrabber::grab(CCTexture2D* texture) {
    ccgl::flushQuadBatch();
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFBO_);
    glBindFramebuffer(GL_FRAMEBUFFER, FBO_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture ? texture->name() : 0,
                           0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // The caller's framebuffer comes back before any throw: a failed grab must
    // not leave drawing pointed at an incomplete target.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFBO_));
    if (status != GL_FRAMEBUFFER_COMPLETE)
        throw CCException("Frame Grabber", "Could not attach texture to framebuffer");
}

void CCGrabber::beforeRender(CCTexture2D* /*texture*/) {
    // Sprites drawn before the grid's node go to the screen, not the grid.
    ccgl::flushQuadBatch();
    // The binding and clear colour are saved so afterRender can put them back; the clear to
    // transparent black keeps the previous capture from showing through.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFBO_);
    glBindFramebuffer(GL_FRAMEBUFFER, FBO_);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, oldClearColor_);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Restores what beforeRender saved, so calls must pair: each beforeRender or grab overwrites
// oldFBO_.
void CCGrabber::afterRender(CCTexture2D* /*texture*/) {
    // The node's own sprites go into the grid.
    ccgl::flushQuadBatch();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFBO_));
    glClearColor(oldClearColor_[0], oldClearColor_[1], oldClearColor_[2], oldClearColor_[3]);
}

// ---- CCGridBase ---------------------------------------------------------------------

CCGridBase::~CCGridBase() = default;

// Fractional pixels are cut off before rounding each side up, so 479.6 pixels is treated as 479.
CGSize CCGridBase::textureSizeForWindow(CGSize pixels) {
    const auto w = static_cast<std::uint64_t>(static_cast<unsigned>(pixels.width));
    const auto h = static_cast<std::uint64_t>(static_cast<unsigned>(pixels.height));
    return CGSizeMake(static_cast<double>(nextPowerOfTwo(w)), static_cast<double>(nextPowerOfTwo(h)));
}

// Fills a window-sized texture with zero bytes in the view's format: two bytes per pixel for
// RGB565, four otherwise. A 512 by 512 RGBA texture needs 1,048,576 bytes.
bool CCGridBase::initWithSize(CGSize gridSize) {
    const CGSize window = engine::winSizeInPixels();
    const CGSize potSize = textureSizeForWindow(window);
    const auto potWide = static_cast<unsigned long>(potSize.width);
    const auto potHigh = static_cast<unsigned long>(potSize.height);
    if (potWide == 0 || potHigh == 0) return false;

    const auto& viewFormat = engine::context().viewPixelFormat;
    const bool rgb565 = viewFormat && viewFormat() == kEAGLColorFormatRGB565;
    const CCPixelFormat format = rgb565 ? CCPixelFormatRGB565 : CCPixelFormatRGBA8888;
    const std::size_t bytesPerPixel = rgb565 ? 2 : 4;
    const std::vector<std::uint8_t> zeros(potWide * potHigh * bytesPerPixel, 0);
    auto texture = makeRef<CCTexture2D>();
    // The window size becomes the texture's content size, so cells span only the visible part of
    // the larger texture.
    if (!texture->initWithData(zeros.data(), format, potWide, potHigh, window)) return false;
    // The local reference goes away on return, but the grid retains the texture in the overload
    // called here.
    return initWithSize(gridSize, texture.get(), false);
}

// Both limits apply to both grid kinds: a 15 by 10 grid needs 176 shared or 600 tiled vertices and
// passes, while 200 by 100 needs 80,000 tiled vertices and is refused even for CCGrid3D. The
// negated comparisons also refuse NaN sizes.
bool CCGridBase::initWithSize(CGSize gridSize, CCTexture2D* texture, bool flippedTexture) {
    // A mesh needs at least one cell, and its vertices must fit 16-bit indices.
    // (A tiled grid has four vertices per cell.)
    if (!texture || !(gridSize.width >= 1) || !(gridSize.height >= 1) ||
        (gridSize.width + 1) * (gridSize.height + 1) > kMaxMeshVertices ||
        gridSize.width * gridSize.height * 4 > kMaxMeshVertices)
        return false;
    active_ = false;
    reuseGrid_ = 0;
    gridSize_ = gridSize;
    texture_ = retainRef(texture);
    isTextureFlipped_ = flippedTexture;
    const CGSize content = texture->contentSize();
    // With 480 by 320 content and a 15 by 10 grid each cell is 32 by 32.
    step_ = CGPointMake(content.width / gridSize.width, content.height / gridSize.height);
    // Attaching the texture here means a framebuffer that cannot take it throws during setup
    // rather than on the first draw.
    grabber_ = makeInit<CCGrabber>(&CCGrabber::init);
    grabber_->grab(texture_.get());
    shaderProgram_ = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTexture);
    // Runs last because it reads the texture, step and flip flag set above.
    calculateVertexPoints();
    return true;
}

std::string CCGridBase::description() const {
    return ccFormat("<%s = %p | Dimensions = %ldx%ld>", className().c_str(), static_cast<const void*>(this),
                    static_cast<long>(gridSize_.width), static_cast<long>(gridSize_.height));
}

void CCGridBase::setActive(bool active) {
    engine::markNeedsRedraw();
    active_ = active;
    // Switching off re-sets the director's current projection through the hook.
    if (!active) restoreDirectorProjection(directorProjection());
}

void CCGridBase::setTexture(CCTexture2D* texture) {
    engine::markNeedsRedraw();
    texture_ = retainRef(texture);
}

void CCGridBase::setGrabber(CCGrabber* grabber) {
    grabber_ = retainRef(grabber);
}

void CCGridBase::setIsTextureFlipped(bool flipped) {
    engine::markNeedsRedraw();
    // Redraw is still marked when nothing changes; a real change rebuilds the mesh, discarding any
    // distortion applied so far.
    if (isTextureFlipped_ == flipped) return;
    isTextureFlipped_ = flipped;
    calculateVertexPoints();
}

// One unit per pixel with the origin at bottom left and depth from -1 to 1. The flush first draws
// queued quads under the old projection.
void CCGridBase::set2DProjection() {
    ccgl::flushQuadBatch();
    const CGSize size = engine::winSizeInPixels();
    const auto w = static_cast<GLsizei>(size.width), h = static_cast<GLsizei>(size.height);
    glViewport(0, 0, w, h);
    matrixModeSelect(kMatrixModeProjection);
    matrixModeLoadIdentity();
    kmMat4 ortho;
    mat4MakeOrtho(&ortho, 0, static_cast<float>(w), 0, static_cast<float>(h), -1, 1);
    matrixModeMultiply(&ortho);
    matrixModeSelect(kMatrixModeModelView);
    matrixModeLoadIdentity();
    glCacheNoOp(0); // the projection-changed hook
}

void CCGridBase::beforeDraw() {
    // Saved before set2DProjection replaces it, so afterDraw can restore it.
    directorProjection_ = directorProjection();
    set2DProjection();
    if (grabber_) grabber_->beforeRender(texture_.get());
}

// Order matters: the screen framebuffer and the director's projection return before the mesh is
// drawn onto them.
void CCGridBase::afterDraw(CCNode* target) {
    if (grabber_) grabber_->afterRender(texture_.get());
    restoreDirectorProjection(directorProjection_);
    // The node's own camera was left out of its transform while captured; it
    // applies to the mesh instead.
    if (target && target->camera()->dirty()) {
        const CGPoint offset = target->anchorPointInPoints();
        const auto ax = static_cast<float>(offset.x), ay = static_cast<float>(offset.y);
        // The camera is applied about the anchor point: with anchor (100, 50) the origin moves
        // there, the camera transforms, and the origin moves back.
        matrixModeTranslate(ax, ay, 0);
        target->camera()->locate();
        matrixModeTranslate(-ax, -ay, 0);
    }
    // Without a texture the mesh is still drawn, using whatever texture is bound.
    if (texture_) glCacheBindTexture(texture_->name());
    blit();
}

void CCGridBase::blit() {
    abstractCall();
}

void CCGridBase::reuse() {
    abstractCall();
}

void CCGridBase::calculateVertexPoints() {
    abstractCall();
}

// ---- shared mesh helpers ------------------------------------------------------------

namespace {

// W and H are the texture's full pixel size and Hc its content height in pixels. With W = 512, x =
// 240 maps to s = 0.46875. When flipped, y is measured down from Hc: with Hc = 320 and H = 512, y
// = 0 gives t = 0.625 and y = 320 gives 0.
struct MeshFrame {
    double W, H, Hc;
    bool flipped;
    float s(double x) const { return static_cast<float>(x / W); }
    float t(double y) const { return static_cast<float>((flipped ? Hc - y : y) / H); }
};

MeshFrame meshFrame(const CCTexture2D* texture, bool flipped) {
    return {static_cast<double>(static_cast<float>(texture->pixelsWide())),
            static_cast<double>(static_cast<float>(texture->pixelsHigh())),
            texture->contentSizeInPixels().height, flipped};
}

// Positions are three floats and texture coordinates two, tightly packed in client memory; the
// program is skipped when null, and every call counts one draw call.
void drawMesh(CCGLProgram* program, const GLfloat* positions, const GLfloat* texCoords,
              const GLushort* indices, std::size_t indexCount) {
    glCacheEnableVertexAttribs(kCCVertexAttribFlag_Position | kCCVertexAttribFlag_TexCoords);
    if (program) {
        program->use();
        program->setUniformsForBuiltins();
    }
    glVertexAttribPointer(kCCVertexAttrib_Position, 3, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(kCCVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, 0, texCoords);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT, indices);
    ++CCDrawCallCount;
}

} // namespace

// ---- CCGrid3D -----------------------------------------------------------------------

RefPtr<CCGrid3D> CCGrid3D::gridWithSize(CGSize gridSize) {
    // The cast chooses the one-argument initWithSize overload for makeInit.
    return makeInit<CCGrid3D>(static_cast<bool (CCGrid3D::*)(CGSize)>(&CCGrid3D::initWithSize), gridSize);
}

RefPtr<CCGrid3D> CCGrid3D::gridWithSize(CGSize gridSize, CCTexture2D* texture, bool flippedTexture) {
    return makeInit<CCGrid3D>(
        static_cast<bool (CCGrid3D::*)(CGSize, CCTexture2D*, bool)>(&CCGrid3D::initWithSize), gridSize,
        texture, flippedTexture);
}

// Column-major with height + 1 vertices per column: with 10 rows, (2, 3) is 2 × 11 + 3 = 25.
std::size_t CCGrid3D::index(CGPoint position) const {
    const auto rows = static_cast<std::size_t>(gridSize().height);
    return static_cast<std::size_t>(position.x) * (rows + 1) + static_cast<std::size_t>(position.y);
}

ccVertex3F CCGrid3D::vertex(CGPoint position) const {
    return vertices_[index(position)];
}

ccVertex3F CCGrid3D::originalVertex(CGPoint position) const {
    return originalVertices_[index(position)];
}

void CCGrid3D::setVertex(CGPoint position, ccVertex3F vertex) {
    vertices_[index(position)] = vertex;
    engine::markNeedsRedraw();
}

// Arrays are allocated before the texture test so later reads always have storage. Each cell
// writes its four corners, and shared corners get the same values from each neighbour. With w = 2,
// h = 1, cell (1, 0) has a = 2, b = 4, c = 5, d = 3, drawn as triangles a b d and b c d. Index
// slots run row by row while vertices run column by column.
void CCGrid3D::calculateVertexPoints() {
    const auto w = static_cast<std::size_t>(gridSize().width);
    const auto h = static_cast<std::size_t>(gridSize().height);
    vertexCount_ = (w + 1) * (h + 1);
    vertices_ = std::make_unique<ccVertex3F[]>(vertexCount_);
    originalVertices_ = std::make_unique<ccVertex3F[]>(vertexCount_);
    texCoordinates_ = std::make_unique<GLfloat[]>(vertexCount_ * 2);
    indices_ = std::make_unique<GLushort[]>(w * h * 6);
    if (!texture()) return;

    const MeshFrame frame = meshFrame(texture(), isTextureFlipped());
    const CGPoint cell = step();
    for (std::size_t x = 0; x < w; ++x) {
        for (std::size_t y = 0; y < h; ++y) {
            const auto x1 = static_cast<float>(static_cast<double>(x) * cell.x);
            const auto x2 = static_cast<float>(static_cast<double>(x1) + cell.x);
            const auto y1 = static_cast<float>(static_cast<double>(y) * cell.y);
            const auto y2 = static_cast<float>(static_cast<double>(y1) + cell.y);
            const std::size_t a = x * (h + 1) + y, b = (x + 1) * (h + 1) + y;
            const std::size_t c = (x + 1) * (h + 1) + y + 1, d = x * (h + 1) + y + 1;
            const std::size_t corners[6] = {a, b, d, b, c, d};
            for (std::size_t k = 0; k < 6; ++k)
                indices_[(y * w + x) * 6 + k] = static_cast<GLushort>(corners[k]);
            const std::size_t numbers[4] = {a, b, c, d};
            const ccVertex3F points[4] = {{x1, y1, 0}, {x2, y1, 0}, {x2, y2, 0}, {x1, y2, 0}};
            for (std::size_t k = 0; k < 4; ++k) {
                vertices_[numbers[k]] = points[k];
                texCoordinates_[numbers[k] * 2] = frame.s(points[k].x);
                texCoordinates_[numbers[k] * 2 + 1] = frame.t(points[k].y);
            }
        }
    }
    // This snapshot is what the effects rebuild distorted vertices from.
    std::memcpy(originalVertices_.get(), vertices_.get(), vertexCount_ * sizeof(ccVertex3F));
}

void CCGrid3D::blit() {
    const auto cells = static_cast<std::size_t>(gridSize().width * gridSize().height);
    // Six indices per cell; the vertex array is handed over as flat floats.
    drawMesh(shaderProgram(), &vertices_[0].x, texCoordinates_.get(), indices_.get(), cells * 6);
}

// While the count is positive, the current distorted vertices become the new originals, so the
// next effect starts from this one; each call uses up one count.
void CCGrid3D::reuse() {
    if (reuseGrid() <= 0) return;
    std::memcpy(originalVertices_.get(), vertices_.get(), vertexCount_ * sizeof(ccVertex3F));
    setReuseGrid(reuseGrid() - 1);
}

// ---- CCTiledGrid3D ------------------------------------------------------------------

RefPtr<CCTiledGrid3D> CCTiledGrid3D::gridWithSize(CGSize gridSize) {
    return makeInit<CCTiledGrid3D>(static_cast<bool (CCTiledGrid3D::*)(CGSize)>(&CCTiledGrid3D::initWithSize),
                                   gridSize);
}

RefPtr<CCTiledGrid3D> CCTiledGrid3D::gridWithSize(CGSize gridSize, CCTexture2D* texture,
                                                  bool flippedTexture) {
    return makeInit<CCTiledGrid3D>(
        static_cast<bool (CCTiledGrid3D::*)(CGSize, CCTexture2D*, bool)>(&CCTiledGrid3D::initWithSize),
        gridSize, texture, flippedTexture);
}

// Tiles run column by column, matching the order calculateVertexPoints fills them: with 10 rows,
// (2, 3) is tile 23.
std::size_t CCTiledGrid3D::index(CGPoint position) const {
    const auto rows = static_cast<std::size_t>(gridSize().height);
    return static_cast<std::size_t>(position.x) * rows + static_cast<std::size_t>(position.y);
}

ccQuad3 CCTiledGrid3D::tile(CGPoint position) const {
    return vertices_[index(position)];
}

ccQuad3 CCTiledGrid3D::originalTile(CGPoint position) const {
    return originalVertices_[index(position)];
}

void CCTiledGrid3D::setTile(CGPoint position, ccQuad3 coords) {
    vertices_[index(position)] = coords;
    engine::markNeedsRedraw();
}

// Corners are stored bottom-left, bottom-right, top-left, top-right, and drawn as triangles 0 1 2
// and 1 2 3 of each tile. The highest index, 4 × tiles − 1, fits 16 bits because initWithSize caps
// tiles × 4.
void CCTiledGrid3D::calculateVertexPoints() {
    const auto w = static_cast<std::size_t>(gridSize().width);
    const auto h = static_cast<std::size_t>(gridSize().height);
    tileCount_ = w * h;
    vertices_ = std::make_unique<ccQuad3[]>(tileCount_);
    originalVertices_ = std::make_unique<ccQuad3[]>(tileCount_);
    texCoordinates_ = std::make_unique<GLfloat[]>(tileCount_ * 8);
    indices_ = std::make_unique<GLushort[]>(tileCount_ * 6);
    if (!texture()) return;

    const MeshFrame frame = meshFrame(texture(), isTextureFlipped());
    const CGPoint cell = step();
    std::size_t n = 0;
    for (std::size_t x = 0; x < w; ++x) {
        for (std::size_t y = 0; y < h; ++y, ++n) {
            const auto x1 = static_cast<float>(static_cast<double>(x) * cell.x);
            const auto x2 = static_cast<float>(static_cast<double>(x1) + cell.x);
            const auto y1 = static_cast<float>(static_cast<double>(y) * cell.y);
            const auto y2 = static_cast<float>(static_cast<double>(y1) + cell.y);
            vertices_[n] = {{x1, y1, 0}, {x2, y1, 0}, {x1, y2, 0}, {x2, y2, 0}};
            const float xs[4] = {x1, x2, x1, x2}, ys[4] = {y1, y1, y2, y2};
            for (std::size_t k = 0; k < 4; ++k) {
                texCoordinates_[n * 8 + k * 2] = frame.s(xs[k]);
                texCoordinates_[n * 8 + k * 2 + 1] = frame.t(ys[k]);
            }
            const std::size_t first = n * 4;
            const std::size_t corners[6] = {first, first + 1, first + 2, first + 1, first + 2, first + 3};
            for (std::size_t k = 0; k < 6; ++k)
                indices_[n * 6 + k] = static_cast<GLushort>(corners[k]);
        }
    }
    std::memcpy(originalVertices_.get(), vertices_.get(), tileCount_ * sizeof(ccQuad3));
}

void CCTiledGrid3D::blit() {
    // Each tile's quad is read as twelve consecutive floats.
    drawMesh(shaderProgram(), &vertices_[0].bl.x, texCoordinates_.get(), indices_.get(), tileCount_ * 6);
}

void CCTiledGrid3D::reuse() {
    // Same rule as CCGrid3D::reuse, applied per tile.
    if (reuseGrid() <= 0) return;
    std::memcpy(originalVertices_.get(), vertices_.get(), tileCount_ * sizeof(ccQuad3));
    setReuseGrid(reuseGrid() - 1);
}
