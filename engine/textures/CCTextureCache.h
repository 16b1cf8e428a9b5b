#pragma once
// The shared texture cache: turns image file names into textures and keeps
// each under the standardised path of its name, so that everything naming the
// same file shares one GL texture. PNG and JPEG files are decoded by the
// platform; names ending in ".pvr", ".pvr.gz" or ".pvr.ccz" load as PVR files.
//
//     RefPtr<CCTexture2D> t = CCTextureCache::sharedTextureCache()->addImage("ball.png");
//
// A file that is missing or cannot be read gives no texture, caches nothing
// and prints one line saying why on stderr ("tavrine: CCTextureCache: ...").
// The line is said once per name and reason for the cache's life: every
// sprite naming a damaged image retries the load (a file put right is picked
// up), but only the first failure, or one for a new reason, is said.
//
// Threads. The dictionary is guarded by a lock, so lookups may come from any
// thread; textures themselves are made on the thread that owns the GL
// context (the main thread). Asynchronous loads decode their files on one
// loader thread, one after another, and hand the decoded image to the
// director's running thread, which makes the texture, caches it and calls
// back: no second GL context is involved. Dropping the cache stops the loader
// thread; loads not yet delivered are forgotten, without a callback.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/core/CCObject.h"
#include "engine/core/CCSelector.h"
#include "engine/textures/CCTexture2D.h"
#include "platform/core/ccLog.h"

class CCThread;

namespace platform {
struct Image;
}

class CCTextureCache : public CCObject {
public:
    using Callback = std::function<void(CCTexture2D*)>;

    // The shared cache, made on the first call (main thread).
    static CCTextureCache* sharedTextureCache();
    // Drops the shared cache (and with it every texture only it holds).
    static void purgeSharedTextureCache();

    CCTextureCache() = default;
    virtual bool init();
    std::string description() const override;

    // The texture of an image file, loaded and cached on the first request;
    // nullptr when the file is missing or cannot be loaded.
    RefPtr<CCTexture2D> addImage(std::string_view path);
    // A PVR file: cached under the standardised path like any image.
    RefPtr<CCTexture2D> addPVRImage(std::string_view path);
    // A decoded image as a texture, cached under `key` when there is one (an
    // empty key caches nothing and makes a new texture every time).
    RefPtr<CCTexture2D> addCGImage(const platform::Image* image, std::string_view key);

    // Loads the file on the loader thread and calls `target`'s selector, or
    // the callback, with the texture (nullptr when it cannot be loaded) on the
    // director's running thread. A texture already cached is handed over at
    // once, before the call returns. The target is kept alive until then, and
    // is of the selector's class (a mismatch does not compile).
    template <CCMethod<void(CCObject*)> M>
    void addImageAsync(std::string_view path, CCMethodClass<M>* target, M selector) {
        addImageAsync(path, [held = RefPtr<CCObject>::retain(target),
                             call = SEL_CallFuncO(selector)](CCTexture2D* texture) {
            if (held && call) call(held.get(), texture);
        });
    }
    void addImageAsync(std::string_view path, Callback block);
    // Where asynchronous loads are handed back: this thread when set (it must
    // outlive the cache), else the main run loop. With neither, an
    // asynchronous load is done at once.
    void setCallbackThread(CCThread* thread) noexcept { callbackThread_ = thread; }

    void removeAllTextures();
    // Drops every texture that nothing but the cache holds.
    void removeUnusedTextures();
    // Drops every key under which this texture is cached.
    void removeTexture(CCTexture2D* texture);
    // The key as given (not standardised).
    void removeTextureForKey(std::string_view key);
    // The texture under the key as given, or nullptr.
    RefPtr<CCTexture2D> textureForKey(std::string_view key) const;

    // Prints every texture with its size and memory, then the totals.
    void dumpCachedTextureInfo() const;

protected:
    ~CCTextureCache() override;

private:
    class Loader;
    struct AsyncLoad;

    void queueAsync(std::string_view path, Callback done);
    void deliverAsync(const AsyncLoad& load);
    void store(const std::string& key, CCTexture2D* texture);
    // `key` is what the failure is remembered by, `path` the name as asked.
    void report(std::string_view key, std::string_view path, std::string_view reason);

    CCLogOnce failures_;
    mutable std::mutex mutex_;
    std::map<std::string, RefPtr<CCTexture2D>, std::less<>> textures_;
    CCThread* callbackThread_ = nullptr;
    std::unique_ptr<Loader> loader_;
    // Expires with the cache, so that a load delivered late finds it gone.
    std::shared_ptr<CCTextureCache*> alive_;
};
