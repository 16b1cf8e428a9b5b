#include "engine/core/ccThreadCheck.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/core/ccLog.h"

namespace engine {
namespace {

// A thread's token: the address of a thread-local, unique among the threads
// alive (a thread id would cost a call; this is a load).
std::uintptr_t currentThreadToken() noexcept {
    thread_local const char token = 0;
    return reinterpret_cast<std::uintptr_t>(&token);
}

// 0 until recorded: a check before then (another file's static
// initialiser) passes. The process's first thread runs the initialisers.
std::atomic<std::uintptr_t> gMainThreadToken{0};
[[maybe_unused]] const bool gMainThreadRecorded = (setMainThread(), true);

std::mutex gWrongThreadLock;
WrongThreadHandler gWrongThreadHandler;

} // namespace

void setMainThread() noexcept {
    gMainThreadToken.store(currentThreadToken(), std::memory_order_relaxed);
}

bool isMainThread() noexcept {
    const std::uintptr_t main = gMainThreadToken.load(std::memory_order_relaxed);
    return main == 0 || main == currentThreadToken();
}

bool mainThreadChecksCompiledIn() noexcept {
#if defined(STAR_THREAD_CHECKS) && STAR_THREAD_CHECKS
    return true;
#else
    return false;
#endif
}

void checkMainThread(const char* function) {
    if (isMainThread()) return;
    WrongThreadHandler handler;
    {
        std::lock_guard lock(gWrongThreadLock);
        handler = gWrongThreadHandler;
    }
    if (handler) {
        handler(function);
        return;
    }
    ccLog(CCLogLevel::Panic, CCLogItem::NONE, "%s is main-thread only: called from another thread", function);
    std::abort();
}

WrongThreadHandler setWrongThreadHandler(WrongThreadHandler handler) {
    std::lock_guard lock(gWrongThreadLock);
    return std::exchange(gWrongThreadHandler, std::move(handler));
}

} // namespace engine
