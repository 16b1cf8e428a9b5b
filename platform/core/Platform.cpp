/*
 * Keeps the current backend in one global pointer, which is null until setCurrent is called.
 */
#include "platform/core/Platform.h"

namespace platform {
namespace {
Backend* gCurrentBackend = nullptr;
} // namespace

Backend* Backend::current() {
    return gCurrentBackend;
}
void Backend::setCurrent(Backend* backend) {
    gCurrentBackend = backend;
}

} // namespace platform
