#include "engine/gl/CCShaderCache.h"

#include <initializer_list>
#include <utility>

#include "engine/core/ccShared.h"
#include "engine/gl/ccShaders.h"

namespace {

constexpr std::pair<const char*, GLuint> kPosition{kCCAttributeNamePosition, kCCVertexAttrib_Position};
constexpr std::pair<const char*, GLuint> kColor{kCCAttributeNameColor, kCCVertexAttrib_Color};
constexpr std::pair<const char*, GLuint> kTexCoord{kCCAttributeNameTexCoord, kCCVertexAttrib_TexCoords};

} // namespace

// Never destroyed at exit, only by a purge: its programs must be deleted
// while their GL context is current, which at exit it need not be.
CCShaderCache* CCShaderCache::sharedShaderCache() {
    return engine::sharedInstance<CCShaderCache>(
        [] { return makeInit<CCShaderCache>(&CCShaderCache::init); });
}

void CCShaderCache::purgeSharedShaderCache() {
    engine::purgeShared<CCShaderCache>();
}

bool CCShaderCache::init() {
    programs_.reserve(10);
    loadDefaultShaders();
    return true;
}

// Every key answers at once, but a program is compiled and linked only when
// something first draws with it: the first screen draws with two or three of
// the eight, and each one built costs the driver tens of milliseconds and
// close to a megabyte.
void CCShaderCache::loadDefaultShaders() {
    const auto load = [this](const char* key, const char* vertexSource, const char* fragmentSource,
                             std::initializer_list<std::pair<const char*, GLuint>> attributes) {
        addProgram(CCGLProgram::programBuiltOnFirstUse({key, vertexSource, fragmentSource, attributes}).get(),
                   key);
    };
    load(kCCShader_PositionTextureColor, ccPositionTextureColor_vert, ccPositionTextureColor_frag,
         {kPosition, kColor, kTexCoord});
    load(kCCShader_PositionTextureColorAlphaTest, ccPositionTextureColor_vert,
         ccPositionTextureColorAlphaTest_frag, {kPosition, kColor, kTexCoord});
    load(kCCShader_PositionColor, ccPositionColor_vert, ccPositionColor_frag, {kPosition, kColor});
    load(kCCShader_PositionTexture, ccPositionTexture_vert, ccPositionTexture_frag, {kPosition, kTexCoord});
    load(kCCShader_PositionTexture_uColor, ccPositionTexture_uColor_vert, ccPositionTexture_uColor_frag,
         {kPosition, kTexCoord});
    load(kCCShader_PositionTextureA8Color, ccPositionTextureA8Color_vert, ccPositionTextureA8Color_frag,
         {kPosition, kColor, kTexCoord});
    load(kCCShader_Position_uColor, ccPosition_uColor_vert, ccPosition_uColor_frag, {kPosition});
    load(kCCShader_PositionLengthTexureColor, ccPositionColorLengthTexture_vert,
         ccPositionColorLengthTexture_frag, {kPosition, kTexCoord, kColor});
}

CCGLProgram* CCShaderCache::programForKey(std::string_view key) const {
    const auto it = programs_.find(key);
    return it == programs_.end() ? nullptr : it->second.get();
}

void CCShaderCache::addProgram(CCGLProgram* program, std::string_view key) {
    programs_.insert_or_assign(std::string(key), retainRef(program));
}
