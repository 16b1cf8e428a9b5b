#pragma once
// Consecutive sprites drawn with one GL call. A standalone sprite's draw does
// not reach GL: it transforms its quad by the model-view-projection matrix
// of its moment of drawing (the node's place in the tree) into clip space and
// appends it to one pending batch. The batch is drawn, with that matrix set
// to identity, when a quad comes with another texture, program or blend pair,
// and before anything else touches GL:
//
//   - every binder of the GL state cache (program, texture, blend pair,
//     vertex array, attribute arrays), and its deletions and reset: every
//     other drawing routine of the engine (layers, atlases and so labels,
//     particles, draw nodes, grids, progress timers, streaks, textures drawn
//     alone) passes through them before it draws;
//   - every uniform upload of a program (CCGLProgram's setters);
//   - framebuffer, viewport, stencil, depth and clear changes (render
//     textures, grids, clipping nodes, the director), the end of the
//     director's frame and the GL view's present;
//   - the platform's reads and presents of the framebuffer
//     (platform::flushPendingDraws), so a caller that reads pixels after a
//     visit sees every quad.
//
// The matrix stacks need no flush: a waiting quad is already in clip space.
// Only programs whose one built-in is the model-view-projection matrix are
// batched (those using time, random numbers or the separate matrices draw
// alone), so nothing a shader reads differs from a draw of its own. The
// statistics' draw-call count counts the GL calls made: one per batch.
//
// Main thread (the GL context's) only, like the state cache.

#include <cstdint>

#include <GLES2/gl2.h>

#include "engine/core/ccTypes.h"

class CCGLProgram;

namespace ccgl {

// On by default. Off, every sprite draws its own quad with its own call:
// the benchmarks' floor, and the tests' reference for identical pixels.
// Turning it off draws what is waiting first.
void setQuadBatching(bool on);
bool quadBatching() noexcept;

// Whether sprites drawn with this program may wait in the batch.
bool programBatchesQuads(CCGLProgram* program);

// Appends a quad given in the space of the model-view top, to be drawn with
// the program, texture and blend pair; draws what waits first when any of
// them differs, or when the batch is full.
void batchQuad(CCGLProgram* program, GLuint texture, ccBlendFunc blend, const ccV3F_C4B_T2F_Quad& quad);

// Quads appended and not yet drawn.
extern unsigned gQuadBatchPending;
void drawPendingQuads();

// Draws whatever waits. Costs one test when nothing does.
inline void flushQuadBatch() {
    if (gQuadBatchPending != 0) drawPendingQuads();
}

} // namespace ccgl
