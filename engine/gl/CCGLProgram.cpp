/*
 * Builds GLSL programs and uploads their uniforms. Sources, given directly or read from resource
 * files, get the engine's header prepended and are compiled and attached by
 * initWithVertexShaderByteArray. They are then bound with addAttribute, linked, and inspected by
 * updateUniforms, which records the built-in locations and the flags that setUniformsForBuiltins
 * consults on each draw. A program made by programBuiltOnFirstUse holds its BuildSteps instead and
 * runs that whole sequence the first time built() is reached. Every uniform setter passes its
 * bytes through the per-program cache first, which also flushes the pending quad batch before a
 * changed value reaches GL.
 */
#include "engine/gl/CCGLProgram.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <uthash.h>

#include "engine/core/CCFileUtils.h"
#include "engine/core/ccEngineContext.h"
#include "engine/core/ccFormat.h"
#include "engine/core/ccRedraw.h"
#include "engine/gl/MatrixMath.h"
#include "engine/gl/MatrixStack.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/gl/ccQuadBatch.h"
#include "engine/support/FileData.h"
#include "platform/core/Random.h"

// One entry of the uniform cache: the last bytes uploaded to a location.
struct _hashUniformEntry {
    void* value;        // owned copy (malloc)
    std::size_t length; // bytes in value
    GLint location;     // the key
    UT_hash_handle hh;
};

namespace {

constexpr std::string_view kDerivativesDirective = "#extension GL_OES_standard_derivatives : enable";

// Declared in every shader ahead of its own source, so a shader uses the built-ins without
// declaring them; updateUniforms looks up the same names.
constexpr std::string_view kBuiltinHeader = "uniform mat4 CC_PMatrix;\n"
                                            "uniform mat4 CC_MVMatrix;\n"
                                            "uniform mat4 CC_MVPMatrix;\n"
                                            "uniform vec4 CC_Time;\n"
                                            "uniform vec4 CC_SinTime;\n"
                                            "uniform vec4 CC_CosTime;\n"
                                            "uniform vec4 CC_Random01;\n"
                                            "//CC INCLUDES END\n\n";

const char* stageName(GLenum type) {
    // Any type other than GL_VERTEX_SHADER is reported as fragment.
    return type == GL_VERTEX_SHADER ? "vertex" : "fragment";
}

// A shader file's text; nothing when it cannot be read or is not text a GL
// source string can carry (a NUL byte would silently cut it short).
std::optional<std::string> readShaderFile(const std::string& path, std::string* error) {
    std::optional<support::Bytes> bytes = readFileToBuffer(path, error);
    if (!bytes) return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    if (text.find('\0') != std::string::npos) {
        if (error) *error = "\"" + path + "\" is not a shader source: it holds a NUL byte";
        return std::nullopt;
    }
    return text;
}

} // namespace

RefPtr<CCGLProgram> CCGLProgram::programWithVertexShaderByteArray(const char* vShaderByteArray,
                                                                  const char* fShaderByteArray,
                                                                  std::string* error) {
    auto program = makeRef<CCGLProgram>();
    // On success the program is compiled but not linked; the caller still binds attributes, links
    // and calls updateUniforms.
    if (program->initWithVertexShaderByteArray(vShaderByteArray, fShaderByteArray)) return program;
    if (error) *error = program->error();
    return nullptr;
}

RefPtr<CCGLProgram> CCGLProgram::programWithVertexShaderFilename(std::string_view vShaderFilename,
                                                                 std::string_view fShaderFilename,
                                                                 std::string* error) {
    auto program = makeRef<CCGLProgram>();
    if (program->initWithVertexShaderFilename(vShaderFilename, fShaderFilename)) return program;
    if (error) *error = program->error();
    return nullptr;
}

RefPtr<CCGLProgram> CCGLProgram::programBuiltOnFirstUse(BuildSteps steps) {
    auto program = makeRef<CCGLProgram>();
    // No GL call happens here, so the program can be made before any context is current; a
    // non-null pending_ makes built() run buildNow on first use.
    program->pending_ = std::make_unique<BuildSteps>(std::move(steps));
    return program;
}

void CCGLProgram::buildNow() {
    // Taken first: the steps below use the program, which must not build again.
    const std::unique_ptr<BuildSteps> steps = std::move(pending_);
    // The pending steps are already gone when this throws, so a failed build is not tried again
    // and later uses see isBuilt() as true.
    if (!initWithVertexShaderByteArray(steps->vertexSource, steps->fragmentSource))
        throw CCException("CCGLProgram", steps->name + ": " + error_);
    for (const auto& [name, index] : steps->attributes)
        addAttribute(name, index);
    if (!link()) throw CCException("CCGLProgram", steps->name + ": " + error_);
    // updateUniforms ends with use(), whose built() finds pending_ empty and returns at once.
    updateUniforms();
}

CCGLProgram::~CCGLProgram() {
    // Shaders are still set here only when link() never ran, since link() deletes and zeroes them.
    if (vertShader_) glDeleteShader(vertShader_);
    if (fragShader_) glDeleteShader(fragShader_);
    if (program_) glCacheDeleteProgram(program_);
    freeUniformCache();
}

void CCGLProgram::freeUniformCache() {
    _hashUniformEntry* entry = nullptr;
    _hashUniformEntry* next = nullptr;
    // HASH_ITER keeps the following entry in next, so the current one can be unlinked and freed
    // inside the loop.
    HASH_ITER(hh, hashForUniforms_, entry, next) {
        HASH_DEL(hashForUniforms_, entry);
        std::free(entry->value);
        std::free(entry);
    }
}

bool CCGLProgram::initWithVertexShaderByteArray(const char* vShaderByteArray, const char* fShaderByteArray) {
    error_.clear();
    // Created before compiling, so a compile failure still leaves program_ set, and the destructor
    // deletes it.
    program_ = glCreateProgram();
    if (!program_) {
        error_ = "CCGLProgram: the GL cannot create a program (is a context current?)";
        return false;
    }
    // A null source skips that stage instead of failing, so a program may end up with only one
    // shader attached.
    if (vShaderByteArray && !compileShader(&vertShader_, GL_VERTEX_SHADER, vShaderByteArray)) return false;
    if (fShaderByteArray && !compileShader(&fragShader_, GL_FRAGMENT_SHADER, fShaderByteArray)) return false;
    if (vertShader_) glAttachShader(program_, vertShader_);
    if (fragShader_) glAttachShader(program_, fragShader_);
    return true;
}

bool CCGLProgram::initWithVertexShaderFilename(std::string_view vShaderFilename,
                                               std::string_view fShaderFilename) {
    CCFileUtils* files = CCFileUtils::sharedFileUtils();
    const std::optional<std::string> vPath = files->fullPathForFilenameIgnoringResolutions(vShaderFilename);
    const std::optional<std::string> fPath = files->fullPathForFilenameIgnoringResolutions(fShaderFilename);
    // Only both files missing is an error; when one is found, the other stage gets a null source
    // and is skipped.
    if (!vPath && !fPath) {
        error_ = "CCGLProgram: neither shader file is found (\"" + std::string(vShaderFilename) + "\", \"" +
                 std::string(fShaderFilename) + "\")";
        return false;
    }
    std::optional<std::string> vSource;
    std::optional<std::string> fSource;
    std::string readError;
    // The first failing read wins; readError then holds readShaderFile's message, which already
    // names the path.
    if (vPath && !(vSource = readShaderFile(*vPath, &readError))) {
        error_ = "CCGLProgram: " + readError;
        return false;
    }
    if (fPath && !(fSource = readShaderFile(*fPath, &readError))) {
        error_ = "CCGLProgram: " + readError;
        return false;
    }
    return initWithVertexShaderByteArray(vSource ? vSource->c_str() : nullptr,
                                         fSource ? fSource->c_str() : nullptr);
}

std::string CCGLProgram::description() const {
    return ccFormat("<%s = %p | Program = %i, VertexShader = %i, FragmentShader = %i>", className().c_str(),
                    static_cast<const void*>(this), static_cast<int>(program_), static_cast<int>(vertShader_),
                    static_cast<int>(fragShader_));
}

std::string CCGLProgram::shaderSourceWithHeader(GLenum type, std::string_view source) {
    std::string body(source);
    std::string text;
    // The directive must come before any declaration, so it moves to the front.
    if (body.find(kDerivativesDirective) != std::string::npos) {
        for (std::size_t at = body.find(kDerivativesDirective); at != std::string::npos;
             at = body.find(kDerivativesDirective, at + 1))
            body.replace(at, kDerivativesDirective.size(), "\n");
        text += kDerivativesDirective;
        text += '\n';
    }
    // GLSL ES fragment shaders have no default float precision, so one must be declared; vertex
    // shaders get highp.
    text += type == GL_VERTEX_SHADER ? "precision highp float;\n" : "precision mediump float;\n";
    text += kBuiltinHeader;
    text += body;
    return text;
}

bool CCGLProgram::compileShader(GLuint* shader, GLenum type, const char* source) {
    if (!source) return false;
    // text must outlive the glShaderSource call, which copies the string; this local lives to the
    // end of the function.
    const std::string text = shaderSourceWithHeader(type, source);
    const GLchar* sources[] = {text.c_str()};

    *shader = glCreateShader(type);
    if (!*shader) {
        error_ = std::string("CCGLProgram: the GL cannot create a ") + stageName(type) + " shader";
        return false;
    }
    glShaderSource(*shader, 1, sources, nullptr);
    glCompileShader(*shader);
    GLint status = 0;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE) return true;

    const std::optional<std::string> log = logForOpenGLObject(*shader, glGetShaderiv, glGetShaderInfoLog);
    error_ = std::string("CCGLProgram: the ") + stageName(type) +
             " shader does not compile: " + log.value_or("(no log)");
    // Deleted and zeroed so that the destructor and the attach step in
    // initWithVertexShaderByteArray both skip it.
    glDeleteShader(*shader);
    *shader = 0;
    return false;
}

void CCGLProgram::addAttribute(const char* attributeName, GLuint index) {
    glBindAttribLocation(program_, index, attributeName);
}

bool CCGLProgram::link() {
    glLinkProgram(program_);
    // A linked program keeps what it needs of its shaders, so they are deleted right after linking
    // whether or not it succeeded; afterwards vertexShaderLog() and fragmentShaderLog() answer
    // nothing.
    if (vertShader_) glDeleteShader(vertShader_);
    if (fragShader_) glDeleteShader(fragShader_);
    vertShader_ = fragShader_ = 0;

    GLint status = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &status);
    if (status == GL_TRUE) {
        // Clears any message left by an earlier failure, so error() reports only the latest.
        error_.clear();
        return true;
    }
    error_ = "CCGLProgram: the program does not link: " + programLog().value_or("(no log)");
    return false;
}

void CCGLProgram::use() {
    // built() comes first, so a program waiting for first use is compiled and linked before GL is
    // asked to use it.
    built();
    glCacheUseProgram(program_);
}

void CCGLProgram::updateUniforms() {
    static constexpr const char* names[kCCUniform_MAX] = {
        kCCUniformPMatrix_s, kCCUniformMVMatrix_s, kCCUniformMVPMatrix_s, kCCUniformTime_s,
        kCCUniformSinTime_s, kCCUniformCosTime_s,  kCCUniformRandom01_s,  kCCUniformSampler_s,
    };
    for (int i = 0; i < kCCUniform_MAX; ++i)
        uniforms_[i] = glGetUniformLocation(program_, names[i]);

    // A location of -1 means the linker found no such active uniform.
    flags_.usesTime = uniforms_[kCCUniformTime] != -1 || uniforms_[kCCUniformSinTime] != -1 ||
                      uniforms_[kCCUniformCosTime] != -1;
    flags_.usesMVP = uniforms_[kCCUniformMVPMatrix] != -1;
    // Both locations are needed because setUniformsForBuiltins uploads the projection and the
    // model-view matrix together.
    flags_.usesMV = uniforms_[kCCUniformMVMatrix] != -1 && uniforms_[kCCUniformPMatrix] != -1;
    flags_.usesRandom = uniforms_[kCCUniformRandom01] != -1;

    // glUniform affects the current program, so this one is made current before the sampler is
    // set.
    use();
    setUniformLocationWithI1(uniforms_[kCCUniformSampler], 0);
}

std::optional<std::string>
CCGLProgram::logForOpenGLObject(GLuint object, void (*infoFunc)(GLuint, GLenum, GLint*),
                                void (*logFunc)(GLuint, GLsizei, GLsizei*, GLchar*)) const {
    GLint length = 0;
    infoFunc(object, GL_INFO_LOG_LENGTH, &length);
    // GL_INFO_LOG_LENGTH counts the terminating NUL, so a length below 1 means there is no log.
    if (length < 1) return std::nullopt;
    // One spare zeroed element keeps the buffer terminated whatever the driver writes.
    std::vector<GLchar> log(static_cast<std::size_t>(length) + 1, '\0');
    GLsizei written = 0;
    logFunc(object, length, &written, log.data());
    // Clamped so that a driver count outside 0..length can never read past the buffer.
    written = std::clamp<GLsizei>(written, 0, length);
    return std::string(log.data(), static_cast<std::size_t>(written));
}

std::optional<std::string> CCGLProgram::vertexShaderLog() const {
    if (!vertShader_) return std::nullopt;
    return logForOpenGLObject(vertShader_, glGetShaderiv, glGetShaderInfoLog);
}

std::optional<std::string> CCGLProgram::fragmentShaderLog() const {
    if (!fragShader_) return std::nullopt;
    return logForOpenGLObject(fragShader_, glGetShaderiv, glGetShaderInfoLog);
}

std::optional<std::string> CCGLProgram::programLog() const {
    if (!program_) return std::nullopt;
    return logForOpenGLObject(program_, glGetProgramiv, glGetProgramInfoLog);
}

bool CCGLProgram::updateUniformLocation(GLint location, const void* data, std::size_t bytes) {
    // A location of -1 (a uniform the program lacks) and empty data are dropped before the cache,
    // so nothing is stored for them.
    if (location < 0 || !data || bytes == 0) return false;
    if (!uniformNeedsUpload(location, data, bytes)) return false;
    // A value set outside a node's draw (by its owner, between frames)
    // changes what the next frame shows. Set while a frame is drawn, the mark
    // goes with that frame.
    engine::markNeedsRedraw();
    // Sprites waiting in the batch were drawn with the value GL holds now.
    // Drawing them makes their program current; the upload goes to this one.
    if (ccgl::gQuadBatchPending != 0) {
        ccgl::drawPendingQuads();
        glCacheUseProgram(program_);
    }
    return true;
}

bool CCGLProgram::uniformNeedsUpload(GLint location, const void* data, std::size_t bytes) {
    _hashUniformEntry* entry = nullptr;
    // For example, setting CC_Texture0 to 0 twice finds the first entry with four equal bytes the
    // second time and skips the upload.
    HASH_FIND_INT(hashForUniforms_, &location, entry);
    if (entry) {
        if (entry->length == bytes && std::memcmp(entry->value, data, bytes) == 0) return false;
        // A value of another length replaces the stored one whole, so no
        // comparison or copy ever runs past either buffer.
        if (entry->length != bytes) {
            void* resized = std::realloc(entry->value, bytes);
            if (!resized) return true; // upload uncached; the stale copy stays (its length too)
            entry->value = resized;
            entry->length = bytes;
        }
        std::memcpy(entry->value, data, bytes);
        return true;
    }
    // When either allocation fails, the value is uploaded but not cached, so the next equal value
    // is uploaded again.
    entry = static_cast<_hashUniformEntry*>(std::calloc(1, sizeof(_hashUniformEntry)));
    void* copy = std::malloc(bytes);
    if (!entry || !copy) {
        std::free(entry);
        std::free(copy);
        return true;
    }
    std::memcpy(copy, data, bytes);
    entry->value = copy;
    entry->length = bytes;
    entry->location = location;
    // Keyed by the int field location, the same field HASH_FIND_INT above looks up by.
    HASH_ADD_INT(hashForUniforms_, location, entry);
    return true;
}

GLint CCGLProgram::uniformLocationForName(const char* name) const {
    built();
    // Asks GL on every call; only the built-ins are looked up once, in updateUniforms.
    return glGetUniformLocation(program_, name);
}

void CCGLProgram::setUniformLocationWithI1(GLint location, GLint i1) {
    // The cache compares the value's own bytes, here the four bytes of one GLint.
    if (updateUniformLocation(location, &i1, sizeof(i1))) glUniform1i(location, i1);
}

void CCGLProgram::setUniformLocationWithF1(GLint location, GLfloat f1) {
    if (updateUniformLocation(location, &f1, sizeof(f1))) glUniform1f(location, f1);
}

void CCGLProgram::setUniformLocationWithF1(GLint location, GLfloat f1, GLfloat f2) {
    const GLfloat floats[] = {f1, f2};
    if (updateUniformLocation(location, floats, sizeof(floats))) glUniform2f(location, f1, f2);
}

void CCGLProgram::setUniformLocationWithF1(GLint location, GLfloat f1, GLfloat f2, GLfloat f3) {
    const GLfloat floats[] = {f1, f2, f3};
    if (updateUniformLocation(location, floats, sizeof(floats))) glUniform3f(location, f1, f2, f3);
}

void CCGLProgram::setUniformLocationWithF1(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4) {
    const GLfloat floats[] = {f1, f2, f3, f4};
    if (updateUniformLocation(location, floats, sizeof(floats))) glUniform4f(location, f1, f2, f3, f4);
}

void CCGLProgram::setUniformLocationWith2fv(GLint location, const GLfloat* floats, GLsizei numberOfArrays) {
    // A count below 1 uploads nothing and leaves the cache alone.
    if (numberOfArrays < 1) return;
    // Two floats per element: three vec2 values are compared and stored as 24 bytes.
    if (updateUniformLocation(location, floats,
                              sizeof(GLfloat) * 2 * static_cast<std::size_t>(numberOfArrays)))
        glUniform2fv(location, numberOfArrays, floats);
}

void CCGLProgram::setUniformLocationWith3fv(GLint location, const GLfloat* floats, GLsizei numberOfArrays) {
    if (numberOfArrays < 1) return;
    if (updateUniformLocation(location, floats,
                              sizeof(GLfloat) * 3 * static_cast<std::size_t>(numberOfArrays)))
        glUniform3fv(location, numberOfArrays, floats);
}

void CCGLProgram::setUniformLocationWith4fv(GLint location, const GLfloat* floats, GLsizei numberOfArrays) {
    if (numberOfArrays < 1) return;
    if (updateUniformLocation(location, floats,
                              sizeof(GLfloat) * 4 * static_cast<std::size_t>(numberOfArrays)))
        glUniform4fv(location, numberOfArrays, floats);
}

void CCGLProgram::setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrixArray,
                                                  GLsizei numberOfMatrices) {
    if (numberOfMatrices < 1) return;
    // Sixteen floats per matrix, 64 bytes each, compared whole by the cache.
    if (updateUniformLocation(location, matrixArray,
                              sizeof(GLfloat) * 16 * static_cast<std::size_t>(numberOfMatrices)))
        glUniformMatrix4fv(location, numberOfMatrices, GL_FALSE, matrixArray);
}

void CCGLProgram::setUniformsForBuiltins() {
    built();
    kmMat4 projection;
    kmMat4 modelView;
    matrixModeGetTop(kMatrixModeProjection, &projection);
    matrixModeGetTop(kMatrixModeModelView, &modelView);

    if (flags_.usesMVP) {
        kmMat4 mvp;
        // Projection times model-view, so the model-view transform applies to a vertex first.
        mat4Multiply(&mvp, &projection, &modelView);
        setUniformLocationWithMatrix4fv(uniforms_[kCCUniformMVPMatrix], mvp.mat, 1);
    }
    if (flags_.usesMV) {
        setUniformLocationWithMatrix4fv(uniforms_[kCCUniformPMatrix], projection.mat, 1);
        setUniformLocationWithMatrix4fv(uniforms_[kCCUniformMVMatrix], modelView.mat, 1);
    }
    if (flags_.usesTime) {
        // A node drawn with the time changes every frame, and so does one
        // drawn with random numbers (which also keeps the random sequence
        // the same as when every frame is drawn).
        engine::markNextFrameNeedsRedraw();
        // The time base counts frames, not the wall clock.
        const engine::Context& context = engine::context();
        // For example, after 120 frames at an interval of 1/60, t is 2: CC_Time gets (0.2, 2, 4,
        // 8) and CC_SinTime the sines of 0.25, 0.5, 1 and 2.
        const double t = static_cast<double>(context.totalFrames) * context.animationInterval;
        const auto f = [](double x) { return static_cast<float>(x); };
        setUniformLocationWithF1(uniforms_[kCCUniformTime], f(t / 10.0), f(t), f(t * 2), f(t * 4));
        setUniformLocationWithF1(uniforms_[kCCUniformSinTime], std::sin(f(t / 8.0)), std::sin(f(t / 4.0)),
                                 std::sin(f(t / 2.0)), std::sin(f(t)));
        setUniformLocationWithF1(uniforms_[kCCUniformCosTime], std::cos(f(t / 8.0)), std::cos(f(t / 4.0)),
                                 std::cos(f(t / 2.0)), std::cos(f(t)));
    }
    if (flags_.usesRandom) {
        engine::markNextFrameNeedsRedraw();
        const auto next = [] {
            return static_cast<float>(static_cast<double>(platform::effectsRandom()) / 2147483648.0);
        };
        // Drawn as four separate statements so that r0 through r3 take the sequence's numbers in
        // that order; arguments of a single call would have no fixed evaluation order.
        const float r0 = next();
        const float r1 = next();
        const float r2 = next();
        const float r3 = next();
        setUniformLocationWithF1(uniforms_[kCCUniformRandom01], r0, r1, r2, r3);
    }
}
