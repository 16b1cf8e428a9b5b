// The baseline of the start-up benchmark: the least a program can do to show
// the game's window. SDL2 opens a window of the same size (the tablet's
// 1536 × 2048 pixels, shrunk to fit the desktop as the game shrinks it), an
// OpenGL ES 2.0 context clears it once and shows it, and the program ends.
#include <SDL2/SDL.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

int main(int, char**) {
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
    SDL_GL_SwapWindow(window);
    glFinish();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
