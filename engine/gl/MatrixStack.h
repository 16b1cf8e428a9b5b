#pragma once
// The engine's matrix stacks, standing in for the fixed-function matrix modes
// that OpenGL ES 2.0 lacks: model-view, projection and texture, each a stack
// of 4×4 float matrices, with a current mode as in the old pipeline.
//
// Process-wide state for the thread that owns the GL context. The stacks are
// built on the first matrix-mode call (model-view current, an identity on
// each) and freed by matrixModeFreeAll (through glCacheReset).

#include <cstdint>
#include <memory>

#include <GLES2/gl2.h>

#include "engine/core/ccTypes.h"

// The matrix-mode values of the old pipeline.
inline constexpr GLenum kMatrixModeModelView = 0x1700;
inline constexpr GLenum kMatrixModeProjection = 0x1701;
inline constexpr GLenum kMatrixModeTexture = 0x1702;

// A growable stack of matrices: 30 to begin with, 50 more whenever it fills.
struct MatrixStack {
    std::int32_t capacity = 0;
    std::int32_t itemCount = 0;
    kmMat4* top = nullptr; // the last pushed matrix; null when empty
    std::unique_ptr<kmMat4[]> stack;
};

void matrixStackInit(MatrixStack* stack);
void matrixStackPush(MatrixStack* stack, const kmMat4* matrix);
// Popping an empty stack does nothing.
void matrixStackPop(MatrixStack* stack);
void matrixStackRelease(MatrixStack* stack);

void matrixModesLazyInit();
// Any value other than the three modes leaves the current stack as it is.
void matrixModeSelect(GLenum mode);
void matrixModePush();
void matrixModePop();
void matrixModeLoadIdentity();
void matrixModeMultiply(const kmMat4* matrix);
void matrixModeTranslate(float x, float y, float z);
// Copies the top of the mode's stack into *out; any other mode leaves it untouched.
void matrixModeGetTop(GLenum mode, kmMat4* out);
void matrixModeFreeAll();
