#pragma once
// One linked GLSL program of OpenGL ES 2.0. Each shader is compiled with a
// fixed header that declares the engine's built-in uniforms; attribute names
// are bound to the engine's fixed indices before linking; after linking the
// built-in uniform locations are looked up once, and every draw uploads the
// built-ins the program uses (setUniformsForBuiltins).
//
// Uniform uploads go through a per-program cache (a uthash table keyed by the
// location) that skips a value equal to the last one sent, so a node drawn with
// an unchanged matrix costs no upload.
//
// A program is usable after init, addAttribute, link and updateUniforms. A
// shader that does not compile or a program that does not link is reported,
// never fatal: the call answers false and error() (with the driver's log)
// says why. Everything here needs the program's GL context current on the
// calling thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <GLES2/gl2.h>

#include "engine/core/CCObject.h"
#include "engine/core/ccTypes.h"

// The fixed attribute indices shared by every shader and drawing routine.
enum : GLuint {
    kCCVertexAttrib_Position = 0,
    kCCVertexAttrib_Color = 1,
    kCCVertexAttrib_TexCoords = 2,
};
inline constexpr const char* kCCAttributeNamePosition = "a_position";
inline constexpr const char* kCCAttributeNameColor = "a_color";
inline constexpr const char* kCCAttributeNameTexCoord = "a_texCoord";

// The built-in uniforms, in the order of CCGLProgram::uniforms().
enum {
    kCCUniformPMatrix,
    kCCUniformMVMatrix,
    kCCUniformMVPMatrix,
    kCCUniformTime,
    kCCUniformSinTime,
    kCCUniformCosTime,
    kCCUniformRandom01,
    kCCUniformSampler,
    kCCUniform_MAX,
};
inline constexpr const char* kCCUniformPMatrix_s = "CC_PMatrix";
inline constexpr const char* kCCUniformMVMatrix_s = "CC_MVMatrix";
inline constexpr const char* kCCUniformMVPMatrix_s = "CC_MVPMatrix";
inline constexpr const char* kCCUniformTime_s = "CC_Time";
inline constexpr const char* kCCUniformSinTime_s = "CC_SinTime";
inline constexpr const char* kCCUniformCosTime_s = "CC_CosTime";
inline constexpr const char* kCCUniformRandom01_s = "CC_Random01";
inline constexpr const char* kCCUniformSampler_s = "CC_Texture0";
inline constexpr const char* kCCUniformAlphaTestValue = "CC_AlphaValue";

struct _hashUniformEntry;

class CCGLProgram : public CCObject {
public:
    // Flags of the built-ins the program uses.
    struct Flags {
        bool usesTime = false;
        bool usesMVP = false;
        bool usesMV = false;
        bool usesRandom = false;
    };

    // Compiled (not yet linked) programs from sources or resource files;
    // nullptr when a shader does not compile or no file is found, with the
    // reason in `error` when given.
    static RefPtr<CCGLProgram> programWithVertexShaderByteArray(const char* vShaderByteArray,
                                                                const char* fShaderByteArray,
                                                                std::string* error = nullptr);
    static RefPtr<CCGLProgram> programWithVertexShaderFilename(std::string_view vShaderFilename,
                                                               std::string_view fShaderFilename,
                                                               std::string* error = nullptr);

    // What a program is made of when its compiling and linking wait for its
    // first use: the sources (kept by the caller for the program's life) and
    // the attribute bindings, in the order they are bound.
    struct BuildSteps {
        std::string name;
        const char* vertexSource = nullptr;
        const char* fragmentSource = nullptr;
        std::vector<std::pair<const char*, GLuint>> attributes;
    };
    // A program that is compiled, bound, linked and given updateUniforms on
    // its first use (use, program, uniform look-ups, flags, the built-in
    // uploads), in the GL context current then: most programs a process
    // could draw with are never drawn with, and each costs the driver time
    // and memory. A program that then does not build throws CCException
    // ("CCGLProgram", naming it and the driver's log): its sources are the
    // engine's own, so the GL cannot draw what the engine makes.
    static RefPtr<CCGLProgram> programBuiltOnFirstUse(BuildSteps steps);

    CCGLProgram() = default;

    // Creates the GL program and compiles and attaches each source given
    // (either may be null). False when a given source does not compile.
    bool initWithVertexShaderByteArray(const char* vShaderByteArray, const char* fShaderByteArray);
    // Each name through the file lookup (no device variants), read as text.
    // False when neither file is found, a file cannot be read or holds a NUL
    // byte, or a shader does not compile; a missing one of the two gives no
    // source for that stage.
    bool initWithVertexShaderFilename(std::string_view vShaderFilename, std::string_view fShaderFilename);

    std::string description() const override;

    // Binds an attribute name to an index (effective at the next link).
    void addAttribute(const char* attributeName, GLuint index);
    // Links and deletes the shaders. False when the program does not link.
    bool link();
    // Makes the program current, through the GL state cache.
    void use();
    // Looks up the built-in uniforms, sets the flags, makes the program
    // current and points "CC_Texture0" at texture unit 0.
    void updateUniforms();

    // The uniform cache: false (no upload needed) when `location` is below 0
    // or the bytes equal the last ones stored for it; otherwise stores a copy
    // of the bytes, draws the sprites waiting in the quad batch (they were
    // drawn with the value GL holds now) and answers true.
    bool updateUniformLocation(GLint location, const void* data, std::size_t bytes);
    GLint uniformLocationForName(const char* name) const;

    void setUniformLocationWithI1(GLint location, GLint i1);
    void setUniformLocationWithF1(GLint location, GLfloat f1);
    void setUniformLocationWithF1(GLint location, GLfloat f1, GLfloat f2);
    void setUniformLocationWithF1(GLint location, GLfloat f1, GLfloat f2, GLfloat f3);
    void setUniformLocationWithF1(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4);
    void setUniformLocationWith2fv(GLint location, const GLfloat* floats, GLsizei numberOfArrays);
    void setUniformLocationWith3fv(GLint location, const GLfloat* floats, GLsizei numberOfArrays);
    void setUniformLocationWith4fv(GLint location, const GLfloat* floats, GLsizei numberOfArrays);
    void setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrixArray,
                                         GLsizei numberOfMatrices);

    // Uploads the built-ins the program uses: the matrices from the top of the
    // projection and model-view stacks, the time base from the director's
    // frame count, and four random numbers (platform::effectsRandom).
    void setUniformsForBuiltins();
    void setUniformForModelViewProjectionMatrix() { setUniformsForBuiltins(); }

    // The driver's info logs; nothing when empty or the object is gone.
    std::optional<std::string> vertexShaderLog() const;
    std::optional<std::string> fragmentShaderLog() const;
    std::optional<std::string> programLog() const;
    std::optional<std::string> logForOpenGLObject(GLuint object, void (*infoFunc)(GLuint, GLenum, GLint*),
                                                  void (*logFunc)(GLuint, GLsizei, GLsizei*, GLchar*)) const;

    // Why the last init or link failed; empty when it did not.
    const std::string& error() const noexcept { return error_; }

    // False while a program made by programBuiltOnFirstUse waits for its use.
    bool isBuilt() const noexcept { return !pending_; }

    GLuint program() const {
        built();
        return program_;
    }
    GLuint vertShader() const noexcept { return vertShader_; }
    GLuint fragShader() const noexcept { return fragShader_; }
    // The built-in uniform locations, −1 where the program has none.
    const GLint* uniforms() const {
        built();
        return uniforms_;
    }
    GLint uniform(int which) const {
        built();
        return uniforms_[which];
    }
    Flags flags() const {
        built();
        return flags_;
    }

    // The complete text handed to the compiler for a source of the given
    // shader type: the derivatives directive when the source asks for it,
    // the default precision, the built-in header, the source.
    static std::string shaderSourceWithHeader(GLenum type, std::string_view source);

protected:
    ~CCGLProgram() override;

private:
    // Compiles one shader into *shader. False when the source is null or does
    // not compile (the shader is then deleted and *shader is 0).
    bool compileShader(GLuint* shader, GLenum type, const char* source);
    void freeUniformCache();
    // The cache's comparison and store behind updateUniformLocation.
    bool uniformNeedsUpload(GLint location, const void* data, std::size_t bytes);
    // Runs the waiting build steps, if any.
    void built() const {
        if (pending_) const_cast<CCGLProgram*>(this)->buildNow();
    }
    void buildNow();

    _hashUniformEntry* hashForUniforms_ = nullptr;
    GLuint program_ = 0;
    GLuint vertShader_ = 0;
    GLuint fragShader_ = 0;
    GLint uniforms_[kCCUniform_MAX] = {-1, -1, -1, -1, -1, -1, -1, -1};
    Flags flags_;
    std::string error_;
    std::unique_ptr<BuildSteps> pending_;
};
