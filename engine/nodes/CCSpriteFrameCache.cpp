/*
 * Turns sprite-sheet property lists into named frames in spriteFrames_, with format-3 aliases in
 * spriteFramesAliases_ and the names of sheets read in loadedFilenames_. Every add path ends in
 * addFrames, which checks the format and the "frames" dictionary before touching any map and then
 * decodes each entry by format. File requests first pass through addFramesFromFile, which skips
 * names already read, finds and parses the file, picks the texture file and records the name only
 * on success. Several removals forget sheet names so that a later add reads the sheet again;
 * lookups try the frame name, then the alias.
 */
#include "engine/nodes/CCSpriteFrameCache.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "engine/core/CCFileUtils.h"
#include "engine/core/ccFormat.h"
#include "engine/core/ccShared.h"
#include "engine/support/ResourceName.h"
#include "platform/core/ccLog.h"

namespace plist = platform::plist;

namespace {

// Absent keys and values of another kind read as zero.
double number(const plist::Dictionary& d, std::string_view key) {
    const plist::Value* v = d.find(key);
    return v ? v->doubleValue() : 0;
}

// The absolute value of an integer entry, without overflow at the extremes.
double absInteger(const plist::Dictionary& d, std::string_view key) {
    const plist::Value* v = d.find(key);
    if (!v) return 0;
    const long long i = v->integerValue();
    // llabs of the smallest long long has no representable result, so that one value maps to the
    // largest instead; -40 gives 40.
    return static_cast<double>(
        i == std::numeric_limits<long long>::min() ? std::numeric_limits<long long>::max() : std::llabs(i));
}

bool flag(const plist::Dictionary& d, std::string_view key) {
    const plist::Value* v = d.find(key);
    return v && v->boolValue();
}

CGPoint point(const plist::Dictionary& d, std::string_view key) {
    const plist::Value* v = d.find(key);
    if (!v) return CGPointZero;
    const plist::Point p = v->pointValue();
    return {p.x, p.y};
}

CGSize size(const plist::Dictionary& d, std::string_view key) {
    const plist::Value* v = d.find(key);
    if (!v) return CGSizeZero;
    const plist::Size s = v->sizeValue();
    return {s.width, s.height};
}

CGRect rect(const plist::Dictionary& d, std::string_view key) {
    const plist::Value* v = d.find(key);
    if (!v) return CGRectZero;
    const plist::Rect r = v->rectValue();
    return {{r.origin.x, r.origin.y}, {r.size.width, r.size.height}};
}

// The path with the extension of its last component replaced by `extension`.
std::string replaceExtension(std::string_view path, std::string_view extension) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot counts only inside the last component and not as its first character: "ui/sheet.plist"
    // gives "ui/sheet.png", "a.b/sheet" gives "a.b/sheet.png", and "ui/.sheet" gives
    // "ui/.sheet.png".
    const bool hasExtension =
        dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash + 1);
    std::string out(hasExtension ? path.substr(0, dot) : path);
    out += '.';
    out += extension;
    return out;
}

} // namespace

// ---- shared instance ------------------------------------------------------------

CCSpriteFrameCache* CCSpriteFrameCache::sharedSpriteFrameCache() {
    // Created on first use, with init as its initialiser.
    return engine::sharedInstance<CCSpriteFrameCache>(
        [] { return makeInit<CCSpriteFrameCache>(&CCSpriteFrameCache::init); });
}

void CCSpriteFrameCache::purgeSharedSpriteFrameCache() {
    engine::purgeShared<CCSpriteFrameCache>();
}

bool CCSpriteFrameCache::init() {
    // Starting sizes for the maps, not limits.
    spriteFrames_.reserve(100);
    spriteFramesAliases_.reserve(10);
    loadedFilenames_.reserve(30);
    return true;
}

std::string CCSpriteFrameCache::description() const {
    return ccFormat("<%s = %p | num of sprite frames =  %lu>", className().c_str(),
                    static_cast<const void*>(this), static_cast<unsigned long>(spriteFrames_.size()));
}

void CCSpriteFrameCache::report(std::string_view plist, std::string_view reason) {
    // The views are printed with %.*s and explicit lengths because a string_view need not end in a
    // null character.
    ccLog(CCLogLevel::Error, CCLogItem::SPRITE_SHEET_FAILED, "CCSpriteFrameCache: cannot read \"%.*s\": %.*s",
          static_cast<int>(plist.size()), plist.data(), static_cast<int>(reason.size()), reason.data());
}

// ---- reading sheets -------------------------------------------------------------------

bool CCSpriteFrameCache::addFrames(const plist::Dictionary& dictionary, TextureReference reference,
                                   std::string* error) {
    // A sheet without metadata, or metadata without "format", is read as format 0.
    long long format = 0;
    if (const plist::Value* metadataValue = dictionary.find("metadata")) {
        const plist::Dictionary* metadata = metadataValue->dictionary();
        if (!metadata) {
            *error = "\"metadata\" is not a dictionary";
            // Every failure returns before the loop below, so a rejected sheet adds neither frames
            // nor aliases.
            return false;
        }
        if (const plist::Value* f = metadata->find("format")) format = f->integerValue();
    }
    if (format < 0 || format > 3) {
        *error = ccFormat("frame format %lld is not supported", format);
        return false;
    }
    const plist::Dictionary* frames = dictionary.dictionary("frames");
    if (!frames) {
        *error = "no \"frames\" dictionary";
        return false;
    }

    // A later entry, or a later sheet, with the same frame name replaces the earlier frame.
    for (const auto& [name, value] : *frames) {
        const plist::Dictionary* f = value.dictionary();
        if (!f) continue;

        CGRect rectInPixels;
        bool rotated = false;
        CGPoint offset;
        CGSize originalSize;
        switch (format) {
        // Format 0 keeps each pixel value under its own key.
        case 0:
            rectInPixels =
                CGRectMake(static_cast<float>(number(*f, "x")), static_cast<float>(number(*f, "y")),
                           static_cast<float>(number(*f, "width")), static_cast<float>(number(*f, "height")));
            offset = {static_cast<float>(number(*f, "offsetX")), static_cast<float>(number(*f, "offsetY"))};
            // Some tools write negative untrimmed sizes; the size is their magnitude.
            originalSize = {absInteger(*f, "originalWidth"), absInteger(*f, "originalHeight")};
            break;
        case 1:
        case 2:
            rectInPixels = rect(*f, "frame");
            // Formats 1 and 2 share one layout; only format 2 reads the flag, so format 1 frames
            // are never rotated.
            rotated = format == 2 && flag(*f, "rotated");
            offset = point(*f, "offset");
            originalSize = size(*f, "sourceSize");
            break;
        default: // 3
            // Only the origin of textureRect is used; the size comes from spriteSize.
            rectInPixels = {rect(*f, "textureRect").origin, size(*f, "spriteSize")};
            rotated = flag(*f, "textureRotated");
            offset = point(*f, "spriteOffset");
            originalSize = size(*f, "spriteSourceSize");
            if (const plist::ValueArray* aliases = f->array("aliases")) {
                for (const plist::Value& alias : *aliases)
                    if (const std::string* aliasName = alias.string())
                        spriteFramesAliases_[*aliasName] = name;
            }
            break;
        }

        // A texture object wins over a file name; with neither, the frame has no texture and its
        // texture() yields nullptr.
        RefPtr<CCSpriteFrame> frame =
            reference.texture ? CCSpriteFrame::frameWithTexture(reference.texture, rectInPixels, rotated,
                                                                offset, originalSize)
            : !reference.filename.empty()
                ? CCSpriteFrame::frameWithTextureFilename(reference.filename, rectInPixels, rotated, offset,
                                                          originalSize)
                : CCSpriteFrame::frameWithTexture(nullptr, rectInPixels, rotated, offset, originalSize);
        spriteFrames_.insert_or_assign(name, std::move(frame));
    }
    return true;
}

bool CCSpriteFrameCache::addSpriteFramesWithDictionary(const plist::Dictionary& dictionary,
                                                       std::string_view textureFilename) {
    std::string error;
    if (addFrames(dictionary, {textureFilename, nullptr}, &error)) return true;
    // The log line names "dictionary" because no file is involved.
    report("dictionary", error);
    return false;
}

bool CCSpriteFrameCache::addSpriteFramesWithDictionary(const plist::Dictionary& dictionary,
                                                       CCTexture2D* texture) {
    std::string error;
    if (addFrames(dictionary, {{}, texture}, &error)) return true;
    report("dictionary", error);
    return false;
}

bool CCSpriteFrameCache::addFramesFromFile(std::string_view plist, TextureReference reference,
                                           bool textureFromSheet) {
    const std::string name(plist);
    // Keyed by the name exactly as given, so two spellings of one file are read separately.
    if (loadedFilenames_.contains(name)) return true;

    // A sheet file asked for again (every screen that names it) is tried
    // again, and said again only for a new reason.
    const auto reportOnce = [plist](std::string_view reason) {
        if (ccLogFirstTime(CCLogItem::SPRITE_SHEET_FAILED, plist, reason))
            CCSpriteFrameCache::report(plist, reason);
    };
    const std::optional<std::string> path = CCFileUtils::sharedFileUtils()->fullPathForFilename(plist);
    if (!path) {
        // Not recorded: the file may yet appear (a download, a later search path).
        reportOnce(CCFileUtils::sharedFileUtils()->whyNotFound(plist));
        return false;
    }
    std::string error;
    const std::optional<plist::Dictionary> dictionary = plist::readDictionaryFile(*path, &error);
    if (!dictionary) {
        reportOnce(error);
        return false;
    }

    std::string textureFile;
    if (textureFromSheet) {
        // Metadata that is missing or not a dictionary, or has no "textureFileName", falls through
        // to the sheet's own name with "png".
        const plist::Dictionary* metadata = dictionary->dictionary("metadata");
        const std::string* named = metadata ? metadata->string("textureFileName") : nullptr;
        if (named) {
            std::optional<std::string> beside = support::resourceNameBeside(plist, *named, &error);
            if (!beside) {
                // resourceNameBeside resolves the name against the sheet's directory; on failure
                // error holds the reason, logged with a "texture " prefix.
                reportOnce("texture " + error);
                return false;
            }
            textureFile = std::move(*beside);
        } else {
            textureFile = replaceExtension(plist, "png");
        }
        // reference.filename views textureFile, a local that lives until this function returns and
        // so outlasts addFrames, where each frame copies the name into its own string.
        reference.filename = textureFile;
    }

    if (!addFrames(*dictionary, reference, &error)) {
        reportOnce(error);
        return false;
    }
    // Recorded only after success, so each failure above leaves the sheet to be tried again on the
    // next request.
    loadedFilenames_.insert(name);
    ccLogForget(CCLogItem::SPRITE_SHEET_FAILED, plist);
    return true;
}

bool CCSpriteFrameCache::addSpriteFramesWithFile(std::string_view plist, std::string_view textureFilename) {
    return addFramesFromFile(plist, {textureFilename, nullptr}, false);
}

bool CCSpriteFrameCache::addSpriteFramesWithFile(std::string_view plist, CCTexture2D* texture) {
    return addFramesFromFile(plist, {{}, texture}, false);
}

bool CCSpriteFrameCache::addSpriteFramesWithFile(std::string_view plist) {
    // No texture is passed: the texture file is taken from the sheet itself.
    return addFramesFromFile(plist, {}, true);
}

void CCSpriteFrameCache::addSpriteFrame(CCSpriteFrame* frame, std::string_view name) {
    // retainRef gives the map its own reference to the frame; a frame already under the name is
    // released.
    spriteFrames_.insert_or_assign(std::string(name), retainRef(frame));
}

// ---- removing ----------------------------------------------------------------------------

void CCSpriteFrameCache::removeSpriteFrames() {
    spriteFrames_.clear();
    spriteFramesAliases_.clear();
    loadedFilenames_.clear();
}

void CCSpriteFrameCache::removeUnusedSpriteFrames() {
    bool removed = false;
    for (auto it = spriteFrames_.begin(); it != spriteFrames_.end();) {
        // A retain count of 1 means the map holds the only reference, so no sprite uses the frame.
        if (it->second->retainCount() == 1) {
            it = spriteFrames_.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    // All names are forgotten because no frame records which sheet it came from; a sheet that lost
    // frames can then be read again.
    if (removed) loadedFilenames_.clear();
}

void CCSpriteFrameCache::removeSpriteFrameByName(std::string_view name) {
    // Aliases are checked first here, whereas spriteFrameByName checks frame names first. Removing
    // a frame by its own name leaves aliases pointing at it, and those then find nothing.
    if (auto alias = spriteFramesAliases_.find(name); alias != spriteFramesAliases_.end()) {
        if (auto frame = spriteFrames_.find(alias->second); frame != spriteFrames_.end())
            spriteFrames_.erase(frame);
        spriteFramesAliases_.erase(alias);
    } else if (auto frame = spriteFrames_.find(name); frame != spriteFrames_.end()) {
        spriteFrames_.erase(frame);
    }
    // Forgotten even when no frame was removed.
    loadedFilenames_.clear();
}

void CCSpriteFrameCache::removeSpriteFramesFromFile(std::string_view plist) {
    // A sheet that cannot be found or parsed removes no frames, yet its name is still forgotten
    // below.
    if (const std::optional<std::string> path = CCFileUtils::sharedFileUtils()->fullPathForFilename(plist)) {
        if (const std::optional<plist::Dictionary> dictionary = plist::readDictionaryFile(*path))
            removeSpriteFramesFromDictionary(*dictionary);
    }
    loadedFilenames_.erase(std::string(plist));
}

void CCSpriteFrameCache::removeSpriteFramesFromDictionary(const plist::Dictionary& dictionary) {
    const plist::Dictionary* frames = dictionary.dictionary("frames");
    if (!frames) return;
    // Only the frame names are used; aliases the sheet defined stay in spriteFramesAliases_.
    for (const auto& entry : *frames)
        if (auto frame = spriteFrames_.find(entry.first); frame != spriteFrames_.end())
            spriteFrames_.erase(frame);
}

void CCSpriteFrameCache::removeSpriteFramesFromTexture(CCTexture2D* texture) {
    for (auto it = spriteFrames_.begin(); it != spriteFrames_.end();) {
        // texture() is compared rather than the stored pointer, so a frame holding only a file
        // name is matched through the texture cache's texture for that file; a null argument also
        // matches frames with neither texture nor file name.
        if (it->second->texture().get() == texture)
            it = spriteFrames_.erase(it);
        else
            ++it;
    }
}

CCSpriteFrame* CCSpriteFrameCache::spriteFrameByName(std::string_view name) const {
    // A frame name takes precedence over an alias spelled the same.
    if (auto frame = spriteFrames_.find(name); frame != spriteFrames_.end()) return frame->second.get();
    if (auto alias = spriteFramesAliases_.find(name); alias != spriteFramesAliases_.end()) {
        if (auto frame = spriteFrames_.find(alias->second); frame != spriteFrames_.end())
            return frame->second.get();
    }
    return nullptr;
}
