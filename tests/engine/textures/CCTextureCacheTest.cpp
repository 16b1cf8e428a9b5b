// The shared texture cache over a temporary resource root: sharing by
// standardised key, the removal rules, broken files of every kind, and
// asynchronous loads handed back to a thread the test drives.

#include "engine/textures/CCTextureCache.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "engine/core/CCThread.h"
#include "platform/core/ccLog.h"
#include "tests/engine/textures/PVRFixtures.h"
#include "tests/engine/textures/TextureTestSupport.h"

namespace {

using namespace texturetest;

// Every test takes the shared cache, and TearDown purges it so the next test starts empty; files
// live under the fixture's temporary ResourceRoot.
class TextureCache : public TextureGLTest {
protected:
    void SetUp() override {
        TextureGLTest::SetUp();
        cache = CCTextureCache::sharedTextureCache();
    }
    void TearDown() override { CCTextureCache::purgeSharedTextureCache(); }

    std::filesystem::path writePNG(const std::string& name, std::uint32_t w = 4, std::uint32_t h = 4) {
        // A solid image of w × h pixels, encoded as PNG and written under the resource root.
        return root.write(name, encodePNG(solidImage(w, h, {10, 20, 30, 255})));
    }

    ResourceRoot root;
    CCTextureCache* cache = nullptr;
};

TEST_F(TextureCache, OneTexturePerStandardisedName) {
    writePNG("ball.png", 5, 3);
    const RefPtr<CCTexture2D> a = cache->addImage("ball.png");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->pixelsWide(), 5u);
    // "./ball.png" and "sub/../ball.png" standardise to "ball.png" and find the first texture.
    EXPECT_EQ(cache->addImage("./ball.png"), a);
    EXPECT_EQ(cache->addImage("sub/../ball.png"), a);
    EXPECT_EQ(cache->textureForKey("ball.png"), a);
    // textureForKey does not standardise, so the unstandardised spelling finds nothing.
    EXPECT_EQ(cache->textureForKey("./ball.png"), nullptr);
    EXPECT_NE(cache->description().find("| num of textures =  1 | keys: (\"ball.png\")>"), std::string::npos)
        << cache->description();
    EXPECT_EQ(CCTextureCache::sharedTextureCache(), cache);
}

// The key drops a device suffix, while the file read is the lookup's best
// variant: a name with the suffix and one without share one texture.
TEST_F(TextureCache, DeviceVariantsShareTheKeyOfThePlainName) {
    CCFileUtils* files = CCFileUtils::sharedFileUtils();
    // With the HD resolution searched first, "ball.png" is read from "ball-hd.png".
    files->setSearchResolutionsOrder({kCCFileUtilsiPhoneHD, kCCFileUtilsDefault});
    writePNG("ball.png", 4, 4);
    writePNG("ball-hd.png", 8, 8);
    const RefPtr<CCTexture2D> plain = cache->addImage("ball.png");
    const RefPtr<CCTexture2D> suffixed = cache->addImage("ball-hd.png");
    files->init();
    ASSERT_TRUE(plain);
    EXPECT_EQ(suffixed, plain);
    // Eight pixels wide shows the HD file was read, and the texture records its resolution.
    EXPECT_EQ(plain->pixelsWide(), 8u);
    EXPECT_EQ(plain->resolutionType(), kCCResolutioniPhoneRetinaDisplay);
    EXPECT_EQ(cache->textureForKey("ball.png"), plain);
    // The suffixed name is not a key of its own.
    EXPECT_EQ(cache->textureForKey("ball-hd.png"), nullptr);
}

TEST_F(TextureCache, RemovalByKeyAndByTexture) {
    writePNG("a.png");
    writePNG("b.png");
    const RefPtr<CCTexture2D> a = cache->addImage("./a.png");
    const RefPtr<CCTexture2D> b = cache->addImage("b.png");
    ASSERT_TRUE(a && b);

    cache->removeTextureForKey("./a.png"); // keys are not standardised here
    EXPECT_EQ(cache->textureForKey("a.png"), a);
    cache->removeTextureForKey("a.png");
    EXPECT_EQ(cache->textureForKey("a.png"), nullptr);

    // A null texture is ignored.
    cache->removeTexture(nullptr);
    cache->removeTexture(b.get());
    EXPECT_EQ(cache->textureForKey("b.png"), nullptr);
    // A removed texture is loaded anew.
    EXPECT_NE(cache->addImage("b.png"), b);
    cache->removeAllTextures();
    EXPECT_EQ(cache->textureForKey("b.png"), nullptr);
}

TEST_F(TextureCache, UnusedTexturesAreThoseOnlyTheCacheHolds) {
    writePNG("kept.png");
    writePNG("dropped.png");
    const RefPtr<CCTexture2D> kept = cache->addImage("kept.png");
    ASSERT_TRUE(cache->addImage("dropped.png"));
    // "kept" is also held by the test's RefPtr; "dropped" is held by the cache alone and goes.
    cache->removeUnusedTextures();
    EXPECT_EQ(cache->textureForKey("kept.png"), kept);
    EXPECT_EQ(cache->textureForKey("dropped.png"), nullptr);
}

TEST_F(TextureCache, DecodedImagesUnderAKeyOrNone) {
    const platform::Image image = solidImage(2, 2, {1, 2, 3, 255});
    const RefPtr<CCTexture2D> keyed = cache->addCGImage(&image, "snapshot");
    ASSERT_TRUE(keyed);
    // A known key returns the existing texture; an empty key caches nothing, so each call makes a
    // new texture and the count stays 1.
    EXPECT_EQ(cache->addCGImage(&image, "snapshot"), keyed);
    const RefPtr<CCTexture2D> a = cache->addCGImage(&image, ""), b = cache->addCGImage(&image, "");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_NE(cache->description().find("num of textures =  1 "), std::string::npos);
    // A null image gives no texture and leaves no entry under its key.
    EXPECT_EQ(cache->addCGImage(nullptr, "none"), nullptr);
    EXPECT_EQ(cache->textureForKey("none"), nullptr);
}

// Images handed in without a name fail under their own content: a second
// different image failing for the same reason is said, the same one again is not.
TEST_F(TextureCache, UnnamedImageFailuresAreSaidOncePerImage) {
    platform::Image small = solidImage(2, 2, {1, 2, 3, 255});
    small.pixels.resize(4); // fewer pixels than its size says
    platform::Image other = solidImage(3, 3, {1, 2, 3, 255});
    other.pixels.resize(4);
    CCLogCapture log;
    // Order small, other, small, other: the first two fail with a line each and the repeats are
    // silent; the two null images add one line, three in all.
    for (const platform::Image* image : {&small, &other, &small, &other})
        EXPECT_EQ(cache->addCGImage(image, ""), nullptr);
    EXPECT_EQ(cache->addCGImage(nullptr, ""), nullptr);
    EXPECT_EQ(cache->addCGImage(nullptr, ""), nullptr);
    const std::vector<std::string> said = log.messages(CCLogItem::TEXTURE_LOAD_FAILED);
    ASSERT_EQ(said.size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        // Unnamed images are named "image" in the line.
        EXPECT_NE(said[i].find("\"image\""), std::string::npos) << said[i];
        EXPECT_NE(said[i].find("fewer pixels"), std::string::npos) << said[i];
    }
    EXPECT_NE(said[2].find("no image"), std::string::npos) << said[2];
}

TEST_F(TextureCache, PVRFilesGoThroughTheirOwnReader) {
    const Bytes pixels(16, 0x80);
    // Sixteen bytes are 2 × 2 pixels at four bytes each, wrapped in a ccz file.
    root.write("p.pvr.ccz", ccz(pvr3(kPVR3RGBA8888, 2, 2, 2, 1, pixels)));
    const RefPtr<CCTexture2D> texture = cache->addImage("./p.pvr.ccz");
    ASSERT_TRUE(texture);
    EXPECT_TRUE(texture->hasPremultipliedAlpha());
    // addPVRImage with the standardised name returns the texture addImage cached.
    EXPECT_EQ(cache->addPVRImage("p.pvr.ccz"), texture);
}

TEST_F(TextureCache, DumpListsEveryTextureAndTheTotal) {
    writePNG("ball.png", 64, 32);
    const RefPtr<CCTexture2D> ball = cache->addImage("ball.png");
    ASSERT_TRUE(ball);
    CCLogCapture log;
    cache->dumpCachedTextureInfo();
    // rc=2 counts the cache and the test's RefPtr; 64 × 32 × 4 bytes is 8192, 8 KB, which is about
    // 0.0078 MB, printed as 0.01.
    EXPECT_EQ(log.messages(CCLogItem::TEXTURE_CACHE_DUMP),
              (std::vector<std::string>{"\"ball.png\"\trc=2\tid=" + std::to_string(ball->name()) +
                                            "\t64 x 32\t@ 32 bpp =>\t8 KB",
                                        "CCTextureCache dumpDebugInfo:\t1 textures,\tfor 8 KB (0.01 MB)"}));
}

// Every reader the cache reaches, on input it must refuse: no texture,
// nothing cached and one line naming the file.
struct Broken {
    const char* what;
    const char* name;
    std::function<Bytes()> file; // nothing written when empty
};

class BrokenFile : public TextureCache, public ::testing::WithParamInterface<Broken> {};

TEST_P(BrokenFile, GivesNoTextureAndAClearMessage) {
    // A null file function leaves the name absent, the MissingFile case.
    if (GetParam().file) root.write(GetParam().name, GetParam().file());
    CCLogCapture log;
    const RefPtr<CCTexture2D> texture = cache->addImage(GetParam().name);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(cache->textureForKey(GetParam().name), nullptr);
    // Exactly one log record of any kind, and it is the load failure.
    EXPECT_EQ(log.records().size(), 1u);
    const std::vector<std::string> said = log.messages(CCLogItem::TEXTURE_LOAD_FAILED);
    ASSERT_EQ(said.size(), 1u);
    const std::string prefix = std::string("CCTextureCache: cannot load \"") + GetParam().name + "\": ";
    // rfind at position 0 tests that the line starts with the prefix; the next check demands a
    // reason of more than one character after it.
    EXPECT_EQ(said[0].rfind(prefix, 0), 0u) << said[0];
    EXPECT_GT(said[0].size(), prefix.size() + 1) << said[0];
}

Bytes truncatedPNG() {
    Bytes png = encodePNG(makeImage(16, 16, true, [](std::uint32_t x, std::uint32_t y) -> Rgba {
        return {static_cast<std::uint8_t>(x * 16), static_cast<std::uint8_t>(y * 16), 7, 200};
    }));
    // Half the bytes leave the PNG cut off mid-stream.
    png.resize(png.size() / 2);
    return png;
}

Bytes corruptJPEG() {
    const platform::Image image = solidImage(8, 8, {50, 60, 70, 255});
    // value() throws if encoding fails, so a failed encode stops the test instead of feeding it
    // empty bytes.
    Bytes jpeg = platform::encodeJPEG({image.pixels.data(), 8, 8, 32, false}, 90).value();
    for (std::size_t i = 4; i < 40 && i < jpeg.size(); ++i)
        jpeg[i] = 0xFF; // the frame header, overwritten
    return jpeg;
}

INSTANTIATE_TEST_SUITE_P(
    Readers, BrokenFile,
    ::testing::Values(Broken{"TruncatedPNG", "cut.png", truncatedPNG},
                      Broken{"CorruptJPEG", "bad.jpg", corruptJPEG},
                      Broken{"EmptyFile", "empty.png", [] { return Bytes{}; }},
                      Broken{"NotAnImage", "text.png",
                             [] {
                                 return Bytes{'h', 'e', 'l', 'l', 'o'};
                             }},
                      Broken{"TruncatedPVR", "cut.pvr",
                             [] { return pvr2(4, 4, kPVR2RGBA8888, Bytes(20), 64); }},
                      Broken{"CorruptCCZ", "bad.pvr.ccz",
                             [] {
                                 // A ccz of 100 bytes with its last four bytes cut off.
                                 Bytes b = ccz(Bytes(100, 3));
                                 b.resize(b.size() - 4);
                                 return b;
                             }},
                      Broken{"CorruptGzip", "bad.pvr.gz", [] { return Bytes{0x1F, 0x8B, 8, 0, 1, 2, 3}; }},
                      Broken{"MissingFile", "absent.png", nullptr}),
    [](const ::testing::TestParamInfo<Broken>& instance) { return instance.param.what; });

// A damaged image named by every sprite of a screen is said once, with the
// right reason, however often it is asked for; each ask still tries the file.
TEST_F(TextureCache, EachFailureIsSaidOncePerNameAndReason) {
    namespace fs = std::filesystem;
    root.write("cut.png", truncatedPNG());
    // A FIFO and a directory with image names must be refused without the read blocking.
    ASSERT_EQ(::mkfifo((root.path() / "pipe.png").c_str(), 0600), 0);
    fs::create_directory(root.path() / "folder.png");
    ASSERT_EQ(::mkfifo((root.path() / "outside-pipe.png").c_str(), 0600), 0);
    const std::string absolutePipe = (root.path() / "outside-pipe.png").string();
    const struct {
        std::string name;
        const char* reason; // in the line
    } cases[] = {
        {"cut.png", "cut.png"},
        {"pipe.png", "not a regular file"},
        {"folder.png", "not a regular file"},
        // An absolute name goes to the reader itself, which must neither
        // block on the FIFO nor call it missing.
        {absolutePipe, "not a regular file"},
        {"absent.png", "file not found"},
    };
    CCLogCapture log;
    // Three passes over five cases fail fifteen times but yield five lines, in case order from the
    // first pass.
    for (int pass = 0; pass < 3; ++pass)
        for (const auto& c : cases)
            EXPECT_EQ(cache->addImage(c.name), nullptr) << c.name;
    const std::vector<std::string> said = log.messages(CCLogItem::TEXTURE_LOAD_FAILED);
    ASSERT_EQ(said.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_NE(said[i].find("\"" + cases[i].name + "\""), std::string::npos) << said[i];
        EXPECT_NE(said[i].find(cases[i].reason), std::string::npos) << said[i];
    }

    // Still tried each time: the file put right loads at once. Broken again
    // later, it is news again.
    log.clear();
    // The repaired file loads at once; it is then dropped from the cache so the next ask reads the
    // file again.
    writePNG("cut.png");
    EXPECT_NE(cache->addImage("cut.png"), nullptr);
    cache->removeTextureForKey("cut.png");
    root.write("cut.png", truncatedPNG());
    // The same name and reason again after a success is news once more; the second ask is silent.
    EXPECT_EQ(cache->addImage("cut.png"), nullptr);
    EXPECT_EQ(cache->addImage("cut.png"), nullptr);
    // Another reason for the same name is said too.
    fs::remove(root.path() / "cut.png");
    // Removing the file changes the reason, so a second line follows.
    EXPECT_EQ(cache->addImage("cut.png"), nullptr);
    const std::vector<std::string> again = log.messages(CCLogItem::TEXTURE_LOAD_FAILED);
    ASSERT_EQ(again.size(), 2u);
    // (The lookup still answers the path it found: the reader says it is gone.)
    EXPECT_NE(again[1].find("No such file"), std::string::npos) << again[1];
}

// ---------------------------------------------------------------------------
// Asynchronous loads

class AsyncTextureCache : public TextureCache {
protected:
    void SetUp() override {
        TextureCache::SetUp();
        // Finished loads are posted to mainThread, which runs them only when the test pumps it.
        cache->setCallbackThread(&mainThread);
    }

    // Runs what the loader hands back until `done` holds. The loader works
    // on its own thread; between its posts the test waits for the next one,
    // giving up after a minute.
    void deliverUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            // runPending returns how many tasks ran; when none did, it waits up to 100 ms for a
            // post.
            if (mainThread.runPending() == 0) mainThread.waitForWork(std::chrono::milliseconds(100));
        }
        // A failed ASSERT here returns only from this helper; the caller's later checks still run.
        ASSERT_TRUE(done()) << "nothing was delivered within a minute";
    }

    CCTaskQueueThread mainThread;
};

TEST_F(AsyncTextureCache, CachedNameIsHandedOverAtOnce) {
    writePNG("ball.png");
    const RefPtr<CCTexture2D> cached = cache->addImage("ball.png");
    CCTexture2D* got = nullptr;
    cache->addImageAsync("./ball.png", [&](CCTexture2D* t) { got = t; });
    // A name already cached is handed to the callback before addImageAsync returns.
    EXPECT_EQ(got, cached.get());
}

TEST_F(AsyncTextureCache, LoadsOnTheLoaderAndDeliversOnTheCallbackThread) {
    writePNG("ball.png", 6, 2);
    writePNG("cube.png", 3, 3);
    std::vector<RefPtr<CCTexture2D>> got;
    std::vector<std::thread::id> threads;
    const auto note = [&](CCTexture2D* t) {
        // retainRef keeps each texture alive after the callback returns.
        got.push_back(retainRef(t));
        threads.push_back(std::this_thread::get_id());
    };
    cache->addImageAsync("ball.png", note);
    cache->addImageAsync("cube.png", note);
    // Nothing arrives before the test pumps mainThread.
    EXPECT_TRUE(got.empty());
    deliverUntil([&] { return got.size() == 2; });
    ASSERT_TRUE(got[0] && got[1]);
    EXPECT_EQ(got[0]->pixelsWide(), 6u); // in the order asked for
    EXPECT_EQ(got[1]->pixelsWide(), 3u);
    // The callback ran on the test's own thread, the one pumping mainThread.
    EXPECT_EQ(threads[0], std::this_thread::get_id());
    EXPECT_EQ(cache->textureForKey("ball.png"), got[0]);
    EXPECT_EQ(cache->addImage("cube.png"), got[1]);
}

TEST_F(AsyncTextureCache, FailedLoadDeliversNoTextureAndSaysWhy) {
    root.write("cut.png", truncatedPNG());
    bool called = false;
    CCTexture2D* got = nullptr;
    CCLogCapture log;
    cache->addImageAsync("cut.png", [&](CCTexture2D* t) {
        called = true;
        got = t;
    });
    deliverUntil([&] { return called; });
    EXPECT_EQ(got, nullptr);
    const std::vector<std::string> said = log.messages(CCLogItem::TEXTURE_LOAD_FAILED);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("cannot load \"cut.png\""), std::string::npos) << said[0];
}

class Receiver : public CCObject {
public:
    void textureLoaded(CCObject* texture) { received = retainRef(static_cast<CCTexture2D*>(texture)); }
    RefPtr<CCTexture2D> received;
};

TEST_F(AsyncTextureCache, TargetIsKeptAliveUntilItIsCalled) {
    writePNG("ball.png");
    auto receiver = makeRef<Receiver>();
    cache->addImageAsync("ball.png", receiver.get(), &Receiver::textureLoaded);
    // The pending load holds a reference to the receiver on top of the test's own.
    EXPECT_GE(receiver->retainCount(), 2);
    deliverUntil([&] { return receiver->received != nullptr; });
    EXPECT_EQ(receiver->received, cache->textureForKey("ball.png"));
    // After the call the load releases it, leaving only the test's reference.
    EXPECT_EQ(receiver->retainCount(), 1);
}

TEST_F(AsyncTextureCache, LoadsOfADroppedCacheAreForgotten) {
    writePNG("ball.png");
    auto receiver = makeRef<Receiver>();
    int calls = 0;
    cache->addImageAsync("ball.png", [&](CCTexture2D*) { ++calls; });
    cache->addImageAsync("ball.png", receiver.get(), &Receiver::textureLoaded);
    // Tasks posted before the purge may still sit on mainThread; they are drained below and must
    // do nothing.
    CCTextureCache::purgeSharedTextureCache(); // waits for the loader to stop
    while (mainThread.runPending() != 0) {
    }
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(receiver->received, nullptr);
    // The dropped load still released its reference to the receiver.
    EXPECT_EQ(receiver->retainCount(), 1);
}

} // namespace
