/*
 * Forwards mute and enable changes to an ordered list of targets that adopt
 * CDAudioInterruptProtocol. Each entry pairs a retaining reference with the pointer dynamic_cast
 * found, so forwarding needs no cast and removal matches the object pointer.
 */
#include "sound/CDAudioInterruptTargetGroup.h"

#include <algorithm>

bool CDAudioInterruptTargetGroup::init() {
    mute_ = false;
    enabled_ = true;
    children_.reserve(32);
    return true;
}

void CDAudioInterruptTargetGroup::addAudioInterruptTarget(CCObject* target) {
    auto* interrupt = dynamic_cast<CDAudioInterruptProtocol*>(target);
    if (!interrupt) return;
    interrupt->setMute(mute_);
    interrupt->setEnabled(enabled_);
    children_.emplace_back(RefPtr<CCObject>::retain(target), interrupt);
}

void CDAudioInterruptTargetGroup::removeAudioInterruptTarget(CCObject* target) {
    const auto it = std::find_if(children_.begin(), children_.end(),
                                 [&](const auto& child) { return child.first == target; });
    // Only the first match goes; a target added twice stays in the list once.
    if (it != children_.end()) children_.erase(it);
}

void CDAudioInterruptTargetGroup::setMute(bool mute) {
    // Unchanged values return early, so targets are not called again.
    if (mute == mute_) return;
    mute_ = mute;
    // A target may change the list from its setter: walk a copy.
    const auto children = children_;
    for (const auto& child : children)
        child.second->setMute(mute);
}

void CDAudioInterruptTargetGroup::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    const auto children = children_;
    for (const auto& child : children)
        child.second->setEnabled(enabled);
}
