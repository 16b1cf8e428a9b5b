#pragma once
// Grids: a node drawn distorted. While a grid is active on a node, the node's
// visit draws the node and its children into an off-screen texture of the
// window's size (beforeDraw ... afterDraw), and afterDraw then draws that
// texture onto a mesh whose vertices the grid actions move every frame.
//
// - CCGrid3D: one continuous mesh of (w+1)·(h+1) shared vertices (waves,
//   lenses, page turns).
// - CCTiledGrid3D: w·h independent tiles of four vertices each (shuffles,
//   fades, splits).
//
// Every effect rewrites the current vertices from `originalVertices`, so
// effects never accumulate; `reuse` makes the current shape the next effect's
// starting shape.
//
// Grids own GL objects (a texture and a framebuffer): make and drop them with
// the GL context current, on its thread.

#include <cstdint>
#include <memory>
#include <string>

#include <GLES2/gl2.h>

#include "engine/core/CCObject.h"
#include "engine/core/ccTypes.h"
#include "engine/textures/CCTexture2D.h"

class CCGLProgram;
class CCNode;

// Four tile corners: bottom-left, bottom-right, top-left, top-right.
struct _ccQuad3 {
    _ccVertex3F bl, br, tl, tr;
};
using ccQuad3 = _ccQuad3;

// The off-screen render target of a grid: a framebuffer with the grid's
// texture as its colour attachment.
class CCGrabber : public CCObject {
public:
    CCGrabber();
    // Generates the framebuffer name.
    virtual bool init();
    // Attaches the texture; throws CCException("Frame Grabber", "Could not
    // attach texture to framebuffer") when the framebuffer is then incomplete.
    // The framebuffer bound before the call is bound again either way.
    void grab(CCTexture2D* texture);
    // Draws into the texture from here on, cleared to transparent black.
    void beforeRender(CCTexture2D* texture);
    // Back to the framebuffer and clear colour of beforeRender's time.
    void afterRender(CCTexture2D* texture);

    GLuint FBO() const noexcept { return FBO_; }

protected:
    ~CCGrabber() override;

private:
    GLuint FBO_ = 0;
    GLint oldFBO_ = 0;
    GLfloat oldClearColor_[4] = {0, 0, 0, 0};
};

class CCGridBase : public CCObject {
public:
    CCGridBase() = default;

    // Makes its own texture of the window's size in pixels (power-of-two
    // sides; RGB565 when the GL view draws RGB565, else RGBA8888).
    virtual bool initWithSize(CGSize gridSize);
    // The texture is retained and grabbed; the mesh is built at once.
    virtual bool initWithSize(CGSize gridSize, CCTexture2D* texture, bool flippedTexture);

    std::string description() const override;

    bool active() const noexcept { return active_; }
    // Switching off gives the screen its director's projection again.
    virtual void setActive(bool active);
    int reuseGrid() const noexcept { return reuseGrid_; }
    void setReuseGrid(int reuseGrid) noexcept { reuseGrid_ = reuseGrid; }
    CGSize gridSize() const noexcept { return gridSize_; }
    CGPoint step() const noexcept { return step_; }
    void setStep(CGPoint step) noexcept { step_ = step; }
    CCTexture2D* texture() const noexcept { return texture_.get(); }
    void setTexture(CCTexture2D* texture);
    CCGrabber* grabber() const noexcept { return grabber_.get(); }
    void setGrabber(CCGrabber* grabber);
    bool isTextureFlipped() const noexcept { return isTextureFlipped_; }
    // A change rebuilds the mesh, so every distortion is lost.
    void setIsTextureFlipped(bool flipped);
    CCGLProgram* shaderProgram() const noexcept { return shaderProgram_; }
    void setShaderProgram(CCGLProgram* program) noexcept { shaderProgram_ = program; }

    // The capture around a node's drawing: beforeDraw points drawing at the
    // texture in a 2D projection of the window in pixels; afterDraw puts the
    // screen's projection back and draws the mesh.
    void set2DProjection();
    virtual void beforeDraw();
    virtual void afterDraw(CCNode* target);

    // Implemented by the two mesh kinds; the base throws
    // CCException("GridBase", "Abstract class needs implementation").
    virtual void blit();
    virtual void reuse();
    virtual void calculateVertexPoints();

    // The texture size initWithSize makes for a window of `pixels`.
    static CGSize textureSizeForWindow(CGSize pixels);

protected:
    ~CCGridBase() override;

private:
    bool active_ = false;
    int reuseGrid_ = 0;
    CGSize gridSize_;
    RefPtr<CCTexture2D> texture_;
    CGPoint step_;
    RefPtr<CCGrabber> grabber_;
    bool isTextureFlipped_ = false;
    CCGLProgram* shaderProgram_ = nullptr; // the shader cache keeps it
    int directorProjection_ = 0;
};

// The continuous mesh: vertex (x, y) is number x·(h+1) + y.
class CCGrid3D : public CCGridBase {
public:
    static RefPtr<CCGrid3D> gridWithSize(CGSize gridSize);
    static RefPtr<CCGrid3D> gridWithSize(CGSize gridSize, CCTexture2D* texture, bool flippedTexture);

    // Positions must lie within 0...w and 0...h (unchecked).
    ccVertex3F vertex(CGPoint position) const;
    ccVertex3F originalVertex(CGPoint position) const;
    void setVertex(CGPoint position, ccVertex3F vertex);

    void blit() override;
    void reuse() override;
    void calculateVertexPoints() override;

    std::size_t vertexCount() const noexcept { return vertexCount_; }
    const ccVertex3F* vertices() const noexcept { return vertices_.get(); }
    const ccVertex3F* originalVertices() const noexcept { return originalVertices_.get(); }
    const GLfloat* texCoordinates() const noexcept { return texCoordinates_.get(); }
    const GLushort* indices() const noexcept { return indices_.get(); }

private:
    std::size_t index(CGPoint position) const;

    std::unique_ptr<GLfloat[]> texCoordinates_;
    std::unique_ptr<ccVertex3F[]> vertices_;
    std::unique_ptr<ccVertex3F[]> originalVertices_;
    std::unique_ptr<GLushort[]> indices_;
    std::size_t vertexCount_ = 0;
};

// Independent tiles: tile (x, y) is number x·h + y.
class CCTiledGrid3D : public CCGridBase {
public:
    static RefPtr<CCTiledGrid3D> gridWithSize(CGSize gridSize);
    static RefPtr<CCTiledGrid3D> gridWithSize(CGSize gridSize, CCTexture2D* texture, bool flippedTexture);

    // Positions must lie within 0...w-1 and 0...h-1 (unchecked).
    ccQuad3 tile(CGPoint position) const;
    ccQuad3 originalTile(CGPoint position) const;
    void setTile(CGPoint position, ccQuad3 coords);

    void blit() override;
    void reuse() override;
    void calculateVertexPoints() override;

    std::size_t tileCount() const noexcept { return tileCount_; }
    const ccQuad3* vertices() const noexcept { return vertices_.get(); }
    const GLfloat* texCoordinates() const noexcept { return texCoordinates_.get(); }
    const GLushort* indices() const noexcept { return indices_.get(); }

private:
    std::size_t index(CGPoint position) const;

    std::unique_ptr<GLfloat[]> texCoordinates_;
    std::unique_ptr<ccQuad3[]> vertices_;
    std::unique_ptr<ccQuad3[]> originalVertices_;
    std::unique_ptr<GLushort[]> indices_;
    std::size_t tileCount_ = 0;
};
