/*
 * Builds physics sprites through each of the sprite's initialisers, and returns null when the
 * chosen initialiser fails.
 */
#include "engine/nodes/CCPhysicsSprite.h"

namespace {

// The sprite initialisers are overloaded: name the one each constructor runs.
template <class... A> RefPtr<CCPhysicsSprite> makePhysicsSprite(bool (CCSprite::*init)(A...), A... args) {
    auto sprite = makeRef<CCPhysicsSprite>();
    // Runs the chosen sprite initialiser on the new object; a false answer gives null instead of a
    // half-made sprite.
    if (!(sprite.get()->*init)(args...)) return nullptr;
    return sprite;
}

} // namespace

RefPtr<CCPhysicsSprite> CCPhysicsSprite::spriteWithTexture(CCTexture2D* texture) {
    // The explicit template arguments pick which overload of initWithTexture the member pointer
    // names, since an overloaded name cannot deduce them.
    return makePhysicsSprite<CCTexture2D*>(&CCSprite::initWithTexture, texture);
}

RefPtr<CCPhysicsSprite> CCPhysicsSprite::spriteWithTexture(CCTexture2D* texture, CGRect rect) {
    return makePhysicsSprite<CCTexture2D*, CGRect>(&CCSprite::initWithTexture, texture, rect);
}

RefPtr<CCPhysicsSprite> CCPhysicsSprite::spriteWithSpriteFrame(CCSpriteFrame* frame) {
    return makePhysicsSprite<CCSpriteFrame*>(&CCSprite::initWithSpriteFrame, frame);
}

RefPtr<CCPhysicsSprite> CCPhysicsSprite::spriteWithSpriteFrameName(std::string_view name) {
    return makePhysicsSprite<std::string_view>(&CCSprite::initWithSpriteFrameName, name);
}
