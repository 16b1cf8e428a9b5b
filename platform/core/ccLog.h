#pragma once
// The one log of the engine and the platform layer. Every line has a level
// and an item (what happened, from the table below) besides its text; by
// default it goes to stderr as "tavrine: <text>". A program or a test may put
// its own sink in front, and tests assert on items, never on the wording:
//
//     CCLogCapture log;                                    // for this scope
//     CCTextureCache::sharedTextureCache()->addImage("missing.png");
//     EXPECT_EQ(log.count(CCLogItem::TEXTURE_LOAD_FAILED), 1u);
//
// The sound engine logs only a sound it cannot load and a missing device,
// each once; everything else it reports through its results.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

enum class CCLogLevel { Panic = 0, Error = 1, Warning = 2, Info = 3 };

// The items: an id and the text a line has when the caller gives none.
#define CC_LOG_ITEMS(X)                                                                                      \
    X(NONE, "")                                                                                              \
    X(GL_ERROR, "OpenGL error")                                                                              \
    X(GL_VIEW_FAILED, "the GL view cannot be made")                                                          \
    X(GL_FRAMEBUFFER_INCOMPLETE, "the framebuffer object is not complete")                                   \
    X(GL_SHAREGROUP_REFUSED, "CCES2Renderer: there is no GL context to share objects with")                  \
    X(GL_NO_MULTISAMPLING, "no multisampled buffer: drawing single-sampled")                                 \
    X(GL_NO_PRESERVED_BACKBUFFER, "the window's swap does not keep its back buffer")                         \
    X(GL_CONTEXT_IN_USE, "CCGLView: the GL context in place has drawn frames: a new one would lose them")    \
    X(WINDOW_INVISIBLE_VIDEO_DRIVER, "SdlBackend: SDL's video driver shows no window")                       \
    X(WINDOW_LOST, "SdlBackend: the window or the display's connection is gone: ending")                     \
    X(DIRECTOR_STATS_IMAGE_FAILED, "CCDirector: the statistics image cannot be decoded")                     \
    X(DIRECTOR_NO_RUN_LOOP, "CCDirector: no main run loop to run the display link on")                       \
    X(HOST_RUN_NO_FRAMES, "EngineHost: no display link runs and nothing waits to start one")                 \
    X(HOST_RUN_IDLE, "EngineHost: a headless run's display link stayed stopped past its frame budget")       \
    X(TEXTURE_LOAD_FAILED, "CCTextureCache: cannot load a texture")                                          \
    X(TEXTURE_CACHE_DUMP, "CCTextureCache: contents")                                                        \
    X(SPRITE_SHEET_FAILED, "CCSpriteFrameCache: cannot read a sprite sheet")                                 \
    X(LABEL_ATLAS_FAILED, "CCLabelAtlas: cannot read a character map")                                       \
    X(BMFONT_FAILED, "Error parsing FNTfile")                                                                \
    X(PARTICLE_FILE_FAILED, "CCParticleSystem: cannot read a particle description")                          \
    X(PARTICLE_IMAGE_FAILED, "CCParticleSystem: no image for a particle description")                        \
    X(PARTICLE_BLEND_REFUSED, "CCParticleSystem: a description's blend factors are not GL's")                \
    X(RENDER_TEXTURE_SAVE_FAILED, "CCRenderTexture: cannot save a snapshot")                                 \
    X(TMX_MAP_FAILED, "CCTMXMapInfo: a tile map cannot be read whole")                                       \
    X(TILE_MAP_FAILED, "CCTileMapAtlas: a TGA tile map cannot be read")                                      \
    X(ANIMATION_LIST_FAILED, "CCAnimationCache: cannot read an animation list")                              \
    X(USER_DEFAULTS, "UserDefaults: the settings file cannot be used")                                       \
    X(USER_DEFAULTS_NOT_SAVED, "UserDefaults: a settings change could not be saved before the end")          \
    X(SOUND_LOAD_FAILED, "cannot load a sound")                                                              \
    X(SOUND_NO_DEVICE, "no audio device: the game plays silently")                                           \
    X(SOUND_FILE_CUT_SHORT, "a sound file holds less than its header says")

enum class CCLogItem {
#define CC_LOG_ITEM_ENUM(id, message) id,
    CC_LOG_ITEMS(CC_LOG_ITEM_ENUM)
#undef CC_LOG_ITEM_ENUM
};

// "GL_ERROR" for CCLogItem::GL_ERROR; the item's own text.
const char* ccLogItemName(CCLogItem item) noexcept;
const char* ccLogItemMessage(CCLogItem item) noexcept;
const char* ccLogLevelName(CCLogLevel level) noexcept;

struct CCLogRecord {
    CCLogLevel level;
    CCLogItem item;
    std::string message;
};

// Receives every line. It is called under the log's lock (lines from other
// threads wait), so it must not log itself.
using CCLogSink = std::function<void(const CCLogRecord&)>;

// Writes one line: printf-style text, or the item's own text when `format`
// is null. Safe from any thread.
void ccLog(CCLogLevel level, CCLogItem item, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Puts `sink` in front (an empty one restores stderr); answers the one it replaces.
CCLogSink ccSetLogSink(CCLogSink sink);
// The default sink: "tavrine: <message>" and a newline on stderr.
void ccLogToStderr(const CCLogRecord& record);

// What was said about names that failed, so that each failure is said once:
// a file asked for again (every sprite of a damaged image, every play of a
// sound that did not load) and failing for the same reason stays quiet; it is
// said again only when it fails for another reason, or after it loaded. The
// work is still retried each time (a file put right is picked up); only the
// line is not repeated. Safe from any thread.
//
//     if (failures_.firstTime(key, why)) ccLog(..., "cannot load \"%s\": %s", ...);
//     ...
//     failures_.forget(key); // it loaded: a later failure is news again
class CCLogOnce {
public:
    // True (and remembered) when `name` has not failed for `reason` last time.
    bool firstTime(std::string_view name, std::string_view reason);
    void forget(std::string_view name);
    void clear();

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::string> said_; // name -> the reason given
};

// One CCLogOnce per item for whoever has no cache of its own to keep it in (a
// node that reads its file each time it is made). ccLogOnceReset() forgets
// everything: a new run says its failures again.
bool ccLogFirstTime(CCLogItem item, std::string_view name, std::string_view reason);
void ccLogForget(CCLogItem item, std::string_view name);
void ccLogOnceReset();

// The key a failure of something without a name is said once under: a
// digest of its bytes, so that two different things failing for one reason
// are two lines, and the same thing failing again is none. `what` leads the
// key ("image", ...), which no file name looks like.
std::string ccLogContentKey(std::string_view what, std::string_view bytes);

// Collects every line written while it lives instead of printing it (then
// puts the previous sink back). For tests.
class CCLogCapture {
public:
    CCLogCapture();
    ~CCLogCapture();
    CCLogCapture(const CCLogCapture&) = delete;
    CCLogCapture& operator=(const CCLogCapture&) = delete;

    // A copy: lines from other threads may arrive meanwhile.
    std::vector<CCLogRecord> records() const;
    std::size_t count(CCLogItem item) const;
    // The messages of one item, in order.
    std::vector<std::string> messages(CCLogItem item) const;
    void clear();

private:
    struct State;
    std::shared_ptr<State> state_;
    CCLogSink previous_;
};
