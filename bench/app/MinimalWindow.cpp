// The baseline of the start-up benchmark: the least a program can do to show
// the game's window. SDL2 opens a window of the same size (the tablet's
// 1536 × 2048 pixels, shrunk to fit the desktop as the game shrinks it), an
// OpenGL ES 2.0 context clears it once and shows it, and the program ends.
//
// With --textured-quad it also draws one blended quad with a 2 × 2 texture
// before it shows the window: the least a program pays to draw anything
// (the driver compiles its first shaders), the floor under any game.
#include <SDL2/SDL.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

GLuint compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

void drawTexturedQuad() {
    const GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, "attribute vec4 a_position; varying vec2 v_uv;\n"
                                                      "void main() { gl_Position = a_position;\n"
                                                      "  v_uv = a_position.xy * 0.5 + 0.5; }"));
    glAttachShader(program,
                   compile(GL_FRAGMENT_SHADER, "precision mediump float; varying vec2 v_uv;\n"
                                               "uniform sampler2D u_texture;\n"
                                               "void main() { gl_FragColor = texture2D(u_texture, v_uv); }"));
    glBindAttribLocation(program, 0, "a_position");
    glLinkProgram(program);
    glUseProgram(program);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const unsigned char pixels[16] = {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 128};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const GLfloat quad[] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    glEnableVertexAttribArray(0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

} // namespace

int main(int argc, char** argv) {
    const bool texturedQuad = argc > 1 && std::strcmp(argv[1], "--textured-quad") == 0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "minimal_window: %s\n", SDL_GetError());
        return 1;
    }
    double factor = 1;
    if (SDL_Rect usable; SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        factor = std::min({1.0, (usable.w - 64) / 1536.0, (usable.h - 64) / 2048.0});
        // As the game fits it: a whole fraction when it costs at most 5%.
        if (factor > 0 && factor < 1 && 1.0 / std::ceil(1.0 / factor) >= 0.95 * factor)
            factor = 1.0 / std::ceil(1.0 / factor);
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_Window* window =
        SDL_CreateWindow("minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         static_cast<int>(std::lround(1536 * factor)),
                         static_cast<int>(std::lround(2048 * factor)), SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "minimal_window: %s\n", SDL_GetError());
        return 1;
    }
    glClearColor(0.2f, 0.1f, 0.05f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (texturedQuad) drawTexturedQuad();
    SDL_GL_SwapWindow(window);
    glFinish();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
