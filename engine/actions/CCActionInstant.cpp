/*
 * Implements the zero-length actions. Each one does its work in update, which step calls once with
 * t = 1 whatever dt is, and isDone is true from the start, so a runner finishes the action after a
 * single step. copy rebuilds the action through its factory or initialiser from the stored fields.
 * Show and Hide reverse into each other, and the flips reverse into the opposite flag. The call
 * actions keep their receiver and object in RefPtr fields and route update to a virtual execute,
 * which does nothing when the receiver, selector or block is missing.
 */
#include "engine/actions/CCActionInstant.h"

#include "engine/core/ccFormat.h"
#include "engine/nodes/CCNode.h"
#include "engine/nodes/CCSprite.h"

// ---- CCActionInstant ------------------------------------------------------------------

bool CCActionInstant::init() {
    if (!CCFiniteTimeAction::init()) return false;
    // With zero length an instant adds nothing to a sequence's total: an instant followed by a
    // 2-second move lasts 2 seconds.
    setDuration(0);
    return true;
}

RefPtr<CCAction> CCActionInstant::copy() const {
    // This base copy carries no fields; subclasses with state override it.
    return makeInit<CCActionInstant>(&CCActionInstant::init);
}

// True even before step runs, so once a sequence has entered an instant's slot it does not update
// that part again.
bool CCActionInstant::isDone() const {
    return true;
}

void CCActionInstant::step(double /*dt*/) {
    // Always 1, so the action lands on its end state in one call.
    update(1);
}

void CCActionInstant::update(double /*t*/) {}

RefPtr<CCFiniteTimeAction> CCActionInstant::reverse() const {
    // copy is typed as CCAction, so its result is cast down to the finite-time type.
    return static_pointer_cast<CCFiniteTimeAction>(copy());
}

// ---- visibility, flips, place ---------------------------------------------------------------

RefPtr<CCAction> CCShow::copy() const {
    // A fresh action, since there is no state to carry.
    return action();
}

void CCShow::update(double /*t*/) {
    targetNode()->setVisible(true);
}

RefPtr<CCFiniteTimeAction> CCShow::reverse() const {
    // Shows and hides pair up, so a sequence containing one reverses into the other.
    return CCHide::action();
}

RefPtr<CCAction> CCHide::copy() const {
    return action();
}

void CCHide::update(double /*t*/) {
    targetNode()->setVisible(false);
}

RefPtr<CCFiniteTimeAction> CCHide::reverse() const {
    return CCShow::action();
}

RefPtr<CCAction> CCToggleVisibility::copy() const {
    return action();
}

void CCToggleVisibility::update(double /*t*/) {
    // Reads the current visibility, so the outcome depends on the node's state at run time. Two
    // runs restore the start, and the inherited reverse, a copy, also toggles.
    targetNode()->setVisible(!targetNode()->visible());
}

RefPtr<CCFlipX> CCFlipX::actionWithFlipX(bool flipX) {
    return makeInit<CCFlipX>(&CCFlipX::initWithFlipX, flipX);
}

bool CCFlipX::initWithFlipX(bool flipX) {
    if (!CCActionInstant::init()) return false;
    flipX_ = flipX;
    return true;
}

RefPtr<CCAction> CCFlipX::copy() const {
    // Copies keep the flag, not the sprite's flip state at the time of the copy.
    return actionWithFlipX(flipX_);
}

void CCFlipX::update(double /*t*/) {
    if (auto* sprite = dynamic_cast<CCSprite*>(target())) sprite->setFlipX(flipX_);
}

RefPtr<CCFiniteTimeAction> CCFlipX::reverse() const {
    // Sets the opposite flag rather than restoring what the sprite had: FlipX(true) reverses to
    // FlipX(false) even if the sprite was already flipped before.
    return actionWithFlipX(!flipX_);
}

RefPtr<CCFlipY> CCFlipY::actionWithFlipY(bool flipY) {
    return makeInit<CCFlipY>(&CCFlipY::initWithFlipY, flipY);
}

bool CCFlipY::initWithFlipY(bool flipY) {
    if (!CCActionInstant::init()) return false;
    flipY_ = flipY;
    return true;
}

RefPtr<CCAction> CCFlipY::copy() const {
    return actionWithFlipY(flipY_);
}

void CCFlipY::update(double /*t*/) {
    if (auto* sprite = dynamic_cast<CCSprite*>(target())) sprite->setFlipY(flipY_);
}

RefPtr<CCFiniteTimeAction> CCFlipY::reverse() const {
    // Same rule as CCFlipX::reverse, on the vertical flag.
    return actionWithFlipY(!flipY_);
}

RefPtr<CCPlace> CCPlace::actionWithPosition(CGPoint position) {
    return makeInit<CCPlace>(&CCPlace::initWithPosition, position);
}

bool CCPlace::initWithPosition(CGPoint position) {
    if (!CCActionInstant::init()) return false;
    position_ = position;
    return true;
}

RefPtr<CCAction> CCPlace::copy() const {
    return actionWithPosition(position_);
}

void CCPlace::update(double /*t*/) {
    // There is no reverse override, so the inherited reverse is a copy that places the node at the
    // same point.
    targetNode()->setPosition(position_);
}

// ---- call actions ----------------------------------------------------------------------------

namespace {

// Every call class reports under the "CCCallFunc" tag, whichever subclass did the check.
void checkReceiver(bool accepted) {
    if (!accepted) throw CCException("CCCallFunc", "the receiver is not of the selector's class");
}

} // namespace

bool CCCallFunc::initWithSelector(CCObject* receiver, SEL_CallFunc selector) {
    if (!CCActionInstant::init()) return false;
    targetCallback_ = retainRef(receiver);
    selector_ = selector;
    return true;
}

// Defined out of line so that releasing the retained receiver happens here.
CCCallFunc::~CCCallFunc() = default;

void CCCallFunc::setTargetCallback(CCObject* receiver) {
    // Checked before the assignment, so a rejected receiver leaves the current one in place.
    checkReceiver(acceptsReceiver(receiver));
    targetCallback_ = retainRef(receiver);
}

RefPtr<CCAction> CCCallFunc::copy() const {
    // Made from the values of an action that was typed when it was made.
    auto action = makeRef<CCCallFunc>();
    // Both actions refer to the same receiver object; a failed initialiser gives nullptr.
    if (!action->initWithSelector(targetCallback_.get(), selector_)) return nullptr;
    return action;
}

void CCCallFunc::update(double /*t*/) {
    execute();
}

void CCCallFunc::execute() {
    // Held for the call: the callback may replace the receiver.
    const RefPtr<CCObject> receiver = targetCallback_;
    // The subclasses initialise this class with an empty SEL_CallFunc and keep their real selector
    // themselves, so this test also skips an unset selector.
    if (receiver && selector_) selector_(receiver.get());
}

// selectorName is virtual, so each subclass reports the selector it actually calls.
std::string CCCallFunc::description() const {
    return ccFormat("<%s = %p | Tag = %ld | selector = %s>", className().c_str(),
                    static_cast<const void*>(this), tag(), selectorName());
}

bool CCCallFuncN::initWithSelector(CCObject* receiver, SEL_CallFuncN selector) {
    // The base is given an empty selector. This class's own selector_ holds the real one, and both
    // execute and acceptsReceiver are overridden to use it.
    if (!CCCallFunc::initWithSelector(receiver, SEL_CallFunc())) return false;
    selector_ = selector;
    return true;
}

RefPtr<CCAction> CCCallFuncN::copy() const {
    // Made from the values of an action that was typed when it was made.
    auto action = makeRef<CCCallFuncN>();
    // The receiver is reached through the accessor because the base field is private.
    if (!action->initWithSelector(targetCallback(), selector_)) return nullptr;
    return action;
}

void CCCallFuncN::execute() {
    // A local strong reference, as in the base execute, keeps the receiver alive through the call.
    const RefPtr<CCObject> receiver = retainRef(targetCallback());
    if (receiver && selector_) selector_(receiver.get(), targetNode());
}

bool CCCallFuncND::initWithSelector(CCObject* receiver, SEL_CallFuncND selector, void* data) {
    // Both inherited selector_ fields stay empty; callbackMethod_ holds the method execute calls.
    if (!CCCallFuncN::initWithSelector(receiver, SEL_CallFuncN())) return false;
    // The pointer is carried, not owned: nothing here frees it.
    data_ = data;
    callbackMethod_ = selector;
    return true;
}

RefPtr<CCAction> CCCallFuncND::copy() const {
    // Made from the values of an action that was typed when it was made.
    auto action = makeRef<CCCallFuncND>();
    // The copy carries the same data pointer, so both actions hand the same memory to the
    // callback.
    if (!action->initWithSelector(targetCallback(), callbackMethod_, data_)) return nullptr;
    return action;
}

void CCCallFuncND::setCallbackMethod(SEL_CallFuncND method) {
    // Checked against the current receiver before storing; when the check throws, the old method
    // stays.
    checkReceiver(method.accepts(targetCallback()));
    callbackMethod_ = method;
}

void CCCallFuncND::execute() {
    const RefPtr<CCObject> receiver = retainRef(targetCallback());
    if (receiver && callbackMethod_) callbackMethod_(receiver.get(), targetNode(), data_);
}

bool CCCallFuncO::initWithSelector(CCObject* receiver, SEL_CallFuncO selector, CCObject* object) {
    if (!CCCallFunc::initWithSelector(receiver, SEL_CallFunc())) return false;
    selector_ = selector;
    object_ = retainRef(object);
    return true;
}

CCCallFuncO::~CCCallFuncO() = default;

void CCCallFuncO::setObject(CCObject* object) {
    // A null object is allowed; execute then passes nullptr to the selector.
    object_ = retainRef(object);
}

RefPtr<CCAction> CCCallFuncO::copy() const {
    // Made from the values of an action that was typed when it was made.
    auto action = makeRef<CCCallFuncO>();
    if (!action->initWithSelector(targetCallback(), selector_, object_.get())) return nullptr;
    return action;
}

void CCCallFuncO::execute() {
    const RefPtr<CCObject> receiver = retainRef(targetCallback());
    // Held for the call, so a callback that replaces the object through setObject does not release
    // the one being passed.
    const RefPtr<CCObject> object = object_;
    if (receiver && selector_) selector_(receiver.get(), object.get());
}

// ---- block actions -----------------------------------------------------------------------------

RefPtr<CCCallBlock> CCCallBlock::actionWithBlock(Block block) {
    return makeInit<CCCallBlock>(&CCCallBlock::initWithBlock, std::move(block));
}

bool CCCallBlock::initWithBlock(Block block) {
    if (!CCActionInstant::init()) return false;
    block_ = std::move(block);
    return true;
}

RefPtr<CCAction> CCCallBlock::copy() const {
    // Copying the std::function copies the callable with its captures; captures by reference or
    // pointer still refer to the same things.
    return actionWithBlock(block_);
}

void CCCallBlock::update(double /*t*/) {
    execute();
}

void CCCallBlock::execute() {
    // An empty std::function is skipped instead of being called.
    if (block_) block_();
}

RefPtr<CCCallBlockN> CCCallBlockN::actionWithBlock(Block block) {
    return makeInit<CCCallBlockN>(&CCCallBlockN::initWithBlock, std::move(block));
}

bool CCCallBlockN::initWithBlock(Block block) {
    if (!CCActionInstant::init()) return false;
    block_ = std::move(block);
    return true;
}

RefPtr<CCAction> CCCallBlockN::copy() const {
    return actionWithBlock(block_);
}

void CCCallBlockN::update(double /*t*/) {
    execute();
}

void CCCallBlockN::execute() {
    // Receives the node the action runs on.
    if (block_) block_(targetNode());
}

RefPtr<CCCallBlockO> CCCallBlockO::actionWithBlock(Block block, CCObject* object) {
    return makeInit<CCCallBlockO>(&CCCallBlockO::initWithBlock, std::move(block), object);
}

bool CCCallBlockO::initWithBlock(Block block, CCObject* object) {
    if (!CCActionInstant::init()) return false;
    block_ = std::move(block);
    object_ = retainRef(object);
    return true;
}

CCCallBlockO::~CCCallBlockO() = default;

void CCCallBlockO::setObject(CCObject* object) {
    object_ = retainRef(object);
}

RefPtr<CCAction> CCCallBlockO::copy() const {
    return actionWithBlock(block_, object_.get());
}

void CCCallBlockO::update(double /*t*/) {
    execute();
}

void CCCallBlockO::execute() {
    // Passes the retained object, or nullptr when none was given.
    if (block_) block_(object_.get());
}
