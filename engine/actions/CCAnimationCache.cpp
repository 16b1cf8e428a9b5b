/*
 * Keeps named animations in one shared cache and fills it from property-list files.
 * addAnimationsWithFile resolves the path and reads the file into a dictionary.
 * addAnimationsWithDictionary first loads any listed sprite sheets into the sprite-frame cache,
 * then picks a parser by format. The parsers look frames up by name in that sprite-frame cache,
 * build CCAnimation objects and store them in the shared cache under their keys. Problems are
 * logged and cause only the affected file, sheet, frame or animation to be skipped.
 */
#include "engine/actions/CCAnimationCache.h"

#include "engine/core/CCFileUtils.h"
#include "engine/core/ccFormat.h"
#include "engine/core/ccShared.h"
#include "engine/nodes/CCSpriteFrame.h"
#include "engine/nodes/CCSpriteFrameCache.h"
#include "engine/support/ResourceName.h"
#include "platform/core/ccLog.h"

using platform::plist::Dictionary;
using platform::plist::Value;

CCAnimationCache* CCAnimationCache::sharedAnimationCache() {
    // The factory runs only when no shared instance exists yet, building the cache through init.
    return engine::sharedInstance<CCAnimationCache>(
        [] { return makeInit<CCAnimationCache>(&CCAnimationCache::init); });
}

void CCAnimationCache::purgeSharedAnimationCache() {
    engine::purgeShared<CCAnimationCache>();
}

CCAnimationCache::~CCAnimationCache() = default;

bool CCAnimationCache::init() {
    // Pre-sizes the table for about twenty names; lookups behave the same without it.
    animations_.reserve(20);
    return true;
}

void CCAnimationCache::addAnimation(CCAnimation* animation, std::string_view name) {
    if (!animation) return;
    // A null animation is ignored, so it never clears an existing name. Adding under a taken name
    // drops the cache's reference to the old animation.
    animations_.insert_or_assign(std::string(name), retainRef(animation));
}

void CCAnimationCache::removeAnimationByName(std::string_view name) {
    // The transparent Hash and std::equal_to<> let a string_view be looked up without building a
    // std::string. A missing name does nothing.
    if (const auto it = animations_.find(name); it != animations_.end()) animations_.erase(it);
}

CCAnimation* CCAnimationCache::animationByName(std::string_view name) const {
    // The pointer returned below is not retained. It stays valid only while something keeps the
    // animation alive, and removing or replacing the name drops the cache's hold.
    const auto it = animations_.find(name);
    return it == animations_.end() ? nullptr : it->second.get();
}

void CCAnimationCache::addAnimationsWithFile(std::string_view plist) {
    // The name is turned into a full path first; no path means nothing is read.
    const std::optional<std::string> path = CCFileUtils::sharedFileUtils()->fullPathForFilename(plist);
    if (!path) {
        ccLog(CCLogLevel::Error, CCLogItem::ANIMATION_LIST_FAILED, "CCAnimationCache: no file \"%.*s\"",
              static_cast<int>(plist.size()), plist.data());
        return;
    }
    std::string error;
    // The reader fills error, which is quoted in the log line below.
    const std::optional<Dictionary> dictionary = platform::plist::readDictionaryFile(*path, &error);
    if (!dictionary) {
        ccLog(CCLogLevel::Error, CCLogItem::ANIMATION_LIST_FAILED,
              "CCAnimationCache: cannot read \"%.*s\": %s", static_cast<int>(plist.size()), plist.data(),
              error.c_str());
        return;
    }
    addAnimationsWithDictionary(*dictionary);
}

void CCAnimationCache::addAnimationsWithDictionary(const Dictionary& dictionary) {
    // Without an "animations" dictionary nothing is loaded, not even the sprite sheets.
    const Dictionary* animations = dictionary.dictionary("animations");
    if (!animations) {
        ccLog(CCLogLevel::Warning, CCLogItem::ANIMATION_LIST_FAILED,
              "CCAnimationCache: no \"animations\" in the list");
        return;
    }
    // A list without "properties" is read as format 1. One with "properties" but no "format" gets
    // 0 and is refused below.
    long version = 1;
    if (const Dictionary* properties = dictionary.dictionary("properties")) {
        const Value* format = properties->find("format");
        version = format ? format->intValue() : 0;
        if (const platform::plist::ValueArray* sheets = properties->array("spritesheets"))
            for (const Value& sheet : *sheets) {
                // A non-string entry gives whatever stringValue returns, which must then pass the
                // name check.
                const std::string name = sheet.stringValue();
                // Resource names only: never a path elsewhere on disk.
                if (!support::isContainedResourceName(name)) {
                    ccLog(CCLogLevel::Warning, CCLogItem::ANIMATION_LIST_FAILED,
                          "CCAnimationCache: sprite sheet \"%s\" is not a resource name", name.c_str());
                    continue;
                }
                // Sheets are loaded before parsing so that the parsers' spriteFrameByName lookups
                // can find the frames these sheets define.
                CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(name);
            }
    }
    // An unsupported format adds no animations, but sheets loaded above stay in the sprite-frame
    // cache.
    switch (version) {
    case 1:
        parseVersion1(*animations);
        break;
    case 2:
        parseVersion2(*animations);
        break;
    default:
        ccLog(CCLogLevel::Warning, CCLogItem::ANIMATION_LIST_FAILED,
              "CCAnimationCache: unsupported animation list format %ld", version);
        break;
    }
}

void CCAnimationCache::parseVersion1(const Dictionary& animations) {
    CCSpriteFrameCache* frameCache = CCSpriteFrameCache::sharedSpriteFrameCache();
    // In format 1 each entry has an array of frame names and one "delay"; every frame is one unit
    // long and the animation plays once.
    for (const auto& [name, value] : animations) {
        const Dictionary* animation = value.dictionary();
        // Entries that are not dictionaries, or that have no "frames" array, are skipped.
        const platform::plist::ValueArray* names = animation ? animation->array("frames") : nullptr;
        if (!names) continue;
        std::vector<CCAnimationFrame*> frames;
        // held owns the new frames until the animation retains them, since frames carries only raw
        // pointers to the factory.
        std::vector<RefPtr<CCAnimationFrame>> held;
        // Names missing from the sprite-frame cache are dropped without a log line.
        for (const Value& frameName : *names)
            if (CCSpriteFrame* spriteFrame = frameCache->spriteFrameByName(frameName.stringValue())) {
                held.push_back(CCAnimationFrame::frameWithSpriteFrame(spriteFrame, 1.0f, {}));
                frames.push_back(held.back().get());
            }
        // An animation with no frame left is not added.
        if (frames.empty()) continue;
        // A missing "delay" gives 0 seconds per unit, a loop of no length.
        const Value* delay = animation->find("delay");
        RefPtr<CCAnimation> made =
            CCAnimation::animationWithAnimationFrames(frames, delay ? delay->floatValue() : 0.0f, 1);
        // The animation goes to the shared cache, not to this one.
        sharedAnimationCache()->addAnimation(made.get(), name);
    }
}

void CCAnimationCache::parseVersion2(const Dictionary& animations) {
    CCSpriteFrameCache* frameCache = CCSpriteFrameCache::sharedSpriteFrameCache();
    for (const auto& [name, value] : animations) {
        const Dictionary* animation = value.dictionary();
        // In format 2 each frame is its own dictionary with a sprite frame name, delay units and
        // optional notification info.
        const platform::plist::ValueArray* entries = animation ? animation->array("frames") : nullptr;
        if (!entries) continue;
        std::vector<CCAnimationFrame*> frames;
        std::vector<RefPtr<CCAnimationFrame>> held;
        for (const Value& entry : *entries) {
            const Dictionary* frame = entry.dictionary();
            // Non-dictionary entries are skipped.
            if (!frame) continue;
            const Value* spriteFrameName = frame->find("spriteframe");
            CCSpriteFrame* spriteFrame =
                spriteFrameName ? frameCache->spriteFrameByName(spriteFrameName->stringValue()) : nullptr;
            // Frames whose sprite frame is unknown are skipped. Unlike format 1, an animation left
            // with no frames is still added.
            if (!spriteFrame) continue;
            // A missing "delayUnits" gives 0, a frame that takes no time.
            const Value* units = frame->find("delayUnits");
            std::optional<CCAnimationUserInfo> userInfo;
            // The "notification" dictionary becomes the frame's user info and is posted when the
            // frame is shown.
            if (const Dictionary* notification = frame->dictionary("notification")) userInfo = *notification;
            held.push_back(CCAnimationFrame::frameWithSpriteFrame(
                spriteFrame, units ? units->floatValue() : 0.0f, std::move(userInfo)));
            frames.push_back(held.back().get());
        }
        const Value* delayPerUnit = animation->find("delayPerUnit");
        const Value* loops = animation->find("loops");
        const Value* restore = animation->find("restoreOriginalFrame");
        // A missing "loops" means 1. Negative counts clamp to 0, so -2 gives 0 loops and an action
        // of no length.
        const long long loopCount = loops ? loops->integerValue() : 1;
        RefPtr<CCAnimation> made = CCAnimation::animationWithAnimationFrames(
            frames, delayPerUnit ? delayPerUnit->floatValue() : 0.0f,
            static_cast<std::uint64_t>(loopCount < 0 ? 0 : loopCount));
        // The restore flag is set only when the key is present and true.
        made->setRestoreOriginalFrame(restore && restore->boolValue());
        // As in format 1, the result goes to the shared cache.
        sharedAnimationCache()->addAnimation(made.get(), name);
    }
}

std::string CCAnimationCache::description() const {
    return ccFormat("<%s = %p | num of animations =  %lu>", className().c_str(),
                    static_cast<const void*>(this), static_cast<unsigned long>(animations_.size()));
}
