#pragma once
// Passes mute and enable switches on to a list of targets, in the order they
// were added. The group holds its targets.

#include "sound/CDSoundEngine.h"

#include <utility>
#include <vector>

class CDAudioInterruptTargetGroup : public CCObject, public CDAudioInterruptProtocol {
public:
    CC_CONSTRUCTOR(CDAudioInterruptTargetGroup, node)
    virtual bool init();

    // The target (an object adopting CDAudioInterruptProtocol) first takes the
    // group's current values. Objects without the protocol are ignored.
    void addAudioInterruptTarget(CCObject* target);
    void removeAudioInterruptTarget(CCObject* target);

    bool mute() const override { return mute_; }
    void setMute(bool mute) override;
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;

private:
    bool mute_ = false;
    bool enabled_ = true;
    std::vector<std::pair<RefPtr<CCObject>, CDAudioInterruptProtocol*>> children_;
};
