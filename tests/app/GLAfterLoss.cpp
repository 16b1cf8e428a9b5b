#include "tests/app/GLAfterLoss.h"

#include <GLES2/gl2.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace gl_after_loss {
namespace {

std::atomic<bool> gArmed{false};
std::function<bool()> gArmWhen; // main thread's
std::mutex gLock;
std::vector<std::string> gCalls;
std::size_t gCount = 0;
constexpr std::size_t kNamesKept = 64;

void* nextEntry(const char* name) {
    void* entry = ::dlsym(RTLD_NEXT, name);
    if (!entry) {
        std::fprintf(stderr, "gl_after_loss: the GL library has no %s\n", name);
        std::abort();
    }
    return entry;
}

// Whether a context is current on this thread: with none, the GL library's
// calls do nothing and its strings are null.
bool contextCurrent() {
    static const auto getString =
        reinterpret_cast<const GLubyte*(GL_APIENTRY*)(GLenum)>(nextEntry("glGetString"));
    return getString(GL_VERSION) != nullptr;
}

void noteCall(const char* name) {
    if (!gArmed.load()) {
        if (!gArmWhen || !gArmWhen()) return;
        gArmWhen = nullptr;
        gArmed.store(true);
    }
    if (!contextCurrent()) return;
    const std::lock_guard lock(gLock);
    if (gCalls.size() < kNamesKept) gCalls.emplace_back(name);
    ++gCount;
}

#ifdef GL_AFTER_LOSS_REPORT
// The verdict, once the process ends, for the script that preloaded it.
struct Report {
    ~Report() {
        if (!gArmed.load()) return;
        const std::lock_guard lock(gLock);
        if (gCount == 0) {
            std::fprintf(stderr, "gl_after_loss: no GL call reached a context after the loss\n");
            return;
        }
        std::string names;
        for (std::size_t i = 0; i < gCalls.size() && i < 12; ++i)
            names += (i ? ", " : "") + gCalls[i];
        std::fprintf(stderr, "gl_after_loss: %zu GL calls reached a context after the loss: %s\n", gCount,
                     names.c_str());
    }
};
Report gReport;
#endif

} // namespace

void arm() {
    gArmed.store(true);
}

void armWhen(std::function<bool()> lost) {
    gArmWhen = std::move(lost);
}

void reset() {
    gArmed.store(false);
    gArmWhen = nullptr;
    const std::lock_guard lock(gLock);
    gCalls.clear();
    gCount = 0;
}

std::vector<std::string> calls() {
    const std::lock_guard lock(gLock);
    return gCalls;
}

std::size_t count() {
    const std::lock_guard lock(gLock);
    return gCount;
}

} // namespace gl_after_loss

extern "C" void gl_after_loss_arm() {
    gl_after_loss::arm();
}

// Every entry point the engine, the game and the backends call, but the one
// the wrapper asks with (glGetString). Vertex arrays by their core names, as
// the library exports them.
#define GL_AFTER_LOSS_ENTRY(result, name, parameters, arguments)                                             \
    extern "C" GL_APICALL result GL_APIENTRY name parameters {                                               \
        static const auto next =                                                                             \
            reinterpret_cast<result(GL_APIENTRY*) parameters>(gl_after_loss::nextEntry(#name));              \
        gl_after_loss::noteCall(#name);                                                                      \
        return next arguments;                                                                               \
    }

extern "C" {
GL_APICALL void GL_APIENTRY glBindVertexArray(GLuint array);
GL_APICALL void GL_APIENTRY glDeleteVertexArrays(GLsizei n, const GLuint* arrays);
GL_APICALL void GL_APIENTRY glGenVertexArrays(GLsizei n, GLuint* arrays);
}

GL_AFTER_LOSS_ENTRY(void, glActiveTexture, (GLenum a), (a))
GL_AFTER_LOSS_ENTRY(void, glAttachShader, (GLuint a, GLuint b), (a, b))
GL_AFTER_LOSS_ENTRY(void, glBindAttribLocation, (GLuint a, GLuint b, const GLchar* c), (a, b, c))
GL_AFTER_LOSS_ENTRY(void, glBindBuffer, (GLenum a, GLuint b), (a, b))
GL_AFTER_LOSS_ENTRY(void, glBindFramebuffer, (GLenum a, GLuint b), (a, b))
GL_AFTER_LOSS_ENTRY(void, glBindRenderbuffer, (GLenum a, GLuint b), (a, b))
GL_AFTER_LOSS_ENTRY(void, glBindTexture, (GLenum a, GLuint b), (a, b))
GL_AFTER_LOSS_ENTRY(void, glBindVertexArray, (GLuint a), (a))
GL_AFTER_LOSS_ENTRY(void, glBlendFunc, (GLenum a, GLenum b), (a, b))
GL_AFTER_LOSS_ENTRY(void, glBufferData, (GLenum a, GLsizeiptr b, const void* c, GLenum d), (a, b, c, d))
GL_AFTER_LOSS_ENTRY(void, glBufferSubData, (GLenum a, GLintptr b, GLsizeiptr c, const void* d), (a, b, c, d))
GL_AFTER_LOSS_ENTRY(GLenum, glCheckFramebufferStatus, (GLenum a), (a))
GL_AFTER_LOSS_ENTRY(void, glClear, (GLbitfield a), (a))
GL_AFTER_LOSS_ENTRY(void, glClearColor, (GLfloat a, GLfloat b, GLfloat c, GLfloat d), (a, b, c, d))
GL_AFTER_LOSS_ENTRY(void, glClearDepthf, (GLfloat a), (a))
GL_AFTER_LOSS_ENTRY(void, glClearStencil, (GLint a), (a))
GL_AFTER_LOSS_ENTRY(void, glColorMask, (GLboolean a, GLboolean b, GLboolean c, GLboolean d), (a, b, c, d))
GL_AFTER_LOSS_ENTRY(void, glCompileShader, (GLuint a), (a))
GL_AFTER_LOSS_ENTRY(void, glCompressedTexImage2D,
                    (GLenum a, GLint b, GLenum c, GLsizei d, GLsizei e, GLint f, GLsizei g, const void* h),
                    (a, b, c, d, e, f, g, h))
GL_AFTER_LOSS_ENTRY(void, glCopyTexSubImage2D,
                    (GLenum a, GLint b, GLint c, GLint d, GLint e, GLint f, GLsizei g, GLsizei h),
                    (a, b, c, d, e, f, g, h))
GL_AFTER_LOSS_ENTRY(GLuint, glCreateProgram, (), ())
GL_AFTER_LOSS_ENTRY(GLuint, glCreateShader, (GLenum a), (a))
GL_AFTER_LOSS_ENTRY(void, glDeleteBuffers, (GLsizei a, const GLuint* b), (a, b))
GL_AFTER_LOSS_ENTRY(void, glDeleteFramebuffers, (GLsizei a, const GLuint* b), (a, b))
GL_AFTER_LOSS_ENTRY(void, glDeleteProgram, (GLuint a), (a))
GL_AFTER_LOSS_ENTRY(void, glDeleteRenderbuffers, (GLsizei a, const GLuint* b), (a, b))
GL_AFTER_LOSS_ENTRY(void, glDeleteShader, (GLuint a), (a))
GL_AFTER_LOSS_ENTRY(void, glDeleteTextures, (GLsizei a, const GLuint* b), (a, b))
GL_AFTER_LOSS_ENTRY(void, glDeleteVertexArrays, (GLsizei a, const GLuint* b), (a, b))
GL_AFTER_LOSS_ENTRY(void, glDepthFunc, (GLenum a), (a))
GL_AFTER_LOSS_ENTRY(void, glDepthMask, (GLboolean a), (a))
GL_AFTER_LOSS_ENTRY(void, glDisable, (GLenum a), (a))
GL_AFTER_LOSS_ENTRY(void, glDrawArrays, (GLenum a, GLint b, GLsizei c), (a, b, c))
GL_AFTER_LOSS_ENTRY(void, glDrawElements, (GLenum a, GLsizei b, GLenum c, const void* d), (a, b, c, d))
GL_AFTER_LOSS_ENTRY(void, glEnable, (GLenum a), (a))
GL_AFTER_LOSS_ENTRY(void, glEnableVertexAttribArray, (GLuint a), (a))
GL_AFTER_LOSS_ENTRY(void, glFinish, (), ())
GL_AFTER_LOSS_ENTRY(void, glFlush, (), ())
GL_AFTER_LOSS_ENTRY(void, glFramebufferRenderbuffer, (GLenum a, GLenum b, GLenum c, GLuint d), (a, b, c, d))
GL_AFTER_LOSS_ENTRY(void, glFramebufferTexture2D, (GLenum a, GLenum b, GLenum c, GLuint d, GLint e),
                    (a, b, c, d, e))
GL_AFTER_LOSS_ENTRY(void, glGenBuffers, (GLsizei a, GLuint* b), (a, b))
GL_AFTER_LOSS_ENTRY(void, glGenFramebuffers, (GLsizei a, GLuint* b), (a, b))
GL_AFTER_LOSS_ENTRY(void, glGenRenderbuffers, (GLsizei a, GLuint* b), (a, b))
GL_AFTER_LOSS_ENTRY(void, glGenTextures, (GLsizei a, GLuint* b), (a, b))
GL_AFTER_LOSS_ENTRY(void, glGenVertexArrays, (GLsizei a, GLuint* b), (a, b))
GL_AFTER_LOSS_ENTRY(void, glGenerateMipmap, (GLenum a), (a))
GL_AFTER_LOSS_ENTRY(void, glGetBooleanv, (GLenum a, GLboolean* b), (a, b))
GL_AFTER_LOSS_ENTRY(GLenum, glGetError, (), ())
GL_AFTER_LOSS_ENTRY(void, glGetFloatv, (GLenum a, GLfloat* b), (a, b))
GL_AFTER_LOSS_ENTRY(void, glGetIntegerv, (GLenum a, GLint* b), (a, b))
GL_AFTER_LOSS_ENTRY(void, glGetProgramiv, (GLuint a, GLenum b, GLint* c), (a, b, c))
GL_AFTER_LOSS_ENTRY(void, glGetShaderiv, (GLuint a, GLenum b, GLint* c), (a, b, c))
GL_AFTER_LOSS_ENTRY(GLint, glGetUniformLocation, (GLuint a, const GLchar* b), (a, b))
GL_AFTER_LOSS_ENTRY(GLboolean, glIsEnabled, (GLenum a), (a))
GL_AFTER_LOSS_ENTRY(void, glLinkProgram, (GLuint a), (a))
GL_AFTER_LOSS_ENTRY(void, glPixelStorei, (GLenum a, GLint b), (a, b))
GL_AFTER_LOSS_ENTRY(void, glReadPixels, (GLint a, GLint b, GLsizei c, GLsizei d, GLenum e, GLenum f, void* g),
                    (a, b, c, d, e, f, g))
GL_AFTER_LOSS_ENTRY(void, glRenderbufferStorage, (GLenum a, GLenum b, GLsizei c, GLsizei d), (a, b, c, d))
GL_AFTER_LOSS_ENTRY(void, glScissor, (GLint a, GLint b, GLsizei c, GLsizei d), (a, b, c, d))
GL_AFTER_LOSS_ENTRY(void, glShaderSource, (GLuint a, GLsizei b, const GLchar* const* c, const GLint* d),
                    (a, b, c, d))
GL_AFTER_LOSS_ENTRY(void, glStencilFunc, (GLenum a, GLint b, GLuint c), (a, b, c))
GL_AFTER_LOSS_ENTRY(void, glStencilMask, (GLuint a), (a))
GL_AFTER_LOSS_ENTRY(void, glStencilOp, (GLenum a, GLenum b, GLenum c), (a, b, c))
GL_AFTER_LOSS_ENTRY(void, glTexImage2D,
                    (GLenum a, GLint b, GLint c, GLsizei d, GLsizei e, GLint f, GLenum g, GLenum h,
                     const void* i),
                    (a, b, c, d, e, f, g, h, i))
GL_AFTER_LOSS_ENTRY(void, glTexParameteri, (GLenum a, GLenum b, GLint c), (a, b, c))
GL_AFTER_LOSS_ENTRY(void, glTexSubImage2D,
                    (GLenum a, GLint b, GLint c, GLint d, GLsizei e, GLsizei f, GLenum g, GLenum h,
                     const void* i),
                    (a, b, c, d, e, f, g, h, i))
GL_AFTER_LOSS_ENTRY(void, glUniform1f, (GLint a, GLfloat b), (a, b))
GL_AFTER_LOSS_ENTRY(void, glUniform1i, (GLint a, GLint b), (a, b))
GL_AFTER_LOSS_ENTRY(void, glUniform2f, (GLint a, GLfloat b, GLfloat c), (a, b, c))
GL_AFTER_LOSS_ENTRY(void, glUniform2fv, (GLint a, GLsizei b, const GLfloat* c), (a, b, c))
GL_AFTER_LOSS_ENTRY(void, glUniform3f, (GLint a, GLfloat b, GLfloat c, GLfloat d), (a, b, c, d))
GL_AFTER_LOSS_ENTRY(void, glUniform3fv, (GLint a, GLsizei b, const GLfloat* c), (a, b, c))
GL_AFTER_LOSS_ENTRY(void, glUniform4f, (GLint a, GLfloat b, GLfloat c, GLfloat d, GLfloat e), (a, b, c, d, e))
GL_AFTER_LOSS_ENTRY(void, glUniform4fv, (GLint a, GLsizei b, const GLfloat* c), (a, b, c))
GL_AFTER_LOSS_ENTRY(void, glUniformMatrix4fv, (GLint a, GLsizei b, GLboolean c, const GLfloat* d),
                    (a, b, c, d))
GL_AFTER_LOSS_ENTRY(void, glUseProgram, (GLuint a), (a))
GL_AFTER_LOSS_ENTRY(void, glVertexAttribPointer,
                    (GLuint a, GLint b, GLenum c, GLboolean d, GLsizei e, const void* f), (a, b, c, d, e, f))
GL_AFTER_LOSS_ENTRY(void, glViewport, (GLint a, GLint b, GLsizei c, GLsizei d), (a, b, c, d))
