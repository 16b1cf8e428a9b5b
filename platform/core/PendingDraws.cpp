/*
 * Keeps one flush function pointer. flushPendingDraws calls it when set and otherwise does
 * nothing.
 */
#include "platform/core/PendingDraws.h"

namespace platform {

namespace {

PendingDrawsFlush gPendingDrawsFlush = nullptr;

} // namespace

void setPendingDrawsFlush(PendingDrawsFlush flush) noexcept {
    gPendingDrawsFlush = flush;
}

void flushPendingDraws() {
    if (gPendingDrawsFlush) gPendingDrawsFlush();
}

} // namespace platform
