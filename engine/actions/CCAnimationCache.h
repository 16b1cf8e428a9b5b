#pragma once
// Named frame animations, added in code or read from animation lists
// (property lists, formats 1 and 2):
//
//     CCAnimationCache::sharedAnimationCache()->addAnimationsWithFile("animations.plist");
//     auto walk = CCAnimationCache::sharedAnimationCache()->animationByName("walk");
//
// A list that cannot be read adds nothing and says why in the log
// (`ANIMATION_LIST_FAILED`). Sprite-sheet names inside a list are resource
// names: one that is absolute or climbs with ".." is refused.

#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/actions/CCAnimation.h"

class CCAnimationCache : public CCObject {
public:
    // Made on first use; the director's end purges it.
    static CCAnimationCache* sharedAnimationCache();
    static void purgeSharedAnimationCache();

    CCAnimationCache() = default;
    virtual bool init();

    // Replaces an animation of the same name.
    void addAnimation(CCAnimation* animation, std::string_view name);
    void removeAnimationByName(std::string_view name);
    CCAnimation* animationByName(std::string_view name) const;

    void addAnimationsWithFile(std::string_view plist);
    // The lists' animations go to the shared cache, whichever cache reads them.
    void addAnimationsWithDictionary(const platform::plist::Dictionary& dictionary);
    void parseVersion1(const platform::plist::Dictionary& animations);
    void parseVersion2(const platform::plist::Dictionary& animations);

    std::size_t count() const noexcept { return animations_.size(); }
    std::string description() const override;

protected:
    ~CCAnimationCache() override;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, RefPtr<CCAnimation>, Hash, std::equal_to<>> animations_;
};
