/*
 * Keeps three matrix stacks, model-view, projection and texture, in one function-static state,
 * with a current pointer naming the stack the matrixMode calls act on. Most entry points build the
 * stacks on first call, each holding one identity, with model-view current; translate and pop do
 * not, and do nothing before then. Push duplicates the top, and the other operations change the
 * top in place. Freeing releases all storage and clears the initialized flag, so the next building
 * call starts again from identities.
 */
#include "engine/gl/MatrixStack.h"

#include <algorithm>

#include "engine/gl/MatrixMath.h"

namespace {

constexpr std::int32_t kInitialCapacity = 30;
constexpr std::int32_t kCapacityIncrement = 50;

struct MatrixModes {
    MatrixStack modelView;
    MatrixStack projection;
    MatrixStack texture;
    MatrixStack* current = nullptr;
    bool initialized = false;
};

MatrixModes& modes() {
    static MatrixModes state;
    return state;
}

// The storage moves to a new array 50 larger, so top is re-pointed; any pointer taken into the old
// array is no longer valid.
void grow(MatrixStack* stack) {
    const std::int32_t capacity = stack->capacity + kCapacityIncrement;
    auto storage = std::make_unique<kmMat4[]>(static_cast<size_t>(capacity));
    std::copy_n(stack->stack.get(), stack->itemCount, storage.get());
    stack->stack = std::move(storage);
    stack->capacity = capacity;
    stack->top = stack->itemCount > 0 ? &stack->stack[stack->itemCount - 1] : nullptr;
}

MatrixStack* stackForMode(MatrixModes& m, GLenum mode) {
    switch (mode) {
    case kMatrixModeModelView:
        return &m.modelView;
    case kMatrixModeProjection:
        return &m.projection;
    case kMatrixModeTexture:
        return &m.texture;
    default:
        return nullptr;
    }
}

// The current stack's top, or null before the stacks exist (or when the
// engine has popped a stack empty).
kmMat4* currentTop() {
    const MatrixStack* current = modes().current;
    return current ? current->top : nullptr;
}

} // namespace

void matrixStackInit(MatrixStack* stack) {
    stack->stack = std::make_unique<kmMat4[]>(kInitialCapacity);
    stack->capacity = kInitialCapacity;
    stack->itemCount = 0;
    stack->top = nullptr;
}

void matrixStackPush(MatrixStack* stack, const kmMat4* matrix) {
    const kmMat4 item = *matrix;                          // may live in the storage that grows below
    if (stack->itemCount >= stack->capacity) grow(stack); // a stack never initialised
    stack->stack[stack->itemCount] = item;
    stack->top = &stack->stack[stack->itemCount];
    ++stack->itemCount;
    // Growing as soon as the last slot fills keeps a free slot ready: with capacity 30 the 30th
    // push grows it to 80, so the check above fires only for a stack never initialised.
    if (stack->itemCount >= stack->capacity) grow(stack);
}

void matrixStackPop(MatrixStack* stack) {
    if (stack->itemCount <= 0) return;
    --stack->itemCount;
    // An emptied stack has a null top, which currentTop passes on and the mode functions then
    // skip.
    stack->top = stack->itemCount > 0 ? &stack->stack[stack->itemCount - 1] : nullptr;
}

void matrixStackRelease(MatrixStack* stack) {
    stack->stack.reset();
    stack->capacity = 0;
    stack->itemCount = 0;
    stack->top = nullptr;
}

void matrixModesLazyInit() {
    MatrixModes& m = modes();
    if (m.initialized) return;
    kmMat4 identity;
    mat4LoadIdentity(&identity);
    for (MatrixStack* s : {&m.modelView, &m.projection, &m.texture}) {
        matrixStackInit(s);
        matrixStackPush(s, &identity);
    }
    m.current = &m.modelView;
    m.initialized = true;
}

void matrixModeSelect(GLenum mode) {
    matrixModesLazyInit();
    MatrixModes& m = modes();
    if (MatrixStack* s = stackForMode(m, mode)) m.current = s;
}

void matrixModePush() {
    matrixModesLazyInit();
    kmMat4 top;
    // An emptied stack gets an identity pushed rather than having nothing to copy.
    if (const kmMat4* t = currentTop())
        top = *t;
    else
        mat4LoadIdentity(&top);
    matrixStackPush(modes().current, &top);
}

void matrixModePop() {
    // Like translation, popping does not build the stacks: with none there is nothing to pop.
    if (MatrixStack* current = modes().current) matrixStackPop(current);
}

void matrixModeLoadIdentity() {
    matrixModesLazyInit();
    if (kmMat4* top = currentTop()) mat4LoadIdentity(top);
}

void matrixModeMultiply(const kmMat4* matrix) {
    matrixModesLazyInit();
    // top × matrix: the new matrix acts on vertices before the transforms already on the stack.
    if (kmMat4* top = currentTop()) mat4Multiply(top, top, matrix);
}

void matrixModeTranslate(float x, float y, float z) {
    kmMat4* top = currentTop();
    if (!top) return;
    kmMat4 translation;
    mat4Multiply(top, top, mat4MakeTranslation(&translation, x, y, z));
}

void matrixModeGetTop(GLenum mode, kmMat4* out) {
    matrixModesLazyInit();
    const MatrixStack* s = stackForMode(modes(), mode);
    // An unknown mode or an empty stack leaves out as it was.
    if (s && s->top) *out = *s->top;
}

void matrixModeFreeAll() {
    MatrixModes& m = modes();
    matrixStackRelease(&m.modelView);
    matrixStackRelease(&m.projection);
    matrixStackRelease(&m.texture);
    m.current = nullptr;
    m.initialized = false;
}
