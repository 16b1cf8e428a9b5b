#pragma once
// The check that a main-thread-only entry point (the director, changes to the
// node tree, the scheduler, the texture cache's loads) is called on the main
// thread. The main thread is the thread that started the process, and the one
// that starts the engine host from then on (engine::setMainThread()).
//
// Checked builds (STAR_THREAD_CHECKS: Debug, the asan and tsan presets)
// compile CC_ASSERT_MAIN_THREAD() into each entry point; the optimised
// default build compiles it out. A call from another thread logs a panic
// naming the entry point and aborts, so the sanitizer runs fail at the call
// instead of racing; a test puts a handler of its own in front.
//
//     void CCScheduler::update(double dt) {
//         CC_ASSERT_MAIN_THREAD();
//         ...

#include <functional>

namespace engine {

// Records the calling thread as the main thread.
void setMainThread() noexcept;
bool isMainThread() noexcept;
// Whether this build compiles the checks into the entry points.
bool mainThreadChecksCompiledIn() noexcept;

// Checks the calling thread: on another thread than the main thread, calls
// the handler (default: log and abort) with the caller's function name.
void checkMainThread(const char* function);

// Replaces the handler for a wrong-thread call; an empty one restores the
// default (log and abort). Answers the previous one.
using WrongThreadHandler = std::function<void(const char* function)>;
WrongThreadHandler setWrongThreadHandler(WrongThreadHandler handler);

} // namespace engine

#if defined(STAR_THREAD_CHECKS) && STAR_THREAD_CHECKS
#define CC_ASSERT_MAIN_THREAD() ::engine::checkMainThread(__PRETTY_FUNCTION__)
#else
#define CC_ASSERT_MAIN_THREAD() ((void)0)
#endif
