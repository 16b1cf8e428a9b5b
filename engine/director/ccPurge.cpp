#include "engine/director/ccPurge.h"

#include <mutex>

#include "engine/actions/CCAnimationCache.h"
#include "engine/core/CCFileUtils.h"
#include "engine/director/CCDirector.h"
#include "engine/gl/CCConfiguration.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/labels/CCLabelBMFont.h"
#include "engine/nodes/CCSpriteFrameCache.h"
#include "engine/textures/CCTextureCache.h"
#include "platform/core/ccLog.h"

namespace engine {
namespace {

// The engine's shared objects, the one list of them. Every purge of the
// director's end, of a memory warning and of the end of a run is a step here;
// a new cache is one more entry.
void addEngineEntries(SharedObjectTable& table) {
    // The GL facts describe the driver, not the run: a run's end keeps them.
    table.add({.name = "configuration", .rank = 100, .release = [] {
                   CCConfiguration::purgeSharedConfiguration();
               }});
    // A run's end puts back the settings a program changed (suffixes, search
    // order, lookup dictionary) and keeps the instance with its bundle.
    table.add({.name = "file lookup",
               .rank = 200,
               .purgeOnMemoryWarning = [] { CCFileUtils::sharedFileUtils()->purgeCachedEntries(); },
               .purgeOnEnd = [] { CCFileUtils::sharedFileUtils()->purgeCachedEntries(); },
               .tearDown =
                   [] {
                       CCFileUtils* files = CCFileUtils::sharedFileUtils();
                       files->setFilenameLookup({});
                       files->init();
                       files->purgeCachedEntries();
                   },
               .release = [] { CCFileUtils::purgeSharedFileUtils(); }});
    table.add({.name = "shader cache",
               .rank = 300,
               .purgeOnEnd = [] { CCShaderCache::purgeSharedShaderCache(); },
               .tearDown = [] { CCShaderCache::purgeSharedShaderCache(); }});
    table.add({.name = "texture cache",
               .rank = 400,
               .purgeOnMemoryWarning =
                   [] {
                       const CCDirector* director = CCDirector::currentDirector();
                       if (director && director->view())
                           CCTextureCache::sharedTextureCache()->removeUnusedTextures();
                   },
               .purgeOnEnd = [] { CCTextureCache::purgeSharedTextureCache(); },
               .tearDown = [] { CCTextureCache::purgeSharedTextureCache(); }});
    table.add({.name = "sprite-frame cache",
               .rank = 500,
               .purgeOnEnd = [] { CCSpriteFrameCache::purgeSharedSpriteFrameCache(); },
               .tearDown = [] { CCSpriteFrameCache::purgeSharedSpriteFrameCache(); }});
    // Animations hold sprite frames: they go first.
    table.add({.name = "animation cache",
               .rank = 600,
               .purgeOnEnd = [] { CCAnimationCache::purgeSharedAnimationCache(); },
               .tearDown = [] { CCAnimationCache::purgeSharedAnimationCache(); }});
    // The bitmap-font configurations: the director's end and a memory warning
    // drop them first of all (nothing they hold is used by another cache).
    table.add({.name = "bitmap-font configurations",
               .rank = 700,
               .purgeOnMemoryWarning = [] { CCLabelBMFont::purgeCachedData(); },
               .purgeOnEnd = [] { CCLabelBMFont::purgeCachedData(); },
               .tearDown = [] { CCLabelBMFont::purgeCachedData(); }});
    // What the engine said about files that failed (those said once per
    // name and reason without a cache of their own): a new run says them again.
    table.add({.name = "load-failure lines",
               .rank = 150,
               .purgeOnEnd = [] { ccLogOnceReset(); },
               .tearDown = [] { ccLogOnceReset(); }});
    // The director's scenes hold sprites, textures and programs: it goes
    // before every cache. Whoever ends a run ends the director first (its
    // scenes leave while everything they use is there); the entry purges it.
    table.add({.name = "director",
               .rank = kRankDirector,
               .make = [] { CCDirector::sharedDirector(); },
               .tearDown = [] { CCDirector::purgeSharedDirector(); }});
}

} // namespace

SharedObjectTable& sharedObjects() {
    static std::once_flag added;
    SharedObjectTable& table = sharedObjectTable();
    std::call_once(added, [&] { addEngineEntries(table); });
    return table;
}

void purgeSharedObjects() {
    sharedObjects().release();
}

} // namespace engine
