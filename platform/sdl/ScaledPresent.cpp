/*
 * Draws a texture over a box of another framebuffer and returns the GL context to how the caller
 * left it. create compiles a two-shader program and stores a four-corner quad in a vertex array of
 * its own, putting back the program, vertex array and buffer bindings it disturbs. draw does
 * nothing until create has succeeded. It records the state it will change in a SavedState, turns
 * off every listed capability, and blacks out the target when the box is smaller than the target.
 * It then draws the quad into the box, restores the recorded state and binds the framebuffer the
 * caller names. scaledPresentFilter is separate: it picks the sampling for a given pair of sizes.
 */
#include "platform/sdl/ScaledPresent.h"

// Vertex-array objects by their core names: the GL library exports them and
// Mesa serves them to ES 2.0 contexts with the vertex-array-object extension.
#include <GLES3/gl3.h>

namespace platform {
namespace {

// A strip over the whole target; texture coordinates follow from positions.
constexpr GLfloat kQuad[] = {-1, -1, 1, -1, -1, 1, 1, 1};

// Maps each quad position from -1..1 to a texture coordinate in 0..1, so corner (-1,-1) samples
// texel (0,0) and (1,1) samples (1,1): the whole texture fills the viewport box.
constexpr const char* kVertexShader = R"(
attribute vec2 a_position;
varying vec2 v_texCoord;
void main() {
    v_texCoord = a_position * 0.5 + 0.5;
    gl_Position = vec4(a_position, 0.0, 1.0);
}
)";
// Alpha is forced to 1, so whatever alpha the texture holds never shows through.
constexpr const char* kFragmentShader = R"(
precision mediump float;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = vec4(texture2D(u_texture, v_texCoord).rgb, 1.0);
}
)";

// On a compile failure this returns 0 instead of a reason; create then attaches nothing for it,
// the link fails, and that link failure is the one error reported.
GLuint compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLint integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Capabilities that would clip, test, blend or cull the pass's fragments.
constexpr GLenum kCapabilities[] = {
    GL_BLEND,          GL_SCISSOR_TEST, GL_DEPTH_TEST,          GL_STENCIL_TEST,
    GL_CULL_FACE,      GL_DITHER,       GL_POLYGON_OFFSET_FILL, GL_SAMPLE_ALPHA_TO_COVERAGE,
    GL_SAMPLE_COVERAGE};
constexpr int kCapabilityCount = sizeof(kCapabilities) / sizeof(kCapabilities[0]);

// What the pass changes, as it was before.
struct SavedState {
    GLint program, activeTexture, texture, vertexArray, viewport[4];
    GLboolean enabled[kCapabilityCount], colorMask[4];

    SavedState() {
        program = integer(GL_CURRENT_PROGRAM);
        activeTexture = integer(GL_ACTIVE_TEXTURE);
        // Unit 0 is selected before the binding is read, so the saved texture is unit 0's, the one
        // draw binds over.
        glActiveTexture(GL_TEXTURE0);
        texture = integer(GL_TEXTURE_BINDING_2D);
        vertexArray = integer(GL_VERTEX_ARRAY_BINDING);
        glGetIntegerv(GL_VIEWPORT, viewport);
        for (int i = 0; i < kCapabilityCount; ++i)
            enabled[i] = glIsEnabled(kCapabilities[i]);
        glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    }
    void restore() const {
        glUseProgram(static_cast<GLuint>(program));
        // The texture is rebound while unit 0 is still active, and the active unit is put back
        // only afterwards; in the other order the texture would land on the engine's active unit.
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
        glActiveTexture(static_cast<GLenum>(activeTexture));
        glBindVertexArray(static_cast<GLuint>(vertexArray));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        // Only capabilities that were on are turned back on; draw has just turned all of them off,
        // so the rest are already off.
        for (int i = 0; i < kCapabilityCount; ++i)
            if (enabled[i]) glEnable(kCapabilities[i]);
        glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    }
};

} // namespace

GLenum scaledPresentFilter(PixelSize drawable, PixelSize target) noexcept {
    // Example: drawable 320x480 on target 640x960 gives 640%320 == 0 and 960%480 == 0, so
    // GL_NEAREST; on 640x900, 900%480 is 420, so GL_LINEAR; a target smaller than the drawable, or
    // a width of 0, also gives GL_LINEAR.
    const auto whole = [](int from, int to) { return from > 0 && to >= from && to % from == 0; };
    return whole(drawable.width, target.width) && whole(drawable.height, target.height) ? GL_NEAREST
                                                                                        : GL_LINEAR;
}

bool ScaledPresent::create(std::string* error) {
    // Destroying first means a second create does not leak the earlier names.
    destroy();
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    program_ = glCreateProgram();
    if (vertex) glAttachShader(program_, vertex);
    if (fragment) glAttachShader(program_, fragment);
    // The attribute is pinned to location 0 before linking, to match index 0 used by
    // glVertexAttribPointer below.
    glBindAttribLocation(program_, 0, "a_position");
    glLinkProgram(program_);
    if (vertex) glDeleteShader(vertex);
    if (fragment) glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (!linked) {
        if (error) *error = "the presenting shader program does not link";
        destroy();
        return false;
    }
    const GLint previousProgram = integer(GL_CURRENT_PROGRAM);
    glUseProgram(program_);
    // The sampler is set to unit 0 once, here; draw binds its texture on that unit.
    glUniform1i(glGetUniformLocation(program_, "u_texture"), 0);
    glUseProgram(static_cast<GLuint>(previousProgram));

    // The quad's layout lives in a vertex array of its own, so drawing binds
    // one name instead of touching the engine's attribute state.
    const GLint previousArray = integer(GL_VERTEX_ARRAY_BINDING);
    const GLint previousBuffer = integer(GL_ARRAY_BUFFER_BINDING);
    glGenVertexArrays(1, &vertexArray_);
    glBindVertexArray(vertexArray_);
    glGenBuffers(1, &buffer_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glBindVertexArray(static_cast<GLuint>(previousArray));
    // The array-buffer binding is not part of vertex-array state, so it is restored on its own.
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer));
    return true;
}

void ScaledPresent::destroy() {
    if (program_) glDeleteProgram(program_);
    if (buffer_) glDeleteBuffers(1, &buffer_);
    if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
    // Zeroing makes valid() false and turns a second destroy into a no-op.
    program_ = buffer_ = vertexArray_ = 0;
}

void ScaledPresent::draw(GLuint texture, GLuint targetFramebuffer, PixelSize targetSize,
                         GLuint restoreFramebuffer) const {
    draw(texture, targetFramebuffer, targetSize, restoreFramebuffer,
         PixelBox{0, 0, targetSize.width, targetSize.height});
}

void ScaledPresent::draw(GLuint texture, GLuint targetFramebuffer, PixelSize targetSize,
                         GLuint restoreFramebuffer, PixelBox box) const {
    if (!program_) return;
    const SavedState saved;
    glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer);
    for (GLenum capability : kCapabilities)
        glDisable(capability);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // For example, box {200,0,400,600} in an 800x600 target leaves two 200-pixel side bars that
    // are cleared to black; the clear reaches them because the scissor test is off.
    if (box.x != 0 || box.y != 0 || box.width != targetSize.width || box.height != targetSize.height) {
        glViewport(0, 0, targetSize.width, targetSize.height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glViewport(box.x, box.y, box.width, box.height);
    glUseProgram(program_);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindVertexArray(vertexArray_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    saved.restore();
    // The framebuffer binding is not in SavedState; the caller names the one to bind here, which
    // need not be the one bound before the call.
    glBindFramebuffer(GL_FRAMEBUFFER, restoreFramebuffer);
}

} // namespace platform
