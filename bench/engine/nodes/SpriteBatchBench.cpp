// Frame time of sprites drawn through one sprite batch node, against the
// same sprites drawn by SDL2's own 2D renderer, in one run on the same
// software GL (Mesa's llvmpipe).
//
// A frame is 768 × 1024 pixels: clear, draw N sprites of one 32 × 32 texture
// with alpha blending, and read one pixel back, which waits until the
// frame is really drawn. N is 200, 1,000 and 10,000.
//
// - BM_BatchNode: the engine on the headless engine host (its drawable),
//   sprites standing still (the atlas is uploaded once).
// - BM_BatchNodeMoving: the same, every sprite moving every frame (every quad
//   recomputed and the whole atlas uploaded each frame).
// - BM_SDLRenderer: SDL_RenderCopy per sprite with the "opengles2" render
//   driver and render batching on (SDL_HINT_RENDER_DRIVER,
//   SDL_HINT_RENDER_BATCHING). SDL gets its own GL context; by default on its
//   "offscreen" video driver (EGL, no window needed). To measure it in a
//   real window instead, run under Xvfb with the X11 driver:
//       SDL_VIDEODRIVER=x11 xvfb-run -a -s "-screen 0 1280x1100x24" ./bench_sprite_batch
//
// Both draw the same pixels into RGBA8 framebuffers: the same texture
// (premultiplied for the engine, straight alpha blended by SDL), filtered
// linearly, at the same places.
// After the runs a table gives the median ms per frame, by the wall clock and
// in CPU time of the whole process, and the ratios SDL ÷ batch node; the
// batch node's draw calls per frame are reported as a counter.
//
// - BM_SpriteEngineCPU / BM_SpriteFloorCPU: the engine's CPU per frame for
//   10,000 and 50,000 moving sprites (set the position, recompute the
//   transform, write the quad into the atlas; batches of 12,500) against a
//   plain loop writing the same quads into one array; a second table gives
//   both and their ratio.

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include "bench/BenchMain.h"
#include "engine/director/CCDirector.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/gl/MatrixMath.h"
#include "engine/gl/MatrixStack.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/host/EngineHost.h"
#include "engine/nodes/CCSprite.h"
#include "engine/nodes/CCSpriteBatchNode.h"
#include "engine/textures/CCTexture2D.h"
#include "platform/image/Image.h"

namespace {

constexpr int kWidth = 768, kHeight = 1024, kSide = 32;

// A soft disc: opaque in the middle, fading out at the rim.
platform::Image spriteImage() {
    platform::Image image;
    image.width = image.height = kSide;
    image.hasAlpha = true;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const double dx = x - 15.5, dy = y - 15.5, d = std::sqrt(dx * dx + dy * dy);
            const auto alpha = static_cast<std::uint8_t>(d < 12 ? 255 : d < 16 ? (16 - d) / 4 * 255 : 0);
            image.pixels.insert(image.pixels.end(), {static_cast<std::uint8_t>(8 * x),
                                                     static_cast<std::uint8_t>(8 * y), 200, alpha});
        }
    return image;
}

// Sprite centres, the same for both renderers.
std::vector<SDL_Point> positions(int count) {
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> x(kSide / 2, kWidth - kSide / 2), y(kSide / 2, kHeight - kSide / 2);
    std::vector<SDL_Point> out(static_cast<std::size_t>(count));
    for (SDL_Point& p : out)
        p = {x(random), y(random)};
    return out;
}

// ---- the engine ------------------------------------------------------------------------------

struct Engine {
    std::unique_ptr<host::EngineHost> host;
    RefPtr<CCTexture2D> texture;
    std::string error;

    // The engine as every program starts it, headless: a 768 × 1024 drawable
    // (the tablet at scale 1) in RGBA8 with a depth and stencil buffer, as
    // SDL's framebuffer below.
    Engine() {
        host = host::EngineHost::start({.backend = "headless",
                                        .device = platform::findDeviceProfile("tablet-1x"),
                                        .retina = host::Retina::Off,
                                        .pixelFormat = kEAGLColorFormatRGBA8,
                                        .depthFormat = kCCDepthFormat24Stencil8},
                                       &error);
        if (!host) return;
        const platform::Image image = spriteImage();
        texture = makeRef<CCTexture2D>();
        if (!texture->initWithCGImage(&image, kCCResolutionUnknown)) error = texture->error();
    }

    bool activate() {
        SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
        if (!host->backend().makeCurrent()) return false;
        glBindFramebuffer(GL_FRAMEBUFFER, host->backend().framebuffer());
        glViewport(0, 0, kWidth, kHeight);
        kmMat4 ortho;
        mat4MakeOrtho(&ortho, 0, kWidth, 0, kHeight, -1024, 1024);
        matrixModeSelect(kMatrixModeProjection);
        matrixModeLoadIdentity();
        matrixModeMultiply(&ortho);
        matrixModeSelect(kMatrixModeModelView);
        matrixModeLoadIdentity();
        glClearColor(0, 0, 0, 0);
        return true;
    }

    RefPtr<CCSpriteBatchNode> batch(int count, std::vector<CCSprite*>& sprites) const {
        auto node = CCSpriteBatchNode::batchNodeWithTexture(texture.get(), static_cast<unsigned long>(count));
        for (const SDL_Point& p : positions(count)) {
            auto sprite = CCSprite::spriteWithTexture(texture.get());
            sprite->setPosition(ccp(p.x, kHeight - p.y));
            node->addChild(sprite.get());
            sprites.push_back(sprite.get());
        }
        return node;
    }
};

Engine& theEngine() {
    static Engine* engine = new Engine(); // lives to the end, with its GL objects
    return *engine;
}

std::uint8_t frameEnd() {
    std::uint8_t pixel[4];
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return pixel[0];
}

void runBatch(benchmark::State& state, bool moving) {
    Engine& engine = theEngine();
    if (!engine.error.empty() || !engine.activate()) {
        state.SkipWithError(("no engine GL context: " + engine.error).c_str());
        return;
    }
    const int count = static_cast<int>(state.range(0));
    std::vector<CCSprite*> sprites;
    RefPtr<CCSpriteBatchNode> batch = engine.batch(count, sprites);
    std::uint64_t calls = 0, frames = 0;
    int step = 0;
    for (auto _ : state) {
        if (moving) {
            step ^= 1;
            for (CCSprite* s : sprites)
                s->setPosition(ccp(s->position().x + (step ? 1 : -1), s->position().y));
        }
        glClear(GL_COLOR_BUFFER_BIT);
        CCDrawCallCount = 0;
        batch->visit();
        calls += CCDrawCallCount;
        ++frames;
        benchmark::DoNotOptimize(frameEnd());
    }
    state.counters["draw_calls"] = static_cast<double>(calls) / static_cast<double>(frames ? frames : 1);
    state.counters["sprites"] = count;
}

void BM_BatchNode(benchmark::State& state) {
    runBatch(state, false);
}

void BM_BatchNodeMoving(benchmark::State& state) {
    runBatch(state, true);
}

// ---- SDL's renderer --------------------------------------------------------------------------------

struct Sdl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_GLContext context = nullptr;
    SDL_Texture* texture = nullptr;
    std::string error;

    Sdl() {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        if (!SDL_getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        // EGL on X11 too: one thread cannot switch between GLX and EGL contexts.
        SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
        releaseCurrentContext();
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            error = SDL_GetError();
            return;
        }
        // The engine's framebuffer: RGBA8 with a 24-bit depth and 8-bit stencil buffer.
        for (auto [attribute, bits] : {std::pair{SDL_GL_RED_SIZE, 8},
                                       {SDL_GL_GREEN_SIZE, 8},
                                       {SDL_GL_BLUE_SIZE, 8},
                                       {SDL_GL_ALPHA_SIZE, 8},
                                       {SDL_GL_DEPTH_SIZE, 24},
                                       {SDL_GL_STENCIL_SIZE, 8}})
            SDL_GL_SetAttribute(attribute, bits);
        window = SDL_CreateWindow("sprites", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
        renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
        if (!renderer) {
            error = SDL_GetError();
            return;
        }
        SDL_RendererInfo info;
        SDL_GetRendererInfo(renderer, &info);
        if (std::string(info.name) != "opengles2") {
            error = std::string("render driver is ") + info.name;
            return;
        }
        context = SDL_GL_GetCurrentContext();
        GLint alphaBits = 0;
        glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
        if (alphaBits != 8) {
            error = "no RGBA8 framebuffer";
            return;
        }
        const platform::Image image = spriteImage();
        texture =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, kSide, kSide);
        if (!texture || SDL_UpdateTexture(texture, nullptr, image.pixels.data(), kSide * 4) != 0) {
            error = SDL_GetError();
            return;
        }
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        // The engine's textures filter linearly; SDL's default is nearest.
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    }

    static void releaseCurrentContext() {
        if (EGLDisplay display = eglGetCurrentDisplay(); display != EGL_NO_DISPLAY)
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }

    // SDL skips making current a context it believes current: let go first.
    void activate() {
        releaseCurrentContext();
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_MakeCurrent(window, context);
    }
};

Sdl& theSdl() {
    static Sdl* sdl = new Sdl();
    return *sdl;
}

void BM_SDLRenderer(benchmark::State& state) {
    Sdl& sdl = theSdl();
    if (!sdl.error.empty()) {
        state.SkipWithError(("no SDL renderer: " + sdl.error).c_str());
        return;
    }
    sdl.activate();
    const int count = static_cast<int>(state.range(0));
    std::vector<SDL_Rect> rects;
    for (const SDL_Point& p : positions(count))
        rects.push_back({p.x - kSide / 2, p.y - kSide / 2, kSide, kSide});
    const SDL_Rect one{0, kHeight - 1, 1, 1};
    for (auto _ : state) {
        SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 0);
        SDL_RenderClear(sdl.renderer);
        for (const SDL_Rect& r : rects)
            SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, &r);
        std::uint32_t pixel = 0;
        SDL_RenderReadPixels(sdl.renderer, &one, SDL_PIXELFORMAT_ABGR8888, &pixel, 4);
        benchmark::DoNotOptimize(pixel);
    }
    state.counters["sprites"] = count;
}

// Wall-clock time: the frame is drawn by the GL's own threads. The CPU time
// is the whole process's (the GL's threads included), which a busy machine
// disturbs less. Each case runs three times, the runs of all cases shuffled
// together; the table takes the medians.
#define SPRITE_BENCH(f)                                                                                      \
    BENCHMARK(f)                                                                                             \
        ->Arg(200)                                                                                           \
        ->Arg(1000)                                                                                          \
        ->Arg(10000)                                                                                         \
        ->UseRealTime()                                                                                      \
        ->MeasureProcessCPUTime()                                                                            \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->Repetitions(3)
SPRITE_BENCH(BM_BatchNode);
SPRITE_BENCH(BM_BatchNodeMoving);
SPRITE_BENCH(BM_SDLRenderer);

// ---- engine CPU per moving sprite, against a plain loop writing the same quads ----------------

// Sprites per batch node: what one atlas with 16-bit indices holds, rounded.
constexpr int kPerBatch = 12500;

// Every sprite moves one point and the batches write their quads into their
// atlases: what a frame's update and the batch node's draw do before GL.
void BM_SpriteEngineCPU(benchmark::State& state) {
    Engine& engine = theEngine();
    if (!engine.error.empty() || !engine.activate()) {
        state.SkipWithError(("no engine GL context: " + engine.error).c_str());
        return;
    }
    const int count = static_cast<int>(state.range(0));
    std::vector<CCSprite*> sprites;
    std::vector<RefPtr<CCSpriteBatchNode>> batches;
    for (int made = 0; made < count; made += kPerBatch)
        batches.push_back(engine.batch(std::min(kPerBatch, count - made), sprites));
    int step = 0;
    for (auto _ : state) {
        step ^= 1;
        const double dx = step ? 1 : -1;
        for (CCSprite* s : sprites)
            s->setPosition(ccp(s->position().x + dx, s->position().y));
        for (const auto& batch : batches)
            batch->updateQuads();
        benchmark::ClobberMemory();
    }
    state.counters["sprites"] = count;
}

// The floor: positions in one array, quads written straight into another.
void BM_SpriteFloorCPU(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    struct Place {
        float x, y;
    };
    std::vector<Place> places;
    for (const SDL_Point& p : positions(count))
        places.push_back({static_cast<float>(p.x), static_cast<float>(kHeight - p.y)});
    std::vector<ccV3F_C4B_T2F_Quad> quads(static_cast<std::size_t>(count));
    const ccColor4B white{255, 255, 255, 255};
    constexpr float half = kSide / 2.0f;
    int step = 0;
    for (auto _ : state) {
        step ^= 1;
        const float dx = step ? 1 : -1;
        for (std::size_t i = 0; i < places.size(); ++i) {
            Place& p = places[i];
            p.x += dx;
            ccV3F_C4B_T2F_Quad& q = quads[i];
            q.bl = {{p.x - half, p.y - half, 0}, white, {0, 1}};
            q.br = {{p.x + half, p.y - half, 0}, white, {1, 1}};
            q.tl = {{p.x - half, p.y + half, 0}, white, {0, 0}};
            q.tr = {{p.x + half, p.y + half, 0}, white, {1, 0}};
        }
        benchmark::DoNotOptimize(quads.data());
        benchmark::ClobberMemory();
    }
    state.counters["sprites"] = count;
}

BENCHMARK(BM_SpriteEngineCPU)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond)->Repetitions(3);
BENCHMARK(BM_SpriteFloorCPU)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    benchsupport::MedianReporter reporter;
    if (!benchsupport::runInterleaved(argc, argv, reporter)) return 1;

    std::printf("\nms per frame (wall clock | process CPU), medians\n");
    std::printf("%8s %19s %19s %19s %15s %15s\n", "sprites", "batch node", "batch, moving", "SDL2 renderer",
                "SDL/batch", "SDL/moving");
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    for (const char* n : {"200", "1000", "10000"}) {
        const auto batch = reporter.msPerIteration("BM_BatchNode", n),
                   moving = reporter.msPerIteration("BM_BatchNodeMoving", n),
                   sdl = reporter.msPerIteration("BM_SDLRenderer", n);
        std::printf("%8s %8.3f | %8.3f %8.3f | %8.3f %8.3f | %8.3f %6.2f | %5.2f %6.2f | %5.2f\n", n,
                    batch.wall, batch.cpu, moving.wall, moving.cpu, sdl.wall, sdl.cpu,
                    ratio(sdl.wall, batch.wall), ratio(sdl.cpu, batch.cpu), ratio(sdl.wall, moving.wall),
                    ratio(sdl.cpu, moving.cpu));
    }

    std::printf("\nengine CPU per frame of moving sprites (set position, transform, quad into the atlas)\n"
                "against a plain loop writing the same quads; ms of CPU, medians\n");
    std::printf("%8s %12s %12s %10s\n", "sprites", "engine", "floor", "engine/floor");
    for (const char* n : {"10000", "50000"}) {
        const auto engineTime = reporter.msPerIteration("BM_SpriteEngineCPU", n),
                   floorTime = reporter.msPerIteration("BM_SpriteFloorCPU", n);
        std::printf("%8s %12.3f %12.3f %10.2f\n", n, engineTime.cpu, floorTime.cpu,
                    ratio(engineTime.cpu, floorTime.cpu));
    }
    return 0;
}
