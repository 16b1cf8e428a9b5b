// Dies of a segmentation fault in its one test while a second thread waits
// in a function of its own, for crash-report.sh: the report must show both.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

std::atomic<bool> gWaiting{false};

[[gnu::noinline]] void crashReportFixtureWaitingThread() {
    gWaiting = true;
    for (;;)
        ::pause();
}

TEST(CrashReportFixture, DiesOfAFault) {
    std::thread waiting(crashReportFixtureWaitingThread);
    waiting.detach();
    while (!gWaiting)
        std::this_thread::yield();
    // A volatile store through a pointer read at run time: not optimised away.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

} // namespace
