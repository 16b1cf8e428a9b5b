#include "engine/director/ccPurge.h"

#include "engine/actions/CCAnimationCache.h"
#include "engine/core/CCFileUtils.h"
#include "engine/director/CCDirector.h"
#include "engine/gl/CCConfiguration.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/labels/CCLabelBMFont.h"
#include "engine/nodes/CCSpriteFrameCache.h"
#include "engine/textures/CCTextureCache.h"

namespace engine {

void purgeSharedObjects() {
    // Users first: the director's scenes hold sprites, which hold textures
    // and programs; the caches go after them.
    CCDirector::purgeSharedDirector();
    CCLabelBMFont::purgeCachedData();
    CCAnimationCache::purgeSharedAnimationCache();
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    CCTextureCache::purgeSharedTextureCache();
    CCShaderCache::purgeSharedShaderCache();
    CCFileUtils::purgeSharedFileUtils();
    CCConfiguration::purgeSharedConfiguration();
}

} // namespace engine
