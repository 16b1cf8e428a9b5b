/*
 * Maps standardised file paths to shared textures; lookups and removals take mutex_ around the
 * map, and loading is asserted to run on the main thread. A synchronous load resolves the path,
 * decodes the image and builds the texture in one call, while PVR files go through
 * CCTexture2D::initWithPVRFile instead of the image decoder. An asynchronous load is queued to a
 * lazily created Loader thread, which only resolves and decodes, then posts the load to a callback
 * thread. There deliverAsync builds and stores the texture and calls the callback. Failures are
 * logged through report once per key and reason, until a store for that key forgets them.
 */
#include "engine/textures/CCTextureCache.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/CCFileUtils.h"
#include "engine/core/CCThread.h"
#include "engine/core/ccFormat.h"
#include "engine/core/ccShared.h"
#include "engine/core/ccThreadCheck.h"
#include "platform/core/RunLoop.h"
#include "platform/core/ccLog.h"
#include "platform/image/Image.h"

namespace {

bool isPVRPath(std::string_view path) {
    // The comparison ignores case, so "a.PVR.CCZ" counts as PVR.
    std::string lower(path);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string_view p = lower;
    return p.ends_with(".pvr") || p.ends_with(".pvr.gz") || p.ends_with(".pvr.ccz");
}

// The key an unnamed image's failure is said once under: its size and pixels.
std::string unnamedImageKey(const platform::Image* image) {
    if (!image) return "<no image>";
    // The size text is joined with the pixel bytes in ccLogContentKey, so images that differ only
    // in their pixels are reported separately.
    const std::string size = std::to_string(image->width) + "x" + std::to_string(image->height) +
                             (image->hasAlpha ? " with alpha" : "");
    return ccLogContentKey(
        "image " + size,
        std::string_view(reinterpret_cast<const char*>(image->pixels.data()), image->pixels.size()));
}

// Hands work to the main run loop, without waiting (nothing here waits).
class MainRunLoopThread : public CCThread {
public:
    // Always answers false, so no caller treats the loader thread as the main one.
    bool isCurrentThread() const override { return false; }

protected:
    void perform(std::function<void()> call, bool /*waitUntilDone*/) override {
        // waitUntilDone is ignored: the call only posts to the main run loop and returns at once.
        platform::RunLoop::postToMain(call);
    }
};

} // namespace

// One asynchronous load: filled in by the loader thread, delivered on the
// callback thread.
struct CCTextureCache::AsyncLoad {
    std::string key;
    Callback done;
    // Points at the cache's alive_ token and expires when the cache is destroyed, so a delivery
    // that arrives later does nothing.
    std::weak_ptr<CCTextureCache*> cache;
    CCThread* thread = nullptr;

    std::optional<std::string> fullPath;
    CCResolutionType resolutionType = kCCResolutionUnknown;
    bool pvr = false;
    // Left empty for PVR files, which are loaded on the callback thread instead.
    std::optional<platform::Image> image;
    std::string error;
};

// The loader thread: decodes files one after another. Loads still queued when
// it stops are dropped by its owner's thread.
class CCTextureCache::Loader {
public:
    Loader() : thread_([this] { run(); }) {}
    // stop_ is set under the lock so the wait predicate sees it. join waits for any decode in
    // progress, and loads still queued are destroyed along with queue_.
    ~Loader() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    void push(std::shared_ptr<AsyncLoad> load) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(load));
        }
        wake_.notify_one();
    }

private:
    void run() {
        for (;;) {
            std::shared_ptr<AsyncLoad> load;
            {
                std::unique_lock lock(mutex_);
                // The predicate guards against spurious wake-ups. stop_ is checked before the
                // queue, so pending loads are abandoned instead of drained.
                wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
                if (stop_) return;
                load = std::move(queue_.front());
                queue_.pop_front();
            }
            // The file work runs outside the lock, so push never waits for a decode.
            load->fullPath =
                CCFileUtils::sharedFileUtils()->fullPathForFilename(load->key, &load->resolutionType);
            if (!load->fullPath) load->error = CCFileUtils::sharedFileUtils()->whyNotFound(load->key);
            if (load->fullPath) {
                load->pvr = isPVRPath(*load->fullPath);
                if (!load->pvr) load->image = platform::decodeImageFile(*load->fullPath, &load->error);
            }
            // The load (and the target it keeps) goes to the callback thread
            // whole, so that it is released there.
            CCThread* thread = load->thread;
            thread->performBlock(
                [load = std::move(load)] {
                    // The lock fails once the cache's alive_ has been reset, so no member is
                    // called on a destroyed cache.
                    if (const std::shared_ptr<CCTextureCache*> cache = load->cache.lock())
                        (*cache)->deliverAsync(*load);
                },
                false);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<AsyncLoad>> queue_;
    bool stop_ = false;
    std::thread thread_; // last: starts once the rest is ready
};

// ---------------------------------------------------------------------------
// The shared cache

CCTextureCache* CCTextureCache::sharedTextureCache() {
    return engine::sharedInstance<CCTextureCache>(
        [] { return makeInit<CCTextureCache>(&CCTextureCache::init); });
}

void CCTextureCache::purgeSharedTextureCache() {
    engine::purgeShared<CCTextureCache>();
}

bool CCTextureCache::init() {
    alive_ = std::make_shared<CCTextureCache*>(this);
    return true;
}

CCTextureCache::~CCTextureCache() {
    // The order matters: the loader is joined first so no new deliveries are posted. alive_ is
    // then released so deliveries already posted find the cache gone. Only then are the textures
    // released.
    loader_.reset();
    alive_.reset();
    removeAllTextures();
}

std::string CCTextureCache::description() const {
    std::lock_guard lock(mutex_);
    std::string keys;
    for (const auto& [key, texture] : textures_)
        keys += (keys.empty() ? "\"" : ", \"") + key + "\"";
    return ccFormat("<%s = %p | num of textures =  %lu | keys: (%s)>", className().c_str(),
                    static_cast<const void*>(this), static_cast<unsigned long>(textures_.size()),
                    keys.c_str());
}

void CCTextureCache::report(std::string_view key, std::string_view path, std::string_view reason) {
    // Logs only when failures_ has not yet seen this key with this reason.
    if (!failures_.firstTime(key, reason)) return;
    ccLog(CCLogLevel::Error, CCLogItem::TEXTURE_LOAD_FAILED, "CCTextureCache: cannot load \"%.*s\": %.*s",
          static_cast<int>(path.size()), path.data(), static_cast<int>(reason.size()), reason.data());
}

void CCTextureCache::store(const std::string& key, CCTexture2D* texture) {
    // Forgetting the key lets a later failure for it be logged again.
    failures_.forget(key);
    RefPtr<CCTexture2D> replaced = retainRef(texture);
    {
        std::lock_guard lock(mutex_);
        // The swap leaves the previous texture, if any, in `replaced`, which is released after the
        // lock scope ends.
        std::swap(textures_[key], replaced);
    }
    // A texture replaced here dies outside the lock.
}

// ---------------------------------------------------------------------------
// Loading

RefPtr<CCTexture2D> CCTextureCache::addImage(std::string_view path) {
    CC_ASSERT_MAIN_THREAD();
    CCFileUtils* files = CCFileUtils::sharedFileUtils();
    // Lookup and storage use the standardised key, while resolution and reports use the path as
    // given.
    const std::string key = files->standarizePath(path);
    if (RefPtr<CCTexture2D> cached = textureForKey(key)) return cached;

    CCResolutionType resolutionType = kCCResolutionUnknown;
    const std::optional<std::string> fullPath = files->fullPathForFilename(path, &resolutionType);
    if (!fullPath) {
        report(key, path, files->whyNotFound(path));
        return nullptr;
    }
    // addPVRImage standardises and looks up the key again before loading it.
    if (isPVRPath(*fullPath)) return addPVRImage(key);

    std::string error;
    std::optional<platform::Image> image = platform::decodeImageFile(*fullPath, &error);
    if (!image) {
        report(key, path, error);
        return nullptr;
    }
    auto texture = makeRef<CCTexture2D>();
    // The decoded pixels are moved into the texture rather than copied.
    if (!texture->initWithImageTakingPixels(std::move(*image), resolutionType)) {
        report(key, path, texture->error());
        return nullptr;
    }
    store(key, texture.get());
    return texture;
}

RefPtr<CCTexture2D> CCTextureCache::addPVRImage(std::string_view path) {
    CC_ASSERT_MAIN_THREAD();
    const std::string key = CCFileUtils::sharedFileUtils()->standarizePath(path);
    if (RefPtr<CCTexture2D> cached = textureForKey(key)) return cached;
    auto texture = makeRef<CCTexture2D>();
    if (!texture->initWithPVRFile(key)) {
        report(key, path, texture->error());
        return nullptr;
    }
    store(key, texture.get());
    return texture;
}

RefPtr<CCTexture2D> CCTextureCache::addCGImage(const platform::Image* image, std::string_view key) {
    CC_ASSERT_MAIN_THREAD();
    // With an empty key there is no lookup or store, so every call makes a new texture.
    if (!key.empty())
        if (RefPtr<CCTexture2D> cached = textureForKey(key)) return cached;
    auto texture = makeRef<CCTexture2D>();
    if (!texture->initWithCGImage(image, kCCResolutionUnknown)) {
        // An unnamed image is said once under its own content: another
        // image failing for the same reason is news.
        const std::string failureKey = !key.empty() ? std::string(key) : unnamedImageKey(image);
        report(failureKey, key.empty() ? "image" : key, texture->error());
        return nullptr;
    }
    if (!key.empty()) store(std::string(key), texture.get());
    return texture;
}

void CCTextureCache::addImageAsync(std::string_view path, Callback block) {
    queueAsync(path, std::move(block));
}

void CCTextureCache::queueAsync(std::string_view path, Callback done) {
    CC_ASSERT_MAIN_THREAD();
    const std::string key = CCFileUtils::sharedFileUtils()->standarizePath(path);
    if (RefPtr<CCTexture2D> cached = textureForKey(key)) {
        // A cached texture is handed back synchronously, before this call returns.
        if (done) done(cached.get());
        return;
    }
    // One instance is shared by every call and lives until program exit.
    static MainRunLoopThread mainRunLoopThread;
    CCThread* thread = callbackThread_;
    if (!thread && platform::RunLoop::mainRunLoop()) thread = &mainRunLoopThread;
    if (!thread) {
        // Nothing would ever hand the texture back: load it now.
        const RefPtr<CCTexture2D> texture = addImage(key);
        if (done) done(texture.get());
        return;
    }
    // The loader thread is started only on the first load that actually needs it.
    if (!loader_) loader_ = std::make_unique<Loader>();
    auto load = std::make_shared<AsyncLoad>();
    load->key = key;
    load->done = std::move(done);
    load->cache = alive_;
    load->thread = thread;
    loader_->push(std::move(load));
}

void CCTextureCache::deliverAsync(const AsyncLoad& load) {
    // Another load, or a synchronous one, may have cached the file meanwhile.
    RefPtr<CCTexture2D> texture = textureForKey(load.key);
    if (!texture) {
        if (!load.fullPath) {
            // Failures are checked in order: path not found, then PVR, then decode failure.
            report(load.key, load.key, load.error);
        } else if (load.pvr) {
            // PVR files are loaded here on the callback thread, since the loader thread skips
            // them.
            texture = addPVRImage(load.key);
        } else if (!load.image) {
            report(load.key, load.key, load.error);
        } else {
            texture = makeRef<CCTexture2D>();
            if (texture->initWithCGImage(&*load.image, load.resolutionType)) {
                store(load.key, texture.get());
            } else {
                report(load.key, load.key, texture->error());
                texture = nullptr;
            }
        }
    }
    // On any failure the callback still runs, with a null texture.
    if (load.done) load.done(texture.get());
}

// ---------------------------------------------------------------------------
// Removal and lookup

void CCTextureCache::removeAllTextures() {
    CC_ASSERT_MAIN_THREAD();
    std::map<std::string, RefPtr<CCTexture2D>, std::less<>> removed;
    {
        std::lock_guard lock(mutex_);
        // The textures are released when `removed` goes out of scope, after the lock.
        removed.swap(textures_);
    }
}

void CCTextureCache::removeUnusedTextures() {
    CC_ASSERT_MAIN_THREAD();
    std::vector<RefPtr<CCTexture2D>> removed;
    std::lock_guard lock(mutex_);
    for (auto it = textures_.begin(); it != textures_.end();) {
        // An entry is dropped only when its retain count is 1.
        if (it->second->retainCount() == 1) {
            removed.push_back(std::move(it->second));
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
    // `removed` is declared before the lock, so the textures die after it is released.
}

void CCTextureCache::removeTexture(CCTexture2D* texture) {
    if (!texture) return;
    std::vector<RefPtr<CCTexture2D>> removed;
    std::lock_guard lock(mutex_);
    // Every key mapped to this texture is erased, not just the first.
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.get() == texture) {
            removed.push_back(std::move(it->second));
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

void CCTextureCache::removeTextureForKey(std::string_view key) {
    RefPtr<CCTexture2D> removed;
    std::lock_guard lock(mutex_);
    // The transparent std::less<> comparator lets the string_view be looked up without building a
    // std::string.
    if (const auto it = textures_.find(key); it != textures_.end()) {
        removed = std::move(it->second);
        textures_.erase(it);
    }
}

RefPtr<CCTexture2D> CCTextureCache::textureForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto it = textures_.find(key);
    // The caller gets its own reference, so the texture outlives a later removal.
    return it == textures_.end() ? nullptr : it->second;
}

void CCTextureCache::dumpCachedTextureInfo() const {
    std::lock_guard lock(mutex_);
    unsigned long count = 0, totalBytes = 0;
    for (const auto& [key, texture] : textures_) {
        const long bpp = texture->bitsPerPixelForFormat();
        // A negative bpp counts as 0. A 256 × 256 texture at 32 bpp is 2,097,152 bits, which is
        // 262,144 bytes or 256 KB.
        const unsigned long bits =
            texture->pixelsWide() * static_cast<unsigned long>(std::max(bpp, 0L)) * texture->pixelsHigh();
        totalBytes += bits / 8;
        ++count;
        ccLog(CCLogLevel::Info, CCLogItem::TEXTURE_CACHE_DUMP,
              "\"%s\"\trc=%lu\tid=%lu\t%lu x %lu\t@ %ld bpp =>\t%lu KB", key.c_str(),
              static_cast<unsigned long>(texture->retainCount()), static_cast<unsigned long>(texture->name()),
              texture->pixelsWide(), texture->pixelsHigh(), bpp, bits / 8192);
    }
    ccLog(CCLogLevel::Info, CCLogItem::TEXTURE_CACHE_DUMP,
          "CCTextureCache dumpDebugInfo:\t%ld textures,\tfor %lu KB (%.2f MB)", static_cast<long>(count),
          totalBytes / 1024, static_cast<double>(totalBytes) / (1024.0 * 1024.0));
}
