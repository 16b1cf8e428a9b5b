#pragma once
// The shader cache: holds the engine's eight built-in programs from the
// moment it is made and hands programs out by key; each built-in is compiled
// and linked on its first use (CCGLProgram::programBuiltOnFirstUse). Every drawing node takes its program
// from here ("ShaderPositionTextureColor" for sprites, batches, labels and
// particles; "ShaderPositionColor" for colour layers...). Needs a current GL
// context when a program is first used and when the cache is purged.

#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/CCObject.h"
#include "engine/gl/CCGLProgram.h"

inline constexpr const char* kCCShader_PositionTextureColor = "ShaderPositionTextureColor";
inline constexpr const char* kCCShader_PositionTextureColorAlphaTest = "ShaderPositionTextureColorAlphaTest";
inline constexpr const char* kCCShader_PositionColor = "ShaderPositionColor";
inline constexpr const char* kCCShader_PositionTexture = "ShaderPositionTexture";
inline constexpr const char* kCCShader_PositionTexture_uColor = "ShaderPositionTexture_uColor";
inline constexpr const char* kCCShader_PositionTextureA8Color = "ShaderPositionTextureA8Color";
inline constexpr const char* kCCShader_Position_uColor = "ShaderPosition_uColor";
inline constexpr const char* kCCShader_PositionLengthTexureColor = "ShaderPositionLengthTextureColor";

class CCShaderCache : public CCObject {
public:
    // The shared cache, made (with the built-in programs) on first use. A
    // built-in that does not compile or link throws CCException
    // ("CCGLProgram") where it is first used: the GL is then unusable.
    static CCShaderCache* sharedShaderCache();
    // Drops the shared cache; programs still held by nodes live on.
    static void purgeSharedShaderCache();
    // The same, under the name older callers use.
    static void purgeSharedTextureCache() { purgeSharedShaderCache(); }

    CCShaderCache() = default;
    virtual bool init();
    void loadDefaultShaders();

    // nullptr when no program is stored under the key.
    CCGLProgram* programForKey(std::string_view key) const;
    // Stores (and keeps) the program under the key, replacing any earlier one.
    void addProgram(CCGLProgram* program, std::string_view key);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, RefPtr<CCGLProgram>, Hash, std::equal_to<>> programs_;
};
