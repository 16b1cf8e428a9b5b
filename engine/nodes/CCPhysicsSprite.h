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

#include "engine/nodes/CCSprite.h"

class CCPhysicsSprite : public CCSprite {
public:
    // Every creation method of a sprite, answering physics sprites.
    CC_SPRITE_CONSTRUCTORS(CCPhysicsSprite)

    CCPhysicsSprite() = default;

    bool ignoreBodyRotation() const noexcept { return ignoreBodyRotation_; }
    void setIgnoreBodyRotation(bool ignore) noexcept { ignoreBodyRotation_ = ignore; }

    bool dirty() const override { return true; }

protected:
    ~CCPhysicsSprite() override = default;

private:
    bool ignoreBodyRotation_ = false;
};
