/*
 * Implements the demo's test nodes and the scene that places them. Each node draws itself the same
 * way: use its shader, set the built-in uniforms, enable attributes, unbind any array buffer,
 * point the attributes at its own arrays, set a blend of ONE and ONE_MINUS_SRC_ALPHA, draw, then
 * count the call in CCDrawCallCount. TouchPad is a ColorQuad that registers a targeted touch
 * delegate in onEnter and removes it in onExit. DemoScene does the same with a standard delegate
 * and counts touches per phase. The static rect functions are the one source of node positions for
 * a given window size.
 */
#include "tools/star_demo/DemoScene.h"

#include <cmath>

#include <GLES2/gl2.h>

#include "engine/core/CCTouchDispatcher.h"
#include "engine/core/ccEngineContext.h"
#include "engine/core/ccRedraw.h"
#include "engine/director/CCDirector.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/gl/ccGLStateCache.h"

namespace demo {
namespace {

// Maps 0–255 to 0–1; for example, 255 becomes 1.0.
GLfloat channel(GLubyte value) {
    return static_cast<GLfloat>(value) / 255.0f;
}

// Client-side vertex arrays: no buffer object may be bound meanwhile.
void useClientArrays() {
    // If a buffer stayed bound, the pointers passed to glVertexAttribPointer would be read as
    // offsets into that buffer instead of addresses.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

} // namespace

// ---- ColorQuad ------------------------------------------------------------------

RefPtr<ColorQuad> ColorQuad::quadWithSize(CGSize size, ccColor4B color) {
    return makeInit<ColorQuad>(&ColorQuad::initWithSize, size, color);
}

bool ColorQuad::initWithSize(CGSize size, ccColor4B color) {
    if (!CCNode::init()) return false;
    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionColor));
    setColor(color);
    setContentSize(size);
    // Init fails only when the cache has no program for this key.
    return shaderProgram() != nullptr;
}

void ColorQuad::setColor(ccColor4B color) {
    color_ = color;
    // Drawn from its own arrays: the engine cannot see the change.
    engine::markNeedsRedraw();
    // The same RGBA is repeated for each of the four strip vertices, giving 16 floats.
    for (int i = 0; i < 4; ++i) {
        colors_[4 * i + 0] = channel(color.r);
        colors_[4 * i + 1] = channel(color.g);
        colors_[4 * i + 2] = channel(color.b);
        colors_[4 * i + 3] = channel(color.a);
    }
}

void ColorQuad::setContentSize(CGSize size) {
    const auto w = static_cast<GLfloat>(size.width), h = static_cast<GLfloat>(size.height);
    // The strip order (0,0), (w,0), (0,h), (w,h) forms two triangles that cover the node's
    // rectangle.
    vertices_ = {0, 0, w, 0, 0, h, w, h};
    // Overriding this keeps the vertices in step with any later resize, not only the one made in
    // init.
    CCNode::setContentSize(size);
}

void ColorQuad::draw() {
    CCGLProgram* program = shaderProgram();
    program->use();
    program->setUniformsForBuiltins();
    glCacheEnableVertexAttribs(kCCVertexAttribFlag_Position | kCCVertexAttribFlag_Color);
    useClientArrays();
    glVertexAttribPointer(kCCVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, vertices_.data());
    glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_FLOAT, GL_FALSE, 0, colors_.data());
    // With GL_ONE as the source factor, an alpha of 255 simply replaces what lies below. Lower
    // alphas are treated as premultiplied.
    glCacheBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++CCDrawCallCount;
}

// ---- Hexagon ----------------------------------------------------------------------

RefPtr<Hexagon> Hexagon::hexagonWithRadius(float radius, ccColor4B color, float degreesPerSecond) {
    return makeInit<Hexagon>(&Hexagon::initWithRadius, radius, color, degreesPerSecond);
}

bool Hexagon::initWithRadius(float radius, ccColor4B color, float degreesPerSecond) {
    if (!CCNode::init()) return false;
    CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_Position_uColor);
    if (!program) return false;
    setShaderProgram(program);
    colorLocation_ = program->uniformLocationForName("u_color");
    pointSizeLocation_ = program->uniformLocationForName("u_pointSize");
    color_ = color;
    degreesPerSecond_ = degreesPerSecond;
    setContentSize(CGSizeMake(2 * radius, 2 * radius));
    setAnchorPoint(ccp(0.5, 0.5));
    // The fan's centre is the middle of the 2r × 2r content box. The 0.5 anchor makes rotation
    // turn about that same point.
    vertices_[0] = vertices_[1] = radius;
    // i runs 0 through 6, and i = 6 repeats the first rim point to close the fan, so 1 + 7
    // vertices fill the 16 floats. With radius 60, i = 1 gives (90, ≈111.96).
    for (int i = 0; i <= 6; ++i) {
        const double angle = M_PI / 3 * i;
        vertices_[2 + 2 * i] = radius + radius * static_cast<GLfloat>(std::cos(angle));
        vertices_[3 + 2 * i] = radius + radius * static_cast<GLfloat>(std::sin(angle));
    }
    // This has the scheduler call update each frame.
    scheduleUpdate();
    return true;
}

void Hexagon::update(double dt) {
    elapsed_ += dt;
    // At 90°/s and dt = 1/30 s, the hexagon turns 3° per frame. The angle grows without wrapping.
    setRotation(rotation() + static_cast<float>(degreesPerSecond_ * dt));
}

void Hexagon::draw() {
    CCGLProgram* program = shaderProgram();
    program->use();
    program->setUniformsForBuiltins();
    program->setUniformLocationWithF1(colorLocation_, channel(color_.r), channel(color_.g), channel(color_.b),
                                      channel(color_.a));
    program->setUniformLocationWithF1(pointSizeLocation_, 1.0f);
    glCacheEnableVertexAttribs(kCCVertexAttribFlag_Position);
    useClientArrays();
    glVertexAttribPointer(kCCVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, vertices_.data());
    glCacheBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Eight vertices: the centre and seven rim points.
    glDrawArrays(GL_TRIANGLE_FAN, 0, 8);
    ++CCDrawCallCount;
}

// ---- CheckerQuad --------------------------------------------------------------------

RefPtr<CheckerQuad> CheckerQuad::quadWithSize(CGSize size) {
    return makeInit<CheckerQuad>(&CheckerQuad::initWithSize, size);
}

bool CheckerQuad::initWithSize(CGSize size) {
    if (!CCNode::init()) return false;
    CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor);
    if (!program) return false;
    setShaderProgram(program);
    setContentSize(size);
    const auto w = static_cast<GLfloat>(size.width), h = static_cast<GLfloat>(size.height);
    vertices_ = {0, 0, w, 0, 0, h, w, h};

    // Rows from the bottom: white, black / black, white.
    const GLubyte texels[] = {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255};
    glGenTextures(1, &texture_);
    glCacheBindTexture(texture_);
    // Texel rows are read tightly packed. This GL state stays set for later uploads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Nearest filtering keeps the stretched 2×2 texture as four sharp squares instead of a grey
    // blend.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // Success depends only on glGenTextures returning a nonzero name.
    return texture_ != 0;
}

CheckerQuad::~CheckerQuad() {
    // A texture is deleted only if one was created, so a failed init leaves nothing to free.
    if (texture_) glCacheDeleteTexture(texture_);
}

void CheckerQuad::draw() {
    // The texture coordinates follow the vertex order, so (0,0) maps to the lower left of the
    // quad.
    static constexpr GLfloat kTexCoords[] = {0, 0, 1, 0, 0, 1, 1, 1};
    // Opaque white vertex colours, normalised so that 255 becomes 1.0, leave the texture colours
    // unchanged.
    static constexpr GLubyte kColors[] = {255, 255, 255, 255, 255, 255, 255, 255,
                                          255, 255, 255, 255, 255, 255, 255, 255};
    CCGLProgram* program = shaderProgram();
    program->use();
    program->setUniformsForBuiltins();
    // The texture is rebound on each draw because other drawing may have bound a different one
    // since.
    glCacheBindTexture(texture_);
    glCacheEnableVertexAttribs(kCCVertexAttribFlag_PosColorTex);
    useClientArrays();
    glVertexAttribPointer(kCCVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, vertices_.data());
    glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, kColors);
    glVertexAttribPointer(kCCVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, 0, kTexCoords);
    glCacheBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++CCDrawCallCount;
}

// ---- TouchPad --------------------------------------------------------------------------

RefPtr<TouchPad> TouchPad::padWithSize(CGSize size) {
    // The pad starts yellow; taps_ = 0 matches that colour.
    return makeInit<TouchPad>(&TouchPad::initWithSize, size, kYellow);
}

void TouchPad::onEnter() {
    // The pad registers only while it is on stage, and onExit removes it. Without a dispatcher,
    // the pad receives no touches.
    if (CCTouchDispatcher* dispatcher = CCDirector::sharedDirector()->touchDispatcher())
        dispatcher->addTargetedDelegate(this, -128, true);
    ColorQuad::onEnter();
}

void TouchPad::onExit() {
    if (CCTouchDispatcher* dispatcher = CCDirector::sharedDirector()->touchDispatcher())
        dispatcher->removeDelegate(this);
    ColorQuad::onExit();
}

bool TouchPad::contains(const CCTouch* touch) {
    // The touch is converted to GL coordinates and then into node space, so the test compares
    // against 0 to size wherever the pad sits.
    const CGPoint local = convertToNodeSpace(CCDirector::sharedDirector()->convertTouchToGL(touch));
    const CGSize size = contentSize();
    // The bounds are half-open: on a pad 100 wide, x = 99.9 is inside and x = 100 is outside.
    return local.x >= 0 && local.y >= 0 && local.x < size.width && local.y < size.height;
}

bool TouchPad::ccTouchBegan(CCTouch* touch, const CCTouchEvent& /*event*/) {
    // Returning true claims the touch, so its end comes back to the pad. Touches that begin
    // elsewhere are left for other handlers.
    return contains(touch);
}

void TouchPad::ccTouchEnded(CCTouch* touch, const CCTouchEvent& /*event*/) {
    // A claimed touch that is dragged off and ends outside the pad is not counted as a tap.
    if (!contains(touch)) return;
    ++taps_;
    // Odd tap counts show magenta and even ones yellow: the first tap gives magenta, the second
    // yellow again.
    setColor(taps_ % 2 ? kMagenta : kYellow);
}

// ---- DemoScene ------------------------------------------------------------------------------

CGRect DemoScene::redQuadRect(CGSize size) {
    // In a 480 × 320 window, the quad's origin is (20, 200), so its top sits 20 points below the
    // window's top.
    return CGRectMake(20, size.height - 120, 100, 100);
}

CGPoint DemoScene::hexagonCenter(CGSize size) {
    return ccp(size.width / 2, size.height / 2);
}

float DemoScene::hexagonRadius(CGSize /*size*/) {
    return 60;
}

CGRect DemoScene::checkerRect(CGSize /*size*/) {
    return CGRectMake(20, 20, 80, 80);
}

CGRect DemoScene::padRect(CGSize size) {
    // With a width of 480 the origin x is 360, leaving a 20-point right margin.
    return CGRectMake(size.width - 120, 20, 100, 100);
}

bool DemoScene::init() {
    if (!CCScene::init()) return false;
    const CGSize size = contentSize();

    const auto background = ColorQuad::quadWithSize(size, kBlue);
    const auto red = ColorQuad::quadWithSize(redQuadRect(size).size, kRed);
    const auto hexagon = Hexagon::hexagonWithRadius(hexagonRadius(size), kGreen, 90);
    const auto checker = CheckerQuad::quadWithSize(checkerRect(size).size);
    const auto pad = TouchPad::padWithSize(padRect(size).size);
    // Any failed factory ends init before a single child is added.
    if (!background || !red || !hexagon || !checker || !pad) return false;

    red->setPosition(redQuadRect(size).origin);
    hexagon->setPosition(hexagonCenter(size));
    checker->setPosition(checkerRect(size).origin);
    pad->setPosition(padRect(size).origin);
    // A z-order of −1 draws the background behind the other children.
    addChild(background.get(), -1);
    addChild(red.get());
    addChild(hexagon.get());
    addChild(checker.get());
    addChild(pad.get());
    // The RefPtrs end with this function, so these raw pointers stay valid only while the scene
    // keeps its children.
    red_ = red.get();
    hexagon_ = hexagon.get();
    checker_ = checker.get();
    pad_ = pad.get();
    return true;
}

void DemoScene::onEnter() {
    // The scene registers on enter and unregisters on exit, so it counts touches only while it is
    // on stage.
    if (CCTouchDispatcher* dispatcher = CCDirector::sharedDirector()->touchDispatcher())
        dispatcher->addStandardDelegate(this, 0);
    CCScene::onEnter();
}

void DemoScene::onExit() {
    if (CCTouchDispatcher* dispatcher = CCDirector::sharedDirector()->touchDispatcher())
        dispatcher->removeDelegate(this);
    CCScene::onExit();
}

void DemoScene::ccTouchesBegan(const CCTouchSet& touches, const CCTouchEvent& /*event*/) {
    // Each phase adds the number of touches in its set to its own slot: began is 0, moved 1, ended
    // 2, cancelled 3.
    touchesSeen_[0] += static_cast<int>(touches.size());
}

void DemoScene::ccTouchesMoved(const CCTouchSet& touches, const CCTouchEvent& /*event*/) {
    touchesSeen_[1] += static_cast<int>(touches.size());
}

void DemoScene::ccTouchesEnded(const CCTouchSet& touches, const CCTouchEvent& /*event*/) {
    touchesSeen_[2] += static_cast<int>(touches.size());
}

void DemoScene::ccTouchesCancelled(const CCTouchSet& touches, const CCTouchEvent& /*event*/) {
    touchesSeen_[3] += static_cast<int>(touches.size());
}

} // namespace demo
