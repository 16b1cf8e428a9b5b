#pragma once
// The shared sprite-frame cache: reads sprite-sheet property lists (frame
// formats 0 to 3) into named frames, keeps the aliases of format 3, remembers
// which sheets it has read and hands frames out by name.
//
//     CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile("element.plist");
//     auto ball = CCSprite::spriteWithSpriteFrameName("ball.png");
//
// Reading a sheet does not load its texture: its frames carry the texture's
// file name and the first sprite that asks loads it through the texture cache.
//
// Sheets are outside input. One that is missing, does not parse, has no
// "frames" dictionary, an unknown "format" or a "textureFileName" that
// would lead out of the sheet's directory adds no frame, is reported with one
// line on stderr ("tavrine: CCSpriteFrameCache: ...") and is not recorded as
// read, so a later request tries it again. A frame entry that is not a
// dictionary is skipped; values of the wrong kind read as zero.
//
// Main thread only.

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/CCObject.h"
#include "engine/nodes/CCSpriteFrame.h"
#include "platform/plist/PropertyList.h"

class CCSpriteFrameCache : public CCObject {
public:
    // The shared cache, made on the first call.
    static CCSpriteFrameCache* sharedSpriteFrameCache();
    // Drops the shared cache (frames live on while sprites hold them).
    static void purgeSharedSpriteFrameCache();

    CCSpriteFrameCache() = default;
    virtual bool init();
    std::string description() const override;

    // The frames of a sheet dictionary, made with the texture file name (the
    // texture is loaded when a sprite asks for it) or with the texture (none
    // when it is null). Each replaces a frame of the same name. False, adding
    // nothing, when the dictionary is no sheet of a known format.
    bool addSpriteFramesWithDictionary(const platform::plist::Dictionary& dictionary,
                                       std::string_view textureFilename);
    bool addSpriteFramesWithDictionary(const platform::plist::Dictionary& dictionary, CCTexture2D* texture);
    // The same for a sheet file found through the file lookup, once per name
    // (as given) until a removal forgets the names read. True when the sheet
    // was read now or before.
    bool addSpriteFramesWithFile(std::string_view plist, std::string_view textureFilename);
    bool addSpriteFramesWithFile(std::string_view plist, CCTexture2D* texture);
    // The texture file is the metadata's "textureFileName" in the sheet's
    // directory, or else the sheet's name with the extension "png".
    bool addSpriteFramesWithFile(std::string_view plist);

    // Stores the frame under the name, replacing any.
    void addSpriteFrame(CCSpriteFrame* frame, std::string_view name);

    // Forgets every frame, alias and sheet name.
    void removeSpriteFrames();
    // Drops every frame that nothing but the cache holds; when one went, the
    // sheet names are forgotten too, so that sheets can be read again.
    void removeUnusedSpriteFrames();
    // An alias removes the frame it names and itself (other aliases stay).
    // The sheet names are forgotten.
    void removeSpriteFrameByName(std::string_view name);
    // The frames the sheet lists (its aliases stay), and its name.
    void removeSpriteFramesFromFile(std::string_view plist);
    void removeSpriteFramesFromDictionary(const platform::plist::Dictionary& dictionary);
    // Every frame whose texture is this very texture.
    void removeSpriteFramesFromTexture(CCTexture2D* texture);

    // The frame under the name, else under the name the alias maps to; nullptr
    // when neither exists.
    CCSpriteFrame* spriteFrameByName(std::string_view name) const;

    // Names of the sheets read.
    bool isLoaded(std::string_view plist) const { return loadedFilenames_.contains(std::string(plist)); }

protected:
    ~CCSpriteFrameCache() override = default;

private:
    struct StringHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    template <class V> using StringMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

    // A texture by file name, by object, or none (both empty).
    struct TextureReference {
        std::string_view filename;
        CCTexture2D* texture = nullptr;
    };
    bool addFrames(const platform::plist::Dictionary& dictionary, TextureReference reference,
                   std::string* error);
    bool addFramesFromFile(std::string_view plist, TextureReference reference, bool textureFromSheet);
    static void report(std::string_view plist, std::string_view reason);

    StringMap<RefPtr<CCSpriteFrame>> spriteFrames_;
    StringMap<std::string> spriteFramesAliases_;
    std::unordered_set<std::string> loadedFilenames_;
};
