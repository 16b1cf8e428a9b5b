#include "engine/nodes/CCClippingNode.h"

#include <GLES2/gl2.h>

#include "engine/gl/CCShaderCache.h"
#include "engine/gl/MatrixStack.h"
#include "engine/gl/ccQuadBatch.h"

namespace {

int gStencilBits = -1;
// The nesting depth of the clipping node being drawn; layer k uses bit k.
int gLayer = -1;

void queryStencilBits() {
    if (gStencilBits >= 0) return;
    GLint bits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &bits);
    gStencilBits = bits;
}

void setProgramRecursively(CCNode* node, CCGLProgram* program) {
    node->setShaderProgram(program);
    CCArray* children = node->children();
    if (!children) return;
    for (std::uint64_t i = 0; i < children->count(); ++i)
        setProgramRecursively(static_cast<CCNode*>(children->objectAtIndex(i)), program);
}

// The stencil state a clipping node changes, put back when it is done.
struct StencilState {
    GLboolean enabled = GL_FALSE;
    GLint writeMask = 0, func = 0, ref = 0, valueMask = 0, fail = 0, depthFail = 0, pass = 0;

    static StencilState current() {
        StencilState s;
        s.enabled = glIsEnabled(GL_STENCIL_TEST);
        glGetIntegerv(GL_STENCIL_WRITEMASK, &s.writeMask);
        glGetIntegerv(GL_STENCIL_FUNC, &s.func);
        glGetIntegerv(GL_STENCIL_REF, &s.ref);
        glGetIntegerv(GL_STENCIL_VALUE_MASK, &s.valueMask);
        glGetIntegerv(GL_STENCIL_FAIL, &s.fail);
        glGetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &s.depthFail);
        glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &s.pass);
        return s;
    }
    void restore() const {
        glStencilFunc(static_cast<GLenum>(func), ref, static_cast<GLuint>(valueMask));
        glStencilOp(static_cast<GLenum>(fail), static_cast<GLenum>(depthFail), static_cast<GLenum>(pass));
        glStencilMask(static_cast<GLuint>(writeMask));
        if (!enabled) glDisable(GL_STENCIL_TEST);
    }
};

} // namespace

int CCClippingNode::stencilBits() noexcept {
    return gStencilBits;
}

void CCClippingNode::setStencilBits(int bits) noexcept {
    gStencilBits = bits;
}

RefPtr<CCClippingNode> CCClippingNode::clippingNode() {
    return makeInit<CCClippingNode>(&CCClippingNode::init);
}

RefPtr<CCClippingNode> CCClippingNode::clippingNodeWithStencil(CCNode* stencil) {
    return makeInit<CCClippingNode>(&CCClippingNode::initWithStencil, stencil);
}

bool CCClippingNode::init() {
    return initWithStencil(nullptr);
}

bool CCClippingNode::initWithStencil(CCNode* stencil) {
    if (!CCNode::init()) return false;
    setStencil(stencil);
    setAlphaThreshold(1);
    setInverted(false);
    queryStencilBits();
    return true;
}

void CCClippingNode::onEnter() {
    CCNode::onEnter();
    if (stencil_) stencil_->onEnter();
}

void CCClippingNode::onEnterTransitionDidFinish() {
    CCNode::onEnterTransitionDidFinish();
    if (stencil_) stencil_->onEnterTransitionDidFinish();
}

void CCClippingNode::onExitTransitionDidStart() {
    if (stencil_) stencil_->onExitTransitionDidStart();
    CCNode::onExitTransitionDidStart();
}

void CCClippingNode::onExit() {
    if (stencil_) stencil_->onExit();
    CCNode::onExit();
}

void CCClippingNode::visit() {
    if (gStencilBits < 1) {
        CCNode::visit();
        return;
    }
    if (!stencil_ || !stencil_->visible()) {
        if (inverted_) CCNode::visit();
        return;
    }
    // Every bit is taken by enclosing clipping nodes: draw unclipped.
    if (gLayer + 1 >= gStencilBits) {
        CCNode::visit();
        return;
    }
    gLayer += 1;
    visitClipped(gLayer);
    gLayer -= 1;
}

void CCClippingNode::visitClipped(int layer) {
    const GLuint mask = 1u << layer;
    const GLuint maskUpTo = mask | (mask - 1);
    // The stencil state below applies to what is drawn inside only.
    ccgl::flushQuadBatch();
    const StencilState saved = StencilState::current();

    glEnable(GL_STENCIL_TEST);
    glStencilMask(mask);
    GLboolean depthWrite = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    glDepthMask(GL_FALSE);

    // Bit `layer` starts as "outside" (set everywhere when inverted); the
    // write mask keeps the clear off the enclosing nodes' bits.
    glClearStencil(inverted_ ? ~0 : 0);
    glClear(GL_STENCIL_BUFFER_BIT);

    // Everything the stencil draws fails the test, so it marks the bit and
    // never reaches the colour buffer.
    glStencilFunc(GL_NEVER, static_cast<GLint>(mask), mask);
    glStencilOp(inverted_ ? GL_ZERO : GL_REPLACE, GL_KEEP, GL_KEEP);

    if (alphaThreshold_ < 1) {
        CCGLProgram* program =
            CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColorAlphaTest);
        // The uniform belongs to the program: it must be current to take it.
        program->use();
        program->setUniformLocationWithF1(program->uniformLocationForName(kCCUniformAlphaTestValue),
                                          alphaThreshold_);
        setProgramRecursively(stencil_.get(), program);
    }

    matrixModePush();
    transform();
    stencil_->visit();
    matrixModePop();

    ccgl::flushQuadBatch(); // the stencil's own sprites mark the bit
    glDepthMask(depthWrite);
    // Pass only where bits 0 to `layer` are all set: inside this mask and
    // inside every enclosing clipping node's.
    glStencilFunc(GL_EQUAL, static_cast<GLint>(maskUpTo), maskUpTo);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);

    CCNode::visit();

    ccgl::flushQuadBatch(); // the content's sprites are clipped
    saved.restore();
}
