#include "engine/gl/CCShaderCache.h"

#include <initializer_list>
#include <utility>

#include "engine/core/ccShared.h"
#include "engine/gl/ccShaders.h"

namespace {

struct Attribute {
    const char* name;
    GLuint index;
};

constexpr Attribute kPosition{kCCAttributeNamePosition, kCCVertexAttrib_Position};
constexpr Attribute kColor{kCCAttributeNameColor, kCCVertexAttrib_Color};
constexpr Attribute kTexCoord{kCCAttributeNameTexCoord, kCCVertexAttrib_TexCoords};

// One built-in program, ready to use. A built-in that does not build means
// the GL cannot draw anything the engine makes: that is no state to go on in.
RefPtr<CCGLProgram> buildProgram(const char* key, const char* vertexSource, const char* fragmentSource,
                                 std::initializer_list<Attribute> attributes) {
    auto program = makeRef<CCGLProgram>();
    if (!program->initWithVertexShaderByteArray(vertexSource, fragmentSource))
        throw CCException("CCShaderCache", std::string(key) + ": " + program->error());
    for (const Attribute& attribute : attributes)
        program->addAttribute(attribute.name, attribute.index);
    if (!program->link()) throw CCException("CCShaderCache", std::string(key) + ": " + program->error());
    program->updateUniforms();
    return program;
}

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

void CCShaderCache::loadDefaultShaders() {
    const auto load = [this](const char* key, const char* vertexSource, const char* fragmentSource,
                             std::initializer_list<Attribute> attributes) {
        addProgram(buildProgram(key, vertexSource, fragmentSource, attributes).get(), key);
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
