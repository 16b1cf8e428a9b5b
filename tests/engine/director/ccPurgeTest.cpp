/*
 * Checks that engine::purgeSharedObjects lets go of each shared instance in one call. The test
 * first takes its own reference to the director, texture cache, sprite frame cache, file utils and
 * configuration. After the purge, each must be held by that reference alone, the current director
 * must be null, and asking for a cache again must make a new object.
 */
#include "engine/director/ccPurge.h"

#include <gtest/gtest.h>

#include "engine/core/CCFileUtils.h"
#include "engine/director/CCDirector.h"
#include "engine/gl/CCConfiguration.h"
#include "engine/nodes/CCSpriteFrameCache.h"
#include "engine/textures/CCTextureCache.h"

namespace {

// Every shared instance is released by the one call: whoever still holds one
// holds the only reference, and the next use makes a new instance.
TEST(PurgeSharedObjects, ReleasesEverySharedInstance) {
    const RefPtr<CCDirector> director = retainRef(CCDirector::sharedDirector());
    const RefPtr<CCTextureCache> textures = retainRef(CCTextureCache::sharedTextureCache());
    const RefPtr<CCSpriteFrameCache> frames = retainRef(CCSpriteFrameCache::sharedSpriteFrameCache());
    const RefPtr<CCFileUtils> files = retainRef(CCFileUtils::sharedFileUtils());
    const RefPtr<CCConfiguration> configuration = retainRef(CCConfiguration::sharedConfiguration());
    // Two holders: the shared slot and the test's retainRef, so after the purge only the test's
    // remains.
    EXPECT_EQ(director->retainCount(), 2);

    engine::purgeSharedObjects();

    // currentDirector reports the empty slot; asking sharedDirector here would make a director
    // again.
    EXPECT_EQ(CCDirector::currentDirector(), nullptr);
    for (const CCObject* held : std::initializer_list<const CCObject*>{
             director.get(), textures.get(), frames.get(), files.get(), configuration.get()})
        EXPECT_EQ(held->retainCount(), 1) << held->className();
    EXPECT_NE(CCTextureCache::sharedTextureCache(), textures.get());
    EXPECT_NE(CCFileUtils::sharedFileUtils(), files.get());
    // The second purge lets go of the texture cache and file utils that the two lookups above just
    // made, so they do not outlive this test.
    engine::purgeSharedObjects();
}

} // namespace
