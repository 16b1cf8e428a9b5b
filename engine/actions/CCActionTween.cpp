/*
 * An interval action that computes a float from its from/to pair on each update and hands it to
 * the target by key. The value goes first to CCTweenTarget::setNumberForKey, then to the node
 * setters and opacity in setNodeNumber. If neither accepts the key, update throws CCException.
 */
#include "engine/actions/CCActionTween.h"

#include "engine/actions/CCActionInterval.h"
#include "engine/nodes/CCNode.h"
#include "engine/nodes/CCNodeRGBA.h"

namespace {

// The node's own number properties by name.
bool setNodeNumber(CCObject* target, std::string_view key, float value) {
    // A node whose key isn't in the table still falls through to the opacity check below, which
    // needs the colour interface rather than CCNode.
    auto* node = dynamic_cast<CCNode*>(target);
    if (node) {
        using Setter = void (CCNode::*)(float);
        static const struct {
            std::string_view key;
            Setter set;
        } kSetters[] = {
            {"rotation", &CCNode::setRotation},   {"rotationX", &CCNode::setRotationX},
            {"rotationY", &CCNode::setRotationY}, {"scale", &CCNode::setScale},
            {"scaleX", &CCNode::setScaleX},       {"scaleY", &CCNode::setScaleY},
            {"skewX", &CCNode::setSkewX},         {"skewY", &CCNode::setSkewY},
            {"vertexZ", &CCNode::setVertexZ},
        };
        for (const auto& entry : kSetters) {
            if (entry.key == key) {
                (node->*entry.set)(value);
                return true;
            }
        }
    }
    auto* rgba = dynamic_cast<CCRGBAProtocol*>(target);
    if (rgba && key == "opacity") {
        rgba->setOpacity(engine::clampToByte(value));
        return true;
    }
    return false;
}

} // namespace

RefPtr<CCActionTween> CCActionTween::actionWithDuration(double duration, std::string key, float from,
                                                        float to) {
    auto action = makeRef<CCActionTween>();
    return action->initWithDuration(duration, std::move(key), from, to) ? action : nullptr;
}

bool CCActionTween::initWithDuration(double duration, std::string key, float from, float to) {
    if (!CCActionInterval::initWithDuration(duration)) return false;
    key_ = std::move(key);
    from_ = from;
    to_ = to;
    return true;
}

RefPtr<CCAction> CCActionTween::copy() const {
    return actionWithDuration(duration(), key_, from_, to_);
}

void CCActionTween::startWithTarget(CCObject* target) {
    CCActionInterval::startWithTarget(target);
    // delta_ is computed only here, so update relies on startWithTarget having run.
    delta_ = to_ - from_;
}

void CCActionTween::update(double t) {
    // Counted back from to_ so that t = 1 gives exactly to_. From 10 to 30 at t = 0.25, delta_ is
    // 20 and the value is 30 − 20 × 0.75 = 15.
    const float value = to_ - delta_ * static_cast<float>(1 - t);
    auto* tweenable = dynamic_cast<CCTweenTarget*>(target());
    if (tweenable && tweenable->setNumberForKey(key_, value)) return;
    if (setNodeNumber(target(), key_, value)) return;
    throw CCException("CCActionTween", "the target has no number property named \"" + key_ + "\"");
}

RefPtr<CCFiniteTimeAction> CCActionTween::reverse() const {
    return actionWithDuration(duration(), key_, to_, from_);
}
