/*
 * Provides the base layer and its variants. The base layer turns its touch and accelerometer flags
 * into registrations with the shared touch dispatcher and the shared accelerometer, but only while
 * it is running: setters change the flags, onEnter and onEnterTransitionDidFinish register, and
 * onExit unregisters. The colour layer draws a quad from its own vertex and colour arrays. The
 * gradient layer reuses that quad and recomputes its four corner colours from two colours and a
 * direction. The multiplex layer holds a list of layers and keeps exactly one of them as its child
 * at any time.
 */
#include "engine/nodes/CCLayer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/CCTouchDispatcher.h"
#include "engine/core/ccEngineContext.h"
#include "engine/core/ccRedraw.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/gl/ccDrawCallCount.h"
#include "engine/gl/ccGLStateCache.h"

namespace {

// The running director's dispatcher; none before a director exists.
CCTouchDispatcher* dispatcher() {
    // This may be null, so every caller checks it before use.
    return CCTouchDispatcher::sharedDispatcher();
}

} // namespace

// ---- CCLayer ---------------------------------------------------------------------------

bool CCLayer::init() {
    if (!CCNode::init()) return false;
    // Ignoring the anchor for position makes the position set the layer's lower-left corner, even
    // though the anchor stays at the centre.
    setAnchorPoint(ccp(0.5, 0.5));
    setContentSize(engine::context().winSize);
    setIgnoreAnchorPointForPosition(true);
    // The defaults are no touches, priority 0, all-at-once mode, swallowing on, and no
    // accelerometer.
    touchEnabled_ = false;
    touchPriority_ = 0;
    touchMode_ = CCTouchModeAllAtOnce;
    touchSwallow_ = true;
    accelerometerEnabled_ = false;
    return true;
}

CCLayer::~CCLayer() {
    // Never leave the accelerometer pointing at a layer that is gone.
    CCAccelerometer& accelerometer = CCAccelerometer::sharedAccelerometer();
    // The delegate is cleared only when it is this layer, so a different layer that holds the
    // accelerometer keeps it.
    if (accelerometer.delegate() == this) accelerometer.setDelegate(nullptr);
}

void CCLayer::registerWithTouchDispatcher() {
    CCTouchDispatcher* touches = dispatcher();
    if (!touches) return;
    // Only the low bit of the mode is tested. All-at-once mode uses the standard delegate, and any
    // other mode uses a targeted one, which also takes the swallow flag.
    if ((touchMode_ & 1) == CCTouchModeAllAtOnce)
        touches->addStandardDelegate(this, touchPriority_);
    else
        touches->addTargetedDelegate(this, touchPriority_, touchSwallow_);
}

void CCLayer::setTouchEnabled(bool enabled) {
    if (enabled == touchEnabled_) return;
    touchEnabled_ = enabled;
    // A layer that is not running only records the flag; onEnter registers it later.
    if (!isRunning()) return;
    if (enabled) {
        registerWithTouchDispatcher();
    } else if (CCTouchDispatcher* touches = dispatcher()) {
        touches->removeDelegate(this);
    }
}

void CCLayer::renewRegistration() {
    // Unregistering and registering again makes the dispatcher see a new priority, mode or swallow
    // flag. A disabled layer has nothing to renew.
    if (!touchEnabled_) return;
    setTouchEnabled(false);
    setTouchEnabled(true);
}

void CCLayer::setTouchPriority(long priority) {
    if (priority == touchPriority_) return;
    touchPriority_ = priority;
    renewRegistration();
}

void CCLayer::setTouchMode(int mode) {
    // Only bit 0 is kept. Example: 3 becomes 1, and if that equals the current mode nothing
    // changes.
    mode &= 1;
    if (mode == touchMode_) return;
    touchMode_ = mode;
    renewRegistration();
}

void CCLayer::setTouchSwallow(bool swallow) {
    if (swallow == touchSwallow_) return;
    touchSwallow_ = swallow;
    renewRegistration();
}

void CCLayer::setAccelerometerEnabled(bool enabled) {
    if (enabled == accelerometerEnabled_) return;
    accelerometerEnabled_ = enabled;
    // There is one shared delegate, so enabling this on a running layer takes it over from any
    // other layer, and disabling clears it.
    if (isRunning()) CCAccelerometer::sharedAccelerometer().setDelegate(enabled ? this : nullptr);
}

void CCLayer::setAccelerometerInterval(float seconds) {
    // The interval belongs to the shared accelerometer, so it applies to every layer, enabled or
    // not.
    CCAccelerometer::sharedAccelerometer().setUpdateInterval(seconds);
}

void CCLayer::onEnter() {
    if (touchEnabled_) registerWithTouchDispatcher();
    CCNode::onEnter();
}

void CCLayer::onEnterTransitionDidFinish() {
    // The accelerometer is attached only when the entrance transition has finished, not in
    // onEnter.
    if (accelerometerEnabled_) CCAccelerometer::sharedAccelerometer().setDelegate(this);
    CCNode::onEnterTransitionDidFinish();
}

void CCLayer::onExit() {
    // This undoes both registrations so neither the dispatcher nor the accelerometer keeps
    // pointing at a layer that has left the scene.
    if (touchEnabled_)
        if (CCTouchDispatcher* touches = dispatcher()) touches->removeDelegate(this);
    if (accelerometerEnabled_) CCAccelerometer::sharedAccelerometer().setDelegate(nullptr);
    CCNode::onExit();
}

bool CCLayer::ccTouchBegan(CCTouch* /*touch*/, const CCTouchEvent& /*event*/) {
    // By default every touch that begins gets true. A subclass overrides this to choose.
    return true;
}

// ---- CCLayerRGBA: the same colour rules as CCNodeRGBA ------------------------------------------

bool CCLayerRGBA::init() {
    if (!CCLayer::init()) return false;
    // Colour and opacity start as opaque white and do not cascade to children.
    setOpacity(255);
    setColor(ccWHITE);
    setCascadeOpacityEnabled(false);
    setCascadeColorEnabled(false);
    return true;
}

// ---- CCLayerColor ------------------------------------------------------------------------------------

RefPtr<CCLayerColor> CCLayerColor::layerWithColor(ccColor4B color) {
    auto layer = makeRef<CCLayerColor>();
    // The factories return null when initialisation fails.
    if (!layer->initWithColor(color)) return nullptr;
    return layer;
}

RefPtr<CCLayerColor> CCLayerColor::layerWithColor(ccColor4B color, GLfloat width, GLfloat height) {
    auto layer = makeRef<CCLayerColor>();
    if (!layer->initWithColor(color, width, height)) return nullptr;
    return layer;
}

bool CCLayerColor::init() {
    // The default colour is fully transparent black.
    return initWithColor(ccc4(0, 0, 0, 0));
}

bool CCLayerColor::initWithColor(ccColor4B color) {
    const CGSize window = engine::context().winSize;
    // Without explicit sizes the layer fills the window.
    return initWithColor(color, static_cast<GLfloat>(window.width), static_cast<GLfloat>(window.height));
}

bool CCLayerColor::initWithColor(ccColor4B color, GLfloat width, GLfloat height) {
    if (!CCLayerRGBA::init()) return false;
    blendFunc_ = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    // The colour and opacity fields are set directly, then updateColor runs once to fill all four
    // corners.
    displayedColor_ = realColor_ = ccc3(color.r, color.g, color.b);
    displayedOpacity_ = realOpacity_ = color.a;
    // Corner 0 stays at the origin; setContentSize fills the other three corners from the size.
    for (ccVertex2F& v : squareVertices_)
        v = {0, 0};
    updateColor();
    setContentSize(CGSizeMake(width, height));
    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionColor));
    return true;
}

void CCLayerColor::setContentSize(CGSize size) {
    const auto w = static_cast<GLfloat>(size.width);
    const auto h = static_cast<GLfloat>(size.height);
    // The strip order (0,0), (w,0), (0,h), (w,h) gives two triangles that cover the rectangle.
    squareVertices_[1] = {w, 0};
    squareVertices_[2] = {0, h};
    squareVertices_[3] = {w, h};
    CCLayerRGBA::setContentSize(size);
}

// Despite its name, this overload sets both the width and the height.
void CCLayerColor::changeWidth(GLfloat width, GLfloat height) {
    setContentSize(CGSizeMake(width, height));
}

void CCLayerColor::changeWidth(GLfloat width) {
    setContentSize(CGSizeMake(width, contentSize().height));
}

void CCLayerColor::changeHeight(GLfloat height) {
    setContentSize(CGSizeMake(contentSize().width, height));
}

void CCLayerColor::updateColor() {
    engine::markNeedsRedraw();
    // The displayed byte values are scaled to 0 to 1. Every corner gets the same colour; the
    // gradient overrides this per corner.
    const ccColor4F color{displayedColor_.r / 255.0f, displayedColor_.g / 255.0f, displayedColor_.b / 255.0f,
                          displayedOpacity_ / 255.0f};
    for (ccColor4F& c : squareColors_)
        c = color;
}

void CCLayerColor::setColor(const ccColor3B& color) {
    CCLayerRGBA::setColor(color);
    updateColor();
}

void CCLayerColor::setOpacity(GLubyte opacity) {
    CCLayerRGBA::setOpacity(opacity);
    updateColor();
}

void CCLayerColor::draw() {
    CCGLProgram* program = shaderProgram();
    if (!program) return;
    glCacheNoOp(static_cast<std::uint32_t>(glServerState()));
    program->use();
    program->setUniformsForBuiltins();
    glCacheEnableVertexAttribs(kCCVertexAttribFlag_Position | kCCVertexAttribFlag_Color);
    // Two floats per position and four floats per colour, tightly packed, read from the layer's
    // own corner arrays.
    glVertexAttribPointer(kCCVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, squareVertices_);
    glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_FLOAT, GL_FALSE, 0, squareColors_);
    glCacheBlendFunc(blendFunc_.src, blendFunc_.dst);
    // Four strip vertices draw the whole rectangle in one call.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++CCDrawCallCount;
}

// ---- CCLayerGradient ------------------------------------------------------------------------------------

RefPtr<CCLayerGradient> CCLayerGradient::layerWithColor(ccColor4B start, ccColor4B end) {
    auto layer = makeRef<CCLayerGradient>();
    if (!layer->initWithColor(start, end)) return nullptr;
    return layer;
}

RefPtr<CCLayerGradient> CCLayerGradient::layerWithColor(ccColor4B start, ccColor4B end, CGPoint vector) {
    auto layer = makeRef<CCLayerGradient>();
    if (!layer->initWithColor(start, end, vector)) return nullptr;
    return layer;
}

bool CCLayerGradient::init() {
    // The default runs from opaque black to opaque black.
    return initWithColor(ccc4(0, 0, 0, 255), ccc4(0, 0, 0, 255));
}

bool CCLayerGradient::initWithColor(ccColor4B start, ccColor4B end) {
    // The default direction (0,-1) points down the layer.
    return initWithColor(start, end, ccp(0, -1));
}

bool CCLayerGradient::initWithColor(ccColor4B start, ccColor4B end, CGPoint vector) {
    // Stored first: the colour layer's initialiser already updates the colours.
    endColor_ = ccc3(end.r, end.g, end.b);
    // The start colour's alpha is kept in startOpacity_, and the layer's own opacity becomes 255;
    // both alphas are multiplied by the displayed opacity in updateColor.
    endOpacity_ = end.a;
    startOpacity_ = start.a;
    vector_ = vector;
    compressedInterpolation_ = true;
    return CCLayerColor::initWithColor(ccc4(start.r, start.g, start.b, 255));
}

void CCLayerGradient::setEndColor(const ccColor3B& color) {
    endColor_ = color;
    updateColor();
}

void CCLayerGradient::setStartOpacity(GLubyte opacity) {
    startOpacity_ = opacity;
    updateColor();
}

void CCLayerGradient::setEndOpacity(GLubyte opacity) {
    endOpacity_ = opacity;
    updateColor();
}

void CCLayerGradient::setVector(CGPoint vector) {
    vector_ = vector;
    updateColor();
}

void CCLayerGradient::setCompressedInterpolation(bool compressed) {
    compressedInterpolation_ = compressed;
    updateColor();
}

void CCLayerGradient::updateColor() {
    CCLayerColor::updateColor();

    // The gradient runs along the direction vector, normalised to unit length.
    auto ux = static_cast<float>(vector_.x);
    auto uy = static_cast<float>(vector_.y);
    const float h = std::sqrt(ux * ux + uy * uy);
    // A zero vector leaves the flat start colour that CCLayerColor::updateColor has just written.
    if (h == 0) return;

    constexpr float c = 1.4142135f; // √2
    ux /= h;
    uy /= h;
    // Compression stretches the projection so an axis-aligned direction spans the full 0 to 1
    // range. Example: for (0,-1), uy becomes -√2, the bottom corners get t=0 (end colour) and the
    // top corners get t=1 (start colour). Uncompressed, they would get 0.146 and 0.854. For a
    // diagonal such as (1,1) the scale is 1 and nothing changes.
    if (compressedInterpolation_) {
        const float h2 = 1 / (std::fabs(ux) + std::fabs(uy));
        ux *= h2 * c;
        uy *= h2 * c;
    }

    // The layer's displayed opacity scales the alpha of both ends.
    const float opacity = displayedOpacity_ / 255.0f;
    const ccColor4F S{displayedColor_.r / 255.0f, displayedColor_.g / 255.0f, displayedColor_.b / 255.0f,
                      startOpacity_ * opacity / 255.0f};
    const ccColor4F E{endColor_.r / 255.0f, endColor_.g / 255.0f, endColor_.b / 255.0f,
                      endOpacity_ * opacity / 255.0f};
    // mix(1) gives the start colour and mix(0) gives the end colour, interpolated linearly per
    // channel.
    const auto mix = [&](float t) {
        return ccColor4F{E.r + (S.r - E.r) * t, E.g + (S.g - E.g) * t, E.b + (S.b - E.b) * t,
                         E.a + (S.a - E.a) * t};
    };
    // Each corner's t is its projection onto the direction, mapped from the range -√2 to √2 into 0
    // to 1. Corners 0 to 3 are the origin, (w,0), (0,h) and (w,h).
    squareColors_[0] = mix((c + ux + uy) / (2.0f * c));
    squareColors_[1] = mix((c - ux + uy) / (2.0f * c));
    squareColors_[2] = mix((c + ux - uy) / (2.0f * c));
    squareColors_[3] = mix((c - ux - uy) / (2.0f * c));
}

// ---- CCLayerMultiplex ------------------------------------------------------------------------------------

RefPtr<CCLayerMultiplex> CCLayerMultiplex::layerWithArray(const CCArray* layers) {
    auto multiplex = makeRef<CCLayerMultiplex>();
    if (!multiplex->initWithArray(layers)) return nullptr;
    return multiplex;
}

RefPtr<CCLayerMultiplex> CCLayerMultiplex::layerWithLayers(std::initializer_list<CCLayer*> layers) {
    auto multiplex = makeRef<CCLayerMultiplex>();
    if (!multiplex->initWithLayers(layers)) return nullptr;
    return multiplex;
}

bool CCLayerMultiplex::initWithArray(const CCArray* layers) {
    // A null array, or any element that is not a layer, fails the whole initialisation.
    if (!layers) return false;
    std::vector<RefPtr<CCLayer>> list;
    list.reserve(layers->count());
    for (CCObject* o : *layers) {
        auto* layer = dynamic_cast<CCLayer*>(o);
        if (!layer) return false;
        list.push_back(retainRef(layer));
    }
    return initWithVector(std::move(list));
}

bool CCLayerMultiplex::initWithLayers(std::initializer_list<CCLayer*> layers) {
    std::vector<RefPtr<CCLayer>> list;
    list.reserve(std::max<std::size_t>(layers.size(), 5));
    for (CCLayer* layer : layers) {
        // The result is still a failure if the first element is null, because the list is then
        // empty.
        if (!layer) break; // the list ends at the first null, as a nil-terminated list does
        list.push_back(retainRef(layer));
    }
    return initWithVector(std::move(list));
}

bool CCLayerMultiplex::initWithVector(std::vector<RefPtr<CCLayer>> layers) {
    // An empty list fails. Otherwise the first layer becomes the visible child.
    if (layers.empty() || !CCLayer::init()) return false;
    layers_ = std::move(layers);
    enabledLayer_ = 0;
    addChild(layers_[0].get());
    return true;
}

void CCLayerMultiplex::checkIndex(std::uint32_t n) const {
    // An index past the end fails, and so does a slot that switchToAndReleaseMe has emptied; both
    // throw.
    if (n >= layers_.size() || !layers_[n])
        throw CCException("CCLayerMultiplex", "Invalid index in MultiplexLayer switchTo message");
}

void CCLayerMultiplex::switchTo(std::uint32_t n) {
    checkIndex(n);
    // The old layer leaves the children but stays held in layers_, so switching back to it later
    // works.
    removeChild(layers_[enabledLayer_].get(), true);
    enabledLayer_ = n;
    addChild(layers_[n].get());
}

void CCLayerMultiplex::switchToAndReleaseMe(std::uint32_t n) {
    checkIndex(n);
    // The layer let go of cannot be the one shown next.
    if (n == enabledLayer_)
        throw CCException("CCLayerMultiplex", "Invalid index in MultiplexLayer switchTo message");
    removeChild(layers_[enabledLayer_].get(), true);
    // Dropping the slot releases the multiplex's reference. Example: showing 0 and then calling
    // switchToAndReleaseMe(2) empties slot 0, so a later switchTo(0) throws.
    layers_[enabledLayer_] = nullptr;
    enabledLayer_ = n;
    addChild(layers_[n].get());
}
