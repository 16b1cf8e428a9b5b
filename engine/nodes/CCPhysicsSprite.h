#pragma once
// A sprite meant to be moved by a physics body: it keeps the body's wish to
// leave the sprite's rotation alone (`ignoreBodyRotation`, a plain flag here:
// the engine has no physics) and counts as dirty at every question, so a
// sprite batch node recomputes its quad on every update even when nothing
// told the sprite that it moved (a body writes the node's fields directly).
//
//     auto crate = CCPhysicsSprite::spriteWithTexture(texture, CGRectMake(0, 0, 32, 32));
//     batch->addChild(crate.get());
//
// It costs its batch the full update of a sprite every frame: use it only
// for sprites that something outside the engine moves.

#include <string_view>

#include "engine/nodes/CCSprite.h"

class CCPhysicsSprite : public CCSprite {
public:
    CC_CONSTRUCTOR(CCPhysicsSprite, node)
    static RefPtr<CCPhysicsSprite> spriteWithTexture(CCTexture2D* texture);
    static RefPtr<CCPhysicsSprite> spriteWithTexture(CCTexture2D* texture, CGRect rect);
    static RefPtr<CCPhysicsSprite> spriteWithSpriteFrame(CCSpriteFrame* frame);
    // An empty sprite when the shared sprite-frame cache has no such frame.
    static RefPtr<CCPhysicsSprite> spriteWithSpriteFrameName(std::string_view name);

    CCPhysicsSprite() = default;

    bool ignoreBodyRotation() const noexcept { return ignoreBodyRotation_; }
    void setIgnoreBodyRotation(bool ignore) noexcept { ignoreBodyRotation_ = ignore; }

    bool dirty() const override { return true; }

protected:
    ~CCPhysicsSprite() override = default;

private:
    bool ignoreBodyRotation_ = false;
};
